/*
 * Brings an installation up to date from an update host, one state per call of Run. It fetches the
 * newest version file, then follows the previous names back until a file needs nothing or the
 * chain ends, queues the packets and downloads and installs them one after another. If the first
 * version file names an updater with another digest, that program is fetched and written instead,
 * and the work stops at UpdaterWritten. One request in mRequest serves all downloads;
 * CheckResponse judges each finished one and may start it again. mFileName names the file in hand
 * and also serves as scramble name for packets.
 */
#include "updater/PatchUpdater.h"

#include "app/system/HardwareInfo.h"
#include "core/codecs/CompressedBlob.h"
#include "core/files/ScrambleFileData.h"
#include "core/text/TextConversion.h"
#include "net/http/HTTPConnection.h"
#include "net/http/HttpResponseReader.h"
#include "net/http/HttpTransfer.h"
#include "updater/FileDigests.h"
#include "updater/InstalledFiles.h"
#include "updater/ScrambledFiles.h"
#include "updater/UpdateKey.h"
#include "updater/UpdaterDownload.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterTexts.h"
#include "updater/UpdaterUtilities.h"
#include "updater/VersionFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace Ro3 {

namespace {

int64_t TickMs()
{
    // The monotonic clock does not jump when the system time is set.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::wstring Text(const char* id)
{
    UpdaterTexts& texts = UpdaterTexts::Instance();
    return texts.Get(id, texts.GetCurrentLanguage());
}

String PercentEncode(const String& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    String out;
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        // Unsigned, so that the shift below gives an index from 0 to 15. Unlike UrlEncode, this
        // also encodes ! ' ( ) and *.
        const unsigned char c = static_cast<unsigned char>(text.GetText()[i]);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '~') {
            out.AppendChar(static_cast<char>(c));
        } else {
            out.AppendChar('%');
            out.AppendChar(kHex[c >> 4]);
            out.AppendChar(kHex[c & 15]);
        }
    }
    return out;
}

// A request on slow lines: the whole-request limit grows with the body allowed,
// at 8 KiB a second, so that a large packet is never cut while data flows.
int32_t RequestTimeLimitMs(int64_t bodyCap)
{
    // One millisecond per 8 bytes: a cap of 8,000,000 bytes adds 1,000,000 ms, about 17 minutes.
    // The sum is 64 bits wide and is clamped below, so a huge cap cannot turn into a negative
    // limit.
    const int64_t ms = HTTPConnection::kDefaultRequestTimeLimitMs + bodyCap / 8;
    return static_cast<int32_t>(std::min<int64_t>(ms, INT32_MAX));
}

} // namespace

PatchUpdater::PatchUpdater(const String& host, const String& programPath, const String& versionPath)
    : mPort(80), mState(Start), mFileName(programPath), mBodyCap(kMaxVersionFileSize), mVersionPath(versionPath),
      mIsFirst(false), mVersionFilesFetched(0), mCheckedNumber(0), mNewestNumber(-1), mQueuedCount(0), mTotalSize(0), mDoneBytes(0),
      mStartTick(TickMs()), mNowTick(mStartTick), mProxyPort(0), mProxyOn(false), mCorrupt(false), mRetries(0)
{
    // "host:8080" gives host "host" and port 8080. A port that is no number or lies outside 1 to
    // 65535 leaves 80, but the host is still cut at the colon.
    const int32_t colon = host.Find(':', 1);
    mHost = colon > 0 ? String(colon, host.GetText()) : host;
    if (colon > 0) {
        int32_t port = 0;
        if (host.MidFrom(colon + 1).ToInt(port) && port >= 1 && port <= 65535)
            mPort = port;
    }
    uint8_t digest[kFileDigestSize];
    // If the program cannot be read, mOwnDigest stays empty and differs from any digest the
    // version file names, so the updater is downloaded unless noHash is set.
    if (!programPath.IsEmpty() && CachedFileDigest(programPath, digest))
        mOwnDigest = DigestToHex(digest);
}

PatchUpdater::~PatchUpdater() = default;

void PatchUpdater::Configure(const PatchUpdaterOptions& options) { mOptions = options; }

