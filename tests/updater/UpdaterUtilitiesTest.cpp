/*
 * Checks the small text and path helpers of the updater, mostly through tables of input and
 * expected output. One group encodes bytes for addresses and digests; another walks, rebuilds and
 * edits command lines, where quotes, line breaks and options without a value are the hard cases.
 * NextPair is the one helper here that works in steps: the caller keeps an index between calls
 * until it returns false. The folder test alone touches the disk, inside a temporary folder.
 */
#include "updater/UpdaterUtilities.h"

#include "app/startup/CommandLineOptions.h"
#include "support/TempFolder.h"
#include "updater/OptionText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace UpdaterUtilitiesTestLocal {

using namespace Ro3;

TEST(UpdaterUtilities, UrlEncodeKeepsOnlyUnreservedBytes)
{
    struct Case {
        std::string text;
        const char* encoded;
    };
    const Case cases[] = {
        {"a b/\xE4", "a%20b%2F%E4"},
        {"AZaz09!'()*-._~", "AZaz09!'()*-._~"},
        {"&=?%+", "%26%3D%3F%25%2B"},
        {"", ""},
        {"\xFF\x80", "%FF%80"},
    };
    // The length is given explicitly because the texts are raw bytes, not always valid UTF-8.
    // Encoding goes byte by byte with upper-case digits: 0xE4 becomes %E4.
    for (const Case& c : cases)
        EXPECT_EQ(UrlEncode(String(static_cast<int32_t>(c.text.size()), c.text.data())), String(c.encoded))
            << c.encoded;
}

TEST(UpdaterUtilities, BytesToHexIsLowerCase)
{
    const uint8_t bytes[] = {0x00, 0xAB, 0x7F, 0xFF};
    EXPECT_EQ(BytesToHex(bytes, 4), String("00ab7fff"));
    EXPECT_EQ(BytesToHex(bytes, 0), String(""));
    // A null pointer gives an empty text even with a count of 3, so the count is not trusted on
    // its own.
    EXPECT_EQ(BytesToHex(nullptr, 3), String(""));
}

