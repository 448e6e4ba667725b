// Installing onto a full disk, on a small tmpfs mounted in a mount namespace of this test's own
// (skipped where no namespace can be made).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "linux_desktop.h"
#include "local_file_system.h"

namespace ruvelo::setup {
namespace {

namespace fs = std::filesystem;

bool gPrivateMounts = false;

// A 256 KiB tmpfs at a fresh temporary folder, in this process's private mount namespace.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gPrivateMounts) GTEST_SKIP() << "no mount namespace can be made here";
    source_ = fs::temp_directory_path() / ("ruvelo-full-disk-" + std::to_string(::getpid()));
    fs::remove_all(source_);
    fs::create_directories(source_ / "from");
    disk_ = source_ / "disk";
    fs::create_directories(disk_);
    ASSERT_EQ(::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=256k"), 0) << std::strerror(errno);
  }
  void TearDown() override {
    if (!gPrivateMounts) return;
    ::umount(disk_.c_str());
    fs::remove_all(source_);
  }
  // Fills the disk up to its last byte.
  void fill() {
    int fd = ::open((disk_ / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
    std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
  }
  fs::path source_;
  fs::path disk_;
};

TEST_F(FullDisk, ACopyThatDoesNotFitSaysSo) {
  std::ofstream(source_ / "from" / "model.pt") << std::string(1 << 20, 'm');
  LocalFileSystem files;
  try {
    files.copyTree(source_ / "from", disk_ / "to");
    FAIL() << "a 1 MiB copy fitted on 256 KiB";
  } catch (const InstallerError& error) {
    EXPECT_EQ(error.code(), ENOSPC);
    const std::string text = error.what();
    EXPECT_TRUE(text.ends_with(": No space left on device")) << text;
  }
}

TEST_F(FullDisk, TheDesktopEntryIsNotWrittenAndNothingIsLeft) {
  fs::create_directories(disk_ / "applications");
  fill();
  const std::string problem =
      registerSetupApp("/opt/Ruvelo.app/Contents/MacOS/Ruvelo", disk_ / "applications");
  EXPECT_NE(problem.find("No space left on device"), std::string::npos) << problem;
  EXPECT_TRUE(fs::is_empty(disk_ / "applications"));
}

}  // namespace
}  // namespace ruvelo::setup

int main(int argc, char** argv) {
  // Before any thread starts: a private mount namespace (as root, or as the root of a user
  // namespace of our own), with mounts that do not propagate out of it.
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  bool entered = ::unshare(CLONE_NEWNS) == 0;
  if (!entered && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    entered = true;
  }
  ruvelo::setup::gPrivateMounts =
      entered && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
