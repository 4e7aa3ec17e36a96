/*
 * Parses a version file as a small state machine: Read takes one line per call, the count of lines
 * read selects what the line means, and mPosition marks where the next one begins. From the sixth
 * line on, mPacketOpen decides whether a line is a packet record or a file path, and an empty line
 * closes the packet and sorts it by comparing it with the installed files. The first failure is
 * final, since mError makes later calls of Read end at once.
 */
#include "updater/VersionFile.h"

#include "updater/InstalledFiles.h"
#include "updater/UpdaterUtilities.h"

#include <algorithm>

namespace Ro3 {

namespace {

// Exactly 64 hexadecimal digits in either case; ClosePacket ignores case as well when it compares.
bool IsHexDigest(const std::string& text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// A decimal number of digits only, at most limit; false otherwise.
bool ParseDecimal(const std::string& text, int64_t limit, int64_t& value)
{
    if (text.empty())
        return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        // Checking the limit after each digit keeps the value small: with INT32_MAX as the limit,
        // the product stays near 2.1e10, far inside 64 bits.
        value = value * 10 + (c - '0');
        if (value > limit)
            return false;
    }
    return true;
}

String ToString(const std::string& text) { return String(static_cast<int32_t>(text.size()), text.data()); }

} // namespace

VersionFile::VersionFile(const std::string& text)
    : mUpdateNumber(0), mError(false), mText(text), mLinesRead(0), mLineCount(0), mPosition(0), mPacketOpen(false)
{
    // Text after the last CR counts as a line even when it is empty: 19 lines that each end with
    // CR give 20, and progress then stops at 0.95.
    mLineCount = static_cast<int32_t>(std::count(mText.begin(), mText.end(), '\r')) + 1;
}

float VersionFile::GetProgress() const
{
    if (mLineCount <= 0)
        return -1.0f;
    return std::clamp(float(mLinesRead) / float(mLineCount), 0.0f, 1.0f);
}

// The result is always true, which is Read's "parsing has ended", so Read can return it directly;
// ReadRecord reports success with true and therefore negates it. Line numbers in the message count
// from 0.
bool VersionFile::Fail(const char* what, int32_t line)
{
    mError = true;
    mErrorText = L"Bad VersionFile! (" + ToWide(what) + L") line " + std::to_wstring(line);
    return true;
}

bool VersionFile::Read()
{
    if (mError)
        return true;
    const size_t cr = mText.find('\r', mPosition);
    size_t lineEnd = cr;
    // Without a CR this wraps around to 0, but the branch below then sets next again or returns.
    size_t next = cr + 1;
    if (cr == std::string::npos) {
        // A single leftover character, such as the LF after the last CR, also counts as the end of
        // the text.
        if (mPosition + 1 >= mText.size()) {
            if (mLinesRead < 5)
                return Fail("short file", mLinesRead);
            // A packet needs its closing empty line; without it the file list may be cut short, so
            // the packet is dropped rather than compared.
            if (mPacketOpen) {
                mPacketOpen = false;
                mPacket = VersionPacket();
                return Fail("end of file", mLinesRead);
            }
            mPosition = mText.size();
            return true;
        }
        lineEnd = mText.size();
        next = mText.size();
    }
    size_t start = mPosition;
    if (start < lineEnd && mText[start] == '\n')
        ++start;
    const std::string line = mText.substr(start, lineEnd - start);
    mPosition = next;

    const int32_t n = mLinesRead;
    switch (n) {
    case 0:
        if (line != kMagic)
            return Fail("no magic", 0);
        break;
    case 1: {
        // From "ab host/up/new.bin" come the digest "ab", the address "host/up/new.bin" and the
        // file name "new.bin". An address that ends with "/" has no file name and fails.
        const size_t blank = line.find(' ');
        if (blank == std::string::npos)
            return Fail("no space", 1);
        mUpdaterDigest = ToString(line.substr(0, blank));
        const std::string address = line.substr(blank + 1);
        const size_t slash = address.rfind('/');
        const std::string name = slash == std::string::npos ? std::string() : address.substr(slash + 1);
        if (name.empty())
            return Fail("no slash", 1);
        mUpdaterAddress = ToString(address);
        mUpdaterFileName = ToString(name);
        break;
    }
    case 2: {
        if (line.empty() || line[0] < '0' || line[0] > '9')
            return Fail("update number", 2);
        // Only the leading digits count: "120 x" gives 120.
        size_t digits = 0;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
            ++digits;
        int64_t number = 0;
        if (!ParseDecimal(line.substr(0, digits), INT32_MAX, number))
            return Fail("update number", 2);
        mUpdateNumber = static_cast<int32_t>(number);
        break;
    }
    case 3:
        mPreviousName = ToString(line);
        break;
    // Ignored, but still counted, so that packet blocks start at line number 5.
    case 4:
        break;
    default:
        if (line.empty()) {
            ClosePacket();
        } else if (mPacketOpen) {
            // The path is read from the installation now and written to later:
            // it must name a place inside it.
            if (!IsSafeInstallPath(line))
                return Fail("bad file path", n);
            mPacket.files.push_back(ToString(line));
        } else if (!ReadRecord(line)) {
            return true;
        }
        break;
    }
    ++mLinesRead;
    return false;
}

bool VersionFile::ReadRecord(const std::string& line)
{
    const int32_t n = mLinesRead;
    const size_t first = line.find(' ');
    if (first == std::string::npos || !IsHexDigest(line.substr(0, first)))
        return !Fail("no paket hash", n);
    const size_t second = line.find(' ', first + 1);
    if (second == std::string::npos || second == first + 1)
        return !Fail("no paket url", n);
    const size_t third = line.find(' ', second + 1);
    int64_t size = 0;
    // The size must be digits only and within the limit; a missing third blank fails first, so the
    // type field's start is known below.
    if (third == std::string::npos ||
        !ParseDecimal(line.substr(second + 1, third - second - 1), kMaxPacketContentSize, size))
        return !Fail("no paket size", n);
    mPacket = VersionPacket();
    mPacket.digest = ToString(line.substr(0, first));
    mPacket.address = ToString(line.substr(first + 1, second - first - 1));
    mPacket.size = size;
    // Only the exact word "patch" clears the flag; another word, or nothing after the third blank,
    // means install.
    mPacket.install = line.substr(third + 1) != "patch";
    mPacketOpen = true;
    return true;
}

void VersionFile::ClosePacket()
{
    // Extra empty lines between packets end here and change nothing.
    if (!mPacketOpen)
        return;
    mPacketOpen = false;
    String local;
    const bool complete = InstalledFilesDigestHex(mPacket.files, local);
    if (complete && local.EqualsNoCase(mPacket.digest))
        mInstalled.push_back(mPacket);
    else
        mNeeded.push_back(mPacket);
    mPacket = VersionPacket();
}

} // namespace Ro3
