#pragma once
// The profile store: every local player's settings in one XML file
// ("ProfileConfig.xml"), one "profile" element per player below the root
// "profiles", which also names the active player and keeps the ad system's
// two texts ("as" and "adlog"). New players copy the groups of the template
// "defaultprofile.xml". The store changes the document in memory; callers
// save it.
//
// Saving writes a temporary file beside the profile file, flushes it to disk
// and renames it over the old one, so a crash or a full disk leaves the old
// file whole. A profile file that exists but could not be loaded is moved
// aside as "<name>.damaged-<yyyymmdd-hhmmss>" before anything overwrites it;
// when it cannot be moved, the store refuses to save over it.
#include "app/application/ProfileConfigAccess.h"
#include "core/text/String.h"
#include "profile/store/Profile.h"

#include <cstdint>
#include <string>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

namespace Ro3 {

class ProfileHost;

class ProfileConfig : public ProfileConfigAccess {
public:
    // The host is not owned; null uses the running application.
    explicit ProfileConfig(ProfileHost* host = nullptr);
    ~ProfileConfig() override;
    ProfileConfig(const ProfileConfig&) = delete;
    ProfileConfig& operator=(const ProfileConfig&) = delete;

    // Takes the document and builds the profiles from it. A document without
    // elements whose file exists is taken as a damaged file (moved aside).
    bool Load(TiXmlDocument* document) override;
    // False (logged with file and reason) when the file cannot be written.
    bool Save() override;
    virtual Profile* GetActiveProfile();
    virtual Profile* GetProfile(int32_t index);
    Profile* FindProfile(const String& id) override;
    // The first profile whose user name, as UTF-8, equals the text.
    virtual Profile* FindProfileByName(const String& name);
    // Null (logged) when the id is taken or the profile cannot be made.
    virtual Profile* AddProfile(const String& id);
    // The active profile stays active unless it is the one removed; then the
    // first remaining profile becomes active.
    virtual void RemoveProfile(const String& id);
    // False (logged) for an unknown id or one another profile has.
    virtual bool RenameProfile(const String& id, const String& newId);
    virtual int32_t GetProfileCount() { return static_cast<int32_t>(mProfiles.size()); }
    // Makes the profile active and hands its nickname to the ad manager and
    // its global volume to the sound renderer; false for an unknown id.
    virtual bool SetActiveProfile(const String& id);
    // A nickname's profile id: its UTF-8 form ("?" for a character beyond the
    // basic plane).
    virtual String MakeProfileId(const std::wstring& nickname);
    // Whether the profile (the active one when null) has no nickname.
    virtual bool IsDefaultProfile(Profile* profile);
    virtual String GetAsData();
    virtual void SetAsData(const String& data);
    virtual String GetAdlogData();
    virtual void SetAdlogData(const String& data);
    // The template document, loaded on the first call that finds it.
    virtual TiXmlDocument* LoadDefaultProfile();

    // Makes sure the active id names a profile: when it names none, profile 0
    // becomes active ("Player1" is made first when there is no profile), which
    // is logged and saved. False only when no profile could be made.
    virtual bool EnsureActiveProfile();

    // The root's "active", "Player" (written) when missing.
    String GetActiveProfileId() override;
    bool SetActiveProfileId(const String& id);
    void SetAdStatistics(const String& text) override { SetAsData(text); }

    // Whether the last load found a damaged file that could not be moved aside.
    bool IsFileProtected() const { return mFileProtected; }
    // Where a load kept a damaged file it moved aside, handed out once (the
    // player is told once); empty when nothing was moved or it was taken. The
    // name waits in the new file ("damagedfile" of the root) until it is
    // taken, so a program that ends before it could tell still tells at the
    // next start; the caller saves after taking it.
    std::string TakeDamagedFileKept();
    TiXmlDocument* GetDocument() const { return mDocument; }
    ProfileHost* GetHost() const { return mHost; }

protected:
    virtual Profile* CreateProfile(TiXmlElement* element, const String& id) = 0;
    virtual Profile* CreateNewProfile(TiXmlElement* element, const String& id) = 0;
    virtual void CopyDefaults(TiXmlElement* element, Profile* profile);
    virtual bool IsExcludedElement(TiXmlElement* element);
    virtual void OnDefaultsCopied(TiXmlElement* element);

private:
    void DeleteProfiles();
    // The first child element of the root with that name, created when asked.
    TiXmlElement* FindRootChild(const char* name, bool create);
    // Moves a file that exists but gave no document aside, naming where it
    // went; false when it stays.
    bool SetDamagedFileAside(const std::string& fileName, std::string& movedTo);

    ProfileHost* mHost;
    ProfileHost* mOwnHost;
    TiXmlDocument* mDocument;
    TiXmlDocument* mTemplate;
    TiXmlElement* mRoot;
    std::vector<Profile*> mProfiles;
    bool mFileProtected;
};

} // namespace Ro3
