/* A GTK 3 window with two text entries for the client tests: typing goes through GTK's IM module
 * (GTK_IM_MODULE=ibus). Whenever either entry changes, the contents of both are written to the
 * file given as the only argument, one line each (written to a temporary file, then renamed, so a
 * reader never sees half a write). The window is 400 x 120 pixels, entry 1 in its top half and
 * entry 2 in its bottom half. Test data only: nothing here is a person's typing. */
#include <gtk/gtk.h>
#include <stdio.h>

static const char* gOutput;
static GtkWidget* gEntries[2];

static void writeFields(void) {
  char* temporary = g_strconcat(gOutput, ".tmp", NULL);
  FILE* file = fopen(temporary, "w");
  if (file != NULL) {
    for (int i = 0; i < 2; ++i) fprintf(file, "%s\n", gtk_entry_get_text(GTK_ENTRY(gEntries[i])));
    if (fclose(file) == 0) rename(temporary, gOutput);
  }
  g_free(temporary);
}

static void onChanged(GtkEditable* editable, gpointer data) {
  (void)editable;
  (void)data;
  writeFields();
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) {
    fprintf(stderr, "usage: gtk_two_fields OUTPUT_FILE\n");
    return 2;
  }
  gOutput = argv[1];
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "ruvelo-gtk-fields");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 120);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_set_homogeneous(GTK_BOX(box), TRUE);
  for (int i = 0; i < 2; ++i) {
    gEntries[i] = gtk_entry_new();
    gtk_widget_set_size_request(gEntries[i], 400, 60);
    g_signal_connect(gEntries[i], "changed", G_CALLBACK(onChanged), NULL);
    gtk_box_pack_start(GTK_BOX(box), gEntries[i], TRUE, TRUE, 0);
  }
  gtk_container_add(GTK_CONTAINER(window), box);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  writeFields();
  gtk_main();
  return 0;
}
