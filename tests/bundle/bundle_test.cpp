#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bundle.h"
#include "file_bytes.h"
#include "property_list.h"

namespace ruvelo {
namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    path_ = fs::temp_directory_path() /
            ("ruvelo-bundle-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void writeFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

TEST(PropertyList, ReadsEveryValueKind) {
  PlistDict dict = parsePropertyList(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>com.ruvelo.inputmethod.Ruvelo</string>
  <key>Count</key><integer>-12</integer>
  <key>Ratio</key><real>0.5</real>
  <key>On</key><true/>
  <key>Off</key><false/>
  <key>List</key><array><string>a</string><integer>2</integer></array>
  <key>Nested</key><dict><key>x</key><string>y</string></dict>
</dict></plist>)");
  EXPECT_EQ(stringValue(dict, "CFBundleIdentifier"), "com.ruvelo.inputmethod.Ruvelo");
  EXPECT_EQ(*dict.at("Count").asInteger(), -12);
  EXPECT_EQ(*dict.at("On").asBool(), true);
  EXPECT_EQ(*dict.at("Off").asBool(), false);
  ASSERT_NE(dict.at("List").asArray(), nullptr);
  EXPECT_EQ(dict.at("List").asArray()->size(), 2u);
  EXPECT_EQ(stringValue(*dict.at("Nested").asDict(), "x"), "y");
  // A key holding a number is not a string.
  EXPECT_EQ(stringValue(dict, "Count"), std::nullopt);
  EXPECT_EQ(stringValue(dict, "Missing"), std::nullopt);
}

TEST(PropertyList, RejectsMalformedDocuments) {
  for (const char* xml : {"", "<plist>", "<plist><array/></plist>", "<notplist><dict/></notplist>",
                          "<plist><dict><key>a</key></dict></plist>",
                          "<plist><dict><key>a</key><integer>1x</integer></dict></plist>"}) {
    EXPECT_THROW(parsePropertyList(xml), PlistError) << xml;
  }
}

TEST(DirectoryBundle, FindsResourcesAndTellsAbsentFromPresent) {
  TempFolder temp;
  fs::path root = temp.path() / "RuveloInput.app";
  writeFile(root / "Contents/Info.plist",
            "<plist><dict><key>CFBundleIdentifier</key><string>id.x</string></dict></plist>");
  writeFile(root / "Contents/Resources/vocab.json", "[]");
  fs::create_directories(root / "Contents/Resources/MyanmarASR.mlmodelc");

  DirectoryBundle bundle(root);
  EXPECT_EQ(bundle.identifier(), "id.x");
  EXPECT_EQ(bundle.resourcePath("vocab", "json"), root / "Contents/Resources/vocab.json");
  EXPECT_EQ(bundle.resourcePath("MyanmarASR", "mlmodelc"),
            root / "Contents/Resources/MyanmarASR.mlmodelc");
  EXPECT_EQ(bundle.resourcePath("syllable_pairs", "tsv"), std::nullopt);
  EXPECT_THROW(readFileBytes(*bundle.resourcePath("MyanmarASR", "mlmodelc")), FileReadError);
  EXPECT_EQ(readFileBytes(*bundle.resourcePath("vocab", "json")), "[]");
}

TEST(DirectoryBundle, ProgramInsideBundleFindsItsBundle) {
  TempFolder temp;
  fs::path root = temp.path() / "X.app";
  fs::create_directories(root / "Contents/MacOS");
  auto bundle = DirectoryBundle::containing(root / "Contents/MacOS/X");
  ASSERT_TRUE(bundle.has_value());
  EXPECT_EQ(bundle->root(), root);
  EXPECT_TRUE(bundle->info().empty());
  EXPECT_FALSE(DirectoryBundle::containing(temp.path() / "bin/X").has_value());
}

TEST(DirectoryBundle, MalformedInfoIsAnError) {
  TempFolder temp;
  writeFile(temp.path() / "B.app/Contents/Info.plist", "<plist><dict><key>");
  EXPECT_THROW(DirectoryBundle(temp.path() / "B.app"), PlistError);
}

}  // namespace
}  // namespace ruvelo
