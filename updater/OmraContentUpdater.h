#pragma once
// Brings the ad content (banner pictures and "banners.xml") of the player's
// edition up to date after a game update: asks the ad service which files
// belong to the edition, compares them with the ad-content folder by their MD5
// digests, downloads what is missing or wrong into the staging folder "new/",
// checks the downloads and moves them into place. One step per round of the
// application's loop.
#include "core/text/String.h"
#include "updater/OmraFileSet.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

class UpdaterDownload;

class OmraContentUpdater {
public:
    enum State { Request = 0, Answer = 1, Idle = 2, Check = 3, Downloading = 4, Moving = 5, Done = 6, Failed = 7 };

    // The service's answers and banner definitions are scrambled under this
    // 60-character key (tools/adservicekey.txt holds the same) unless the
    // setting RO3_OMRA_KEY names another; the key is never logged.
    static const char* const kDefaultKey;
    static const char* const kKeyVariable;
    static std::string GetKey();
    // The service address; the setting RO3_OMRA_SERVICE names another.
    static const char* const kDefaultServiceUrl;
    static const char* const kServiceVariable;
    static String GetServiceUrl();

    OmraContentUpdater(const String& serviceUrl, const String& omraPath, const String& game, const String& edition);
    virtual ~OmraContentUpdater();

    // One step; true when finished (Done or Failed).
    virtual bool Step();
    // Empty without errors; else "OMRA ERROR: update failed!\n\n" and the
    // errors, joined by "\n\r".
    String GetErrorText() const;

    // "game=" game "&edition=" edition "&profiles=" and the nicknames of the
    // players of "ProfileConfig.xml" that have a nickname and a password,
    // every value URL-encoded, the nicknames separated by ",".
    String BuildRequest() const;

    int32_t GetState() const { return mState; }
    int32_t GetTotal() const { return mTotal; }
    int32_t GetDoneCount() const { return mDoneCount; }
    int32_t GetFailedCount() const { return mFailedCount; }
    const String& GetContentFolder() const { return mContentDir; }
    const String& GetStagingFolder() const { return mStagingDir; }
    const OmraFileSet& GetCurrentSet() const { return mCurrentSet; }

private:
    void RecordError(const String& text);
    void StepRequest();
    void StepAnswer();
    void StepCheck();
    void StepDownload();
    void FinishDownloads();
    void StepMove();

    std::unique_ptr<UpdaterDownload> mDownload;
    int32_t mState;
    String mServiceUrl;
    int32_t mTotal;
    int32_t mStartedIndex;
    int32_t mDoneCount;
    int32_t mFailedCount;
    std::vector<OmraFileEntry> mDownloadList;
    String mGame;
    String mEdition;
    String mContentDir;
    String mStagingDir;
    OmraFileSet mCurrentSet;
    OmraFileSet mStagingSet;
    String mErrorText;
};

} // namespace Ro3
