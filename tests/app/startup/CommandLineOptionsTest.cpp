/*
 * Runs an option parser over whole command lines and checks what each kind of lookup returns,
 * writes and reports. In the table test RunLookup performs one lookup per row, checks the returned
 * index and turns the value read into text, so one comparison serves every type. The other two
 * tests look at the parser's state: the entries it splits a line into, and the marks and error
 * that lookups leave behind. Entry 0 holds the raw start of the line, entry 1 the program name,
 * and options follow from entry 2.
 */
#include "app/startup/CommandLineOptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace CommandLineOptionsTestLocal {

using Ro3::CommandLineOptions;

namespace {
enum class Lookup { Bool, IsSet, Int, Text, String, Decoded, FileName };

struct Case {
    const char* line;
    Lookup lookup;
    const char* name;
    // The entry the search continues from, normally the result of the lookup before it; 0 searches
    // the whole line.
    int32_t position;
    // Index of the entry found: the option's name, not its value, or the file name itself. In
    // "game.exe -a -b 1" the entries are game.exe, game.exe, -a, -b and 1, so b gives 3. Failure
    // is 0, an index no successful lookup here returns. IsSet gives no index, so its rows leave
    // this unchecked.
    int32_t expectedResult;
    // The value read, as text ("1"/"0" for booleans, the number for integers),
    // or null when the output must stay as it was (or be null for copies).
    const char* expectedValue;
    const char* expectedError;
};

const char* const kNotFound = "option not found";
const char* const kNeedsValue = "option requires an argument";
const char* const kNoFile = "filename not found";

std::string RunLookup(CommandLineOptions& options, const Case& c)
{
    switch (c.lookup) {
    case Lookup::Bool: {
        // Starts true because the failing rows expect "0": GetBool has to write false even when it
        // finds nothing.
        bool value = true;
        const int32_t result = options.GetBool(c.name, value, c.position);
        EXPECT_EQ(result, c.expectedResult);
        return value ? "1" : "0";
    }
    case Lookup::IsSet:
        return options.IsSet(c.name) ? "1" : "0";
    case Lookup::Int: {
        // A number that no command line in the table contains, so a failed GetInt that wrote
        // anything would show.
        int32_t value = 4242;
        EXPECT_EQ(options.GetInt(c.name, value, c.position), c.expectedResult);
        return std::to_string(value);
    }
    case Lookup::Text:
    case Lookup::FileName: {
        // Not a usable pointer: a failed lookup must replace it with null, or the delete[] below
        // would be given this address.
        char* text = reinterpret_cast<char*>(0x1);
        const int32_t result = c.lookup == Lookup::Text ? options.GetText(c.name, text, c.position)
                                                        : options.GetFileName(text, c.position);
        EXPECT_EQ(result, c.expectedResult);
        // The copy belongs to the caller and is released with delete[]. The returned string is
        // built before this owner is destroyed, so the text is still there when it is read.
        std::unique_ptr<char[]> owned(text);
        return text == nullptr ? "<null>" : text;
    }
    case Lookup::String:
    case Lookup::Decoded: {
        Ro3::String value("<untouched>");
        const int32_t result = c.lookup == Lookup::String ? options.GetString(c.name, value, c.position)
                                                          : options.GetStringDecoded(c.name, value, c.position);
        EXPECT_EQ(result, c.expectedResult);
        return value.GetText();
    }
    }
    return std::string();
}
} // namespace

