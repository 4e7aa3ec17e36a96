#pragma once
// The file scrambler: XORs a buffer in place with a keystream drawn from an
// MwcRandom seeded by a key text (a file's path, or a fixed key of the caller).
// The same call scrambles and unscrambles.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

// The seed of the keystream: djb2 over the lower-cased key's bytes taken as signed
// 8-bit values, with '\\' counted as '/', so "Data\\Track.PAK" and "data/track.pak"
// give one keystream.
uint32_t ScrambleKeyHash(const String& key);

// One generator value per four bytes, its bytes XORed in least significant first;
// a last group shorter than four bytes uses the value's low bytes. A count of 0 or
// less, or a null buffer, leaves everything alone.
void ScrambleFileData(const String& key, void* buffer, int64_t byteCount);

} // namespace Ro3
