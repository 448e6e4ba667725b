// fcitx5's profile edited while fcitx5 is not running: Ruvelo goes to the end of the current
// group and out of every group, the other input methods, their order and the rest of the file
// stay; a file the parser refuses is left alone.
#include "fcitx5_profile.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace ruvelo::setup {
namespace {

// Two groups as fcitx5 writes them; "Other" is the current one.
constexpr const char* kTwoGroups = R"([Groups/0]
# Group Name
Name=Default
# Layout
Default Layout=us
# Default Input Method
DefaultIM=keyboard-de

[Groups/0/Items/0]
# Name
Name=keyboard-us
# Layout
Layout=

[Groups/0/Items/1]
# Name
Name=keyboard-de
# Layout
Layout=

[Groups/1]
# Group Name
Name=Other
# Layout
Default Layout=us
# Default Input Method
DefaultIM=m17n_my_kbd

[Groups/1/Items/0]
# Name
Name=keyboard-us
# Layout
Layout=

[Groups/1/Items/1]
# Name
Name=m17n_my_kbd
# Layout
Layout=

[GroupOrder]
0=Other
1=Default
)";

// The item names of group N, in order, read back through the same parser as fcitx5 would.
std::vector<std::string> items(const std::string& profile, int group) {
  std::vector<std::string> names;
  for (int index = 0;; ++index) {
    const std::string header =
        "[Groups/" + std::to_string(group) + "/Items/" + std::to_string(index) + "]\n";
    const std::size_t at = profile.find(header);
    if (at == std::string::npos) break;
    const std::size_t name = profile.find("Name=", at);
    names.push_back(profile.substr(name + 5, profile.find('\n', name) - name - 5));
  }
  return names;
}

