/*
 * Checks reading of a packed archive held in memory, using archives made by ArchiveWriter and then
 * damaged on purpose. The header takes 17 bytes: signature, version, CRC at 8, flag at 12 and
 * entry count at 13. Entries of 263 bytes follow, with the name first, the size at 255 and the
 * offset at 259, and then the data. Header, CRC and table size are judged on opening, but an
 * entry's range only when it is asked for. Open and Get carry most tests, and LogCapture shows
 * which problem was reported.
 */
#include "core/files/ArchiveFileStream.h"

#include "core/codecs/Crc32.h"
#include "core/files/ArchiveWriter.h"
#include "core/objects/Ptr.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ArchiveFileStreamTestLocal {

using Ro3::ArchiveFileStream;
using Ro3::ArchiveWriter;
using Ro3::Ptr;
using Ro3::String;

namespace {

std::vector<uint8_t> Build(const ArchiveWriter& writer)
{
    Ro3::Array<uint8_t> bytes(0, 1);
    EXPECT_TRUE(writer.Build(bytes));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

std::vector<uint8_t> TwoFileArchive()
{
    // Gives 17 + 2 * 263 + 9 = 552 bytes, with "SCENE" at 543 and "DDS!" at 548; the tests below
    // patch fixed positions in this layout.
    ArchiveWriter writer(7, 3);
    writer.AddFile("hill/scene.wmof", "SCENE", 5);
    writer.AddFile("textures/snow.dds", "DDS!", 4);
    return Build(writer);
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    // Lowest byte first, whatever the machine's own byte order; Get32 reads it back the same way.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// Recomputes the stored CRC after a test changed the table on purpose, so that
// only the change under test is wrong.
void Reseal(std::vector<uint8_t>& bytes)
{
    // The CRC covers byte 12 to the end, so the flag, count, table and data count, but the
    // signature, version and the CRC itself do not.
    Put32(bytes, 8, Ro3::Crc32::Instance.Compute(bytes.data() + 12, bytes.size() - 12));
}

Ptr<ArchiveFileStream> Open(const std::vector<uint8_t>& bytes)
{
    // Callers may pass a temporary vector that is gone before the first lookup, so the stream must
    // not rely on these bytes after its constructor returns.
    return Ptr<ArchiveFileStream>(
        new ArchiveFileStream("test.pak", bytes.data(), static_cast<int32_t>(bytes.size())));
}

std::string Get(ArchiveFileStream& archive, const char* name)
{
    uint8_t* buffer = nullptr;
    int32_t size = -1;
    if (!archive.GetFile(name, buffer, size)) {
        // A failed lookup must leave the pointer null, so there is nothing to free. The marker
        // returned keeps a missing entry apart from an empty one.
        EXPECT_EQ(buffer, nullptr);
        return "<none>";
    }
    std::string text(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size));
    // GetFile hands the buffer to the caller, who must release it with delete[]; the text above
    // has its own copy.
    delete[] buffer;
    return text;
}

} // namespace

TEST(ArchiveFileStream, WriterLayoutIsTheStoredLayout)
{
    const std::vector<uint8_t> bytes = TwoFileArchive();
    ASSERT_EQ(bytes.size(), 17u + 2 * 263 + 9);
    EXPECT_EQ(std::memcmp(bytes.data(), "TWEX", 4), 0);
    EXPECT_EQ(bytes[4], 7);  // version
    EXPECT_EQ(bytes[12], 3); // flag
    EXPECT_EQ(bytes[13], 2); // entry count
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 17), "hill/scene.wmof");
    EXPECT_EQ(Get32(bytes, 17 + 255), 5u);           // size comes first...
    EXPECT_EQ(Get32(bytes, 17 + 259), 17u + 2 * 263); // ...then the offset
    EXPECT_EQ(Get32(bytes, 17 + 263 + 259), 17u + 2 * 263 + 5);
    EXPECT_EQ(Get32(bytes, 8), Ro3::Crc32::Instance.Compute(bytes.data() + 12, bytes.size() - 12));
    EXPECT_EQ(std::memcmp(bytes.data() + 17 + 2 * 263, "SCENEDDS!", 9), 0);
}

