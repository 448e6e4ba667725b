#pragma once
// A running fcitx5, through its public D-Bus controller (org.fcitx.Fcitx.Controller1 on
// /controller of org.fcitx.Fcitx5 on the session bus). Every call is made without starting fcitx5
// (the name is D-Bus activatable) and waits at most a few seconds; a failed call reads as "not
// running" or an empty answer.
// Thread-safety: main thread only.

#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace ruvelo::setup {

struct Fcitx5Group {
  std::string layout;
  // (input method, layout) in the group's order; the first is the one "off" switches to.
  std::vector<std::pair<std::string, std::string>> items;
};

class Fcitx5Controller {
 public:
  Fcitx5Controller();
  ~Fcitx5Controller();
  Fcitx5Controller(const Fcitx5Controller&) = delete;
  Fcitx5Controller& operator=(const Fcitx5Controller&) = delete;

  // Whether an fcitx5 owns its name on the session bus now.
  bool running() const;
  // The process id of the fcitx5 that owns the name; 0 when none.
  long processID() const;

  std::vector<std::string> groups() const;
  std::string currentGroup() const;
  std::optional<Fcitx5Group> group(const std::string& name) const;
  bool setGroup(const std::string& name, const Fcitx5Group& group) const;
  // The unique names of the input methods fcitx5 knows (from the descriptions it has read).
  std::vector<std::string> inputMethods() const;
  // Whether the addon is known and enabled.
  bool addonEnabled(const std::string& addon) const;
  // Makes fcitx5 read the addon and input-method descriptions again (it finds new ones; it keeps
  // the ones it has, even when their files are gone).
  bool refresh() const;
  // fcitx5 replaces itself with a new process (fcitx5 -r), which reads everything afresh.
  bool restart() const;
  bool setCurrentInputMethod(const std::string& name) const;

 private:
  // The reply of a controller method, or null.
  GVariant* call(const char* method, GVariant* parameters, const char* replyType) const;

  GDBusConnection* bus_ = nullptr;
};

}  // namespace ruvelo::setup