std::multiset<std::string> sortedLines(const std::string& text) {
  std::multiset<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    if (!line.empty()) lines.insert(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string defaultIM(const std::string& profile, int group) {
  const std::size_t at = profile.find("[Groups/" + std::to_string(group) + "]\n");
  const std::size_t key = profile.find("DefaultIM=", at);
  if (at == std::string::npos || key == std::string::npos) return {};
  return profile.substr(key + 10, profile.find('\n', key) - key - 10);
}

TEST(Fcitx5Profile, AddsToTheEndOfTheCurrentGroupAndKeepsTheRest) {
  std::optional<std::string> added = profileWithItem(kTwoGroups, "ruvelo", "us");
  ASSERT_TRUE(added);
  EXPECT_EQ(items(*added, 1), (std::vector<std::string>{"keyboard-us", "m17n_my_kbd", "ruvelo"}));
  EXPECT_EQ(items(*added, 0), (std::vector<std::string>{"keyboard-us", "keyboard-de"}));
  EXPECT_EQ(defaultIM(*added, 1), "ruvelo");
  EXPECT_EQ(defaultIM(*added, 0), "keyboard-de");
  EXPECT_NE(added->find("[GroupOrder]\n0=Other\n1=Default\n"), std::string::npos);
  EXPECT_NE(added->find("# Group Name\nName=Other"), std::string::npos);  // comments kept
  EXPECT_EQ(profileLists(*added, "ruvelo"), true);
  EXPECT_EQ(profileLists(kTwoGroups, "ruvelo"), false);

  // Added twice: listed once.
  std::optional<std::string> again = profileWithItem(*added, "ruvelo", "us");
  ASSERT_TRUE(again);
  EXPECT_EQ(items(*again, 1), items(*added, 1));

  // Removed: the file is the user's again, apart from the default input method it had to move.
  std::optional<std::string> removed = profileWithoutItem(*added, "ruvelo");
  ASSERT_TRUE(removed);
  EXPECT_EQ(items(*removed, 1), (std::vector<std::string>{"keyboard-us", "m17n_my_kbd"}));
  EXPECT_EQ(items(*removed, 0), (std::vector<std::string>{"keyboard-us", "keyboard-de"}));
  EXPECT_EQ(defaultIM(*removed, 1), "m17n_my_kbd");
  EXPECT_EQ(profileLists(*removed, "ruvelo"), false);
  // Every line of the user's file is there again (the rewritten group's sections now come last).
  EXPECT_EQ(sortedLines(*removed), sortedLines(kTwoGroups));
}

TEST(Fcitx5Profile, RemovingFromTheMiddleRenumbersTheItems) {
  // Ruvelo between two others, as a user may have moved it: the later item becomes Items/1, since
  // fcitx5 reads items from 0 up to the first gap.
  std::string profile = kTwoGroups;
  const std::string second = "[Groups/0/Items/1]\n# Name\nName=keyboard-de";
  profile.replace(profile.find(second), second.size(),
                  "[Groups/0/Items/1]\nName=ruvelo\nLayout=\n\n[Groups/0/Items/2]\n# Name\n"
                  "Name=keyboard-de");
  ASSERT_EQ(items(profile, 0), (std::vector<std::string>{"keyboard-us", "ruvelo", "keyboard-de"}));
  std::optional<std::string> removed = profileWithoutItem(profile, "ruvelo");
  ASSERT_TRUE(removed);
  EXPECT_EQ(items(*removed, 0), (std::vector<std::string>{"keyboard-us", "keyboard-de"}));
  EXPECT_EQ(removed->find("[Groups/0/Items/2]"), std::string::npos);
}

TEST(Fcitx5Profile, WithoutAProfileOrItemsTheKeyboardComesFirst) {
  // No profile yet (fcitx5 never ran, or never saved): one group with the system's keyboard.
  std::optional<std::string> fresh = profileWithItem("", "ruvelo", "de-neo");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(items(*fresh, 0), (std::vector<std::string>{"keyboard-de-neo", "ruvelo"}));
  EXPECT_NE(fresh->find("Name=Default"), std::string::npos);
  EXPECT_NE(fresh->find("Default Layout=de-neo"), std::string::npos);
  EXPECT_NE(fresh->find("[GroupOrder]\n0=Default"), std::string::npos);

  // A group without items, and no GroupOrder: the first group is the current one.
  std::optional<std::string> empty =
      profileWithItem("[Groups/0]\nName=Mine\nDefault Layout=fr\n", "ruvelo", "fr");
  ASSERT_TRUE(empty);
  EXPECT_EQ(items(*empty, 0), (std::vector<std::string>{"keyboard-fr", "ruvelo"}));
  EXPECT_NE(empty->find("Name=Mine"), std::string::npos);
}

TEST(Fcitx5Profile, CarriageReturnsEndingALineAreNotPartOfTheItem) {
  // A file saved with CRLF line ends, its last line without a newline: Ruvelo is listed, and once
  // removed it stays removed when the written file is read again.
  for (const char* profile : {"[Groups/0]\r\nName=Default\r\n[Groups/0/Items/0]\r\nName=ruvelo\r",
                              "[Groups/0]\nName=Default\n[Groups/0/Items/0]\nName=ruvelo\r\r\n"}) {
    SCOPED_TRACE(profile);
    EXPECT_EQ(profileLists(profile, "ruvelo"), true);
    std::optional<std::string> removed = profileWithoutItem(profile, "ruvelo");
    ASSERT_TRUE(removed);
    EXPECT_EQ(profileLists(*removed, "ruvelo"), false);
    std::optional<std::string> added = profileWithItem(profile, "ruvelo", "us");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->find("[Groups/0/Items/1]"), std::string::npos);  // not listed twice
  }
}

TEST(Fcitx5Profile, AMalformedProfileIsLeftAlone) {
  for (const char* malformed : {"[Groups/0\nName=Default\n", "not a key file at all\n",
                                "[Groups/0]\nName=\xff\xfe\n[Groups/0/Items/0\n",
                                // GLib reads Encoding in the first group only; an edit can move
                                // this one first, and the written file would not read.
                                "[Groups/0]\nName=Default\n[Other]\nEncoding=ISO-8859-1\n"}) {
    SCOPED_TRACE(malformed);
    EXPECT_FALSE(profileWithItem(malformed, "ruvelo", "us"));
    EXPECT_FALSE(profileWithoutItem(malformed, "ruvelo"));
    EXPECT_FALSE(profileLists(malformed, "ruvelo"));
  }
}

}  // namespace
}  // namespace ruvelo::setup
