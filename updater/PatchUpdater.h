#pragma once
// The state machine that talks to the update server: fetches the version
// files, downloads a new updater or the needed packets and installs them.
// This build has no server connection yet: it ends at once in the success
// state with nothing to install and no version hash.
#include "core/text/String.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class PatchUpdater {
public:
    enum State {
        Start = 0,
        Offline = 1,
        WaitingForVersionFile = 2,
        PacketsChosen = 3,
        DownloadingUpdater = 4,
        UpdaterWritten = 5,
        DownloadingPacket = 6,
        PacketInstalled = 7,
        Succeeded = 8,
        Failed = 9,
        ParsingVersionFile = 10,
    };

    PatchUpdater(const String& host, const String& programPath, const String& versionPath);
    virtual ~PatchUpdater() = default;
    PatchUpdater(const PatchUpdater&) = delete;
    PatchUpdater& operator=(const PatchUpdater&) = delete;

    // One step; true when it ended in a failure (state 1 or 9).
    virtual bool Run(int32_t flags);
    virtual int32_t GetState() { return mState; }
    virtual bool IsQueueEmpty() { return true; }
    // The file of the current download; the written updater in state 5.
    virtual String GetFileName() { return mFileName; }
    // Empty until a version file was read.
    virtual String GetVersionHash() { return mVersionHash; }
    virtual std::wstring GetErrorText() { return mErrorText; }
    virtual int32_t GetTotalSize() { return 0; }
    virtual int32_t GetDoneBytes() { return 0; }
    virtual int32_t GetElapsedMs() { return 0; }
    virtual int32_t GetQueuedCount() { return 0; }
    // The update number whose predecessor is being fetched; 0 before.
    virtual int32_t GetCheckedNumber() { return 0; }
    // Lines read of the version file being parsed, 0 to 1; -1 without one.
    virtual float GetVersionFileProgress() { return -1.0f; }

    const String& GetHost() const { return mHost; }
    const String& GetVersionPath() const { return mVersionPath; }

protected:
    String mHost;
    String mVersionPath;
    int32_t mState;
    String mFileName;
    String mVersionHash;
    std::wstring mErrorText;
};

} // namespace Ro3
