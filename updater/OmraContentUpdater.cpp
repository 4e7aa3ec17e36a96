/*
 * Runs the ad-content update as a state machine that Step moves on by at most one state a call.
 * The normal path is Request, Answer, Idle, Check, Downloading, Moving, Done; an error that ends
 * the update leads to Failed, with its text collected in mErrorText. One UpdaterDownload fetches
 * first the file list and then the files, one at a time. The bad names of mCurrentSet, worked out
 * in Check, decide what is staged and later moved, while mStagingSet checks the staged copies.
 */
#include "updater/OmraContentUpdater.h"

#include "core/files/ScrambleFileData.h"
#include "net/protocol/ProxySettings.h"
#include "updater/OptionText.h"
#include "updater/ScrambledFiles.h"
#include "updater/UpdaterDownload.h"
#include "updater/UpdaterLog.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Ro3 {

const char* const OmraContentUpdater::kDefaultKey = "Qm7#vRt2!kLp9@Zx4$Wn8%Yb3^Hc6&Jd1*Fg5(Ts0)Ue-Ai+Ol=Pr[Sy]Vqw";
const char* const OmraContentUpdater::kDefaultServiceUrl = "http://127.0.0.1/Service/update.asmx/GetUpdateFile";
const char* const OmraContentUpdater::kServiceVariable = "RO3_OMRA_SERVICE";
const char* const OmraContentUpdater::kKeyVariable = "RO3_OMRA_KEY";

namespace {

// The ad-content folder is named by the edition; an edition that is no plain
// folder name would reach outside the ad-content path.
bool IsOmraFolderName(const String& name)
{
    if (name.IsEmpty() || name == "." || name == "..")
        return false;
    for (int32_t i = 0; i < name.GetLength(); ++i) {
        // Unsigned, so that bytes from 0x80 up are not taken for negative values below 0x20 and
        // refused.
        const unsigned char c = static_cast<unsigned char>(name.GetText()[i]);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    }
    return true;
}

} // namespace

String OmraContentUpdater::GetServiceUrl()
{
    const char* value = std::getenv(kServiceVariable);
    return value != nullptr && value[0] != 0 ? String(value) : String(kDefaultServiceUrl);
}

std::string OmraContentUpdater::GetKey()
{
    const char* value = std::getenv(kKeyVariable);
    return value != nullptr && value[0] != 0 ? std::string(value) : std::string(kDefaultKey);
}

// The folders are built in the initialiser list, so mContentDir must stay declared before
// mStagingDir and the two sets, which are made from it. With omraPath "data/omra" and edition "xy"
// the content folder is "data/omra/XY/" and the staging folder "data/omra/XY/new/".
OmraContentUpdater::OmraContentUpdater(const String& serviceUrl, const String& omraPath, const String& game,
                                       const String& edition)
    : mDownload(std::make_unique<UpdaterDownload>()), mState(Request), mServiceUrl(serviceUrl), mTotal(0),
      mStartedIndex(-1), mDoneCount(0), mFailedCount(0), mGame(game), mEdition(edition),
      mContentDir(omraPath + (omraPath.IsEmpty() || omraPath.GetText()[omraPath.GetLength() - 1] != '/' ? "/" : "") +
                  edition.ToUpper() + "/"),
      mStagingDir(mContentDir + "new/"), mCurrentSet(mContentDir, mContentDir), mStagingSet(mStagingDir, mContentDir)
{
    String proxyHost;
    int32_t proxyPort = 0;
    if (ReadProxySettings(proxyHost, proxyPort) && !proxyHost.IsEmpty())
        mDownload->SetProxy(proxyHost, proxyPort);
    // In state Failed, Step does no work and returns true at the first call, so the folders named
    // from a bad edition are not touched.
    if (!IsOmraFolderName(edition)) {
        RecordError("Bad edition for the ad content: " + edition);
        mState = Failed;
    }
}

OmraContentUpdater::~OmraContentUpdater() = default;

void OmraContentUpdater::RecordError(const String& text)
{
    if (!mErrorText.IsEmpty())
        mErrorText += "\n\r";
    mErrorText += text;
}

String OmraContentUpdater::GetErrorText() const
{
    if (mErrorText.IsEmpty())
        return String();
    return "OMRA ERROR: update failed!\n\n" + mErrorText;
}

String OmraContentUpdater::BuildRequest() const
{
    String text = "game=" + UrlEncode(mGame) + "&edition=" + UrlEncode(mEdition) + "&profiles=";
    TiXmlDocument document;
    if (!document.LoadFile("ProfileConfig.xml"))
        return text;
    const TiXmlElement* profiles = document.RootElement();
    if (profiles == nullptr || std::strcmp(profiles->Value(), "profiles") != 0)
        return text;
    bool first = true;
    for (const TiXmlElement* profile = profiles->FirstChildElement("profile"); profile != nullptr;
         profile = profile->NextSiblingElement("profile")) {
        const TiXmlElement* player = profile->FirstChildElement("player");
        if (player == nullptr)
            continue;
        const char* nickname = player->Attribute("nickname");
        const char* password = player->Attribute("password");
        // The password is only tested for presence; it does not go into the request.
        if (nickname == nullptr || password == nullptr || nickname[0] == 0 || password[0] == 0)
            continue;
        // The separator depends on what was appended, not on the profile's position, so skipped
        // profiles leave no stray comma. A comma inside a nickname becomes "%2C" and cannot be
        // taken for a separator.
        if (!first)
            text += ",";
        text += UrlEncode(String(nickname));
        first = false;
    }
    return text;
}

