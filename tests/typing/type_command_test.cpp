// `ruvelo-cli type`, run as a separate process: exact standard output, errors and exit statuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"

namespace {

using Result = ruvelo::testing::ProgramResult;

// Takes the arguments by value because it puts the program's path in front of them. Callers pass
// only what follows the program name, starting with the subcommand.
Result runCli(std::vector<std::string> args) {
  args.insert(args.begin(), RUVELO_CLI_PATH);
  return ruvelo::testing::runProgram(args);
}

// A successful run. The expected text is compared whole, including the newline the command adds
// after the typed text.
struct OutputCase {
  const char* name;
  std::vector<std::string> args;
  std::string expected;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class TypeCommand : public ::testing::TestWithParam<OutputCase> {};

// The captured standard error is attached to the status check, so a failing run shows its own
// explanation. It must also be empty, which catches stray messages on success.
TEST_P(TypeCommand, PrintsExactly) {
  const OutputCase& c = GetParam();
  const Result result = runCli(c.args);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, c.expected);
  EXPECT_EQ(result.err, "");
}

// Without --trace the command prints the field's final text; with it, only the calls and passed
// keys. In PassedDeleteRemovesTheFieldsLastScalar, 32 types a consonant, 49 commits it and adds a
// space, 18 commits a digit, and 51 finds nothing held, so it passes and the field drops the
// digit. TwoWordsAndANewline ends in two newlines, one typed and one added by the command. Each
// name becomes part of a test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Outputs, TypeCommand,
    ::testing::Values(
        OutputCase{"Myanmar", {"type", "--text", "jrefrm"}, "မြန်မာ\n"},
        OutputCase{"Kyaung", {"type", "--text", "ajumif;"}, "ကြောင်း\n"},
        OutputCase{"Mingalaba", {"type", "--text", "rifF:vmyg"}, "မင်္ဂလာပါ\n"},
        OutputCase{"ThankYou", {"type", "--text", "aus;Zl;wifygwBf>"}, "ကျေးဇူးတင်ပါတယ်။\n"},
        OutputCase{"TwoWordsAndANewline", {"type", "--text", "jrefrm pm\n"}, "မြန်မာ စာ\n\n"},
        OutputCase{"KeyCodes", {"type", "0", "32", "32", "49"}, "ကေက \n"},
        OutputCase{
            "PassedDeleteRemovesTheFieldsLastScalar", {"type", "32", "49", "18", "51"}, "က \n"},
        OutputCase{"EverythingDeleted", {"type", "32", "51", "51"}, "\n"},
        OutputCase{"Trace",
                   {"type", "--trace", "0", "32", "32", "49"},
                   "marked 1031\nmarked 1000 1031\ninsert 1000 1031\nmarked 1000\ninsert 1000\n"
                   "pass 49\n"},
        OutputCase{"TraceKeepsKeysAsGiven",
                   {"type", "--trace", "shift+15", "opt+0", "caps+fn+51"},
                   "insert 104E\nmarked 1004 103A 1038\ninsert 1004 103A 1038\npass opt+0\n"
                   "pass caps+fn+51\n"},
        OutputCase{"TraceIncludesTheFinalCommit",
                   {"type", "--trace", "0", "38"},
                   "marked 1031\nmarked 103C 1031\ninsert 103C 1031\n"},
        OutputCase{"TraceOfText",
                   {"type", "--trace", "--text", "u 1U"},
                   "marked 1000\ninsert 1000\npass 49\ninsert 1041\nmarked\nmarked 1025\n"
                   "insert 1025\n"},
        OutputCase{"TraceAfterTheText",
                   {"type", "--text", "u\t", "--trace"},
                   "marked 1000\ninsert 1000\npass 48\n"},
        OutputCase{"TraceOfTextWithShiftedPassedKey",
                   {"type", "--trace", "--text", "A\n"},
                   "marked 1017\ninsert 1017\npass 36\n"}),
    [](const auto& test) { return std::string(test.param.name); });

// A rejected command line. Only a fragment of the message is compared, so the wording around it
// can change without breaking the case.
struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;  // part of the first line on standard error
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class TypeCommandErrors : public ::testing::TestWithParam<ErrorCase> {};

// Standard output must stay empty even when the input starts well: for "aé" the valid first letter
// must not be printed before the error.
TEST_P(TypeCommandErrors, ExplainOnStandardErrorWithStatusTwo) {
  const ErrorCase& c = GetParam();
  const Result result = runCli(c.args);
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
}

// The bad arguments fall into different groups that need different messages. 65536 is one more
// than a 16-bit key code can hold. "-3" is reported as a bad key, while "--fast" is an unknown
// option. The é takes two bytes in UTF-8 but is named as the single code point U+00E9. A carriage
// return is refused although newline and tab are accepted as text.
INSTANTIATE_TEST_SUITE_P(
    Errors, TypeCommandErrors,
    ::testing::Values(
        ErrorCase{"NotANumber", {"type", "1x"}, "bad key '1x'"},
        ErrorCase{"UnknownModifier", {"type", "alt+3"}, "unknown modifier 'alt'"},
        ErrorCase{"MissingCode", {"type", "shift+"}, "bad key 'shift+'"},
        ErrorCase{"NegativeCode", {"type", "-3"}, "bad key '-3'"},
        ErrorCase{"CodeTooLarge", {"type", "65536"}, "bad key '65536'"},
        ErrorCase{"NonAsciiText", {"type", "--text", "aé"}, "U+00E9 has no key"},
        ErrorCase{"ControlCharacterText", {"type", "--text", "a\rb"}, "U+000D has no key"},
        ErrorCase{"TextWithoutString", {"type", "--text"}, "--text needs a STRING"},
        ErrorCase{"TextAndKeys", {"type", "--text", "u", "32"}, "not both"},
        ErrorCase{"NoKeys", {"type"}, "no keys"},
        ErrorCase{"UnknownOption", {"type", "--fast", "32"}, "unknown option '--fast'"}),
    [](const auto& test) { return std::string(test.param.name); });

// Help asked for explicitly is a success, so it goes to standard output with status 0, unlike the
// usage errors above.
TEST(TypeCommandHelp, ExplainsUsage) {
  const Result help = runCli({"type", "--help"});
  EXPECT_EQ(help.status, 0);
  // With a start position of 0, rfind can match only at the very beginning, so this checks that
  // the output starts with the usage line.
  EXPECT_EQ(help.out.rfind("Usage: ruvelo-cli type [--trace] KEY...\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("shift caps ctrl opt cmd fn"), std::string::npos);

  // The top-level help must mention the subcommand too, but it may stand anywhere in the output.
  const Result top = runCli({"--help"});
  EXPECT_EQ(top.status, 0);
  EXPECT_NE(top.out.find("type [--trace] KEY..."), std::string::npos) << top.out;
}

}  // namespace
