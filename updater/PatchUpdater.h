#pragma once
// The state machine that talks to the update server: fetches the version
// files along their chain, downloads a new updater or the needed packets,
// checks every download against the digests the version file names and
// installs it. Driven once per loop round through Run.
#include "core/text/String.h"
#include "updater/LumArchive.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

class HttpTransfer;
class VersionFile;

// What the application tells the patch updater besides host and paths.
struct PatchUpdaterOptions {
    String game;
    std::vector<String> modules;
    // The server folder of the version files: "/" game "/" platform "/live/" edition "/".
    String basePath;
    String installation;
    bool noHash = false;
    // Reads this plain version file instead of asking the server.
    bool local = false;
    String localFile;
    // The update number of the newest version installed before, -1 when none
    // is known: a server's version file older than it is refused.
    int32_t installedNumber = -1;
};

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

    // Version files and the kill switch are small; packets may be larger (up
    // to their record's size), the updater program too.
    static constexpr int64_t kMaxVersionFileSize = 16 << 20;
    static constexpr int64_t kMaxUpdaterSize = 256 << 20;
    static constexpr int32_t kMaxRetries = 6;

    // host is host[:port] (port 80 without one).
    PatchUpdater(const String& host, const String& programPath, const String& versionPath);
    virtual ~PatchUpdater();
    PatchUpdater(const PatchUpdater&) = delete;
    PatchUpdater& operator=(const PatchUpdater&) = delete;

    void Configure(const PatchUpdaterOptions& options);
    // Proxy of the user's settings, used until the retries go direct.
    void SetProxy(const String& host, int32_t port);

    // One step; true when it ended in a failure (state 1 or 9).
    virtual bool Run(int32_t flags);
    virtual int32_t GetState() { return mState; }
    virtual bool IsQueueEmpty() { return mQueue.empty(); }
    // The file of the current download; the written updater in state 5.
    virtual String GetFileName() { return mFileName; }
    // Empty until a version file was read.
    virtual String GetVersionHash() { return mVersionHash; }
    virtual std::wstring GetErrorText() { return mErrorText; }
    virtual int64_t GetTotalSize() { return mTotalSize; }
    virtual int64_t GetDoneBytes() { return mDoneBytes; }
    virtual int32_t GetElapsedMs() { return static_cast<int32_t>(mNowTick - mStartTick); }
    virtual int32_t GetQueuedCount() { return mQueuedCount; }
    // The update number whose predecessor is being fetched; 0 before.
    virtual int32_t GetCheckedNumber() { return mCheckedNumber; }
    // The update number of the newest version file of the server, which the
    // installation has once the update succeeded; -1 before one was read and
    // for a local version file.
    virtual int32_t GetNewestNumber() { return mNewestNumber; }
    // Lines read of the version file being parsed, 0 to 1; -1 without one.
    virtual float GetVersionFileProgress();

    const String& GetHost() const { return mHost; }
    int32_t GetPort() const { return mPort; }
    const String& GetVersionPath() const { return mVersionPath; }
    bool IsCorrupt() const { return mCorrupt; }
    // The packets still to download, in order.
    const std::deque<VersionPacket>& GetQueue() const { return mQueue; }

    // Decides what comes next after a version file was parsed.
    bool ProcessVersionFile(const VersionFile& file, bool isFirst);
    // "?r=" a fresh random text, "&d=" the hardware description on the first
    // request only, "&i=" the installation id when known.
    String BuildVersionQuery(bool first) const;
    // "%x%x%x" of the millisecond tick and the two halves of the nanosecond
    // counter: a new text for each request.
    static String RandomText();

protected:
    bool Download(const String& url, int64_t bodyCap);
    // 0 the answer is good, 1 a retry was sent, 2 failed (state set).
    int32_t CheckResponse();
    bool RetryWithProxyFallback();
    bool SavePacket(const VersionPacket& packet);
    bool StartNextDownload();
    void Fail(const std::wstring& text);
    void WriteNewUpdater();
    void ReadVersionAnswer();
    void ReadLocalVersionFile();

    String mHost;
    int32_t mPort;
    int32_t mState;
    std::unique_ptr<HttpTransfer> mRequest;
    std::wstring mErrorText;
    String mFileName;
    String mOwnDigest;
    String mVersionHash;
    String mUrl;
    int64_t mBodyCap;
    String mVersionPath;
    bool mIsFirst;
    std::unique_ptr<VersionFile> mVersionFile;
    int32_t mVersionFilesFetched;
    int32_t mCheckedNumber;
    int32_t mNewestNumber;
    std::vector<VersionFile> mFetched;
    std::deque<VersionPacket> mQueue;
    int32_t mQueuedCount;
    int64_t mTotalSize;
    int64_t mDoneBytes;
    int64_t mStartTick;
    int64_t mNowTick;
    String mProxyHost;
    int32_t mProxyPort;
    bool mProxyOn;
    bool mCorrupt;
    // Retries of this run (the first three through the proxy).
    int32_t mRetries;
    PatchUpdaterOptions mOptions;
};

} // namespace Ro3
