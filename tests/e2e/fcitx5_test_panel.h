#pragma once
// A stand-in for KDE Plasma's input-method panel (the kimpanel applet): it owns org.kde.impanel on
// the session bus, so that fcitx5's kimpanel addon shows it the status area of the input context
// in focus (RegisterProperties: "/Fcitx/NAME:LABEL:ICON:TOOLTIP:TYPE" per action), and triggers an
// action as a click in the panel does (the TriggerProperty signal).
//
// Thread: the thread that runs the default GLib main context.

#include <gio/gio.h>

#include <optional>
#include <string>
#include <vector>

namespace ruvelo::e2e {

struct PanelProperty {
  std::string name;  // the action's name, without "/Fcitx/"
  std::string label;
  std::string tooltip;
};

class FcitxTestPanel {
 public:
  FcitxTestPanel();
  ~FcitxTestPanel();
  FcitxTestPanel(const FcitxTestPanel&) = delete;
  FcitxTestPanel& operator=(const FcitxTestPanel&) = delete;

  bool owned() const { return owned_; }
  // The properties last registered, and how often they were.
  const std::vector<PanelProperty>& properties() const { return properties_; }
  int registrations() const { return registrations_; }
  // The property of an action, if shown.
  std::optional<PanelProperty> property(const std::string& name) const;
  void trigger(const std::string& name);

 private:
  static void onSignal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                       GVariant*, gpointer self);

  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;
  bool owned_ = false;
  std::vector<PanelProperty> properties_;
  int registrations_ = 0;
};

}  // namespace ruvelo::e2e