void PatchUpdater::SetProxy(const String& host, int32_t port)
{
    mProxyHost = host;
    mProxyPort = port;
    mProxyOn = !host.IsEmpty();
}

// -1 means that no version file is being parsed.
float PatchUpdater::GetVersionFileProgress() { return mVersionFile != nullptr ? mVersionFile->GetProgress() : -1.0f; }

String PatchUpdater::RandomText()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t counter = uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
    const uint32_t tick = static_cast<uint32_t>(counter / 1000000u);
    // The text comes from the clock alone, so two calls at the same reading give the same text. A
    // counter of 5,000,000,000 ns gives the parts 1388, 2a05f200 and 1, joined as "13882a05f2001".
    return FormatString("%x%x%x", tick, static_cast<uint32_t>(counter), static_cast<uint32_t>(counter >> 32));
}

String PatchUpdater::BuildVersionQuery(bool first) const
{
    String query = "?r=" + RandomText();
    if (first) {
        if (const HardwareInfo* info = GetHardwareInfo()) {
            const String description = info->GetPackedDescription();
            if (!description.IsEmpty())
                query += "&d=" + PercentEncode(description);
        }
    }
    if (!mOptions.installation.IsEmpty())
        query += "&i=" + mOptions.installation;
    return query;
}

void PatchUpdater::Fail(const std::wstring& text)
{
    mErrorText = text;
    mState = Failed;
}

bool PatchUpdater::Run(int32_t /*flags*/)
{
    mNowTick = TickMs();
    switch (mState) {
    case Start:
        if (mHost.IsEmpty()) {
            Fail(L"no update host");
            break;
        }
        SetDigestCache(true);
        // The state is set before Download for two reasons: Download picks its time limit by it,
        // and a Fail inside Download must not be overwritten afterwards. The other callers keep
        // the same order.
        mState = WaitingForVersionFile;
        if (!mOptions.local)
            Download(mHost + ":" + IntToText(mPort) + mVersionPath + BuildVersionQuery(true), kMaxVersionFileSize);
        break;
    case WaitingForVersionFile:
        if (mOptions.local)
            ReadLocalVersionFile();
        else
            ReadVersionAnswer();
        break;
    case ParsingVersionFile: {
        if (mVersionFile == nullptr) {
            Fail(L"version check error");
            break;
        }
        // Read is called once a round until it reports that it is finished.
        if (!mVersionFile->Read())
            break;
        // The copy lets mVersionFile be released before processing, which may itself start the
        // next download.
        const VersionFile copy = *mVersionFile;
        mVersionFile.reset();
        ProcessVersionFile(copy, mIsFirst);
        break;
    }
    case PacketsChosen:
        // The cache serves while version files are read; from here on packets change the installed
        // files.
        SetDigestCache(false);
        mQueuedCount = static_cast<int32_t>(mQueue.size());
        mTotalSize = 0;
        for (const VersionPacket& packet : mQueue)
            mTotalSize += packet.size;
        StartNextDownload();
        break;
    case DownloadingUpdater:
        if (mRequest == nullptr) {
            Fail(Text("fail down updater"));
            break;
        }
        if (!mRequest->IsDone())
            break;
        // Any other result needs no action here: 1 means a new request is already running, 2 that
        // CheckResponse has set the final state.
        if (CheckResponse() == 0)
            WriteNewUpdater();
        break;
    case DownloadingPacket: {
        if (mRequest == nullptr) {
            Fail(Text("no connection"));
            break;
        }
        if (!mRequest->IsDone() || CheckResponse() != 0)
            break;
        mState = PacketInstalled;
        // The size is read before SavePacket takes the body out of the request.
        const int64_t size = mRequest->GetSize();
        if (!SavePacket(mQueue.front())) {
            mState = Failed;
            break;
        }
        mDoneBytes += size;
        mRequest.reset();
        // Removed only after a successful save, because SavePacket works on a reference to this
        // element.
        mQueue.pop_front();
        break;
    }
    case PacketInstalled:
        StartNextDownload();
        break;
    default:
        break;
    }
    // Succeeded and UpdaterWritten also end the work but return false, so a caller must learn of
    // them from the state.
    return mState == Failed || mState == Offline;
}

