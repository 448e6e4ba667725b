#pragma once
// The installer's state watch on Linux: GIO file monitors on the folders an install or removal
// changes (the user's install folder and component folder, IBus's system component folder, where a
// package puts its component) and the input-source lists in GSettings (IBus's preload engines,
// GNOME's sources). A folder that does not exist yet is watched for its creation. Changes within a
// quarter of a second make one call.
// Thread-safety: main thread only, with a GLib main loop running (Qt's on Linux).

#include <filesystem>
#include <functional>
#include <vector>

#include "platform.h"

typedef struct _GFileMonitor GFileMonitor;
typedef struct _GSettings GSettings;

namespace ruvelo::setup {

class InstallStateWatch final : public StateWatch {
 public:
  explicit InstallStateWatch(const std::vector<std::filesystem::path>& folders);
  ~InstallStateWatch() override;
  InstallStateWatch(const InstallStateWatch&) = delete;
  InstallStateWatch& operator=(const InstallStateWatch&) = delete;

  void onChange(std::function<void()> changed) override;

  // Called by the monitors; starts or extends the quiet period.
  void noticeChange();

 private:
  void fire();

  std::function<void()> changed_;
  std::vector<GFileMonitor*> monitors_;
  std::vector<GSettings*> settings_;
  unsigned pending_ = 0;
};

}  // namespace ruvelo::setup
