#pragma once
// The check value that travels with achievement data to the game server. The
// server computes it as well, so every step below is fixed; the constants live in
// core/codecs/SharedConstants.h (kCheckHash...), where the peers read them.
//
// 1. h = start value; for each byte b of the text (as signed 8-bit):
//    h = h * kCheckHashMultiplier + b, 32-bit wrapping.
// 2. A 48-bit generator of the drand48 family, state' = (state * 0x5DEECE66D + 0xB)
//    mod 2^48, starts at (h * kCheckHashSeedMultiplier + kCheckHashSeedAddend) mod 2^48.
// 3. Drawing a board (64 bits, cell (row, column) is bit 8 * row + column): for each
//    bit of kCheckHashDrawnCells in ascending order, step the generator once; the
//    cell is alive when (state >> 32) < kCheckHashAliveThreshold.
// 4. A generation of Life on the 8 x 8 board without wrap-around (cells off the
//    board are dead): each cell of kCheckHashInnerCells lives when it has three live
//    neighbours, or two and was alive; every other cell is dead.
// 5. acc = 0. Up to kCheckHashPasses passes: draw a board, fold it in
//    (acc = acc * kCheckHashFoldMultiplier XOR board, 64-bit wrapping), then
//    kCheckHashGenerations times evolve it and fold it in. A pass that ends with a
//    live board ends the mixing.
// 6. The result is the high half of acc XOR its low half.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

uint32_t MessageCheckHash(uint32_t startValue, const String& text);

} // namespace Ro3
