/*
 * Keeps the list of player profiles in step with one XML document, in which each profile object
 * works on its own element below the root. Load takes over a document, repairs its text, drops
 * repeated ids and builds the profile objects; Save prints the same document, checks that it
 * parses again and replaces the file. Adding, removing, renaming and activating change only
 * memory, so they last only once Save has run; EnsureActiveProfile calls it by itself after a
 * fallback. The active profile is held as an id in a root attribute and looked up on demand, so it
 * may name a profile that does not exist. Profiles point into the document and must be deleted
 * before it.
 */
#include "profile/store/ProfileConfig.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "core/xml/XmlParse.h"
#include "core/xml/XmlTools.h"
#include "profile/store/ProfileFile.h"
#include "profile/store/ProfileHost.h"
#include "profile/store/ProfileText.h"

#include <cstring>
#include <string>
#include <unordered_set>

#include <tinyxml.h>

namespace Ro3 {

namespace {
const char* const kTemplateFile = "defaultprofile.xml";
// The id taken as active when the root names none. It differs from kFirstProfileId, so in an empty
// store the lookup fails and EnsureActiveProfile creates "Player1" and stores that id as active.
const char* const kDefaultActiveId = "Player";
const char* const kFirstProfileId = "Player1";
// A temporary file this much older than the save that finds it belongs to no
// save still running: a save writes and renames it within moments.
const int kStaleTemporarySeconds = 600;
// The root's attribute that keeps the name of a damaged file moved aside
// until the player has been told.
const char* const kDamagedFileAttribute = "damagedfile";

// Ids are saved as UTF-8, so a new id is made valid before it is compared.
String ValidId(const String& id)
{
    std::string text(id.GetText(), static_cast<size_t>(id.GetLength()));
    if (!ProfileText::MakeValidUtf8(text, '?'))
        return id;
    return String(text.c_str());
}

// Accepts a null parent, so lookups below a root that may be null need no check of their own.
TiXmlElement* FirstChild(TiXmlElement* parent, const char* name)
{
    return parent != nullptr ? parent->FirstChildElement(name) : nullptr;
}
} // namespace

// An own host is made only when the caller passes none; mOwnHost stays null otherwise, so the
// destructor never deletes a host of the caller. The empty "profiles" root lets AddProfile link
// elements before any Load.
ProfileConfig::ProfileConfig(ProfileHost* host)
    : mHost(host), mOwnHost(nullptr), mDocument(new TiXmlDocument()), mTemplate(nullptr), mRoot(nullptr),
      mFileProtected(false)
{
    if (mHost == nullptr) {
        mOwnHost = new ApplicationProfileHost();
        mHost = mOwnHost;
    }
    mRoot = mDocument->LinkEndChild(new TiXmlElement("profiles"))->ToElement();
}

// The profiles go first because they hold pointers to elements of mDocument. The template came
// from the host but is owned here.
ProfileConfig::~ProfileConfig()
{
    DeleteProfiles();
    delete mDocument;
    delete mTemplate;
    delete mOwnHost;
}

void ProfileConfig::DeleteProfiles()
{
    for (Profile* profile : mProfiles)
        delete profile;
    mProfiles.clear();
}

// Takes ownership of the document; passing the one already held rebuilds the profiles from it.
// Null returns false and leaves the store unchanged. A damaged file still gives true, with an
// empty store, and all earlier Profile pointers become invalid.
bool ProfileConfig::Load(TiXmlDocument* document)
{
    if (document == nullptr) {
        LogError("ProfileConfig::Load: no document");
        return false;
    }
    DeleteProfiles();
    if (document != mDocument) {
        delete mDocument;
        mDocument = document;
    }
    mFileProtected = false;
    std::string kept;
    // No root element means either that there is no file yet or that it could not be parsed. Only
    // an existing file is moved aside; if that fails, mFileProtected makes Save refuse until
    // another Load, so the player's data is not overwritten by the empty store.
    if (mDocument->FirstChildElement() == nullptr) {
        const std::string fileName = mDocument->Value() != nullptr ? mDocument->Value() : "";
        if (ProfileFile::Exists(fileName))
            mFileProtected = !SetDamagedFileAside(fileName, kept);
        mDocument->LinkEndChild(new TiXmlElement("profiles"));
    }
    mRoot = mDocument->FirstChildElement();
    // Kept in the document rather than in a member, so that after a save the notice survives a
    // restart until TakeDamagedFileKept fetches it.
    if (!kept.empty())
        mRoot->SetAttribute(kDamagedFileAttribute, kept.c_str());
    // Must run before the ids are read: two ids that differ only in bad bytes become the same text
    // here, and the walk below then has to see them as duplicates.
    if (const int repairs = ProfileText::RepairDocument(mDocument))
        LogError("ProfileConfig::Load: %d texts or names were not UTF-8, bad bytes read as '?'", repairs);

    // One walk: ids in order of first appearance, later copies of an id
    // removed so that the first element with it stays.
    std::unordered_set<std::string> seen;
    std::vector<std::pair<TiXmlElement*, String>> found;
    TiXmlElement* child = mRoot->FirstChildElement();
    while (child != nullptr) {
        // Fetched before the child is handled, because RemoveChild deletes the element and its
        // sibling link with it.
        TiXmlElement* next = child->NextSiblingElement();
        if (std::strcmp(child->Value(), "profile") != 0) {
            // "adlog" and "as" are the store's own data beside the profiles. Other elements are
            // reported but stay in the document, so the next Save writes them back.
            if (std::strcmp(child->Value(), "adlog") != 0 && std::strcmp(child->Value(), "as") != 0) {
                const std::string message =
                    std::string("unexpected child element '") + child->Value() + "', expected only 'profile'";
                XmlTools::ReportError(message.c_str(), nullptr, mRoot);
            }
        } else if (const char* idText = child->Attribute("id")) {
            // With the ids Player1, Bob, Player1 the third insert fails, so that element is
            // removed and found holds Player1 and Bob.
            if (seen.insert(idText).second) {
                found.emplace_back(child, String(idText));
            } else {
                XmlTools::ReportError("id not unique", "id", child);
                LogError("found a profile with the same id: %s", idText);
                mRoot->RemoveChild(child);
            }
        } else {
            // An element without an id gets no profile object but is left in the document.
            XmlTools::ReportError("missing id", "id", child);
        }
        child = next;
    }
    mProfiles.reserve(found.size());
    // Objects are made only after the walk, when no element is removed any more, so none can point
    // to a deleted duplicate. If creation fails the element stays and only the object is missing.
    for (const auto& [element, id] : found) {
        Profile* profile = CreateProfile(element, id);
        if (profile != nullptr) {
            mProfiles.push_back(profile);
            profile->CheckStoredGroups();
        } else
            LogError("creation of profile '%s' failed", id.GetText());
    }
    return true;
}

// Returns true once the file is out of the way, with its new name in movedTo; Load turns false
// into write protection.
bool ProfileConfig::SetDamagedFileAside(const std::string& fileName, std::string& movedTo)
{
    std::string reason;
    if (ProfileFile::MoveAside(fileName, ProfileFile::TimeStamp(), movedTo, reason)) {
        LogError("ProfileConfig::Load: '%s' could not be loaded, kept as '%s'; starting without profiles",
                 fileName.c_str(), movedTo.c_str());
        return true;
    }
    LogError("ProfileConfig::Load: '%s' could not be loaded and cannot be moved aside (%s); it will not be "
             "overwritten",
             fileName.c_str(), reason.c_str());
    return false;
}

// Gives the name once: the attribute is removed on reading, and the next call returns an empty
// string. The removal reaches the disk with the next Save. The text is copied first because stored
// points into the attribute.
std::string ProfileConfig::TakeDamagedFileKept()
{
    const char* stored = mRoot != nullptr ? mRoot->Attribute(kDamagedFileAttribute) : nullptr;
    const std::string kept = stored != nullptr ? stored : "";
    if (stored != nullptr)
        mRoot->RemoveAttribute(kDamagedFileAttribute);
    return kept;
}

// Returns false, with the profile file left as it was, when it is protected or the printed text
// does not parse again.
bool ProfileConfig::Save()
{
    const std::string fileName = mDocument->Value() != nullptr ? mDocument->Value() : "";
    LogDebug("ProfileConfig::Save, file=%s", fileName.c_str());
    if (mFileProtected) {
        LogError("ProfileConfig::Save: '%s' was not loaded and could not be moved aside; not overwritten",
                 fileName.c_str());
        return false;
    }
    // Texts may have been set since Load, so the document is repaired again before printing.
    ProfileText::RepairDocument(mDocument);
    TiXmlPrinter printer;
    printer.SetIndent("  ");
    mDocument->Accept(&printer);
    // The printer writes a declaration the document already holds, so the header is put in front
    // only when there is none; a second declaration would make the XML malformed.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
    for (TiXmlNode* node = mDocument->FirstChild(); node != nullptr; node = node->NextSibling()) {
        if (node->ToDeclaration() != nullptr) {
            text.clear();
            break;
        }
    }
    text += printer.Str();
    // A file the loader would refuse would be set aside at the next start:
    // it is checked as the loader reads it, and the old file kept otherwise.
    std::string check = text;
    // Only the copy is normalized; text is written as it was printed.
    NormalizeXmlLineEnds(check);
    TiXmlDocument reloaded;
    if (!ParseXmlText(reloaded, fileName.c_str(), check, TIXML_DEFAULT_ENCODING)) {
        LogError("ProfileConfig::Save: '%s' would not load again; the old file is kept", fileName.c_str());
        return false;
    }
    // A save stopped before its rename leaves its temporary file behind; the
    // next save clears those that are surely no longer written.
    const int stale = ProfileFile::RemoveStaleTemporaries(fileName, kStaleTemporarySeconds);
    if (stale > 0)
        LogInfo("ProfileConfig::Save: removed %d stale temporary file(s) of '%s'", stale, fileName.c_str());
    std::string reason;
    if (!ProfileFile::WriteAtomically(fileName, text, reason)) {
        LogError("ProfileConfig::Save: could not write '%s': %s", fileName.c_str(), reason.c_str());
        return false;
    }
    return true;
}

// With active "Bob" and the profiles Player1 and Player2, Player1 becomes active; with no profiles
// at all, Player1 is created first. True means that an active profile exists, not that Save
// succeeded.
bool ProfileConfig::EnsureActiveProfile()
{
    if (GetActiveProfile() != nullptr)
        return true;
    const String missing = GetActiveProfileId();
    if (mProfiles.empty() && AddProfile(kFirstProfileId) == nullptr) {
        LogError("ProfileConfig::EnsureActiveProfile: no profile '%s', and none could be made", missing.GetText());
        return false;
    }
    const String id = mProfiles.front()->GetId();
    LogError("ProfileConfig::EnsureActiveProfile: the active profile '%s' does not exist; '%s' is active now",
             missing.GetText(), id.GetText());
    SetActiveProfile(id);
    Save();
    return true;
}

Profile* ProfileConfig::GetActiveProfile() { return FindProfile(GetActiveProfileId()); }

Profile* ProfileConfig::GetProfile(int32_t index)
{
    if (index < 0 || index >= GetProfileCount())
        return nullptr;
    return mProfiles[static_cast<size_t>(index)];
}

// The first match is the only one, since Load, AddProfile and RenameProfile each refuse an id
// already in use.
Profile* ProfileConfig::FindProfile(const String& id)
{
    for (Profile* profile : mProfiles)
        if (profile->GetId() == id)
            return profile;
    return nullptr;
}

// Compares user names, not ids, in their UTF-8 form. User names are not checked for uniqueness, so
// the first match in list order wins. GetUsername stores the nickname when the user name is empty,
// so a search can change the document.
Profile* ProfileConfig::FindProfileByName(const String& name)
{
    for (Profile* profile : mProfiles)
        if (MakeProfileId(profile->GetUsername()) == name)
            return profile;
    return nullptr;
}

// The element belongs to no document until it is linked, so a failed creation has to delete it
// here. The store owns the returned profile; null means that the id is taken or creation failed.
Profile* ProfileConfig::AddProfile(const String& givenId)
{
    const String id = ValidId(givenId);
    if (FindProfile(id) != nullptr) {
        LogError("could not add profile, profile with name '%s' already exists", id.GetText());
        return nullptr;
    }
    TiXmlElement* element = new TiXmlElement("profile");
    element->SetAttribute("id", id.GetText());
    Profile* profile = CreateNewProfile(element, id);
    if (profile == nullptr) {
        delete element;
        LogError("creation of profile '%s' failed", id.GetText());
        return nullptr;
    }
    CopyDefaults(element, profile);
    mRoot->LinkEndChild(element);
    mProfiles.push_back(profile);
    return profile;
}

void ProfileConfig::CopyDefaults(TiXmlElement* element, Profile* profile)
{
    if (profile != nullptr) {
        TiXmlDocument* defaults = LoadDefaultProfile();
        TiXmlElement* root = defaults != nullptr ? defaults->FirstChildElement() : nullptr;
        if (root != nullptr) {
            // InsertEndChild adds a copy of the group, so the cached template stays whole for the
            // next new profile.
            for (TiXmlElement* group = root->FirstChildElement(); group != nullptr;
                 group = group->NextSiblingElement())
                if (!IsExcludedElement(group))
                    element->InsertEndChild(*group);
        }
    }
    // Called even when no template could be read, so a derived store can still finish the element.
    OnDefaultsCopied(element);
}

// Template runs are not copied, since they would then count as the profile's own;
// Profile::GetTrainingRace can fall back to the template and flag the run as coming from there.
bool ProfileConfig::IsExcludedElement(TiXmlElement* element)
{
    return element != nullptr && std::strcmp(element->Value(), "trainingraces") == 0;
}

void ProfileConfig::OnDefaultsCopied(TiXmlElement* /*element*/) {}

void ProfileConfig::RemoveProfile(const String& id)
{
    for (size_t i = 0; i < mProfiles.size(); ++i) {
        Profile* profile = mProfiles[i];
        if (profile->GetId() != id)
            continue;
        // Both the active state and the element are read before the profile is deleted. The
        // element goes last, because the profile points to it until then. When the last profile is
        // removed the active id keeps its old value, and EnsureActiveProfile deals with that.
        const bool wasActive = GetActiveProfileId() == id;
        TiXmlElement* element = profile->GetElement();
        mProfiles.erase(mProfiles.begin() + static_cast<std::ptrdiff_t>(i));
        delete profile;
        if (element != nullptr && element->Parent() != nullptr)
            element->Parent()->RemoveChild(element);
        // Removing another player's profile leaves the active player (and the
        // session that runs under it) as it is; only a removed active profile
        // hands the store to the first one.
        if (wasActive && !mProfiles.empty())
            SetActiveProfileId(mProfiles.front()->GetId());
        return;
    }
    LogError("could not remove not existing profile '%s'", id.GetText());
}

bool ProfileConfig::RenameProfile(const String& id, const String& givenId)
{
    const String newId = ValidId(givenId);
    Profile* profile = FindProfile(id);
    if (profile == nullptr)
        return false;
    Profile* holder = FindProfile(newId);
    // A profile may be renamed to the id it already has, which also covers a new id that equals
    // the old one after repair.
    if (holder != nullptr && holder != profile) {
        LogError("ProfileConfig::RenameProfile: profile '%s' already exists, '%s' keeps its id", newId.GetText(),
                 id.GetText());
        return false;
    }
    profile->SetId(newId);
    return true;
}

// Stores the id and passes the profile's nickname and volume on to the host's services, either of
// which may be absent. An unknown id returns false and changes nothing.
bool ProfileConfig::SetActiveProfile(const String& id)
{
    Profile* profile = FindProfile(id);
    if (profile == nullptr)
        return false;
    SetActiveProfileId(id);
    if (ProfileAdManager* adManager = mHost->GetAdManager())
        adManager->SetProfile(MakeProfileId(profile->GetNickname()));
    if (ProfileSoundRenderer* sound = mHost->GetSoundRenderer()) {
        // A stored volume may be any number; the renderer takes 0 to 1.
        double volume = profile->GetGlobalVolume();
        // The negated test also catches NaN, for which every comparison is false. So -0.5 and NaN
        // give 0, 1.7 gives 1 and 0.8 stays.
        if (!(volume >= 0.0))
            volume = 0.0;
        else if (volume > 1.0)
            volume = 1.0;
        sound->SetGlobalVolume(static_cast<float>(volume));
    }
    return true;
}

String ProfileConfig::MakeProfileId(const std::wstring& nickname)
{
    // A character the conversion cannot write becomes "?" and the rest stays:
    // dropping the whole text would give every such nickname the empty id.
    return String(Utf8FromWide(nickname).c_str());
}

// Null stands for the active profile. A profile counts as default as long as its nickname is
// empty, whatever its id.
bool ProfileConfig::IsDefaultProfile(Profile* profile)
{
    if (profile == nullptr)
        profile = GetActiveProfile();
    if (profile == nullptr) {
        LogError("ProfileConfig::IsDefaultProfile: no profile found!");
        return false;
    }
    return profile->GetNickname().empty();
}

// Without create a missing element gives null and the document stays unchanged, which lets the
// getters below read without adding anything.
TiXmlElement* ProfileConfig::FindRootChild(const char* name, bool create)
{
    TiXmlElement* element = FirstChild(mRoot, name);
    if (element == nullptr && create && mRoot != nullptr)
        element = mRoot->LinkEndChild(new TiXmlElement(name))->ToElement();
    return element;
}

String ProfileConfig::GetAsData()
{
    TiXmlElement* element = FindRootChild("as", false);
    return element != nullptr ? XmlTools::GetStringAttribute(element, "data", String()) : String();
}

void ProfileConfig::SetAsData(const String& data)
{
    XmlTools::SetStringAttribute(FindRootChild("as", true), "data", data);
}

String ProfileConfig::GetAdlogData()
{
    TiXmlElement* element = FindRootChild("adlog", false);
    return element != nullptr ? XmlTools::GetStringAttribute(element, "data", String()) : String();
}

void ProfileConfig::SetAdlogData(const String& data)
{
    XmlTools::SetStringAttribute(FindRootChild("adlog", true), "data", data);
}

// Loaded at the first request and kept until the destructor. A failed load leaves mTemplate null,
// so the next request tries again.
TiXmlDocument* ProfileConfig::LoadDefaultProfile()
{
    if (mTemplate == nullptr)
        mTemplate = mHost->LoadTemplate(kTemplateFile);
    return mTemplate;
}

String ProfileConfig::GetActiveProfileId()
{
    if (mRoot == nullptr)
        return kDefaultActiveId;
    return XmlTools::GetStringAttribute(mRoot, "active", kDefaultActiveId);
}

// Writes the attribute only: it does not check that the profile exists or inform the host's
// services, as SetActiveProfile does.
bool ProfileConfig::SetActiveProfileId(const String& id)
{
    if (mRoot == nullptr)
        return false;
    return XmlTools::SetStringAttribute(mRoot, "active", id);
}

} // namespace Ro3
