#pragma once
// A version file of the update server, parsed one line per Read so that the
// updater's loop keeps running: the magic line, the updater's digest and
// address, the update number, the previous version file's name, an ignored
// line, then packet blocks (a record line "digest address size type", one line
// per file, an empty line). Lines end with CR; an LF right after a CR is
// skipped. Each closed packet is compared with the installed files and goes
// to the needed or the installed list.
#include "core/text/String.h"
#include "updater/LumArchive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class VersionFile {
public:
    explicit VersionFile(const std::string& text);

    // Parses one line; true when parsing has ended (end of text or an error).
    bool Read();
    // Lines read / line count, clamped to [0, 1]; -1 without lines.
    float GetProgress() const;

    bool HasError() const { return mError; }
    const std::wstring& GetErrorText() const { return mErrorText; }
    const String& GetUpdaterDigest() const { return mUpdaterDigest; }
    const String& GetUpdaterAddress() const { return mUpdaterAddress; }
    const String& GetUpdaterFileName() const { return mUpdaterFileName; }
    int32_t GetUpdateNumber() const { return mUpdateNumber; }
    const String& GetPreviousName() const { return mPreviousName; }
    const std::vector<VersionPacket>& GetNeeded() const { return mNeeded; }
    const std::vector<VersionPacket>& GetInstalled() const { return mInstalled; }
    int32_t GetLinesRead() const { return mLinesRead; }
    int32_t GetLineCount() const { return mLineCount; }

    static constexpr const char* kMagic = "QuarnVersionFile";

private:
    bool Fail(const char* what, int32_t line);
    bool ReadRecord(const std::string& line);
    void ClosePacket();

    String mUpdaterDigest;
    String mUpdaterAddress;
    String mUpdaterFileName;
    int32_t mUpdateNumber;
    String mPreviousName;
    std::vector<VersionPacket> mNeeded;
    std::vector<VersionPacket> mInstalled;
    bool mError;
    std::wstring mErrorText;
    std::string mText;
    int32_t mLinesRead;
    int32_t mLineCount;
    size_t mPosition;
    bool mPacketOpen;
    VersionPacket mPacket;
};

} // namespace Ro3
