/*
 * Describes a byte sequence for the log as its length and a quoted, escaped head. SummarizeAnswer
 * walks the bytes once, and at an equals sign it looks back at the key to decide whether the value
 * is masked. Its read position can therefore run past the head when a masked value does.
 */
#include "net/protocol/AnswerSummary.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace Ro3 {

namespace {

bool IsKeyCharacter(uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool IsValueEnd(uint8_t c)
{
    return c == '&' || c == ';' || c == '\n' || c == '\r' || c == ' ' || c == '\t' || c == '"' || c == '\'' ||
           c == '<' || c == '>' || c == ',';
}

// Whether the key that ends just before position end names something secret.
bool IsSecretKey(const uint8_t* bytes, size_t end)
{
    // Walks back from the equals sign to the start of the key and compares in lower case. The
    // words match anywhere in the key, so "userPassword" is found through "pass".
    size_t start = end;
    while (start > 0 && IsKeyCharacter(bytes[start - 1]))
        --start;
    std::string key;
    for (size_t i = start; i < end; ++i)
        key.push_back(static_cast<char>(bytes[i] >= 'A' && bytes[i] <= 'Z' ? bytes[i] - 'A' + 'a' : bytes[i]));
    static constexpr std::array<const char*, 4> kSecretWords = {"pass", "pwd", "secret", "token"};
    return std::any_of(kSecretWords.begin(), kSecretWords.end(),
                       [&key](const char* word) { return key.find(word) != std::string::npos; });
}

void AppendEscaped(std::string& out, uint8_t c)
{
    switch (c) {
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    default:
        break;
    }
    // Quote and backslash were escaped above, so a bare quote in the output can only be the
    // closing one.
    if (c >= 0x20 && c < 0x7F) {
        out.push_back(static_cast<char>(c));
        return;
    }
    char code[8];
    std::snprintf(code, sizeof(code), "\\x%02x", c);
    out += code;
}

} // namespace

std::string SummarizeAnswer(const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr)
        size = 0;
    std::string out = std::to_string(size) + (size == 1 ? " byte: \"" : " bytes: \"");
    // The limit counts bytes read, not characters written; escapes can make the text longer.
    const size_t shown = std::min(size, kAnswerSummaryShownBytes);
    size_t next = 0;
    while (next < shown) {
        const uint8_t c = bytes[next++];
        AppendEscaped(out, c);
        if (c == '=' && IsSecretKey(bytes, next - 1)) {
            // The value is left out whole, also where it runs past the head.
            out += "***";
            // Stops at the ending character without consuming it, so "pass=abc&x=1" becomes
            // "pass=***&x=1".
            while (next < size && !IsValueEnd(bytes[next]))
                ++next;
        }
    }
    out += "\"";
    // Tested against next rather than shown: a masked value that runs to the end of the answer
    // leaves nothing to hint at.
    if (next < size)
        out += " ...";
    return out;
}

} // namespace Ro3
