/*
 * Checks how a byte stream is cut into packets by their first byte, the kind. PacketSize tells how
 * long a packet is from the bytes at hand, and the reader keeps an unfinished packet until later
 * bytes complete it. An unknown kind stops the reading for good.
 */
#include "net/mux/MuxPacketReader.h"

#include <gtest/gtest.h>
#include <vector>

namespace MuxPacketReaderTestLocal {

using namespace Ro3;

TEST(MuxPacketReader, EachKindHasItsSize)
{
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t size;
    };
    // Kind 0 holds a two-byte length, low byte first, after the kind: {0, 4, 0} is 3 + 4 = 7 and
    // {0, 0, 1} is 3 + 256 = 259. The size is 0 while the length is incomplete and -1 for an
    // unknown kind; the other kinds have fixed sizes.
    const Case cases[] = {
        {{0}, 0},          {{0, 4}, 0},  {{0, 4, 0}, 7}, {{0, 0, 1}, 259}, {{1}, 5}, {{2}, 9}, {{3}, 5},
        {{4}, 1},          {{5}, 1},     {{6}, 1},       {{7}, 1},         {{8}, -1}, {{0xFF}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.size, MuxPacketReader::PacketSize(c.bytes.data(), c.bytes.size())) << int(c.bytes[0]);
}

TEST(MuxPacketReader, APacketSplitAnywhereComesOutOnceWhole)
{
    const std::vector<uint8_t> stream = {0, 3, 0, 'a', 'b', 'c', 2, 1, 2, 3, 4, 5, 6, 7, 8, 5};
    // Packets of 6, 9 and 1 bytes make 16. Splits at 0 and 16 are included, where one of the two
    // appends adds nothing.
    for (size_t split = 0; split <= stream.size(); ++split) {
        MuxPacketReader reader;
        std::vector<MuxPacket> packets;
        MuxPacket packet;
        reader.Append(stream.data(), split);
        while (reader.Next(packet) == MuxPacketReader::Complete)
            packets.push_back(packet);
        reader.Append(stream.data() + split, stream.size() - split);
        while (reader.Next(packet) == MuxPacketReader::Complete)
            packets.push_back(packet);
        ASSERT_EQ(3u, packets.size()) << split;
        EXPECT_EQ(0, packets[0].kind);
        EXPECT_EQ((std::vector<uint8_t>{'a', 'b', 'c'}), packets[0].body);
        EXPECT_EQ(2, packets[1].kind);
        EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}), packets[1].body);
        EXPECT_EQ(5, packets[2].kind);
        EXPECT_EQ(0u, reader.GetBuffered());
    }
}

TEST(MuxPacketReader, AnUnknownKindStopsTheStream)
{
    MuxPacketReader reader;
    const std::vector<uint8_t> stream = {5, 9, 5};
    reader.Append(stream.data(), stream.size());
    MuxPacket packet;
    EXPECT_EQ(MuxPacketReader::Complete, reader.Next(packet));
    // Without a known size nobody can tell where the next packet starts, so the 5 behind the 9 is
    // never delivered.
    EXPECT_EQ(MuxPacketReader::UnknownKind, reader.Next(packet));
    EXPECT_EQ(MuxPacketReader::UnknownKind, reader.Next(packet));
}

} // namespace MuxPacketReaderTestLocal