void PatchUpdater::ReadLocalVersionFile()
{
    FILE* file = std::fopen(mOptions.localFile.GetText(), "rb");
    if (file == nullptr) {
        Fail(L"local file not found: " + ToWide(mOptions.localFile.GetText()));
        return;
    }
    std::string text;
    char block[4096];
    size_t got = 0;
    // Reading stops soon after the limit is passed, at most one block beyond it, and the size test
    // below then turns that into a failure.
    while ((got = std::fread(block, 1, sizeof(block), file)) > 0 && text.size() <= size_t(kMaxVersionFileSize))
        text.append(block, got);
    const bool failed = std::ferror(file) != 0 || text.size() > size_t(kMaxVersionFileSize);
    std::fclose(file);
    if (failed) {
        Fail(L"read error from local file: " + ToWide(mOptions.localFile.GetText()));
        return;
    }
    mIsFirst = true;
    // The local file is parsed as it is, whereas a server answer must first be decrypted and
    // unpacked.
    mVersionFile = std::make_unique<VersionFile>(text);
    mState = ParsingVersionFile;
}

void PatchUpdater::ReadVersionAnswer()
{
    if (mRequest == nullptr) {
        Fail(Text("no connection"));
        return;
    }
    if (!mRequest->IsDone())
        return;
    const int32_t response = CheckResponse();
    if (response != 0)
        return;
    const std::vector<uint8_t> plain = RsaDecryptBlocks(mRequest->GetSize(), mRequest->GetData());
    mRequest.reset();
    if (plain.empty()) {
        Fail(L"no data decrypted");
        return;
    }
    const Array<uint8_t> text = UnpackBlob(plain.data(), static_cast<int32_t>(plain.size()));
    if (text.GetQuantity() == 0) {
        Fail(L"unzip error");
        return;
    }
    // Must be set before the counter goes up. The first file alone is checked against the
    // installed number and for a new updater.
    mIsFirst = mVersionFilesFetched == 0;
    mVersionFile = std::make_unique<VersionFile>(
        std::string(reinterpret_cast<const char*>(text.GetElements()), size_t(text.GetQuantity())));
    ++mVersionFilesFetched;
    mState = ParsingVersionFile;
}

bool PatchUpdater::ProcessVersionFile(const VersionFile& file, bool isFirst)
{
    UpdaterLog(FormatString("version %d", file.GetUpdateNumber()));
    if (file.HasError()) {
        Fail(file.GetErrorText());
        return false;
    }
    if (isFirst) {
        // A replayed old version file, signed as it is, would take the
        // installation back to an older version (or updater).
        if (!mOptions.local && mOptions.installedNumber >= 0 && file.GetUpdateNumber() < mOptions.installedNumber) {
            UpdaterLog("version file older than the installation");
            UpdaterLog(FormatString("PatchUpdater: update number %d, installed %d", file.GetUpdateNumber(),
                                    mOptions.installedNumber));
            Fail(L"version file older than the installation");
            return false;
        }
        if (!mOptions.local)
            mNewestNumber = file.GetUpdateNumber();
        // Game "g", update 12 and modules "a" and "b" give "g.12.a.b".
        mVersionHash = mOptions.game + "." + IntToText(file.GetUpdateNumber());
        for (const String& module : mOptions.modules)
            mVersionHash += "." + module;
        if (!mOptions.noHash && !file.GetUpdaterDigest().EqualsNoCase(mOwnDigest)) {
            // The digest the downloaded updater must have.
            mOwnDigest = file.GetUpdaterDigest();
            mFileName = file.GetUpdaterFileName();
            mState = DownloadingUpdater;
            Download(file.GetUpdaterAddress(), kMaxUpdaterSize);
            return true;
        }
    }
    if (file.GetNeeded().empty()) {
        for (const VersionFile& before : mFetched) {
            // front() is allowed because a file without needed packets returns above and does not
            // enter mFetched.
            const VersionPacket& first = before.GetNeeded().front();
            if (first.install)
                mCorrupt = true;
            // mFetched runs from newest to oldest, so pushing to the front puts the oldest packet
            // first: files 12, 11 and 10 give the queue 10, 11, 12.
            mQueue.push_front(first);
        }
        mState = PacketsChosen;
        return true;
    }
    mFetched.push_back(file);
    if (!file.GetPreviousName().IsEmpty() && file.GetUpdateNumber() != 0) {
        if (mOptions.local) {
            mState = PacketsChosen;
            return true;
        }
        mCheckedNumber = file.GetUpdateNumber();
        mState = WaitingForVersionFile;
        Download(mHost + ":" + IntToText(mPort) + mOptions.basePath + file.GetPreviousName() +
                     BuildVersionQuery(false),
                 kMaxVersionFileSize);
        return true;
    }
    // The chain has ended without a file that needs nothing. The whole list of the newest file,
    // the first one fetched, is then queued in its own order instead of one packet per step.
    for (const VersionPacket& packet : mFetched.front().GetNeeded()) {
        if (packet.install)
            mCorrupt = true;
        mQueue.push_back(packet);
    }
    mState = PacketsChosen;
    return true;
}

