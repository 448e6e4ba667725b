// Every Burmese text of po/my.po is well-formed Myanmar Unicode in the order it is stored in, by
// the typing core's own rules (MyanmarComposer: which scalars are bases and marks, and the
// canonical order of the marks after a base): no mark that would be drawn on a dotted circle, no
// mark out of order, no scalar that only Zawgyi-encoded text uses for Burmese, NFC. The keys and
// placeholders of each English text are kept in its translation.
#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "myanmar_composer.h"
#include "unicode_text.h"

namespace ruvelo {
namespace {

constexpr char32_t kDottedCircle = 0x25CC;
constexpr char32_t kVirama = 0x1039;
constexpr char32_t kAsat = 0x103A;

std::u32string scalars(const std::string& text) {
  std::u32string out;
  for (int32_t at = 0, length = static_cast<int32_t>(text.size()); at < length;) {
    UChar32 c = 0;
    U8_NEXT(text.data(), at, length, c);
    out.push_back(c < 0 ? 0xFFFD : static_cast<char32_t>(c));
  }
  return out;
}

bool isConsonant(char32_t c) { return c >= 0x1000 && c <= 0x1021; }
bool isMyanmar(char32_t c) { return c >= 0x1000 && c <= 0x109F; }

// What is wrong with text as stored Burmese, or empty. allowCircle: the English text shows a lone
// mark on U+25CC, which the translation may too.
std::string fault(const std::string& text, bool allowCircle) {
  if (recognition_detail::wellFormedUtf8(text) != text) return "not UTF-8";
  if (recognition_detail::canonicalKey(text) != text) return "not in NFC";
  const std::u32string s = scalars(text);
  bool inCluster = false;  // after a base (or the dotted circle), within its marks
  std::u32string marks;    // the marks since the last base
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char32_t c = s[i];
    if (c >= 0x1050 && c <= 0x109F) return "a scalar outside Burmese (Zawgyi's stacked forms)";
    if (c == kDottedCircle && !allowCircle) return "a dotted circle";
    if (MyanmarComposer::isBase(c) || c == kDottedCircle) {
      inCluster = true;
      marks.clear();
    } else if (c == kVirama) {
      // Stacks the next consonant under this base, or ends a kinzi (NGA, ASAT, VIRAMA).
      if (!inCluster || i + 1 == s.size() || !isConsonant(s[i + 1])) return "a lone virama";
      inCluster = false;
    } else if (MyanmarComposer::isMark(c)) {
      if (!inCluster) return "a mark with no letter before it";
      marks.push_back(c);
      // After an ASAT, vowel sign U or UU may follow (the composer's one exception).
      const bool afterAsat =
          marks.size() > 1 && marks[marks.size() - 2] == kAsat && (c == 0x102F || c == 0x1030);
      if (!afterAsat && MyanmarComposer::sortMarks(marks) != marks) return "marks out of order";
    } else if (isMyanmar(c)) {
      inCluster = false;  // digits and punctuation
    } else {
      inCluster = false;
    }
  }
  return {};
}

TEST(BurmeseText, TheCheckFindsEachFault) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"\u1000\u103C\u1031\u102C", true},                          // ကြော, stored order
      {"\u1019\u1004\u103A\u1039\u1002\u101C\u102C", true},        // မင်္ဂလာ, kinzi
      {"\u1000\u103B\u103D\u1014\u103A\u102F\u1015\u103A", true},  // ကျွန်ုပ်
      {"\u1031\u1000", false},        // E typed first, stored first (Zawgyi)
      {"\u103C\u1000", false},        // medial RA before its consonant
      {"\u1000 \u1037", false},       // a mark after a space
      {"\u1000\u1036\u102F", false},  // ANUSVARA before U
      {"\u1000\u1060", false},        // Zawgyi's stacked form
      {"\u1000\u1039", false},        // a virama stacking nothing
      {"\u25CC\u1031", false},        // a dotted circle the English does not show
      {"\xE1\x80", false},            // cut UTF-8
  };
  for (const auto& [text, good] : cases) {
    EXPECT_EQ(fault(text, false).empty(), good) << text << ": " << fault(text, false);
  }
}

struct Message {
  std::string english;
  std::string burmese;
};

std::string unquoted(const std::string& line) {
  const std::size_t open = line.find('"');
  const std::size_t close = line.rfind('"');
  std::string out;
  for (std::size_t i = open + 1; i < close; ++i) {
    if (line[i] == '\\' && i + 1 < close) {
      const char next = line[++i];
      out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else {
      out += line[i];
    }
  }
  return out;
}

// The messages of a PO file (its header left out).
std::vector<Message> messages(const char* file) {
  std::ifstream in(file);
  std::vector<Message> out;
  std::string line;
  std::string* filling = nullptr;
  while (std::getline(in, line)) {
    if (line.rfind("msgid ", 0) == 0) {
      out.push_back({unquoted(line), {}});
      filling = &out.back().english;
    } else if (line.rfind("msgstr ", 0) == 0 && !out.empty()) {
      out.back().burmese = unquoted(line);
      filling = &out.back().burmese;
    } else if (line.rfind('"', 0) == 0 && filling != nullptr) {
      *filling += unquoted(line);
    } else {
      filling = nullptr;
    }
  }
  if (!out.empty() && out.front().english.empty()) out.erase(out.begin());
  return out;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(BurmeseTranslation, EveryTextIsWellFormedBurmese) {
  const std::vector<Message> all = messages(RUVELO_BURMESE_PO);
  ASSERT_GT(all.size(), 50u) << RUVELO_BURMESE_PO;
  for (const Message& m : all) {
    SCOPED_TRACE(m.english);
    ASSERT_FALSE(m.burmese.empty());
    const bool circle = m.english.find("\u25CC") != std::string::npos;
    EXPECT_EQ(fault(m.burmese, circle), "") << m.burmese;
  }
}

TEST(BurmeseTranslation, KeysPlaceholdersAndNamesStayAsWritten) {
  for (const Message& m : messages(RUVELO_BURMESE_PO)) {
    // As often as in the English: the placeholders, the keys and the lone marks.
    for (const char* kept : {"%s", "%1$s", "Alt+V", "Super+Space", "Return", "Esc", "\u25CC"}) {
      EXPECT_EQ(count(m.burmese, kept), count(m.english, kept))
          << kept << " in " << m.english << "\n -> " << m.burmese;
    }
    // Named at least once: programs, commands and folders.
    for (const char* kept :
         {"Ruvelo", "IBus", "fcitx5", "PipeWire", "PulseAudio", "im-config -n ibus",
          "im-config -n fcitx5", "fcitx5 -r", "fcitx5-configtool", "/usr/lib/ruvelo",
          "~/.local/share/ruvelo", "sudo apt remove"}) {
      if (count(m.english, kept) > 0) {
        EXPECT_GT(count(m.burmese, kept), 0u)
            << kept << " in " << m.english << "\n -> " << m.burmese;
      }
    }
  }
}

}  // namespace
}  // namespace ruvelo
