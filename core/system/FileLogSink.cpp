#include "core/system/FileLogSink.h"

#include "core/text/TextConversion.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace Ro3 {

namespace {
// A log file above this size is not read at start-up; one of exactly this size still is.
constexpr long long kLargestSplitFile = 209715200;
// A longer line is read in pieces, and each piece counts as a line.
constexpr size_t kLongestPiece = 1023;
const unsigned char kByteOrderMark[2] = {0xFF, 0xFE};

void AppendUnit(std::vector<unsigned char>& bytes, uint32_t unit)
{
    bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
    bytes.push_back(static_cast<unsigned char>(unit >> 8));
}

bool WriteBytes(FILE* file, const void* bytes, size_t count)
{
    return count == 0 || std::fwrite(bytes, 1, count, file) == count;
}

// The debug-output copy of a line goes to the standard error stream when the
// environment variable RO3_LOG_STDERR is set to anything but "0".
bool DebugOutputWanted()
{
    static const bool wanted = [] {
        const char* value = std::getenv("RO3_LOG_STDERR");
        return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
    }();
    return wanted;
}

FILE* CreateLogFile(const char* fileName)
{
    FILE* file = std::fopen(fileName, "wb");
    if (file == nullptr)
        return nullptr;
    if (!WriteBytes(file, kByteOrderMark, 2) || std::fflush(file) != 0) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

// Reads UTF-16LE code units and hands them out in lines (pieces) that end after
// a line feed or at the piece limit. An odd last byte is no code unit and is dropped.
class LineReader {
public:
    explicit LineReader(FILE* file) : mFile(file), mBuffer(1 << 16), mStart(0), mEnd(0) {}

    bool ReadPiece(std::u16string& piece)
    {
        piece.clear();
        while (piece.size() < kLongestPiece) {
            if (mEnd - mStart < 2 && !Refill())
                break;
            const char16_t unit = static_cast<char16_t>(mBuffer[mStart] | (mBuffer[mStart + 1] << 8));
            mStart += 2;
            piece.push_back(unit);
            if (unit == u'\n')
                break;
        }
        return !piece.empty();
    }

    bool Failed() const { return std::ferror(mFile) != 0; }

private:
    bool Refill()
    {
        const size_t kept = mEnd - mStart;
        std::memmove(mBuffer.data(), mBuffer.data() + mStart, kept);
        mStart = 0;
        mEnd = kept;
        mEnd += std::fread(mBuffer.data() + mEnd, 1, mBuffer.size() - mEnd, mFile);
        return mEnd - mStart >= 2;
    }

    FILE* mFile;
    std::vector<unsigned char> mBuffer;
    size_t mStart;
    size_t mEnd;
};

bool WriteUnits(FILE* file, const std::u16string& units)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t unit : units)
        AppendUnit(bytes, unit);
    return WriteBytes(file, bytes.data(), bytes.size());
}

