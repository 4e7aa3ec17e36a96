/*
 * Wraps C library calls with argument checks. The bounded copies check that the result fits before
 * they write, while the formatter learns it only afterwards and then empties its buffer. The
 * tokenizer keeps its state in the caller's cursor, so several texts can be split in turn.
 */
#include "core/text/PlatformHelpers.h"

#include <cstdarg>
#include <cstring>

namespace Ro3 {

char* StrTokQuoted(char* text, const char* delimiters, char** cursor)
{
    if (cursor == nullptr || delimiters == nullptr)
        return nullptr;
    char* position = text != nullptr ? text : *cursor;
    if (position == nullptr)
        return nullptr;
    // The zero check must come first: strchr also finds the terminator of delimiters, so the skip
    // would otherwise run past the end of the text.
    while (*position != '\0' && std::strchr(delimiters, *position) != nullptr)
        ++position;
    if (*position == '\0')
        return nullptr;

    char* token = position;
    const bool quoted = *token == '"';
    ++position;
    if (quoted) {
        // The opening quote counts: a lone quote before a delimiter is a token of its own.
        while (*position != '\0' && !(std::strchr(delimiters, *position) != nullptr && position[-1] == '"'))
            ++position;
    } else {
        // A quote inside an unquoted token has no effect: a"b c" splits at the space.
        while (*position != '\0' && std::strchr(delimiters, *position) == nullptr)
            ++position;
    }
    char* end = position;
    // At the end of the text the cursor stays on the terminator, so the next call with a null text
    // returns null.
    if (*position != '\0') {
        *position = '\0';
        *cursor = position + 1;
    } else {
        *cursor = position;
    }
    // With a space as delimiter, "a b" c gives a b and then c. Two quotes alone give an empty
    // token, while a lone quote is returned as it is.
    if (quoted && end - token >= 2) {
        end[-1] = '\0';
        ++token;
    }
    return token;
}

int FilePrintf(FILE* file, const char* format, ...)
{
    if (file == nullptr || format == nullptr)
        return -1;
    va_list arguments;
    va_start(arguments, format);
    const int written = std::vfprintf(file, format, arguments);
    va_end(arguments);
    return written;
}

int RenameFile(const char* oldName, const char* newName)
{
    if (oldName == nullptr || newName == nullptr)
        return -1;
    // On POSIX systems an existing file of the new name is replaced.
    return std::rename(oldName, newName);
}

int FlushAndCloseFile(FILE* file)
{
    if (file == nullptr)
        return -1;
    std::fflush(file);
    return std::fclose(file);
}

void* SafeMemcpy(void* destination, size_t destinationSize, const void* source, size_t count)
{
    if (destination == nullptr || count > destinationSize || (source == nullptr && count != 0))
        return nullptr;
    // The ranges may overlap, as memmove allows it. A count of 0 skips the call because source may
    // then be null.
    if (count != 0)
        std::memmove(destination, source, count);
    return destination;
}

char* SafeStrcpy(char* destination, size_t size, const char* source)
{
    if (destination == nullptr || source == nullptr || size == 0)
        return nullptr;
    const size_t length = std::strlen(source);
    // The terminator needs a place too: size 4 takes abc but refuses abcd.
    if (length >= size)
        return nullptr;
    std::memmove(destination, source, length + 1);
    return destination;
}

char* SafeStrcat(char* destination, size_t size, const char* source)
{
    if (destination == nullptr || source == nullptr || size == 0)
        return nullptr;
    // A destination without a terminator inside its size is refused too.
    const void* terminator = std::memchr(destination, '\0', size);
    if (terminator == nullptr)
        return nullptr;
    const size_t used = static_cast<size_t>(static_cast<const char*>(terminator) - destination);
    const size_t length = std::strlen(source);
    // The terminator was found inside size, so size - used is at least 1 and cannot wrap. With abc
    // in a buffer of 8 there is room for 4 more characters.
    if (length >= size - used)
        return nullptr;
    std::memmove(destination + used, source, length + 1);
    return destination;
}

char* SafeStrncpy(char* destination, size_t size, const char* source, size_t count)
{
    if (destination == nullptr || source == nullptr || size == 0)
        return nullptr;
    // Reads no more than count bytes, so source needs no terminator within them.
    const size_t length = strnlen(source, count);
    if (length >= size)
        return nullptr;
    std::memmove(destination, source, length);
    destination[length] = '\0';
    return destination;
}

int SafeSprintf(char* buffer, size_t size, const char* format, ...)
{
    if (buffer == nullptr || size == 0 || format == nullptr)
        return -1;
    va_list arguments;
    va_start(arguments, format);
    const int printed = std::vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    // vsnprintf returns the length of the whole text, so a result equal to size already means that
    // its last character was cut.
    if (printed < 0 || static_cast<size_t>(printed) >= size) {
        buffer[0] = '\0';
        return -1;
    }
    return printed;
}

} // namespace Ro3
