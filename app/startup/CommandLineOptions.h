#pragma once
// One command line split into tokens, with typed lookups by option name. Every
// option is a pair of tokens: a dash-prefixed name and a value ("-loglevel 3").
// Options are read where they are needed; there is no table of declared options.
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class CommandLineOptions {
public:
    // Tokens are separated by blanks, tabs, carriage returns and line feeds; a token
    // that begins with a double quote keeps its blanks and loses its quotes. A null
    // or empty text gives an empty list.
    explicit CommandLineOptions(const char* text);
    ~CommandLineOptions() = default;
    CommandLineOptions(const CommandLineOptions&) = delete;
    CommandLineOptions& operator=(const CommandLineOptions&) = delete;

    // Every lookup takes the name without its dash and a start position: 0 searches
    // from the beginning, a position returned earlier continues after that option's
    // value. The result is the position of the option found (1 or more) or 0, with
    // the reason kept for GetError.

    // The value "0" gives false, any other true; false also when nothing was found.
    int32_t GetBool(const char* name, bool& value, int32_t position = 0);
    // GetBool from the beginning.
    bool IsSet(const char* name);
    // Leading blanks, an optional sign and the digits up to the first other character
    // (saturated at the 32-bit limits); no digits give 0. A value may begin with "-"
    // only when a digit follows. The value is left alone when nothing was found.
    int32_t GetInt(const char* name, int32_t& value, int32_t position = 0);
    // A new copy of the value that the caller frees with delete[]; null when nothing was found.
    int32_t GetText(const char* name, char*& text, int32_t position = 0);
    // The String is left alone when nothing was found.
    int32_t GetString(const char* name, String& value, int32_t position = 0);
    // GetString, then the character entities of the value replaced (ApplyReplacementTable).
    int32_t GetStringDecoded(const char* name, String& value, int32_t position = 0);
    // The first token after the position that does not begin with "-" (from the
    // beginning normally the program's path), as a new copy freed with delete[].
    int32_t GetFileName(char*& text, int32_t position = 0);

    // The number of tokens plus one; 0 for an empty text.
    int32_t GetCount() const { return mCount; }
    // Entry 0 holds the text from the start of the line to the end of the first
    // token; entries 1 to count - 1 are the tokens. Empty outside that range.
    const String& GetToken(int32_t index) const;
    // Set for the entries that a successful lookup read.
    bool IsUsed(int32_t index) const;
    // The reason of the last failed lookup, or null.
    const char* GetError() const { return mError; }
    const String& GetCommandLine() const { return mText; }

    static const char* const kOptionNotFound;
    static const char* const kOptionRequiresArgument;
    static const char* const kFileNameNotFound;
    static const char* const kArgumentOutOfRange;

private:
    // The position of the option whose value may be read, or 0 with the error set.
    int32_t FindOption(const char* name, int32_t position, bool numberValue);
    void MarkUsed(int32_t index);

    int32_t mCount;
    Array<String> mTokens;
    String mText;
    std::vector<uint8_t> mUsed;
    const char* mError;
};

} // namespace Ro3
