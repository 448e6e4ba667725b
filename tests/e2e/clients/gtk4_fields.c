/* A GTK 4 window for the client tests: typing goes through GTK 4's IM module (GTK_IM_MODULE=ibus).
 *   gtk4_fields entries OUTPUT_FILE    two text entries, entry 1 in the top half of the 400 x 120
 *                                      window and entry 2 in the bottom half; OUTPUT_FILE holds
 *                                      both, one line each
 *   gtk4_fields document OUTPUT_FILE   one text view filling the window (Return starts a line, Tab
 *                                      types a tab); OUTPUT_FILE holds its text as it is
 * With --fullscreen after OUTPUT_FILE the window fills the screen (entry 1 its top half).
 * SIGUSR1 empties the text and gives entry 1 (or the text view) the focus, for tests that have no
 * pointer to click with.
 * The file is rewritten whenever the text changes (written to a temporary file, then renamed, so a
 * reader never sees half a write). Test data only: nothing here is a person's typing. */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>

static const char* gOutput;
static GtkWidget* gEntries[2];
static GtkTextBuffer* gDocument;
static gboolean gFullscreen;

static void writeText(const char* text) {
  char* temporary = g_strconcat(gOutput, ".tmp", NULL);
  FILE* file = fopen(temporary, "w");
  if (file != NULL) {
    fputs(text, file);
    if (fclose(file) == 0) rename(temporary, gOutput);
  }
  g_free(temporary);
}

static void writeFields(void) {
  GString* text = g_string_new(NULL);
  if (gDocument != NULL) {
    GtkTextIter start;
    GtkTextIter end;
    gtk_text_buffer_get_bounds(gDocument, &start, &end);
    char* document = gtk_text_buffer_get_text(gDocument, &start, &end, FALSE);
    g_string_append(text, document);
    g_free(document);
  } else {
    for (int i = 0; i < 2; ++i) {
      g_string_append(text, gtk_editable_get_text(GTK_EDITABLE(gEntries[i])));
      g_string_append_c(text, '\n');
    }
  }
  writeText(text->str);
  g_string_free(text, TRUE);
}

static void onChanged(gpointer object, gpointer data) {
  (void)object;
  (void)data;
  writeFields();
}

static gboolean emptyAndFocus(gpointer view) {
  if (gDocument != NULL) {
    gtk_text_buffer_set_text(gDocument, "", -1);
    gtk_widget_grab_focus(GTK_WIDGET(view));
  } else {
    for (int i = 0; i < 2; ++i) gtk_editable_set_text(GTK_EDITABLE(gEntries[i]), "");
    gtk_widget_grab_focus(gEntries[0]);
  }
  return G_SOURCE_CONTINUE;
}

static void activate(GtkApplication* app, gpointer data) {
  const gboolean document = GPOINTER_TO_INT(data);
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), document ? "ruvelo-gtk4-document" : "ruvelo-gtk4-fields");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 120);
  /* A window that cannot be resized cannot fill the screen either. */
  gtk_window_set_resizable(GTK_WINDOW(window), gFullscreen);
  if (document) {
    GtkWidget* view = gtk_text_view_new();
    gtk_widget_set_size_request(view, 400, 120);
    gDocument = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    g_signal_connect(gDocument, "changed", G_CALLBACK(onChanged), NULL);
    gtk_window_set_child(GTK_WINDOW(window), view);
    g_unix_signal_add(SIGUSR1, emptyAndFocus, view);
  } else {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_set_homogeneous(GTK_BOX(box), TRUE);
    for (int i = 0; i < 2; ++i) {
      gEntries[i] = gtk_entry_new();
      gtk_widget_set_size_request(gEntries[i], 400, 60);
      g_signal_connect(gEntries[i], "changed", G_CALLBACK(onChanged), NULL);
      gtk_box_append(GTK_BOX(box), gEntries[i]);
    }
    gtk_window_set_child(GTK_WINDOW(window), box);
    g_unix_signal_add(SIGUSR1, emptyAndFocus, NULL);
  }
  if (gFullscreen) gtk_window_fullscreen(GTK_WINDOW(window));
  gtk_window_present(GTK_WINDOW(window));
  writeFields();
}

int main(int argc, char** argv) {
  const gboolean fullscreen = argc == 4 && strcmp(argv[3], "--fullscreen") == 0;
  if ((argc != 3 && !fullscreen) ||
      (strcmp(argv[1], "entries") != 0 && strcmp(argv[1], "document") != 0)) {
    fprintf(stderr, "usage: gtk4_fields entries|document OUTPUT_FILE [--fullscreen]\n");
    return 2;
  }
  gOutput = argv[2];
  gFullscreen = fullscreen;
  const gboolean document = strcmp(argv[1], "document") == 0;
  GtkApplication* app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), GINT_TO_POINTER(document));
  char* programArgs[] = {argv[0], NULL};
  const int status = g_application_run(G_APPLICATION(app), 1, programArgs);
  g_object_unref(app);
  return status;
}
