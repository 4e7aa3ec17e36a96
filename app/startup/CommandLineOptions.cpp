/*
 * Splits a command line once, in the constructor, and answers typed lookups on the tokens. The
 * option getters all rest on FindOption, which checks a name and its value together, marks both as
 * used and returns the name's position, so the value is at that position plus one. A failed lookup
 * returns 0 and sets the error; a later success does not clear it.
 */
#include "app/startup/CommandLineOptions.h"

#include "core/text/PlatformHelpers.h"
#include "core/text/TextConversion.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace Ro3 {

const char* const CommandLineOptions::kOptionNotFound = "option not found";
const char* const CommandLineOptions::kOptionRequiresArgument = "option requires an argument";
const char* const CommandLineOptions::kFileNameNotFound = "filename not found";
const char* const CommandLineOptions::kArgumentOutOfRange = "argument out of range";

namespace {
const char kDelimiters[] = " \t\r\n";

// Copies up to and including the terminating zero; the caller owns the array.
char* CopyText(const String& text)
{
    const size_t length = std::strlen(text.GetText());
    char* copy = new char[length + 1];
    std::memcpy(copy, text.GetText(), length + 1);
    return copy;
}

int32_t ReadDecimal(const char* text)
{
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        // Capping after each digit keeps long input from overflowing. The cap is one above
        // INT32_MAX so that "-2147483648" comes out exactly, while "9999999999" stops at
        // 2147483648 and is lowered to 2147483647 below.
        value = value * 10 + (*text - '0');
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(value);
}
} // namespace

CommandLineOptions::CommandLineOptions(const char* text)
    : mCount(0), mTokens(0, 1), mText(text), mError(nullptr)
{
    if (mText.IsEmpty())
        return;
    // The tokeniser writes into its text, so it gets a copy and mText stays whole.
    std::vector<char> cut(mText.GetText(), mText.GetText() + mText.GetLength() + 1);
    char* cursor = nullptr;
    // Takes up index 0, which leaves 0 free to mean "not found" in the lookups.
    mTokens.Append(String());
    for (char* token = StrTokQuoted(cut.data(), kDelimiters, &cursor); token != nullptr;
         token = StrTokQuoted(nullptr, kDelimiters, &cursor)) {
        if (mTokens.GetQuantity() == 1) {
            // For "  game.exe -loglevel 3" the first token starts at 2 and is 8 long, so entry 0
            // gets the first 10 characters, leading blanks included.
            const int32_t end = static_cast<int32_t>(token - cut.data()) + static_cast<int32_t>(std::strlen(token));
            mTokens[0] = String(end, mText.GetText());
        }
        mTokens.Append(String(token));
    }
    mCount = mTokens.GetQuantity();
    mUsed.assign(static_cast<size_t>(mCount), 0);
}

const String& CommandLineOptions::GetToken(int32_t index) const
{
    // Static because the method returns a reference, which must outlive the call.
    static const String empty;
    if (index < 0 || index >= mCount)
        return empty;
    return mTokens[index];
}

bool CommandLineOptions::IsUsed(int32_t index) const
{
    return index >= 0 && index < mCount && mUsed[static_cast<size_t>(index)] != 0;
}

// Does no range check: callers pass an index already found to be below mCount.
void CommandLineOptions::MarkUsed(int32_t index) { mUsed[static_cast<size_t>(index)] = 1; }

// The first token with exactly this name decides: if its value cannot be used, the search ends
// there with an error. In "-loglevel -3" the value passes for GetInt but not for GetText.
// Continuing from position 2 starts at 4, and the 64-bit start keeps that sum from overflowing.
int32_t CommandLineOptions::FindOption(const char* name, int32_t position, bool numberValue)
{
    // From the beginning, or past the option and the value found before.
    const int64_t start = position <= 0 ? 1 : static_cast<int64_t>(position) + 2;
    if (name != nullptr) {
        for (int64_t index = start; index < mCount; ++index) {
            const char* token = mTokens[static_cast<int32_t>(index)].GetText();
            if (token[0] != '-' || std::strcmp(token + 1, name) != 0)
                continue;
            const int32_t found = static_cast<int32_t>(index);
            if (found + 1 >= mCount) {
                mError = kOptionRequiresArgument;
                return 0;
            }
            const char* value = mTokens[found + 1].GetText();
            // Only a dash followed by a digit may start a value, and only a number.
            if (value[0] == '-' && !(numberValue && value[1] >= '0' && value[1] <= '9')) {
                mError = kOptionRequiresArgument;
                return 0;
            }
            MarkUsed(found);
            MarkUsed(found + 1);
            return found;
        }
    }
    mError = kOptionNotFound;
    return 0;
}

int32_t CommandLineOptions::GetBool(const char* name, bool& value, int32_t position)
{
    value = false;
    const int32_t found = FindOption(name, position, false);
    // Only the exact text "0" is false; "00" and "false" both give true.
    if (found != 0)
        value = std::strcmp(mTokens[found + 1].GetText(), "0") != 0;
    return found;
}

bool CommandLineOptions::IsSet(const char* name)
{
    bool value = false;
    GetBool(name, value, 0);
    return value;
}

int32_t CommandLineOptions::GetInt(const char* name, int32_t& value, int32_t position)
{
    const int32_t found = FindOption(name, position, true);
    if (found != 0)
        value = ReadDecimal(mTokens[found + 1].GetText());
    return found;
}

int32_t CommandLineOptions::GetText(const char* name, char*& text, int32_t position)
{
    // Overwrites the pointer without freeing it, so a caller that reuses the variable must delete
    // its earlier copy first.
    text = nullptr;
    const int32_t found = FindOption(name, position, false);
    if (found != 0)
        text = CopyText(mTokens[found + 1]);
    return found;
}

int32_t CommandLineOptions::GetString(const char* name, String& value, int32_t position)
{
    const int32_t found = FindOption(name, position, false);
    if (found != 0)
        value = String(mTokens[found + 1].GetText());
    return found;
}

int32_t CommandLineOptions::GetStringDecoded(const char* name, String& value, int32_t position)
{
    // The detour through a local String leaves the caller's value alone when the option is
    // missing.
    String raw;
    const int32_t found = GetString(name, raw, position);
    if (found != 0)
        ApplyReplacementTable(raw, value);
    return found;
}

// In "game.exe -loglevel 3" a search from 0 returns 1, and one from 1 returns 3, the option's
// value. Callers that want only real file names must pass over such positions themselves.
int32_t CommandLineOptions::GetFileName(char*& text, int32_t position)
{
    text = nullptr;
    // Option values are tokens like any other here; only option names are skipped.
    for (int64_t index = position < 0 ? 1 : static_cast<int64_t>(position) + 1; index < mCount; ++index) {
        const String& token = mTokens[static_cast<int32_t>(index)];
        if (token.GetText()[0] == '-')
            continue;
        text = CopyText(token);
        MarkUsed(static_cast<int32_t>(index));
        return static_cast<int32_t>(index);
    }
    mError = kFileNameNotFound;
    return 0;
}

} // namespace Ro3
