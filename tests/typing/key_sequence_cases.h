#pragma once
// Key sequences and the exact client calls they make, shared by every front end that drives an
// InputController: the controller's own tests and the typing tests through a real IBus daemon.
// Keys are written as ruvelo-cli takes them; each expected list ends with the calls of the final
// commit.

#include <ostream>
#include <string>
#include <vector>

namespace ruvelo::testing {

struct SequenceCase {
  const char* name;
  const char* keys;
  std::vector<std::string> expected;
};

inline void PrintTo(const SequenceCase& c, std::ostream* os) { *os << "keys " << c.keys; }

// The cases each front end adds for keys that only it has (or writes differently) come after these.
inline std::vector<SequenceCase> withCases(std::vector<SequenceCase> cases,
                                           const std::vector<SequenceCase>& more) {
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

// Routing that every front end shares.
inline const std::vector<SequenceCase>& sharedEdgeCases() {
  static const std::vector<SequenceCase> cases{
      SequenceCase{"HeldEThenConsonantThenNextSyllableThenSpace",
                   "0 32 32 49",
                   {"marked 1031", "marked 1000 1031", "insert 1000 1031", "marked 1000",
                    "insert 1000", "pass 49"}},
      SequenceCase{
          "VowelIMovesInFrontOfU",
          "32 40 2",
          {"marked 1000", "marked 1000 102F", "marked 1000 102D 102F", "insert 1000 102D 102F"}},
      SequenceCase{"DigitCommitsWithSyllableInOneCall",
                   "32 18",
                   {"marked 1000", "insert 1000 1041", "marked"}},
      SequenceCase{"ShiftedRTypesAWordAcrossTwoSyllables",
                   "shift+15",
                   {"insert 104E", "marked 1004 103A 1038", "insert 1004 103A 1038"}},
      SequenceCase{
          "DeleteRemovesHeldMarkThenPasses", "0 51 51", {"marked 1031", "marked", "pass 51"}},
      SequenceCase{"DeleteWithOptionOrCommandCommitsAndPasses",
                   "32 opt+51 32 cmd+51",
                   {"marked 1000", "insert 1000", "pass opt+51", "marked 1000", "insert 1000",
                    "pass cmd+51"}},
      SequenceCase{"DeleteWithControlCommitsAndPasses",
                   "32 ctrl+shift+51",
                   {"marked 1000", "insert 1000", "pass ctrl+shift+51"}},
      SequenceCase{"OptionWithALayoutKeyCommitsAndPasses",
                   "0 32 opt+0",
                   {"marked 1031", "marked 1000 1031", "insert 1000 1031", "pass opt+0"}},
      SequenceCase{"ReturnCommitsAndPasses", "32 36", {"marked 1000", "insert 1000", "pass 36"}},
      SequenceCase{
          "CommandShortcutCommitsFirst", "32 cmd+8", {"marked 1000", "insert 1000", "pass cmd+8"}},
      SequenceCase{"HeldMarkAloneIsCommittedBeforeAPassedKey",
                   "0 48",
                   {"marked 1031", "insert 1031", "pass 48"}},
      SequenceCase{"CapsLockDoesNotShift",
                   "caps+0 caps+shift+0",
                   {"marked 1031", "marked 1017 1031", "insert 1017 1031"}},
      SequenceCase{"RepeatedEIsKeptOnce",
                   "0 0 32",
                   {"marked 1031", "marked 1031", "marked 1000 1031", "insert 1000 1031"}},
      SequenceCase{"HeldEBeforeDigitGoesOutUnattached",
                   "0 18",
                   {"marked 1031", "insert 1031 1041", "marked"}},
      SequenceCase{"MyanmarSectionMarkEndsTheSyllable",
                   "32 shift+47",
                   {"marked 1000", "insert 1000 104B", "marked"}},
      SequenceCase{"AsciiFromTheLayoutEndsTheSyllable",
                   "32 shift+28",
                   {"marked 1000", "insert 1000 002A", "marked"}}};
  return cases;
}

// Words typed the way a Burmese typist types them: E and medial RA before their consonant, other
// marks after it in whatever order the hand finds them.
inline const std::vector<SequenceCase>& wordCases() {
  static const std::vector<SequenceCase> cases{
      SequenceCase{"Kyaung",  // ကြောင်း: E, RA, KA, AA, NGA, ASAT, VISARGA
                   "0 38 32 46 34 3 41",
                   {"marked 1031", "marked 103C 1031", "marked 1000 103C 1031",
                    "marked 1000 103C 1031 102C", "insert 1000 103C 1031 102C", "marked 1004",
                    "marked 1004 103A", "marked 1004 103A 1038", "insert 1004 103A 1038"}},
      SequenceCase{
          "Myanmar",  // မြန်မာ: RA, MA, NA, ASAT, MA, AA
          "38 15 14 3 15 46",
          {"marked 103C", "marked 1019 103C", "insert 1019 103C", "marked 1014", "marked 1014 103A",
           "insert 1014 103A", "marked 1019", "marked 1019 102C", "insert 1019 102C"}},
      SequenceCase{"KyayZu",  // ကျေး: E, KA, YA (moves in front of E), VISARGA
                   "0 32 1 41",
                   {"marked 1031", "marked 1000 1031", "marked 1000 103B 1031",
                    "marked 1000 103B 1031 1038", "insert 1000 103B 1031 1038"}},
      SequenceCase{
          "KoWithUTypedFirst",  // ကို typed KA, U, I
          "32 40 2",
          {"marked 1000", "marked 1000 102F", "marked 1000 102D 102F", "insert 1000 102D 102F"}},
      SequenceCase{
          "RaTypedAfterItsConsonant",  // ကြာ typed KA, AA, RA
          "32 46 38",
          {"marked 1000", "marked 1000 102C", "marked 1000 103C 102C", "insert 1000 103C 102C"}},
      SequenceCase{"Mingala",  // မင်္ဂလာ: kinzi with a virama
                   "15 34 3 shift+3 shift+41 9 46",
                   {"marked 1019", "insert 1019", "marked 1004", "marked 1004 103A",
                    "marked 1004 103A 1039", "insert 1004 103A 1039", "marked 1002", "insert 1002",
                    "marked 101C", "marked 101C 102C", "insert 101C 102C"}},
      SequenceCase{"KanWithDotBelowTypedAfterAsat",  // ကန့်: the dot goes in front of the ASAT
                   "32 14 3 4",
                   {"marked 1000", "insert 1000", "marked 1014", "marked 1014 103A",
                    "marked 1014 1037 103A", "insert 1014 1037 103A"}},
      SequenceCase{
          "TwoWordsWithASpace",  // မြန်မာ စာ
          "38 15 14 3 15 46 49 35 46",
          {"marked 103C", "marked 1019 103C", "insert 1019 103C", "marked 1014", "marked 1014 103A",
           "insert 1014 103A", "marked 1019", "marked 1019 102C", "insert 1019 102C", "pass 49",
           "marked 1005", "marked 1005 102C", "insert 1005 102C"}}};
  return cases;
}

}  // namespace ruvelo::testing