// The dated file of runs too old for the log file, opened for appending; a new
// (or empty) file gets the byte-order mark first.
FILE* OpenDatedFile()
{
    LogTime now{};
    GetLogTime(now);
    char name[64];
    std::snprintf(name, sizeof(name), "%04i%02i%02i.log", now.year, now.month, now.day);
    FILE* file = std::fopen(name, "ab");
    if (file == nullptr) {
        LogError("OpenLogFile: cannot open %s for the older runs", name);
        return nullptr;
    }
    struct stat info {};
    if (fstat(fileno(file), &info) == 0 && info.st_size == 0 && !WriteBytes(file, kByteOrderMark, 2)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

FILE* OpenTooLarge(const char* fileName)
{
    FILE* file = std::fopen(fileName, "ab");
    if (file == nullptr)
        return nullptr;
    WriteUnits(file, u"======= GAME LOG TOO LARGE =======\n");
    std::fflush(file);
    return file;
}
} // namespace

FILE* OpenLogFile(const char* fileName, bool split)
{
    if (fileName == nullptr || fileName[0] == '\0')
        return nullptr;
    if (!split)
        return CreateLogFile(fileName);
    struct stat info {};
    if (stat(fileName, &info) == 0 && static_cast<long long>(info.st_size) > kLargestSplitFile)
        return OpenTooLarge(fileName);
    FILE* in = std::fopen(fileName, "rb");
    if (in == nullptr)
        return CreateLogFile(fileName);

    // Two buffers hold the two newest runs; lines before the first run are dropped.
    std::u16string runs[2];
    int current = -1;
    bool overflow = false;
    FILE* dated = nullptr;
    bool datedFailed = false;
    LineReader reader(in);
    std::u16string piece;
    while (reader.ReadPiece(piece)) {
        size_t marks = 0;
        while (marks < piece.size() && piece[marks] == u'\uFEFF')
            ++marks;
        piece.erase(0, marks);
        if (piece.find(u"Starting System") != std::u16string::npos) {
            if (current == 1) {
                current = 0;
                overflow = true;
            } else {
                ++current;
            }
            if (overflow) {
                // The buffer this run is about to use still holds the oldest kept run.
                if (dated == nullptr)
                    dated = OpenDatedFile();
                if (dated == nullptr || !WriteUnits(dated, runs[current])) {
                    datedFailed = true;
                    break;
                }
                runs[current].clear();
            }
        }
        if (current >= 0)
            runs[current] += piece;
    }
    const bool readFailed = reader.Failed();
    std::fclose(in);
    if (dated != nullptr && (std::fflush(dated) != 0 || std::ferror(dated) != 0))
        datedFailed = true;
    if (dated != nullptr)
        std::fclose(dated);
    // Rewriting now would lose the runs that did not reach the dated file.
    if (datedFailed)
        return nullptr;
    // Nothing is dropped when the file could not be read through: new lines are appended.
    if (readFailed)
        return std::fopen(fileName, "ab");

    FILE* out = CreateLogFile(fileName);
    if (out == nullptr)
        return nullptr;
    if (current >= 0) {
        WriteUnits(out, runs[(current + 1) % 2]);
        WriteUnits(out, runs[current]);
    }
    std::fflush(out);
    return out;
}

FileLogSink::FileLogSink(const String& name, bool wide, FILE* file) : LogSink(name, wide), mFile(file) {}

FileLogSink::~FileLogSink()
{
    if (mFile != nullptr)
        std::fclose(mFile);
}

LogSink* FileLogSink::CreateSink(const String& name, bool split, bool wide)
{
    FILE* file = OpenLogFile(name.GetText(), split);
    if (file == nullptr)
        return nullptr;
    return new FileLogSink(name, wide, file);
}

void FileLogSink::Write(bool debugOutput, const char* text)
{
    if (text == nullptr)
        return;
    mBytes.clear();
    for (const unsigned char* byte = reinterpret_cast<const unsigned char*>(text); *byte != 0; ++byte)
        AppendUnit(mBytes, *byte);
    WriteBuffered(debugOutput);
}

void FileLogSink::WriteWide(bool debugOutput, const wchar_t* text)
{
    if (text == nullptr)
        return;
    mBytes.clear();
    for (const wchar_t* character = text; *character != 0; ++character) {
        const uint32_t code = static_cast<uint32_t>(*character);
        AppendUnit(mBytes, code > 0xFFFF ? static_cast<uint32_t>('?') : code);
    }
    WriteBuffered(debugOutput);
}

void FileLogSink::WriteBuffered(bool debugOutput)
{
    if (mFile != nullptr) {
        WriteBytes(mFile, mBytes.data(), mBytes.size());
        std::fflush(mFile);
    }
    if (debugOutput && DebugOutputWanted()) {
        std::wstring wide;
        for (size_t i = 0; i + 1 < mBytes.size(); i += 2)
            wide.push_back(static_cast<wchar_t>(mBytes[i] | (mBytes[i + 1] << 8)));
        std::string utf8;
        WideToUtf8(utf8, wide);
        std::fputs(utf8.c_str(), stderr);
    }
}

} // namespace Ro3