TEST(ArchiveFileStream, ServesEntriesByExactName)
{
    LogCapture log;
    Ptr<ArchiveFileStream> archive = Open(TwoFileArchive());
    EXPECT_EQ(archive->GetEntryQuantity(), 2);
    EXPECT_EQ(archive->GetVersion(), 7u);
    EXPECT_EQ(archive->GetFlag(), 3);
    EXPECT_EQ(Get(*archive, "hill/scene.wmof"), "SCENE");
    EXPECT_EQ(Get(*archive, "textures/snow.dds"), "DDS!");
    // Letter case and separators are part of the name.
    EXPECT_EQ(Get(*archive, "Hill/scene.wmof"), "<none>");
    EXPECT_EQ(Get(*archive, "hill\\scene.wmof"), "<none>");
    EXPECT_EQ(Get(*archive, "hill/scene.wmo"), "<none>");
    // A name that is not found is an ordinary answer and logs nothing, unlike an entry with a bad
    // range.
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(archive->IsDerived(Ro3::FileStream::TYPE));
    EXPECT_STREQ(archive->GetType().GetName(), "Ro3.ArchiveFileStream");
}

TEST(ArchiveFileStream, FirstOfTwoEntriesWithOneNameWins)
{
    ArchiveWriter writer;
    writer.AddFile("a.txt", "first", 5);
    writer.AddFile("a.txt", "second", 6);
    Ptr<ArchiveFileStream> archive = Open(Build(writer));
    EXPECT_EQ(Get(*archive, "a.txt"), "first");
}

TEST(ArchiveFileStream, EmptyEntryAndEmptyArchive)
{
    ArchiveWriter writer;
    writer.AddFile("empty.txt", nullptr, 0);
    // This second file puts a byte after the empty entry. Alone, the empty entry's offset would
    // equal the file size, and such an offset is refused.
    writer.AddFile("z.txt", "z", 1);
    Ptr<ArchiveFileStream> archive = Open(Build(writer));
    EXPECT_EQ(Get(*archive, "empty.txt"), "");

    LogCapture log;
    // An archive without files is just the 17-byte header, which is well formed and so logs
    // nothing.
    Ptr<ArchiveFileStream> none = Open(Build(ArchiveWriter()));
    EXPECT_EQ(none->GetEntryQuantity(), 0);
    EXPECT_EQ(Get(*none, "z.txt"), "<none>");
    EXPECT_TRUE(log.Lines().empty());
}

