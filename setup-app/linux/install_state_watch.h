#pragma once
// The installer's state watch on Linux: GIO file monitors on the folders an install or removal
// changes (the user's install folder and component folder, IBus's system component folder, where a
// package puts its component) and the input-source lists in GSettings (IBus's preload engines,
// GNOME's sources), and the framework's daemon taking or leaving its name on the session bus (a
// restart of fcitx5 or IBus changes no file the window reads, yet whether Ruvelo types). A folder
// that does not exist yet is watched for its creation. Changes within a quarter of a second make
// one call.
// Thread-safety: main thread only, with a GLib main loop running (Qt's on Linux).

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform.h"

typedef struct _GFileMonitor GFileMonitor;
typedef struct _GSettings GSettings;
typedef struct _GDBusConnection GDBusConnection;

namespace ruvelo::setup {

class InstallStateWatch final : public StateWatch {
 public:
  // busNames on the session bus, or on the bus at busAddress when it is not empty (tests).
  explicit InstallStateWatch(const std::vector<std::filesystem::path>& folders,
                             const std::vector<std::string>& busNames = {},
                             const std::string& busAddress = {});
  ~InstallStateWatch() override;
  InstallStateWatch(const InstallStateWatch&) = delete;
  InstallStateWatch& operator=(const InstallStateWatch&) = delete;

  void onChange(std::function<void()> changed) override;

  // Called by the monitors; starts or extends the quiet period.
  void noticeChange();

 private:
  struct NameWatch;
  void fire();
  void watchNames(const std::vector<std::string>& names, const std::string& address);

  std::function<void()> changed_;
  std::vector<GFileMonitor*> monitors_;
  std::vector<GSettings*> settings_;
  GDBusConnection* bus_ = nullptr;
  std::vector<std::unique_ptr<NameWatch>> names_;
  unsigned pending_ = 0;
};

}  // namespace ruvelo::setup
