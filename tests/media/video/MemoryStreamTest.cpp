/*
 * Checks where seeks land and what reads return at the edges of a ten-byte block. The seek cases
 * come from a table, each on a new stream that is first moved to its start position, so no case
 * affects another. The read test keeps one stream and builds on the position each call leaves
 * behind.
 */
#include "media/video/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using Ro3::MemoryStream;

namespace {

struct SeekCase {
    int64_t start;
    int64_t offset;
    int32_t origin;
    int32_t result;
    int64_t position;
};

TEST(MemoryStreamTest, SeeksStayInsideTheBlock)
{
    // Position 10, one past the last byte, is a valid place to stand. 5 plus INT64_MAX does not
    // fit into 64 bits and must still end at 10.
    const SeekCase cases[] = {
        {0, 4, MemoryStream::SEEK_FROM_START, MemoryStream::kOk, 4},
        {0, 0, MemoryStream::SEEK_FROM_END, MemoryStream::kOk, 10},
        {0, -3, MemoryStream::SEEK_FROM_END, MemoryStream::kOk, 7},
        {6, 2, MemoryStream::SEEK_FROM_CURRENT, MemoryStream::kOk, 8},
        // Before the start and past the end: clamped to the block.
        {0, -5, MemoryStream::SEEK_FROM_START, MemoryStream::kOk, 0},
        {3, -20, MemoryStream::SEEK_FROM_CURRENT, MemoryStream::kOk, 0},
        {0, 25, MemoryStream::SEEK_FROM_END, MemoryStream::kOk, 10},
        {5, INT64_MAX, MemoryStream::SEEK_FROM_CURRENT, MemoryStream::kOk, 10},
        {4, 1, 3, MemoryStream::kInvalidFunction, 4},
    };
    const std::vector<uint8_t> bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (const SeekCase& c : cases) {
        MemoryStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
        stream.Seek(c.start, MemoryStream::SEEK_FROM_START, nullptr);
        int64_t reported = -1;
        EXPECT_EQ(stream.Seek(c.offset, c.origin, &reported), c.result) << c.offset << " from " << c.origin;
        EXPECT_EQ(stream.GetPosition(), c.position) << c.offset << " from " << c.origin;
        // A refused seek is checked only for leaving the position alone: origin 3 keeps the stream
        // at 4.
        if (c.result == MemoryStream::kOk) {
            EXPECT_EQ(reported, c.position);
        }
    }
}

TEST(MemoryStreamTest, ReadsClampAtTheEndAndReportIt)
{
    const std::vector<uint8_t> bytes{10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    MemoryStream stream(bytes.data(), 10);
    uint8_t buffer[8] = {};
    int64_t read = 0;
    stream.Seek(7, MemoryStream::SEEK_FROM_START, nullptr);
    // Only 3 bytes are left from position 7. A short read still counts as kOk, and the next one,
    // which gets nothing, reports the end.
    EXPECT_EQ(stream.Read(buffer, 8, read), MemoryStream::kOk);
    EXPECT_EQ(read, 3);
    EXPECT_EQ(buffer[0], 17);
    EXPECT_EQ(buffer[2], 19);
    EXPECT_EQ(stream.Read(buffer, 8, read), MemoryStream::kEndOfStream);
    EXPECT_EQ(read, 0);
    // A seek to the end with offset 0, then a read there.
    stream.Seek(0, MemoryStream::SEEK_FROM_END, nullptr);
    EXPECT_EQ(stream.GetPosition(), 10);
    EXPECT_EQ(stream.Read(buffer, 1, read), 38);
    EXPECT_EQ(read, 0);
}

} // namespace