// Every malformed archive opens with no entries, logs one line naming the problem,
// and serves nothing.
TEST(ArchiveFileStream, RefusesMalformedArchives)
{
    struct Case {
        const char* name;
        void (*damage)(std::vector<uint8_t>&);
        const wchar_t* line;
    };
    // The CRC cases leave the stored sum alone. The table cases call Reseal, since otherwise the
    // CRC would be blamed first. The truncated one has 380 bytes where two entries need 543. The
    // count 0x7FFFFFFF times 263 does not fit in 32 bits, so the size check must not wrap.
    const Case cases[] = {
        {"flipped bit in the data", [](std::vector<uint8_t>& b) { b[b.size() - 2] ^= 0x10; },
         L"ArchiveFileStream: Crc does not match"},
        {"flipped bit in the table", [](std::vector<uint8_t>& b) { b[20] ^= 0x01; },
         L"ArchiveFileStream: Crc does not match"},
        {"flipped bit in the flag", [](std::vector<uint8_t>& b) { b[12] ^= 0x80; },
         L"ArchiveFileStream: Crc does not match"},
        {"wrong signature", [](std::vector<uint8_t>& b) { b[0] = 'X'; },
         L"ArchiveFileStream: File is not an archive"},
        {"scrambled whole", [](std::vector<uint8_t>& b) { for (uint8_t& x : b) x ^= 0x5A; },
         L"ArchiveFileStream: File is not an archive"},
        {"shorter than the header", [](std::vector<uint8_t>& b) { b.resize(16); },
         L"ArchiveFileStream: File is not an archive"},
        {"truncated table", [](std::vector<uint8_t>& b) { b.resize(17 + 263 + 100); Reseal(b); },
         L"ArchiveFileStream: Entry table does not fit the file"},
        {"count far beyond the file", [](std::vector<uint8_t>& b) { Put32(b, 13, 0x7FFFFFFF); Reseal(b); },
         L"ArchiveFileStream: Entry table does not fit the file"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = TwoFileArchive();
        c.damage(bytes);
        LogCapture log;
        Ptr<ArchiveFileStream> archive = Open(bytes);
        EXPECT_EQ(archive->GetEntryQuantity(), 0) << c.name;
        EXPECT_EQ(Get(*archive, "hill/scene.wmof"), "<none>") << c.name;
        EXPECT_EQ(log.Count(c.line), 1) << c.name;
        // Exactly one line even after the lookup above, so neither a second check nor the failed
        // Get may add its own.
        EXPECT_EQ(log.Lines().size(), 1u) << c.name;
    }
}

TEST(ArchiveFileStream, NegativeCountGivesNoEntriesWithoutComplaint)
{
    std::vector<uint8_t> bytes = TwoFileArchive();
    // Read as a signed number this is -1, which counts as no entries and not as a table too large
    // for the file.
    Put32(bytes, 13, 0xFFFFFFFFu);
    Reseal(bytes);
    LogCapture log;
    Ptr<ArchiveFileStream> archive = Open(bytes);
    EXPECT_EQ(archive->GetEntryQuantity(), 0);
    EXPECT_TRUE(log.Lines().empty());
}

// The table is intact but an entry points outside the file: it is refused when
// asked for, and the other entries are still served.
TEST(ArchiveFileStream, EntryOutsideTheFileIsNotServed)
{
    struct Case {
        const char* name;
        uint32_t size;
        uint32_t offset;
    };
    const size_t fileSize = TwoFileArchive().size();
    // In the first case 547 + 6 = 553 passes the end at 552 by one byte. 0xFFFFFFF0 is -16 as a
    // signed offset, and the last pair would turn negative if added in 32 bits and so seem to fit.
    const Case cases[] = {
        {"runs past the end", 6, static_cast<uint32_t>(fileSize - 5)},
        {"offset at the end", 0, static_cast<uint32_t>(fileSize)},
        {"negative offset", 4, 0xFFFFFFF0u},
        {"negative size", 0xFFFFFFFFu, 17},
        {"sum overflows", 0x7FFFFFFFu, 0x7FFFFFF0u},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = TwoFileArchive();
        // Changes the first entry only, at 272 and 276; the second keeps its range and must still
        // be found.
        Put32(bytes, 17 + 255, c.size);
        Put32(bytes, 17 + 259, c.offset);
        Reseal(bytes);
        LogCapture log;
        Ptr<ArchiveFileStream> archive = Open(bytes);
        ASSERT_EQ(archive->GetEntryQuantity(), 2) << c.name;
        EXPECT_EQ(Get(*archive, "hill/scene.wmof"), "<none>") << c.name;
        EXPECT_TRUE(log.Contains(L"lies outside the archive")) << c.name;
        EXPECT_EQ(Get(*archive, "textures/snow.dds"), "DDS!") << c.name;
    }
}

TEST(ArchiveFileStream, NameWithoutTerminatorUsesAllItsBytes)
{
    std::vector<uint8_t> bytes = TwoFileArchive();
    // Fills the 252 bytes of the name and so removes its terminator. The length must come from the
    // field's limit, or reading would run on into the bytes behind it.
    std::memset(bytes.data() + 17, 'n', 252);
    Reseal(bytes);
    Ptr<ArchiveFileStream> archive = Open(bytes);
    EXPECT_EQ(archive->GetEntry(0)->GetNameLength(), 252);
    EXPECT_EQ(Get(*archive, std::string(252, 'n').c_str()), "SCENE");
}

TEST(ArchiveFileStream, NoBytesGiveNoEntriesAndNoMessage)
{
    LogCapture log;
    Ptr<ArchiveFileStream> archive(new ArchiveFileStream("none.pak", nullptr, 0));
    EXPECT_EQ(archive->GetEntryQuantity(), 0);
    // With no header to read, the version stays at 1.
    EXPECT_EQ(archive->GetVersion(), 1u);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(ArchiveWriter, RefusesNamesThatDoNotFit)
{
    ArchiveWriter writer;
    EXPECT_FALSE(writer.AddFile("", "x", 1));
    EXPECT_FALSE(writer.AddFile(std::string(252, 'a').c_str(), "x", 1));
    // 251 characters and the terminator fill the 252 bytes of the name, so this is the longest one
    // accepted.
    EXPECT_TRUE(writer.AddFile(std::string(251, 'a').c_str(), "x", 1));
    EXPECT_FALSE(writer.AddFile("b", "x", -1));
    EXPECT_FALSE(writer.AddFile("b", nullptr, 3));
    Ptr<ArchiveFileStream> archive = Open(Build(writer));
    // The four refused calls must leave no trace in the archive that is built.
    EXPECT_EQ(archive->GetEntryQuantity(), 1);
}

} // namespace ArchiveFileStreamTestLocal
