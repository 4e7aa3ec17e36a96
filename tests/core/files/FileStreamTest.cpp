/*
 * Checks a stream that holds a whole file in memory, filled either through a file access or from
 * given bytes. Seeking moves the position, while reading copies from it without moving it.
 */
#include "core/files/FileStream.h"

#include "core/files/FileIO.h"
#include "core/objects/Ptr.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace FileStreamTestLocal {

using Ro3::FileStream;
using Ro3::Ptr;

TEST(FileStream, LoadsTheWholeFileThroughTheFileAccess)
{
    TempFolder folder;
    folder.Write("data/a.bin", std::string("0123456789"));
    Ptr<Ro3::FileIO> files(new Ro3::FileIO());
    files->AddSearchPath(folder.Path().c_str(), false, false);
    Ptr<FileStream> stream(new FileStream("data/a.bin", *files));
    EXPECT_EQ(stream->GetSize(), 10);
    EXPECT_EQ(stream->GetPosition(), 0u);
    EXPECT_EQ(stream->GetFileName(), Ro3::String("data/a.bin"));
    EXPECT_STREQ(stream->GetType().GetName(), "Ro3.FileStream");

    // A failed load still gives a usable stream object, with null data and size 0, so callers must
    // check for that.
    Ptr<FileStream> missing(new FileStream("data/missing.bin", *files));
    EXPECT_EQ(missing->GetData(), nullptr);
    EXPECT_EQ(missing->GetSize(), 0);
}

TEST(FileStream, SeekAndReadStayInsideTheData)
{
    Ptr<FileStream> stream(new FileStream("mem", reinterpret_cast<const uint8_t*>("abcdef"), 6));
    EXPECT_TRUE(stream->Seek(4));
    // The end itself, 6, is not a valid position. Refused seeks leave the position at 4.
    EXPECT_FALSE(stream->Seek(6));
    EXPECT_FALSE(stream->Seek(0xFFFFFFFFu));
    EXPECT_EQ(stream->GetPosition(), 4u);

    uint8_t* buffer = nullptr;
    ASSERT_TRUE(stream->Read(2, buffer));
    EXPECT_EQ(buffer[0], 'e');
    EXPECT_EQ(buffer[1], 'f');
    delete[] buffer;
    EXPECT_EQ(stream->GetPosition(), 4u); // reading does not move the position
    // Four plus three passes the end at 6, so the whole read fails instead of returning two bytes,
    // and the stale pointer is cleared.
    EXPECT_FALSE(stream->Read(3, buffer));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_FALSE(stream->Read(-1, buffer));
    ASSERT_TRUE(stream->Read(0, buffer));
    delete[] buffer;
}

} // namespace FileStreamTestLocal