bool PatchUpdater::StartNextDownload()
{
    // An empty queue is success, both after the last packet and when nothing was needed at all.
    if (mQueue.empty()) {
        mState = Succeeded;
        return true;
    }
    mState = DownloadingPacket;
    const VersionPacket& packet = mQueue.front();
    const int32_t slash = packet.address.FindLast('/');
    // SavePacket scrambles the data under this name, so it must stay unchanged until the packet is
    // saved.
    mFileName = slash >= 0 ? packet.address.MidFrom(slash + 1) : String();
    return Download(packet.address, std::max<int64_t>(packet.size, 1));
}

bool PatchUpdater::Download(const String& url, int64_t bodyCap)
{
    // Dropped first, so that a refused address leaves no finished old request behind.
    mRequest.reset();
    if (url.IsEmpty()) {
        Fail(L"Couldn't download URL: no url.\n");
        return false;
    }
    UpdaterLog("download " + url);
    // Addresses come without a scheme: "host:81/a/b" gives host "host", port 81 and path "/a/b". A
    // missing slash and one at the very start are both refused.
    const int32_t slash = url.Find('/');
    if (slash <= 0) {
        Fail(L"Couldn't download URL: bad format.\n" + ToWide(url.GetText()));
        return false;
    }
    String host = String(slash, url.GetText());
    int32_t port = 80;
    const int32_t colon = host.Find(':');
    if (colon >= 0) {
        int64_t value = 0;
        // The loop ends as soon as the value passes 65535, so a long row of digits cannot
        // overflow. "99999999" stops at 99999 and falls back to port 80, as do 0 and no digits.
        for (const char* digits = host.GetText() + colon + 1; *digits >= '0' && *digits <= '9' && value <= 65535;)
            value = value * 10 + (*digits++ - '0');
        port = value < 1 || value > 65535 ? 80 : static_cast<int32_t>(value);
        host = String(colon, host.GetText());
    }
    // Kept so that CheckResponse can repeat the same download with the same cap.
    mUrl = url;
    mBodyCap = bodyCap;
    mRequest = std::make_unique<HttpTransfer>(host, port, url.MidFrom(slash), String(),
                                              mProxyOn ? mProxyHost : String(), mProxyOn ? mProxyPort : 0);
    if (HTTPConnection* connection = mRequest->GetConnection()) {
        connection->SetCaps(HttpResponseReader::kDefaultHeaderCap, static_cast<size_t>(bodyCap));
        // A version file is small by nature: two minutes, however large its cap.
        connection->SetRequestTimeLimit(mState == WaitingForVersionFile ? HTTPConnection::kDefaultRequestTimeLimitMs
                                                                        : RequestTimeLimitMs(bodyCap));
    }
    return true;
}

bool PatchUpdater::RetryWithProxyFallback()
{
    if (mRetries < kMaxRetries) {
        // The first three retries keep the proxy; a fourth, if kMaxRetries allows one, goes
        // without it and so do later downloads. A successful download does not reset the count.
        if (mRetries > 2)
            mProxyOn = false;
        ++mRetries;
        UpdaterLog(mProxyOn ? "retry with proxy" : "retry without proxy");
        return true;
    }
    UpdaterLog("offline");
    mErrorText = Text("no connection");
    mState = Offline;
    return false;
}

