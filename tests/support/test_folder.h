// A fresh, empty folder for the running test, for tests that write files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace ruvelo::testing {

// TMPDIR/PREFIX-SEED-TEST: named after the running test and the run's random seed, so tests run
// side by side (ctest -j) never share one; whatever an earlier run left there is removed first.
inline std::filesystem::path freshTestFolder(const std::string& prefix) {
  const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      (prefix + "-" + std::to_string(unit->random_seed()) + "-" + unit->current_test_info()->name());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace ruvelo::testing
