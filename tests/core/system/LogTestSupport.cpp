/*
 * Gives log tests a temporary working folder, a wall clock that stands still and a counter the
 * test moves by hand, so that whole log files can be compared byte by byte. LogFolder sets all
 * this up in its constructor and undoes it in its destructor.
 */
#include "LogTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace log_test {

int64_t gMilliseconds = 1;

void FixedWallClock(Ro3::LogTime& now) { now = Ro3::LogTime{2010, 2, 24, 10, 15, 2, 123}; }

int64_t ManualCounter() { return gMilliseconds; }

std::string Utf16(const std::string& text)
{
    // Adding a zero byte gives the right UTF-16 only for characters up to FF.
    std::string bytes;
    for (unsigned char byte : text) {
        bytes.push_back(static_cast<char>(byte));
        bytes.push_back('\0');
    }
    return bytes;
}

std::string ByteOrderMark() { return std::string("\xFF\xFE", 2); }

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

LogFolder::LogFolder()
{
    char previous[4096];
    if (getcwd(previous, sizeof(previous)) != nullptr)
        mPrevious = previous;
    char folder[] = "/tmp/ro3logXXXXXX";
    if (mkdtemp(folder) != nullptr)
        mFolder = folder;
    EXPECT_FALSE(mFolder.empty());
    EXPECT_EQ(chdir(mFolder.c_str()), 0);
    // Drops sinks an earlier test left behind.
    Ro3::CloseLog();
    gMilliseconds = 1;
    // At 1000 counts per second, one count is a millisecond.
    Ro3::SetLogClock(&FixedWallClock, &ManualCounter, 1000);
}

LogFolder::~LogFolder()
{
    Ro3::CloseLog();
    Ro3::SetLogClock(nullptr, nullptr, 0);
    // The process leaves the folder before it is deleted.
    if (!mPrevious.empty()) {
        EXPECT_EQ(chdir(mPrevious.c_str()), 0);
    }
    // With an error code remove_all reports failure without throwing, which matters in a
    // destructor.
    std::error_code ignored;
    if (!mFolder.empty())
        std::filesystem::remove_all(mFolder, ignored);
}

} // namespace log_test