TEST(CommandLineOptions, LookupTable)
{
    // Rows with a position other than 0 resume a search. For "-k a -k b" the names are entries 2
    // and 4: position 0 gives 2, position 2 gives 4 and position 4 finds nothing. The largest
    // int32_t must also just find nothing, although adding to it would overflow. In "-a -a x"
    // position 1 yields entry 3, not the name at entry 2.
    const Case cases[] = {
        // An option without a value, then a boolean option with one.
        {"game.exe -a -b 1", Lookup::Bool, "a", 0, 0, "0", kNeedsValue},
        {"game.exe -a -b 1", Lookup::Bool, "b", 0, 3, "1", nullptr},
        {"game.exe -a -b 1", Lookup::Bool, "c", 0, 0, "0", kNotFound},
        {"game.exe -b", Lookup::Bool, "b", 0, 0, "0", kNeedsValue},
        // "0" is false, anything else true.
        {"game.exe -flag 0", Lookup::Bool, "flag", 0, 2, "0", nullptr},
        {"game.exe -flag 0", Lookup::IsSet, "flag", 0, 0, "0", nullptr},
        {"game.exe -flag no", Lookup::Bool, "flag", 0, 2, "1", nullptr},
        {"game.exe -flag no", Lookup::IsSet, "flag", 0, 0, "1", nullptr},
        {"game.exe -flag", Lookup::IsSet, "flag", 0, 0, "0", kNeedsValue},
        // Integers: a negative number may follow, another option may not.
        {"game.exe -n -5", Lookup::Int, "n", 0, 2, "-5", nullptr},
        {"game.exe -n -x", Lookup::Int, "n", 0, 0, "4242", kNeedsValue},
        {"game.exe -n -", Lookup::Int, "n", 0, 0, "4242", kNeedsValue},
        {"game.exe -n abc", Lookup::Int, "n", 0, 2, "0", nullptr},
        {"game.exe -n 12ab", Lookup::Int, "n", 0, 2, "12", nullptr},
        {"game.exe -n +7", Lookup::Int, "n", 0, 2, "7", nullptr},
        {"game.exe -n 99999999999", Lookup::Int, "n", 0, 2, "2147483647", nullptr},
        {"game.exe -n -99999999999", Lookup::Int, "n", 0, 2, "-2147483648", nullptr},
        {"game.exe -n", Lookup::Int, "n", 0, 0, "4242", kNeedsValue},
        // Text values: a dash starts no value; names are compared exactly.
        {"game.exe -t -5", Lookup::Text, "t", 0, 0, "<null>", kNeedsValue},
        {"game.exe --x 1", Lookup::Text, "x", 0, 0, "<null>", kNotFound},
        {"game.exe --x 1", Lookup::Text, "-x", 0, 2, "1", nullptr},
        {"game.exe -Res a", Lookup::Text, "res", 0, 0, "<null>", kNotFound},
        {"game.exe -t \"\"", Lookup::Text, "t", 0, 2, "", nullptr},
        {"game.exe -title \"two words\" -x 1", Lookup::String, "title", 0, 2, "two words", nullptr},
        {"game.exe -title", Lookup::String, "title", 0, 0, "<untouched>", kNeedsValue},
        {"game.exe", Lookup::String, "title", 0, 0, "<untouched>", kNotFound},
        // A repeated option, read occurrence by occurrence.
        {"game.exe -k a -k b", Lookup::String, "k", 0, 2, "a", nullptr},
        {"game.exe -k a -k b", Lookup::String, "k", 2, 4, "b", nullptr},
        {"game.exe -k a -k b", Lookup::String, "k", 4, 0, "<untouched>", kNotFound},
        {"game.exe -k a -k b", Lookup::String, "k", 2147483647, 0, "<untouched>", kNotFound},
        // Values can look like option names to a search that starts on them.
        {"game.exe -a -a x", Lookup::String, "a", 1, 3, "x", nullptr},
        // Entities are replaced in decoded values only.
        {"game.exe -branding A&amp;B&#32;&quot;", Lookup::Decoded, "branding", 0, 2, "A&B&#32;\"", nullptr},
        {"game.exe -branding A&amp;B", Lookup::String, "branding", 0, 2, "A&amp;B", nullptr},
        {"game.exe -branding", Lookup::Decoded, "branding", 0, 0, "<untouched>", kNeedsValue},
        // File names: option names are skipped, option values are not.
        {"\"C:/My Games/game.exe\" -x 1", Lookup::FileName, nullptr, 0, 1, "C:/My Games/game.exe", nullptr},
        {"game.exe -x 1 data.pak", Lookup::FileName, nullptr, 1, 3, "1", nullptr},
        {"game.exe -x 1 data.pak", Lookup::FileName, nullptr, 3, 4, "data.pak", nullptr},
        {"-x -y", Lookup::FileName, nullptr, 0, 0, "<null>", kNoFile},
        {"", Lookup::FileName, nullptr, 0, 0, "<null>", kNoFile},
        {"", Lookup::Bool, "x", 0, 0, "0", kNotFound},
        {nullptr, Lookup::Int, "x", 0, 0, "4242", kNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line != nullptr ? c.line : "<null>") + " / " +
                     (c.name != nullptr ? c.name : "<file>") + " @" + std::to_string(c.position));
        // A new parser for each row, since an error stays recorded after later successes and would
        // leak into the next row.
        CommandLineOptions options(c.line);
        EXPECT_EQ(RunLookup(options, c), c.expectedValue);
        if (c.expectedError == nullptr)
            EXPECT_EQ(options.GetError(), nullptr);
        else
            EXPECT_STREQ(options.GetError(), c.expectedError);
    }
}

TEST(CommandLineOptions, TokensAndFirstEntry)
{
    CommandLineOptions options("  \"C:/My Games/game.exe\"\t-res \"a b\"\r\n-x 1 ");
    ASSERT_EQ(options.GetCount(), 6);
    // The first entry keeps the leading blanks and the opening quote and ends before the closing
    // one; the second is the same name without them.
    const std::vector<std::string> expected = {"  \"C:/My Games/game.exe", "C:/My Games/game.exe", "-res",
                                               "a b", "-x", "1"};
    for (int32_t i = 0; i < options.GetCount(); ++i)
        EXPECT_EQ(std::string(options.GetToken(i).GetText()), expected[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(std::string(options.GetToken(6).GetText()), "");
    EXPECT_EQ(std::string(options.GetToken(-1).GetText()), "");

    EXPECT_EQ(CommandLineOptions("").GetCount(), 0);
    EXPECT_EQ(CommandLineOptions(nullptr).GetCount(), 0);
    EXPECT_EQ(CommandLineOptions(" \t ").GetCount(), 1);
}

TEST(CommandLineOptions, SuccessfulLookupsMarkOptionAndValueUsed)
{
    CommandLineOptions options("game.exe -a 1 -b -c 2");
    bool value = false;
    EXPECT_EQ(options.GetBool("a", value), 2);
    // Fails because -c stands where a value should be, so -b stays unmarked and the error is
    // recorded.
    EXPECT_EQ(options.GetBool("b", value), 0);
    char* file = nullptr;
    EXPECT_EQ(options.GetFileName(file), 1);
    delete[] file;
    // GetBool marked entries 2 and 3, GetFileName entry 1. The c option is looked up only further
    // down, so entries 5 and 6 are still unmarked.
    const bool expectedUsed[] = {false, true, true, true, false, false, false};
    for (int32_t i = 0; i < options.GetCount(); ++i)
        EXPECT_EQ(options.IsUsed(i), expectedUsed[i]) << i;
    // A later success keeps the error of the failed lookup before it.
    int32_t number = 0;
    EXPECT_EQ(options.GetInt("c", number), 5);
    EXPECT_EQ(number, 2);
    EXPECT_STREQ(options.GetError(), "option requires an argument");
}

} // namespace CommandLineOptionsTestLocal
