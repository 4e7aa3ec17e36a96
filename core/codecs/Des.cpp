/*
 * Implements the DES block cipher on 64-bit numbers. SetKey turns a key into sixteen 48-bit round
 * keys; Encrypt and Decrypt then run the initial permutation, sixteen rounds and the final
 * permutation, and differ only in the order in which they take those keys. The bit tables are not
 * walked for each block: GetTables folds them once into look-ups shared by all instances. Because
 * the final permutation undoes the initial one, several passes of rounds can be chained between a
 * single pair of permutations.
 */
#include "core/codecs/Des.h"

#include <bit>
#include <utility>

namespace Ro3 {

namespace {

// The standard's tables; bit 1 is the most significant bit of the input.
const uint8_t kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7,
};

const uint8_t kRoundPermutation[32] = {
    16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25,
};

const uint8_t kKeyChoice1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
    10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
    14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4,
};

const uint8_t kKeyChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10,
    23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
    44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32,
};

// The rotations add up to 28, the width of a key half, so after the last round both halves are
// back where they started.
const uint8_t kKeyRotations[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Each box is four rows of sixteen four-bit values laid end to end, indexed as row * 16 + column.
const uint8_t kSubstitution[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,
     0,  15, 7,  4, 14, 2,  13, 1,  10, 6,  12, 11, 9,  5,  3, 8,
     4,  1,  14, 8, 13, 6,  2,  11, 15, 12, 9,  7,  3,  10, 5, 0,
     15, 12, 8,  2, 4,  9,  1,  7,  5,  11, 3,  14, 10, 0,  6, 13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10,
     3,  13, 4,  7,  15, 2,  8,  14, 12, 0, 1,  10, 6,  9, 11, 5,
     0,  14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,  9,  3, 2,  15,
     13, 8,  10, 1,  3,  15, 4,  2,  11, 6, 7,  12, 0,  5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8,
     13, 7,  0,  9,  3, 4,  6,  10, 2,  8,  5,  14, 12, 11, 15, 1,
     13, 6,  4,  9,  8, 15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7,
     1,  10, 13, 0,  6, 9,  8,  7,  4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15,
     13, 8,  11, 5, 6,  15, 0,  3,  4,  7, 2, 12, 1,  10, 14, 9,
     10, 6,  9,  0, 12, 11, 7,  13, 15, 1, 3, 14, 5,  2,  8,  4,
     3,  15, 0,  6, 10, 1,  13, 8,  9,  4, 5, 11, 12, 7,  2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,
     14, 11, 2,  12, 4,  7,  13, 1,  5,  0,  15, 10, 3,  9, 8,  6,
     4,  2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,  6,  3, 0,  14,
     11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5,  11,
     10, 15, 4,  2,  7, 12, 9,  5,  6,  1,  13, 14, 0,  11, 3,  8,
     9,  14, 15, 5,  2, 8,  12, 3,  7,  0,  4,  10, 1,  13, 11, 6,
     4,  3,  2,  12, 9, 5,  15, 10, 11, 14, 1,  7,  6,  0,  8,  13},
    {4,  11, 2,  14, 15, 0, 8,  13, 3,  12, 9, 7,  5,  10, 6, 1,
     13, 0,  11, 7,  4,  9, 1,  10, 14, 3,  5, 12, 2,  15, 8, 6,
     1,  4,  11, 13, 12, 3, 7,  14, 10, 15, 6, 8,  0,  5,  9, 2,
     6,  11, 13, 8,  1,  4, 10, 7,  9,  5,  0, 15, 14, 2,  3, 12},
    {13, 2,  8,  4, 6,  15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7,
     1,  15, 13, 8, 10, 3,  7,  4,  12, 5,  6,  11, 0,  14, 9,  2,
     7,  11, 4,  1, 9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5,  8,
     2,  1,  14, 7, 4,  10, 8,  13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// Output bit i (1 = most significant of outBits) is input bit table[i - 1] (1 = most
// significant of inBits).
uint64_t Permute(uint64_t input, int inBits, const uint8_t* table, int outBits)
{
    uint64_t output = 0;
    // With 64 input bits, a table entry of 58 shifts the input right by 6 and appends that bit to
    // the output.
    for (int i = 0; i < outBits; ++i)
        output = (output << 1) | ((input >> (inBits - table[i])) & 1);
    return output;
}

// The per-block work precomputed from the tables: the 64-bit permutations one input
// byte at a time, and each S-box already followed by the round permutation.
struct Tables {
    uint64_t initial[8][256];
    uint64_t final[8][256];
    uint32_t substitution[8][64];

    Tables()
    {
        uint8_t inverse[64];
        // If output bit i + 1 comes from input bit p, the inverse must take its bit p from bit i +
        // 1. The first entry is 58, so inverse[57] becomes 1.
        for (int i = 0; i < 64; ++i)
            inverse[kInitialPermutation[i] - 1] = static_cast<uint8_t>(i + 1);
        for (int position = 0; position < 8; ++position) {
            for (int value = 0; value < 256; ++value) {
                // One byte stands alone at its position with zeros around it. A permutation only
                // moves bits, so the entries for the eight positions never overlap and
                // PermuteBytes can combine them with OR.
                const uint64_t input = uint64_t(value) << (56 - 8 * position);
                initial[position][value] = Permute(input, 64, kInitialPermutation, 64);
                final[position][value] = Permute(input, 64, inverse, 64);
            }
        }
        for (int box = 0; box < 8; ++box) {
            for (int value = 0; value < 64; ++value) {
                // The outer two of the six bits choose the row and the inner four the column:
                // value 38 (binary 100110) gives row 2 and column 3.
                const int row = ((value >> 4) & 2) | (value & 1);
                const int column = (value >> 1) & 15;
                // Box 0 fills the top four bits and box 7 the lowest four, the layout that the
                // round permutation expects as input.
                const uint64_t boxed = uint64_t(kSubstitution[box][row * 16 + column]) << (28 - 4 * box);
                substitution[box][value] = static_cast<uint32_t>(Permute(boxed, 32, kRoundPermutation, 32));
            }
        }
    }
};

const Tables& GetTables()
{
    // Built on the first call; the language makes concurrent first callers wait until the
    // construction is complete.
    static const Tables tables;
    return tables;
}

uint64_t PermuteBytes(const uint64_t (&table)[8][256], uint64_t block)
{
    uint64_t output = 0;
    for (int position = 0; position < 8; ++position)
        output |= table[position][(block >> (56 - 8 * position)) & 0xFF];
    return output;
}

// The cipher function f(R, K): expansion, key mixing, S-boxes and permutation. The
// expansion's k-th six bits are the right half's bits 4k to 4k + 5 (bit 0 being bit 32).
uint32_t Feistel(const Tables& tables, uint32_t right, uint64_t roundKey)
{
    uint32_t output = 0;
    for (int box = 0; box < 8; ++box) {
        // Box 0 rotates right by 27, which brings bit 32 and bits 1 to 5 into the low six bits.
        // For box 7 the amount is -1, which the mask turns into 31, giving bits 28 to 32 followed
        // by bit 1.
        const uint32_t expanded = std::rotr(right, (27 - 4 * box) & 31) & 63;
        const uint32_t keyBits = static_cast<uint32_t>(roundKey >> (42 - 6 * box)) & 63;
        // The boxes' results occupy separate bits even after the permutation, so OR joins them
        // without loss.
        output |= tables.substitution[box][expanded ^ keyBits];
    }
    return output;
}

} // namespace

Des::Des(uint64_t key) { SetKey(key); }

// Reads exactly eight bytes, the first becoming the most significant of the key.
Des::Des(const uint8_t* key) { SetKey(LoadBlock(key)); }

void Des::SetKey(uint64_t key)
{
    mKey = key;
    // The table names no multiple of 8, so the lowest bit of each key byte has no effect on the
    // round keys. Keys that differ only there encrypt alike, although mKey keeps all 64 bits.
    const uint64_t chosen = Permute(key, 64, kKeyChoice1, 56);
    uint32_t c = static_cast<uint32_t>(chosen >> 28) & 0x0FFFFFFF;
    uint32_t d = static_cast<uint32_t>(chosen) & 0x0FFFFFFF;
    for (int round = 0; round < 16; ++round) {
        const int shift = kKeyRotations[round];
        // A rotation within 28 bits held in a 32-bit word: the right shift brings the top bits
        // round, and the mask removes what moved past bit 27. The rotation accumulates, so the
        // rounds must be derived in ascending order.
        c = ((c << shift) | (c >> (28 - shift))) & 0x0FFFFFFF;
        d = ((d << shift) | (d >> (28 - shift))) & 0x0FFFFFFF;
        mRoundKeys[round] = Permute((uint64_t(c) << 28) | d, 56, kKeyChoice2, 48);
    }
}

uint64_t Des::InitialPermutation(uint64_t block) { return PermuteBytes(GetTables().initial, block); }

uint64_t Des::FinalPermutation(uint64_t block) { return PermuteBytes(GetTables().final, block); }

void Des::EncryptRounds(uint32_t& left, uint32_t& right) const
{
    const Tables& tables = GetTables();
    for (int round = 0; round < 16; ++round) {
        // The new half needs the old left and right, so it is computed before either is
        // overwritten.
        const uint32_t next = left ^ Feistel(tables, right, mRoundKeys[round]);
        left = right;
        right = next;
    }
    // Undoes the exchange made by the last round. With the halves in this order, DecryptRounds can
    // run the same steps with the keys reversed and arrive at the original left and right.
    std::swap(left, right);
}

void Des::DecryptRounds(uint32_t& left, uint32_t& right) const
{
    const Tables& tables = GetTables();
    // Taking the last round key first peels off the encryption rounds one by one; Feistel itself
    // is never inverted, since XOR with the same value cancels it.
    for (int round = 15; round >= 0; --round) {
        const uint32_t next = left ^ Feistel(tables, right, mRoundKeys[round]);
        left = right;
        right = next;
    }
    std::swap(left, right);
}

uint64_t Des::Encrypt(uint64_t block) const
{
    const uint64_t permuted = InitialPermutation(block);
    uint32_t left = static_cast<uint32_t>(permuted >> 32);
    uint32_t right = static_cast<uint32_t>(permuted);
    EncryptRounds(left, right);
    return FinalPermutation((uint64_t(left) << 32) | right);
}

uint64_t Des::Decrypt(uint64_t block) const
{
    const uint64_t permuted = InitialPermutation(block);
    uint32_t left = static_cast<uint32_t>(permuted >> 32);
    uint32_t right = static_cast<uint32_t>(permuted);
    DecryptRounds(left, right);
    return FinalPermutation((uint64_t(left) << 32) | right);
}

} // namespace Ro3
