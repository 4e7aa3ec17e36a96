#pragma once
// Helpers of the log tests: a fresh working folder per test (the dated file of
// old runs is written there), a fixed clock, and UTF-16LE byte builders.
#include "core/system/Log.h"

#include <cstdint>
#include <string>

namespace log_test {

// 2010-02-24 10:15:02.123 UTC.
void FixedWallClock(Ro3::LogTime& now);
// A counter of milliseconds that the test steps by hand.
extern int64_t gMilliseconds;
int64_t ManualCounter();

// Bytes of the text as UTF-16LE; every byte of text is one code unit.
std::string Utf16(const std::string& text);
std::string ByteOrderMark();
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

// Makes and enters a fresh temporary folder, fixes the log's clock and closes
// any log; undoes all of it at the end.
class LogFolder {
public:
    LogFolder();
    ~LogFolder();
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;

private:
    std::string mFolder;
    std::string mPrevious;
};

} // namespace log_test