TEST(UpdaterUtilities, NextPairWalksTheOptionPairsAfterTheProgramPath)
{
    struct Case {
        const char* text;
        std::vector<std::string> pairs; // name=value
    };
    const Case cases[] = {
        {"\"C:\\Program Files\\updater.exe\" -game x -edition y", {"game=x", "edition=y"}},
        {"\"/opt/u\"\n-game\nx\n-language\n\"de ch\"", {"game=x", "language=de ch"}},
        // A pair whose first token is no option name is passed over whole.
        {"u -game x stray value -edition y", {"game=x", "edition=y"}},
        // A name without value at the end is no pair.
        {"u -game x -hidden", {"game=x"}},
        {"u", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        CommandLineOptions options(c.text);
        std::vector<std::string> pairs;
        // NextPair moves this index on by reference. Starting at 0 is right although the program
        // path comes first, as NextPair passes over that token itself.
        int32_t index = 0;
        String name;
        String value;
        // In the "stray value" case the calls give game=x, skip both stray tokens together, give
        // edition=y and then return false.
        while (NextPair(options, index, name, value))
            pairs.push_back(std::string(name.GetText()) + "=" + value.GetText());
        EXPECT_EQ(pairs, c.pairs) << c.text;
    }
}

TEST(UpdaterUtilities, ToQueryStringEncodesEveryPair)
{
    struct Case {
        const char* text;
        const char* query;
    };
    // The last row shows the difference from NextPair: a first token without a dash is still taken
    // as a name. "value -x 1" gives value=-x, and the 1 left over has no partner and is dropped.
    const Case cases[] = {
        {"\"/opt/updater\" -game ski -edition world", "&game=ski&edition=world"},
        {"u -apptitle \"Ski & Fun\" -i a+b/c==", "&apptitle=Ski%20%26%20Fun&i=a%2Bb%2Fc%3D%3D"},
        {"u -game", ""},
        {"u", ""},
        {"u value -x 1", "&value=-x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToQueryString(CommandLineOptions(c.text)), String(c.query)) << c.text;
}

TEST(UpdaterUtilities, BuildCommandLineQuotesTokensWithBlanks)
{
    struct Case {
        const char* prefix;
        const char* text;
        const char* line;
    };
    // The prefix is copied as it stands, then each token follows after one blank, the first one
    // included. Runs of blanks, tabs and line ends therefore shrink to a single blank.
    const Case cases[] = {
        {"", "\"/opt/my games/updater\"\n-game\nski\n-apptitle \"Ski Fun\"",
         " \"/opt/my games/updater\" -game ski -apptitle \"Ski Fun\""},
        {" -delete \"1a2b3c_updater.exe\"", "updater.exe -game x",
         " -delete \"1a2b3c_updater.exe\" updater.exe -game x"},
        {"", "a\r\n\tb  c", " a b c"},
        {"", "", ""},
        // A quote left open runs to the end.
        {"", "-t \"open end", " -t \"open end\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildCommandLine(c.prefix, CommandLineOptions(c.text)), String(c.line)) << c.text;
}

TEST(UpdaterUtilities, GetFieldSplitsAtTheSeparator)
{
    struct Case {
        const char* text;
        int32_t index;
        char separator;
        const char* field;
    };
    // The index counts from 0. A negative index, one past the end and an empty field all give an
    // empty text, so a caller cannot tell them apart by the result.
    const Case cases[] = {
        {"a,b,c", 0, ',', "a"},   {"a,b,c", 1, ',', "b"},  {"a,b,c", 2, ',', "c"},   {"a,b,c", 3, ',', ""},
        {"a,,c", 1, ',', ""},     {"a,,c", 2, ',', "c"},   {"", 0, ',', ""},         {"x;y", 1, ';', "y"},
        {"a,b", -1, ',', ""},     {"a,b,", 2, ',', ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetField(c.text, c.index, c.separator), String(c.field)) << c.text << " " << c.index;
    EXPECT_EQ(GetCommaField("language,hidden", 1), String("hidden"));
}

TEST(UpdaterUtilities, EnsureTrailingSlashAndNumbers)
{
    struct Case {
        const char* text;
        const char* result;
    };
    // Either kind of slash counts as an ending and is kept. An empty text becomes "/", which as a
    // path is the root and no longer the current folder.
    const Case cases[] = {{"src", "src/"}, {"src/", "src/"}, {"src\\", "src\\"}, {"", "/"}};
    for (const Case& c : cases) {
        String text = c.text;
        EnsureTrailingSlash(text);
        EXPECT_EQ(text, String(c.result)) << c.text;
    }
    EXPECT_EQ(IntToText(-42), String("-42"));
    EXPECT_EQ(IntToWide(95), std::wstring(L"95"));
    // The literal is split before the "e" because that letter would otherwise be read as one more
    // digit of the \x9F escape.
    EXPECT_EQ(ToWide("Gr\xC3\xBC\xC3\x9F" "e"), std::wstring(L"Gr\u00FC\u00DFe"));
}

TEST(UpdaterUtilities, CreateFoldersForPathMakesEveryFolderBeforeASlash)
{
    TempFolder folder;
    // What follows the last slash is taken as a file name and not created; the call below fails
    // because a plain file stands where a folder is needed.
    EXPECT_TRUE(CreateFoldersForPath((folder.Path() + "a/b/c/file.txt").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() + "a/b/c"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "a/b/c/file.txt"));
    folder.Write("plain", "x");
    EXPECT_FALSE(CreateFoldersForPath((folder.Path() + "plain/sub/file.txt").c_str()));
}

TEST(UpdaterUtilities, RemoveOptionFromTextDropsEveryPairOfThatName)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // Name and value go, but the blanks around them stay, hence the two blanks in the first row. A
    // token that starts with a dash is not taken as the value: "-n -a 1" loses just "-n".
    const Case cases[] = {
        {"-a 1 -n 5 -b 2", "-a 1  -b 2"},
        {"-n 5\n-a 1\n-n 6", "\n-a 1\n"},
        {"-n \"5 6\" -a 1", " -a 1"},
        // A flag without a value, and another option right after the name.
        {"-a 1 -n", "-a 1 "},
        {"-n -a 1", " -a 1"},
        // Only whole tokens count.
        {"-nn 1 -a -n", "-nn 1 -a "},
        {"x-n 1", "x-n 1"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, RemoveOptionFromText(c.text, "n")) << c.text;
}

} // namespace UpdaterUtilitiesTestLocal
