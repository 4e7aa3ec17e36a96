/*
 * Reduces a text to 32 bits: its bytes are hashed, the hash seeds a generator, and the boards of a
 * small cellular automaton are folded into a 64-bit accumulator. One generator serves all passes,
 * so a further pass draws on from where the last one stopped.
 */
#include "core/codecs/MessageCheckHash.h"

#include "core/codecs/SharedConstants.h"

namespace Ro3 {

namespace {

namespace Shared = SharedConstants;

constexpr uint64_t kMask48 = (uint64_t(1) << 48) - 1;

class Lcg48 {
public:
    explicit Lcg48(uint32_t seed)
        : mState((uint64_t(seed) * Shared::kCheckHashSeedMultiplier + Shared::kCheckHashSeedAddend) & kMask48)
    {
    }
    uint32_t NextHigh16()
    {
        mState = (mState * 0x5DEECE66Dull + 0xBull) & kMask48;
        // The state stays below 2^48, so the shift leaves 16 bits, 0 to 0xFFFF.
        return static_cast<uint32_t>(mState >> 32);
    }

private:
    uint64_t mState;
};

uint64_t DrawBoard(Lcg48& generator)
{
    uint64_t board = 0;
    for (int cell = 0; cell < 64; ++cell) {
        const uint64_t bit = uint64_t(1) << cell;
        // A skipped cell must not step the generator, or later cells would get other draws. The
        // mask holds columns 1 to 6 of rows 1 to 6, hence 36 draws per board.
        if ((Shared::kCheckHashDrawnCells & bit) == 0)
            continue;
        if (generator.NextHigh16() < Shared::kCheckHashAliveThreshold)
            board |= bit;
    }
    return board;
}

bool IsAlive(uint64_t board, int row, int column)
{
    if (row < 0 || row > 7 || column < 0 || column > 7)
        return false;
    return (board >> (8 * row + column)) & 1u;
}

uint64_t Evolve(uint64_t board)
{
    uint64_t next = 0;
    for (int cell = 0; cell < 64; ++cell) {
        const uint64_t bit = uint64_t(1) << cell;
        if ((Shared::kCheckHashInnerCells & bit) == 0)
            continue;
        const int row = cell / 8;
        const int column = cell % 8;
        int neighbours = 0;
        // Neighbours are counted on the old board while results go into next, so the cells change
        // all at once.
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc)
                if ((dr != 0 || dc != 0) && IsAlive(board, row + dr, column + dc))
                    ++neighbours;
        const bool alive = (board & bit) != 0;
        if (neighbours == 3 || (alive && neighbours == 2))
            next |= bit;
    }
    return next;
}

} // namespace

uint32_t MessageCheckHash(uint32_t startValue, const String& text)
{
    uint32_t hash = startValue;
    const char* bytes = text.GetText();
    // The cast to signed char fixes the sign whatever plain char is on the platform: byte 0xE9 is
    // added as -23.
    for (int32_t i = 0; i < text.GetLength(); ++i)
        hash = hash * Shared::kCheckHashMultiplier +
               static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(bytes[i])));

    Lcg48 generator(hash);
    uint64_t accumulator = 0;
    auto foldIn = [&accumulator](uint64_t board) {
        accumulator = (accumulator * Shared::kCheckHashFoldMultiplier) ^ board;
    };
    for (int pass = 0; pass < Shared::kCheckHashPasses; ++pass) {
        uint64_t board = DrawBoard(generator);
        foldIn(board);
        for (int generation = 0; generation < Shared::kCheckHashGenerations; ++generation) {
            board = Evolve(board);
            foldIn(board);
        }
        // An empty board can only evolve into empty boards, so a pass that died out is followed by
        // a fresh draw.
        if (board != 0)
            break;
    }
    return static_cast<uint32_t>(accumulator >> 32) ^ static_cast<uint32_t>(accumulator);
}

} // namespace Ro3