// Expects a finished request in mRequest. Returns 0 for a usable body, 1 when a retry has replaced
// the request, and 2 when the state is final. After 1 the state is normally unchanged, so the next
// round waits for the new request.
int32_t PatchUpdater::CheckResponse()
{
    // Taken before a retry, which destroys the request it describes.
    const std::string reason = UpdaterDownload::DescribeFailure(*mRequest);
    if (!reason.empty())
        UpdaterLog(("download failed: " + reason).c_str());
    const auto retry = [this]() {
        if (!RetryWithProxyFallback())
            return false;
        Download(mUrl, mBodyCap);
        return true;
    };
    if (mRequest->IsFailed()) {
        if (retry())
            return 1;
    } else if (mRequest->GetStatusCode() == 200 && mRequest->GetSize() > 0) {
        // An HTML page sent with status 200 is no update file and is not retried. The size test
        // keeps memcmp inside the body.
        if (mRequest->GetSize() >= 9 && std::memcmp(mRequest->GetData(), "<!DOCTYPE", 9) == 0)
            Fail(Text("no data"));
        else
            return 0;
    } else if (mRequest->GetStatusCode() == 200) {
        mErrorText = Text("no connection");
        if (retry())
            return 1;
    } else {
        const int32_t status = mRequest->GetStatusCode();
        mErrorText = L"Server did not have the file:\n" + ToWide(mUrl.GetText()) + L"\nHTTP " + std::to_wstring(status);
        // An error status with a body is final at once, keeping the text set above; without a body
        // the download is tried again.
        if (status > 0 && mRequest->GetSize() > 0) {
            mState = Failed;
        } else if (retry()) {
            return 1;
        } else {
            // Replaces the Offline state and text that the used-up retries have just set.
            Fail(Text("no data"));
        }
    }
    // When a chosen packet is marked install, this text replaces whatever message was set above.
    if (mCorrupt)
        mErrorText = Text("corrupt installation");
    return 2;
}

void PatchUpdater::WriteNewUpdater()
{
    // The program must be the one the version file names: written unchecked,
    // anything that reached us in its place would be run.
    std::vector<uint8_t> bytes = mRequest->TakeData();
    mRequest.reset();
    // The prefix gives the new program a file name of its own, and mFileName takes that name once
    // the digest matches.
    const String name = RandomText() + "_" + mFileName;
    uint8_t digest[kFileDigestSize];
    if (IsScrambledType(GetExtension(name)))
        ScrambleFileData(name, bytes.data(), static_cast<int64_t>(bytes.size()));
    BufferDigest(bytes.data(), static_cast<int64_t>(bytes.size()), digest);
    // mOwnDigest no longer describes the running program here: ProcessVersionFile replaced it with
    // the digest the version file names.
    if (!DigestToHex(digest).EqualsNoCase(mOwnDigest)) {
        UpdaterLog("PatchUpdater::Run: the downloaded updater's digest differs from the version file's");
        Fail(Text("fail down updater"));
        return;
    }
    mFileName = name;
    if (!InstallFileBytes(std::string(name.GetText(), name.GetLength()), bytes.data(), bytes.size(), true)) {
        Fail(mErrorText + Text("fail file update") + ToWide(name.GetText()));
        return;
    }
    mState = UpdaterWritten;
}

// Returns false with mErrorText set but leaves the state alone; Run sets Failed.
bool PatchUpdater::SavePacket(const VersionPacket& packet)
{
    UpdaterLog("paket " + mFileName);
    if (mRequest == nullptr) {
        mErrorText = L"Nothing to save.\n";
        return false;
    }
    std::vector<uint8_t> data = mRequest->TakeData();
    if (data.empty()) {
        mErrorText = L"no data to save.\n" + ToWide(mFileName.GetText());
        return false;
    }
    ScrambleFileData(mFileName, data.data(), static_cast<int64_t>(data.size()));
    // Cleared so that the message holds just what Load reports, to which the archive's name is
    // added on failure.
    mErrorText.clear();
    if (LumArchive::Load(data.data(), mErrorText, static_cast<int64_t>(data.size()), &packet))
        return true;
    mErrorText += L"\nArchive: " + ToWide(mFileName.GetText());
    return false;
}

} // namespace Ro3
