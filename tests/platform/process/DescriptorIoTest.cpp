/*
 * Checks over real pipes that descriptor reads and writes transfer whole buffers, stop at capacity
 * or end of data, and report a bad descriptor.
 */
#include "platform/process/DescriptorIo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <unistd.h>
#include <vector>

namespace DescriptorIoTestLocal {

using namespace Ro3;

// Neighbouring bytes differ and the sequence repeats after 256, so most lost or shifted pieces
// show up in a comparison.
std::vector<uint8_t> Pattern(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

TEST(DescriptorIo, MoreThanAPipeHoldsGoesThroughWholeInPieces)
{
    // A pipe holds 64 KiB: the writer blocks part-way and the reader takes
    // what comes in pieces until the writer closes its end.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::vector<uint8_t> sent = Pattern(300000);
    bool written = false;
    std::thread writer([&] {
        written = WriteFully(ends[1], sent.data(), sent.size());
        // Closing this end is what finishes the read: the buffer has 100 bytes to spare, so
        // ReadFully would otherwise keep waiting for more.
        close(ends[1]);
    });
    std::vector<uint8_t> received(sent.size() + 100);
    const size_t count = ReadFully(ends[0], received.data(), received.size());
    // The join must come before written is read, as the thread sets it.
    writer.join();
    close(ends[0]);
    EXPECT_TRUE(written);
    ASSERT_EQ(count, sent.size());
    received.resize(count);
    EXPECT_EQ(received, sent);
}

TEST(DescriptorIo, ReadingStopsAtTheCapacityAndLeavesTheRest)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::vector<uint8_t> sent = Pattern(10);
    ASSERT_TRUE(WriteFully(ends[1], sent.data(), sent.size()));
    close(ends[1]);
    uint8_t first[4] = {};
    EXPECT_EQ(ReadFully(ends[0], first, sizeof first), 4u);
    EXPECT_EQ(std::vector<uint8_t>(first, first + 4), std::vector<uint8_t>(sent.begin(), sent.begin() + 4));
    uint8_t rest[16] = {};
    // Sixteen bytes are asked for, but the closed writer ends the read after the remaining six.
    EXPECT_EQ(ReadFully(ends[0], rest, sizeof rest), 6u);
    EXPECT_EQ(std::vector<uint8_t>(rest, rest + 6), std::vector<uint8_t>(sent.begin() + 4, sent.end()));
    close(ends[0]);
}

TEST(DescriptorIo, ABadDescriptorWritesNothingAndReadsNothing)
{
    const uint8_t byte = 1;
    EXPECT_FALSE(WriteFully(-1, &byte, 1));
    // Writing zero bytes succeeds even here, as there is nothing to transfer.
    EXPECT_TRUE(WriteFully(-1, &byte, 0));
    uint8_t into[4] = {};
    EXPECT_EQ(ReadFully(-1, into, sizeof into), 0u);
}

} // namespace DescriptorIoTestLocal
