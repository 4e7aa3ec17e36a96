#pragma once
// Installed files lie on disk scrambled under the name they are known by
// (ScrambleFileData keyed by that path), except programs, libraries and
// archives; the configuration files are always scrambled.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

// Configuration files are small option texts; anything larger is refused
// before it is read.
constexpr int32_t kMaxScrambledTextFileSize = 1 << 20;

// On at start; the option "noencryption" switches it off.
void SetScrambling(bool on);
bool IsScramblingOn();

// The extension is the text from the last "." of a name, dot included, or null
// when the name has none. True when scrambling is on, there is an extension and
// it is none of ".exe", ".dll", ".icns", ".plist", ".dylib", ".lum", ".zip"
// (letter case ignored).
bool IsScrambledType(const char* extension);
// The extension of a path as IsScrambledType takes it; null without a ".".
const char* GetExtension(const String& path);

// Writes size bytes to target (or to path when target is empty), creating its
// folders; a file of a scrambled type is scrambled in place first, under path
// with every "\" turned into "/". False when the file could not be created or
// not all bytes were written.
bool WriteScrambledFile(uint8_t* data, int32_t size, const String& path, const String& target);

// The whole file unscrambled under the path exactly as given. False when the
// file cannot be read or is larger than kMaxScrambledTextFileSize.
bool ReadScrambledTextFile(const String& path, String& text);
// Writes the text scrambled under the path: into a new file beside it that
// then replaces the old one, so that a failed write leaves the old file whole.
bool WriteScrambledTextFile(const String& text, const String& path);

} // namespace Ro3
