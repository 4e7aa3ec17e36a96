/*
 * Checks the quote-aware tokenizer and the bounded wrappers around the C runtime. The tokenizer
 * keeps its place in a cursor owned by the caller, so a first call with the text is followed by
 * calls with null. The wrapper tests use buffers sized so that one byte decides between success
 * and refusal, and the file test works in its own temporary folder.
 */
#include "core/text/PlatformHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace PlatformHelpersTestLocal {

namespace {
std::vector<std::string> Tokens(const char* text, const char* delimiters)
{
    // The tokenizer takes a writable text, so the literal is copied; the + 1 includes the
    // terminating zero.
    std::vector<char> copy(text, text + std::strlen(text) + 1);
    std::vector<std::string> tokens;
    char* cursor = nullptr;
    for (char* token = Ro3::StrTokQuoted(copy.data(), delimiters, &cursor); token != nullptr;
         token = Ro3::StrTokQuoted(nullptr, delimiters, &cursor))
        tokens.emplace_back(token);
    return tokens;
}
} // namespace

TEST(StrTokQuoted, TokenTable)
{
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    // A quote closes a quoted token only before a delimiter or the end: in the row with a"b c the
    // quote after the a is kept as text. An unclosed quote runs to the end and the token lacks its
    // last character, while a lone quote is a token itself.
    const Case cases[] = {
        {"-res \"C:/My Games/\" -x", {"-res", "C:/My Games/", "-x"}},
        {"  a \t b  ", {"a", "b"}},
        {"", {}},
        {"   ", {}},
        {"\" x", {"\"", "x"}},
        {"\"\" x", {"", "x"}},
        {"\"never closed here", {"never closed her"}},
        {"\"", {"\""}},
        {"\"a\"b c\" d", {"a\"b c", "d"}},
        {"x\"y z", {"x\"y", "z"}},
        {"\"end\"", {"end"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.text, " \t\r\n"), c.tokens) << c.text;
}

TEST(StrTokQuoted, EndOfTextLeavesCursorAndKeepsReturningNull)
{
    char text[] = "a";
    char* cursor = nullptr;
    EXPECT_STREQ(Ro3::StrTokQuoted(text, " ", &cursor), "a");
    // The cursor rests on the terminating zero and stays there, which lets later calls return null
    // again.
    EXPECT_EQ(cursor, text + 1);
    EXPECT_EQ(Ro3::StrTokQuoted(nullptr, " ", &cursor), nullptr);
    EXPECT_EQ(cursor, text + 1);
    EXPECT_EQ(Ro3::StrTokQuoted(nullptr, " ", &cursor), nullptr);
}

TEST(RuntimeWrappers, BoundedCopiesRefuseWhatDoesNotFitAndLeaveDestination)
{
    char buffer[6] = "keep";
    // "toolong" needs 8 bytes with its zero; "fits!" needs exactly the 6 available.
    EXPECT_EQ(Ro3::SafeStrcpy(buffer, sizeof(buffer), "toolong"), nullptr);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(Ro3::SafeStrcpy(buffer, sizeof(buffer), "fits!"), buffer);
    EXPECT_STREQ(buffer, "fits!");
    EXPECT_EQ(Ro3::SafeStrcpy(nullptr, 4, "a"), nullptr);
    EXPECT_EQ(Ro3::SafeStrcpy(buffer, sizeof(buffer), nullptr), nullptr);

    char joined[6] = "ab";
    EXPECT_EQ(Ro3::SafeStrcat(joined, sizeof(joined), "cd"), joined);
    EXPECT_STREQ(joined, "abcd");
    // "abcd" plus "ef" would need 7 bytes of the 6.
    EXPECT_EQ(Ro3::SafeStrcat(joined, sizeof(joined), "ef"), nullptr);
    EXPECT_STREQ(joined, "abcd");
    char unterminated[3] = {'x', 'y', 'z'};
    // Without a zero inside the given size there is no end to append at, so even an empty text is
    // refused.
    EXPECT_EQ(Ro3::SafeStrcat(unterminated, sizeof(unterminated), ""), nullptr);

    char part[4] = "";
    EXPECT_EQ(Ro3::SafeStrncpy(part, sizeof(part), "abcdef", 3), part);
    EXPECT_STREQ(part, "abc");
    // Three characters and a zero fill the 4 bytes; a fourth character no longer fits.
    EXPECT_EQ(Ro3::SafeStrncpy(part, sizeof(part), "abcdef", 4), nullptr);
    // The count of 10 exceeds the buffer, but the source ends after one character, and that length
    // decides.
    EXPECT_EQ(Ro3::SafeStrncpy(part, sizeof(part), "x", 10), part);
    EXPECT_STREQ(part, "x");

    uint8_t bytes[4] = {1, 2, 3, 4};
    const uint8_t source[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(Ro3::SafeMemcpy(bytes, sizeof(bytes), source, 5), nullptr);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(Ro3::SafeMemcpy(bytes, sizeof(bytes), source, 4), bytes);
    EXPECT_EQ(bytes[3], 9);
    EXPECT_EQ(Ro3::SafeMemcpy(bytes, sizeof(bytes), nullptr, 1), nullptr);
}

TEST(RuntimeWrappers, SprintfReportsCountOrRefusal)
{
    char buffer[8];
    EXPECT_EQ(Ro3::SafeSprintf(buffer, sizeof(buffer), "%d-%s", 42, "ab"), 5);
    EXPECT_STREQ(buffer, "42-ab");
    // Eight characters need 9 bytes. Unlike the refused copies above, this refusal empties the
    // buffer.
    EXPECT_EQ(Ro3::SafeSprintf(buffer, sizeof(buffer), "%s", "12345678"), -1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(Ro3::SafeSprintf(nullptr, 8, "x"), -1);
    EXPECT_EQ(Ro3::SafeSprintf(buffer, 0, "x"), -1);
}

TEST(RuntimeWrappers, FileWrappersWriteRenameAndClose)
{
    // mkdtemp writes the folder's name over the X characters, so this must be an array and not a
    // pointer to a literal.
    char folder[] = "/tmp/ro3wrapXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string first = std::string(folder) + "/a.txt";
    const std::string second = std::string(folder) + "/b.txt";
    FILE* file = std::fopen(first.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Ro3::FilePrintf(file, "%s=%d", "n", 7), 3);
    EXPECT_EQ(Ro3::FilePrintf(nullptr, "x"), -1);
    EXPECT_EQ(Ro3::FilePrintf(file, nullptr), -1);
    // Closing comes before the rename and the reading back, so that the buffered bytes are in the
    // file by then.
    EXPECT_EQ(Ro3::FlushAndCloseFile(file), 0);
    EXPECT_EQ(Ro3::FlushAndCloseFile(nullptr), -1);
    EXPECT_EQ(Ro3::RenameFile(first.c_str(), second.c_str()), 0);
    // The first rename took the source name away, so a second one must fail.
    EXPECT_NE(Ro3::RenameFile(first.c_str(), second.c_str()), 0);
    FILE* back = std::fopen(second.c_str(), "rb");
    ASSERT_NE(back, nullptr);
    // The zero fill terminates the three bytes read, as the text comparison below needs.
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof(text), back), 3u);
    std::fclose(back);
    EXPECT_STREQ(text, "n=7");
    // rmdir removes only an empty folder, so the file goes first.
    std::remove(second.c_str());
    rmdir(folder);
}

} // namespace PlatformHelpersTestLocal
