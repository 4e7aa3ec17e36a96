#pragma once
// Small helpers over the runtime library: a tokenizer that keeps double-quoted
// text together, and bounded string, memory and file wrappers that report
// refusal as null or -1 instead of writing out of bounds. None of them logs.
#include <cstddef>
#include <cstdio>

namespace Ro3 {

// The next token of text, or null when only delimiters remain. A null text
// continues at the cursor. The text is changed in place. A token that begins
// with a double quote runs across delimiters up to the first delimiter that
// directly follows a double quote (or the end of the text) and, when it has two
// characters or more, is returned without its first and its last character.
char* StrTokQuoted(char* text, const char* delimiters, char** cursor);

// -1 when file or format is null, else the count written (negative on error).
int FilePrintf(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
// 0 on success.
int RenameFile(const char* oldName, const char* newName);
// The close's result; -1 for a null file.
int FlushAndCloseFile(FILE* file);

// Each returns the destination, or null when refused (a missing pointer, or a
// result that does not fit); a refused call leaves the destination unchanged.
void* SafeMemcpy(void* destination, size_t destinationSize, const void* source, size_t count);
char* SafeStrcpy(char* destination, size_t size, const char* source);
char* SafeStrcat(char* destination, size_t size, const char* source);
// Copies at most count characters of source and a terminator.
char* SafeStrncpy(char* destination, size_t size, const char* source, size_t count);
// The count printed; -1 when buffer, size or format is missing or the text
// does not fit, in which case the buffer holds the empty text.
int SafeSprintf(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

} // namespace Ro3