bool OmraContentUpdater::Step()
{
    switch (mState) {
    case Request:
        StepRequest();
        break;
    case Answer:
        StepAnswer();
        break;
    case Idle:
        mState = Check;
        break;
    case Check:
        StepCheck();
        break;
    case Downloading:
        StepDownload();
        break;
    case Moving:
        StepMove();
        break;
    default:
        break;
    }
    return mState == Done || mState == Failed;
}

void OmraContentUpdater::StepRequest()
{
    String body = BuildRequest();
    const int32_t query = mServiceUrl.Find('?');
    if (query >= 0)
        body += "&" + mServiceUrl.MidFrom(query + 1);
    UpdaterLog("download file: " + mServiceUrl);
    if (!mDownload->Start(mServiceUrl, body)) {
        RecordError("Could not get OMRA update info.");
        mState = Failed;
        return;
    }
    mState = Answer;
}

void OmraContentUpdater::StepAnswer()
{
    bool ok = false;
    const uint8_t* data = nullptr;
    int32_t size = 0;
    if (!mDownload->Poll(ok, data, size))
        return;
    if (!ok || data == nullptr || size <= 0) {
        RecordError("Could not get OMRA update info.");
        mState = Failed;
        return;
    }
    // Unscrambling works in place, so it needs a copy of the download's read-only buffer.
    std::string text(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    ScrambleFileData(GetKey().c_str(), text.data(), static_cast<int64_t>(text.size()));
    const size_t zero = text.find('\0');
    if (zero != std::string::npos)
        text.resize(zero);
    ParseOmraAnswer(text, mCurrentSet);
    mState = Idle;
}

void OmraContentUpdater::StepCheck()
{
    // A set without entries passes too, so an answer that lists nothing ends as Done.
    if (mCurrentSet.Verify()) {
        mState = Done;
        return;
    }
    // Every wrong file joins the staging set, whether or not it must be downloaded, because
    // StepMove will move them all.
    for (const String& name : mCurrentSet.GetBadNames())
        if (const OmraFileEntry* entry = mCurrentSet.Find(name))
            mStagingSet.Add(*entry);
    mDownloadList.clear();
    // Files already staged with the right digest are not downloaded again. With five wrong files
    // of which three are staged correctly, mTotal becomes 2.
    if (!mStagingSet.Verify()) {
        for (const String& name : mStagingSet.GetBadNames())
            if (const OmraFileEntry* entry = mStagingSet.Find(name))
                mDownloadList.push_back(*entry);
    }
    mTotal = static_cast<int32_t>(mDownloadList.size());
    mStartedIndex = -1;
    mDoneCount = 0;
    mFailedCount = 0;
    mState = Downloading;
}

void OmraContentUpdater::StepDownload()
{
    if (mDoneCount < mTotal) {
        const OmraFileEntry& entry = mDownloadList[static_cast<size_t>(mDoneCount)];
        // Starts each file once, while later rounds just poll for it: -1 < 0 starts file 0, and
        // once that is counted, 0 < 1 starts file 1.
        if (mStartedIndex < mDoneCount) {
            mStartedIndex = mDoneCount;
            UpdaterLog("download file: " + entry.url);
            mDownload->Start(entry.url, String());
        }
        bool ok = false;
        const uint8_t* data = nullptr;
        int32_t size = 0;
        if (!mDownload->Poll(ok, data, size))
            return;
        if (ok && data != nullptr && size > 0) {
            std::vector<uint8_t> bytes(data, data + size);
            if (entry.name.EndsWithNoCase(".xml"))
                ScrambleFileData(GetKey().c_str(), bytes.data(), static_cast<int64_t>(bytes.size()));
            // A failed write does not raise mFailedCount; the staging check in FinishDownloads
            // finds the file missing or wrong and reports its name.
            if (!WriteScrambledFile(bytes.data(), size, mContentDir + entry.name, mStagingDir + entry.name))
                UpdaterLog("OmraContentUpdater: could not stage " + mStagingDir + entry.name);
        } else {
            RecordError("download error: " + entry.url);
            UpdaterLog("download error: " + entry.url);
            ++mFailedCount;
        }
        ++mDoneCount;
    }
    // Tested outside the block above, so that an empty list finishes too and the last file
    // finishes in the round that handled it.
    if (mDoneCount >= mTotal)
        FinishDownloads();
}

void OmraContentUpdater::FinishDownloads()
{
    const bool good = mStagingSet.Verify();
    // Download errors are reported ahead of wrong digests, since a file that did not arrive would
    // fail the check as well.
    if (mFailedCount >= 1) {
        RecordError("Could not download all files.");
        mState = Failed;
        return;
    }
    if (!good) {
        String text = "Wrong hashes or missing files:";
        for (const String& name : mStagingSet.GetBadNames())
            text += "\n" + name;
        RecordError(text);
        mState = Failed;
        return;
    }
    mState = Moving;
}

void OmraContentUpdater::StepMove()
{
    bool moved = true;
    // These names date from StepCheck. Calling Verify on mCurrentSet inside this loop would change
    // the list being walked.
    for (const String& name : mCurrentSet.GetBadNames()) {
        const String staged = mStagingDir + name;
        const String target = mContentDir + name;
        // Staging lies inside the content folder: a rename replaces the file
        // whole, never leaving half of it behind.
        if (std::rename(staged.GetText(), target.GetText()) != 0) {
            const String text = "Could not move file: " + staged + " to " + target;
            RecordError(text);
            UpdaterLog(text);
            moved = false;
        }
    }
    mState = moved ? Done : Failed;
}

} // namespace Ro3
