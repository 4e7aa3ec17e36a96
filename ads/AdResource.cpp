/*
 * Loads the ad configuration from XML into lists of slots, slot groups, meshes and banners that
 * refer to each other by list index, and picks the banner a slot shows for a given profile.
 * Initialize drives the loading: slots and meshes are read before the groups that look them up by
 * id, then banners are read, filtered against the groups and linked. SanityCheck judges the
 * result, and if it fails CleanupData drops entries and renumbers the indices. The query methods
 * work on these lists, so an index holds only until the next Initialize.
 */
#include "ads/AdResource.h"

#include "ads/AdProfile.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "core/xml/XmlAttributeReader.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <strings.h>
#include <tinyxml.h>
#include <tuple>

namespace Ro3 {

namespace {

// A list attribute longer than this is content gone wrong; the rest is dropped
// so that linking (which compares entries pairwise) stays bounded.
constexpr int32_t kMaxAdListEntries = 4096;

// One sink for the whole process, shared by every AdResource. The function-local static is built
// on first use, so a SetMessageSink call during static initialisation already finds it.
AdResource::MessageSink& AdMessageSink()
{
    static AdResource::MessageSink sink;
    return sink;
}

// Attribute names match ignoring case, as the checked reader matches them.
const char* FindAdAttribute(const TiXmlElement* element, const char* name)
{
    // The first match in document order wins. The returned text belongs to the element, so callers
    // copy it into a String to keep it.
    for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next())
        if (strcasecmp(attribute->Name(), name) == 0)
            return attribute->Value();
    return nullptr;
}

// The limits span the whole of int32_t, so negative ids are accepted. The result tells whether the
// value was read; the callers decide whether a failure drops the element.
bool ReadAdInt(const TiXmlElement* element, const char* name, int32_t& out, bool mandatory)
{
    XmlAttributeReader reader(element);
    reader.AllowUndefinedAttributes();
    return reader.ReadInt(&out, String(name), mandatory, INT32_MIN, INT32_MAX);
}

void ReadAdFloat(const TiXmlElement* element, const char* name, float& out)
{
    // An absent attribute leaves out at the default the caller put there.
    if (FindAdAttribute(element, name) == nullptr)
        return;
    XmlAttributeReader reader(element);
    reader.AllowUndefinedAttributes();
    // Read into a copy, so that a failed read leaves out as it was.
    float value = out;
    if (reader.ReadFloat(&value, String(name), false, -FLT_MAX, FLT_MAX))
        out = value;
}

// Absent and empty attributes both come back as an empty string; a caller that must tell them
// apart, as ReadMeshes does for name and uvs, asks FindAdAttribute itself.
String ReadAdText(const TiXmlElement* element, const char* name)
{
    const char* text = FindAdAttribute(element, name);
    return text != nullptr ? String(text) : String();
}

// The decimal entries of a list attribute; entries that are no number are left out.
std::vector<int32_t> ParseAdIdList(const char* text)
{
    Array<String> parts;
    Tokenize(parts, String(text), ';', false, '"');
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < parts.GetQuantity(); ++i) {
        // Blanks around an entry are dropped and empty entries skipped, so "3; 7;" gives 3 and 7.
        const String entry = parts[i].Trim();
        if (entry.IsEmpty())
            continue;
        // The entries read so far are still returned; apart from the log the caller does not learn
        // that the list was cut.
        if (static_cast<int32_t>(ids.size()) >= kMaxAdListEntries) {
            LogErrorTo(gLogOmrainput, "AdResource: error: list with more than %d entries, the rest is ignored",
                       kMaxAdListEntries);
            break;
        }
        int32_t id = 0;
        // An entry that does not parse is stored as INT32_MIN, so the list "x" does not count as
        // empty for the callers.
        ids.push_back(entry.ToInt(id) ? id : INT32_MIN);
    }
    return ids;
}

// The text "3_5" gives lx 3 and ly 5, while "3_5_1" is refused for its three parts. If only the
// second number fails, lx may already be written, so the outputs count only when the result is
// true.
bool ParseLocator(const String& text, int32_t& lx, int32_t& ly)
{
    Array<String> parts;
    Tokenize(parts, text, '_', false, '"');
    if (parts.GetQuantity() != 2)
        return false;
    return parts[0].Trim().ToInt(lx) && parts[1].Trim().ToInt(ly);
}

template <class T> bool ContainsIndex(const std::vector<T>& values, T value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

} // namespace

AdResource::AdResource() : mSevereErrorDue(false) {}

AdResource::~AdResource() = default;

// Replaces the sink for all AdResource objects; an empty one makes ShowMessage write to the log
// again.
void AdResource::SetMessageSink(MessageSink sink) { AdMessageSink() = std::move(sink); }

void AdResource::ShowMessage(const char* title, const char* text) const
{
    if (AdMessageSink())
        AdMessageSink()(title, text);
    else
        LogErrorTo(gLogOmrainput, "%s %s", title, text);
}

// False means that something was wrong, not that nothing was loaded: except at the early returns,
// the lists are filled as far as the input allowed. The former contents are dropped in each case,
// so indices and pointers from an earlier load must not be kept.
bool AdResource::Initialize(TiXmlElement* configRoot, const XmlLoader& loader, const String& adPath,
                            const String& edition, bool developer)
{
    mEdition = edition;
    mAdPath = adPath;
    const String bannersPath = adPath + String("banners.xml");
    // Owns the document the loader returns. bannersSource points into it, so it has to live until
    // ReadBanners is done; the fallback below points into configRoot, which is not freed here.
    std::unique_ptr<TiXmlDocument> bannersDocument(loader ? loader(bannersPath) : nullptr);
    mSlots.clear();
    mSlotGroups.clear();
    mBanners.clear();
    mMeshes.clear();
    mSevereErrorDue = false;
    bool error = false;

    TiXmlElement* bannersSource = bannersDocument != nullptr ? bannersDocument->RootElement() : nullptr;
    if (bannersSource == nullptr) {
        LogInfoTo(gLogOmrainput, "AdResource::Initialize: could not load banners file '%s', using default",
                  bannersPath.GetText());
        // Falling back to the banners element of the configuration counts as an error, so the call
        // returns false even if everything else loads well.
        error = true;
        bannersSource = configRoot != nullptr ? configRoot->FirstChildElement("banners") : nullptr;
    }
    if (bannersSource == nullptr) {
        if (developer)
            ShowMessage("OMRA Error!", "No Banners file present!");
        return false;
    }

    // Each child element of ads is one block, whatever its name. An ads element takes precedence
    // over addefs even when it has no children, and then the load ends with the error below.
    std::vector<TiXmlElement*> blocks;
    TiXmlElement* ads = configRoot != nullptr ? configRoot->FirstChildElement("ads") : nullptr;
    if (ads != nullptr) {
        for (TiXmlElement* block = ads->FirstChildElement(); block != nullptr; block = block->NextSiblingElement())
            blocks.push_back(block);
    } else if (configRoot != nullptr) {
        if (TiXmlElement* old = configRoot->FirstChildElement("addefs")) {
            LogInfoTo(gLogOmrainput, "AdResource: loading old non-splittable configuration");
            blocks.push_back(old);
        }
    }
    if (blocks.empty()) {
        LogErrorTo(gLogOmrainput, "AdResource: error: no ad definitions found in configuration file");
        return false;
    }
    // ReadSlotGroups resolves slot and mesh ids at once, so both have to be stored before it runs.
    // A group can use entries of its own block or an earlier one, but not of a later one. The |=
    // form runs every reader even after an error.
    for (TiXmlElement* block : blocks) {
        error |= !ReadSlots(block->FirstChildElement("adslots"));
        error |= !ReadMeshes(block->FirstChildElement("meshes"));
        error |= !ReadSlotGroups(block->FirstChildElement("adslotgroups"));
    }
    // Has to follow all blocks, because slot lists of banners are checked against the stored
    // groups. Linking comes after it, since slots and groups hold indices into the finished
    // mBanners.
    error |= !ReadBanners(bannersSource);
    LinkBanners();
    // The cleanup also renumbers the indices that LinkBanners has set, so it cannot run before
    // linking.
    if (!SanityCheck()) {
        error = true;
        LogInfoTo(gLogOmrainput, "Adresource: sanity check returned problems, performing cleanup...");
        CleanupData();
    }
    LogInfoTo(gLogOmrainput, "AdResource: loaded %d slots, %d groups, %d meshes, %d banners",
              static_cast<int>(mSlots.size()), static_cast<int>(mSlotGroups.size()), static_cast<int>(mMeshes.size()),
              static_cast<int>(mBanners.size()));
    // The developer flag controls only the messages; the result is the same without it.
    if (error && developer)
        ShowMessage("OMRA Error!", "Errors were encountered in the OMRA config files, Anrik please check!");
    return !error;
}

// Gives the position in mSlots, not the id; CleanupData can change positions while ids stay.
// ReadSlots keeps ids unique, so the first match is the only one.
int32_t AdResource::FindSlotById(int32_t slotId) const
{
    for (size_t i = 0; i < mSlots.size(); ++i)
        if (mSlots[i].id == slotId)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t AdResource::FindMeshById(int32_t meshId) const
{
    for (size_t i = 0; i < mMeshes.size(); ++i)
        if (mMeshes[i].id == meshId)
            return static_cast<int32_t>(i);
    return -1;
}

bool AdResource::HasSlotId(int32_t slotId) const { return FindSlotById(slotId) >= 0; }

bool AdResource::HasGroupId(int32_t groupId) const
{
    for (const AdSlotGroup& group : mSlotGroups)
        if (group.id == groupId)
            return true;
    return false;
}

// A faulty slot is left out and makes the result false, but the remaining ones are still read. A
// block without this section is no error.
bool AdResource::ReadSlots(TiXmlElement* parent)
{
    if (parent == nullptr)
        return true;
    bool clean = true;
    for (TiXmlElement* element = parent->FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement()) {
        AdSlot slot;
        if (!ReadAdInt(element, "id", slot.id, true)) {
            clean = false;
            continue;
        }
        // The first attribute present decides the type, in the order locator, u0, name: a slot
        // with both u0 and name becomes a rectangle and its name is not read. With none of them it
        // is a rectangle with the coordinates a new AdSlot has.
        if (const char* locator = FindAdAttribute(element, "locator")) {
            if (!ParseLocator(String(locator), slot.lx, slot.ly)) {
                LogErrorTo(gLogOmrainput, "AdResource: ERROR: slot id %d is locator, but missing coordinates",
                           slot.id);
                clean = false;
                continue;
            }
            slot.type = AdSlot::kLocator;
        } else if (FindAdAttribute(element, "u0") != nullptr) {
            slot.type = AdSlot::kRectangle;
            ReadAdFloat(element, "u0", slot.u0);
            ReadAdFloat(element, "v0", slot.v0);
            ReadAdFloat(element, "u1", slot.u1);
            ReadAdFloat(element, "v1", slot.v1);
        } else if (const char* name = FindAdAttribute(element, "name")) {
            slot.type = AdSlot::kNamed;
            slot.name = String(name);
        } else {
            slot.type = AdSlot::kRectangle;
        }
        // Ids must be unique across all blocks because groups and banners refer to slots by id;
        // the first definition stays.
        if (FindSlotById(slot.id) >= 0) {
            LogErrorTo(gLogOmrainput, "AdResource: ERROR: slot id %d redefined.", slot.id);
            clean = false;
            continue;
        }
        mSlots.push_back(std::move(slot));
    }
    return clean;
}

bool AdResource::ReadMeshes(TiXmlElement* parent)
{
    if (parent == nullptr)
        return true;
    bool clean = true;
    for (TiXmlElement* element = parent->FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement()) {
        AdMesh mesh;
        // The texts are read before the mesh is judged, so that the error message can name it. The
        // name and uvs attributes have to be present but may be empty, while defuvs may be absent.
        bool valid = ReadAdInt(element, "id", mesh.id, true);
        const char* name = FindAdAttribute(element, "name");
        const char* uvs = FindAdAttribute(element, "uvs");
        mesh.name = ReadAdText(element, "name");
        mesh.uvs = ReadAdText(element, "uvs");
        mesh.defuvs = ReadAdText(element, "defuvs");
        valid = valid && name != nullptr && uvs != nullptr;
        if (valid && FindMeshById(mesh.id) >= 0) {
            LogErrorTo(gLogOmrainput, "AdResource: ERROR: mesh id %d redefined", mesh.id);
            valid = false;
        }
        if (!valid) {
            LogErrorTo(gLogOmrainput, "AdResource: error: invalid mesh definition, id=%d, name=%s", mesh.id,
                       mesh.name.GetText());
            clean = false;
            continue;
        }
        int32_t flag = 0;
        if (ReadAdInt(element, "rotating", flag, false))
            mesh.rotating = flag != 0 ? 1 : 0;
        // Cleared so that the rotating value cannot carry over should the next read succeed
        // without writing flag.
        flag = 0;
        if (ReadAdInt(element, "removable", flag, false))
            mesh.removable = flag != 0;
        mMeshes.push_back(std::move(mesh));
    }
    return clean;
}

// Turns the id lists of each group into indices and links both ways: the group gets its slots and
// meshes, and each mesh gets the index of the group. Slots are only marked as linked.
bool AdResource::ReadSlotGroups(TiXmlElement* parent)
{
    if (parent == nullptr)
        return true;
    bool clean = true;
    for (TiXmlElement* element = parent->FirstChildElement(); element != nullptr;
         element = element->NextSiblingElement()) {
        AdSlotGroup group;
        if (FindAdAttribute(element, "id") == nullptr || !ReadAdInt(element, "id", group.id, true)) {
            LogErrorTo(gLogOmrainput, "AdResource: error: no AdSlotGroup id found");
            clean = false;
            continue;
        }
        if (HasGroupId(group.id)) {
            LogErrorTo(gLogOmrainput, "Adresource: ERROR: AdSlotGroup %d redefined.", group.id);
            clean = false;
            continue;
        }
        group.edition = ReadAdText(element, "edition");
        group.track = ReadAdText(element, "track");
        group.weather = ReadAdText(element, "weather");
        // A group for another edition is left out without an error; if either edition is empty the
        // group is kept. Banners that name a left-out group find no group later.
        if (!mEdition.IsEmpty() && !group.edition.IsEmpty() && mEdition != group.edition)
            continue;
        // The index the push_back below will give this group. From here on nothing skips that
        // push_back (the inner continue only passes over one slot), so the index written into the
        // meshes is right.
        const int32_t groupIndex = static_cast<int32_t>(mSlotGroups.size());
        // Meshes are marked only once the group is sure to be stored.
        std::vector<int32_t> foundMeshes;
        if (TiXmlElement* meshes = element->FirstChildElement("meshes")) {
            const char* list = FindAdAttribute(meshes, "list");
            if (list == nullptr) {
                LogErrorTo(gLogOmrainput, "AdResource: error: AdSlotGroup %d, no mesh list found", group.id);
                clean = false;
            } else {
                const std::vector<int32_t> ids = ParseAdIdList(list);
                if (ids.empty()) {
                    LogErrorTo(gLogOmrainput, "AdResource: error: AdSlotGroup %d, no mesh list entries found",
                               group.id);
                    clean = false;
                }
                for (int32_t id : ids) {
                    // Unknown mesh ids are passed over silently, whereas an unknown slot id
                    // further down is logged and makes the result false.
                    const int32_t meshIndex = FindMeshById(id);
                    if (meshIndex >= 0)
                        foundMeshes.push_back(meshIndex);
                }
            }
        }
        TiXmlElement* slots = element->FirstChildElement("adslots");
        const char* slotList = slots != nullptr ? FindAdAttribute(slots, "list") : nullptr;
        if (slotList == nullptr) {
            LogErrorTo(gLogOmrainput, "AdResource: error: AdSlotGroup %d, no slot list found", group.id);
            clean = false;
        } else {
            const std::vector<int32_t> ids = ParseAdIdList(slotList);
            if (ids.empty()) {
                LogErrorTo(gLogOmrainput, "AdResource: error: AdSlotGroup %d, no slot list entries found", group.id);
                clean = false;
            }
            for (int32_t id : ids) {
                const int32_t slotIndex = FindSlotById(id);
                if (slotIndex < 0) {
                    LogErrorTo(gLogOmrainput, "AdResource: error: referenced slot %d not found for group %d", id,
                               group.id);
                    clean = false;
                    continue;
                }
                // List order is kept and a repeated id is stored again; SanityCheck logs such
                // repeats for each mesh.
                group.slots.push_back(slotIndex);
                // The mark is set even if the group turns out unusable. A slot without it fails
                // SanityCheck and is dropped by CleanupData.
                mSlots[slotIndex].linked = true;
                if (mSlots[slotIndex].type != AdSlot::kNamed)
                    group.allSlotsNamed = false;
            }
        }
        for (int32_t meshIndex : foundMeshes) {
            group.meshes.push_back(meshIndex);
            mMeshes[meshIndex].groups.push_back(groupIndex);
            mMeshes[meshIndex].inGroup = true;
        }
        // A group without meshes starts as unusable. LinkBanners makes it usable once a banner
        // names it, and SanityCheck lets that stand only if all its slots are named.
        group.usable = !group.meshes.empty() && !group.slots.empty();
        mSlotGroups.push_back(std::move(group));
    }
    return clean;
}

// Stores one record per banner and slot: a banner for group 4 with adslots "7;8" gives two records
// that differ only in slotId, provided the group lists both slots. Without an adslots attribute
// there is a single record with slotId -1, which stands for every slot of the group.
bool AdResource::ReadBanners(TiXmlElement* parent)
{
    if (parent == nullptr)
        return true;
    bool clean = true;
    bool editionRefused = false;
    // Group id, slot id and profile of every stored record: a duplicate is
    // found without going through all records again for each slot.
    std::set<std::tuple<int32_t, int32_t, std::string>> stored;
    auto keyOf = [](const AdBanner& record) {
        return std::make_tuple(record.groupId, record.slotId, std::string(record.profile.GetText()));
    };
    // Initialize clears mBanners before the call, so this matters only if records are already
    // there.
    for (const AdBanner& record : mBanners)
        stored.insert(keyOf(record));
    bool full = false;
    // At the limit full is set, which ends both loops and makes the result false; the records
    // stored before stay.
    auto store = [&](const AdBanner& record) {
        if (static_cast<int32_t>(mBanners.size()) >= kMaxBannerRecords) {
            LogErrorTo(gLogOmrainput, "AdResource: error: more than %d banner records, the rest is ignored",
                       kMaxBannerRecords);
            full = true;
            return;
        }
        stored.insert(keyOf(record));
        mBanners.push_back(record);
    };
    // The slot ids of the first group of each group id, found once.
    std::map<int32_t, std::set<int32_t>> groupSlotIds;
    // A file can repeat one fault for every banner and slot: the first is
    // logged, the others are counted.
    int32_t duplicates = 0;
    int32_t banners = 0;
    for (TiXmlElement* element = parent->FirstChildElement(); element != nullptr && !full;
         element = element->NextSiblingElement()) {
        // Counts elements, including those skipped below, while kMaxBannerRecords limits the
        // records they expand into.
        if (++banners > kMaxBanners) {
            LogErrorTo(gLogOmrainput, "AdResource: error: more than %d banners, the rest is ignored", kMaxBanners);
            clean = false;
            break;
        }
        AdBanner banner;
        if (FindAdAttribute(element, "bannerid") == nullptr ||
            !ReadAdInt(element, "bannerid", banner.bannerId, true)) {
            LogErrorTo(gLogOmrainput, "AdResource: ERROR: encountered banner without id");
            clean = false;
            continue;
        }
        if (FindAdAttribute(element, "adslotgroup") == nullptr ||
            !ReadAdInt(element, "adslotgroup", banner.groupId, true)) {
            LogErrorTo(gLogOmrainput, "AdResource: ERROR: banner %d has no adslotgroup defined", banner.bannerId);
            clean = false;
            continue;
        }
        const char* file = FindAdAttribute(element, "file");
        if (file == nullptr) {
            LogErrorTo(gLogOmrainput, "AdResource: ERROR: banner %d has no filename", banner.bannerId);
            clean = false;
            continue;
        }
        // An empty file name drops the banner without an error; only a missing attribute counts as
        // one.
        if (*file == 0)
            continue;
        banner.file = String(file);
        banner.profile = ReadAdText(element, "profile");
        banner.sponsorName = ReadAdText(element, "sponsorname");
        ReadAdFloat(element, "u0", banner.u0);
        ReadAdFloat(element, "v0", banner.v0);
        ReadAdFloat(element, "u1", banner.u1);
        ReadAdFloat(element, "v1", banner.v1);
        const String edition = ReadAdText(element, "edition");
        // A refused edition does not make the result false but raises mSevereErrorDue at the end,
        // so Initialize can return true with that flag set. If mEdition is empty, each banner that
        // names an edition is refused.
        if (!edition.IsEmpty() && !edition.EqualsNoCase(mEdition)) {
            LogErrorTo(gLogOmrainput, "AdResource: ERROR, invalid banner edition '%s', expected '%s'",
                       edition.GetText(), mEdition.GetText());
            editionRefused = true;
            continue;
        }
        const char* slotList = FindAdAttribute(element, "adslots");
        if (slotList == nullptr) {
            // Group-wide records are stored without the duplicate test used for single slots.
            banner.slotId = -1;
            store(banner);
            continue;
        }
        const std::vector<int32_t> ids = ParseAdIdList(slotList);
        // With no entries the loop over ids below stores nothing, so the banner leaves no record.
        if (ids.empty()) {
            LogErrorTo(gLogOmrainput, "AdResource: error: Banner %d has an empty adslot parameter", banner.bannerId);
            clean = false;
        }
        auto group = groupSlotIds.find(banner.groupId);
        if (group == groupSlotIds.end()) {
            for (const AdSlotGroup& candidate : mSlotGroups)
                if (candidate.id == banner.groupId) {
                    std::set<int32_t> slotIds;
                    for (int32_t slotIndex : candidate.slots)
                        slotIds.insert(mSlots[slotIndex].id);
                    group = groupSlotIds.emplace(banner.groupId, std::move(slotIds)).first;
                    break;
                }
        }
        // No group with this id is stored, for example because it belongs to another edition; the
        // banner is passed over without an error.
        if (group == groupSlotIds.end())
            continue;
        for (int32_t slotId : ids) {
            if (full)
                break;
            // Slots outside the group yield no record, so LinkBanners finds both the group and the
            // slot of each record that names a slot.
            if (group->second.count(slotId) == 0)
                continue;
            AdBanner record = banner;
            record.slotId = slotId;
            // The profile is part of the key, so a slot can have one banner for each profile. With
            // adslots "7;8;7" the third entry meets the key of the first: it is counted, the
            // earlier record stays and the result is not made false.
            if (stored.count(keyOf(record)) != 0) {
                if (++duplicates == 1)
                    LogErrorTo(gLogOmrainput,
                               "AdResource:: error, there are more than one banner definitions for group %d, slot %d",
                               banner.groupId, slotId);
                continue;
            }
            store(record);
        }
    }
    if (duplicates > 1)
        LogErrorTo(gLogOmrainput, "AdResource: error: %d more duplicate banner definitions were left out",
                   duplicates - 1);
    if (full)
        clean = false;
    if (editionRefused)
        mSevereErrorDue = true;
    return clean;
}

// Resolves the ids in the banner records to indices and enters each banner in the lists of its
// group and slots. It appends, so a second run over the same lists would enter the banners twice.
void AdResource::LinkBanners()
{
    for (size_t i = 0; i < mBanners.size(); ++i) {
        AdBanner& banner = mBanners[i];
        const int32_t bannerIndex = static_cast<int32_t>(i);
        for (size_t g = 0; g < mSlotGroups.size(); ++g) {
            AdSlotGroup& group = mSlotGroups[g];
            if (group.id != banner.groupId)
                continue;
            // A group-wide banner is entered in all slots of the group, beside the banners that
            // name a slot; GetBannerIdxForSlot ranks them against each other.
            if (banner.slotId == -1)
                for (int32_t slotIndex : group.slots)
                    mSlots[slotIndex].banners.push_back(bannerIndex);
            group.banners.push_back(bannerIndex);
            group.usable = true;
            banner.groupIndex = static_cast<int32_t>(g);
            banner.linked = true;
        }
        if (banner.groupIndex == -1)
            LogInfoTo(gLogOmrainput, "Adresource: banner %d, group %d is missing", banner.bannerId, banner.groupId);
        // A banner that names a slot is entered in that slot alone, although the group lists it
        // too.
        if (banner.slotId != -1) {
            for (size_t s = 0; s < mSlots.size(); ++s) {
                if (mSlots[s].id != banner.slotId)
                    continue;
                mSlots[s].banners.push_back(bannerIndex);
                mSlots[s].linked = true;
                banner.slotIndex = static_cast<int32_t>(s);
                banner.linked = true;
            }
            if (banner.slotIndex == -1)
                LogInfoTo(gLogOmrainput, "Adresource: banner %d, slot %d is missing", banner.bannerId,
                          banner.slotId);
        }
    }
}

// Changes data as well as checking it: inGroup is cleared for unlinked meshes and usable for
// groups that lack what they need. Unlinked slots or meshes, and groups without slots or required
// meshes, make the result false; unlinked banners and repeated slots are only logged.
bool AdResource::SanityCheck()
{
    bool sane = true;
    LogInfoTo(gLogOmrainput, "-------AdResource: sanity check--------");
    for (const AdSlot& slot : mSlots)
        if (!slot.linked) {
            LogErrorTo(gLogOmrainput, "AdResource: slot %d, no groups linked", slot.id);
            sane = false;
        }
    for (AdMesh& mesh : mMeshes)
        if (!mesh.inGroup || mesh.groups.empty()) {
            mesh.inGroup = false;
            LogErrorTo(gLogOmrainput, "AdResource: mesh %d is not linked", mesh.id);
            if (mesh.groups.empty())
                LogErrorTo(gLogOmrainput, "     no groups present");
            sane = false;
        }
    for (AdSlotGroup& group : mSlotGroups) {
        // Named slots are shown by GUI elements, so a group made up of them alone needs no mesh.
        const bool noMeshes = group.meshes.empty() && !group.allSlotsNamed;
        if (!group.usable || noMeshes || group.slots.empty()) {
            group.usable = false;
            if (noMeshes) {
                LogErrorTo(gLogOmrainput, "AdResource: group %d, no meshes present", group.id);
                sane = false;
            }
            if (group.slots.empty()) {
                LogErrorTo(gLogOmrainput, "AdResource: group %d, no slots present", group.id);
                sane = false;
            }
        }
    }
    for (const AdBanner& banner : mBanners)
        if (!banner.linked)
            LogInfoTo(gLogOmrainput, "AdResource: banner %d is not linked", banner.bannerId);
    for (size_t m = 0; m < mMeshes.size(); ++m) {
        std::vector<int32_t> slots = GetMeshSlots(static_cast<int32_t>(m));
        std::sort(slots.begin(), slots.end());
        // Sorting puts equal indices side by side, and the look at i - 2 reports a run once: for
        // 3, 3, 3 it logs at i = 1 and stays quiet at i = 2.
        for (size_t i = 1; i < slots.size(); ++i)
            if (slots[i] == slots[i - 1] && (i < 2 || slots[i - 2] != slots[i]))
                LogErrorTo(gLogOmrainput, "AdResource: ERROR, slot %d is present multiple times in mesh %d",
                           mSlots[slots[i]].id, mMeshes[m].id);
    }
    LogInfoTo(gLogOmrainput, "---------------------------------------");
    return sane;
}

// Compacts slots, meshes and groups in that order, each with a map from old to new index that
// holds -1 for dropped entries. A group that loses its slots becomes unusable, which decides the
// meshes, and the meshes left decide which groups stay. Banners are not removed, so the banner
// indices held by slots and groups remain valid.
void AdResource::CleanupData()
{
    // Slots: drop the unlinked ones and renumber the rest everywhere.
    std::vector<int32_t> slotMap(mSlots.size(), -1);
    std::vector<AdSlot> keptSlots;
    for (size_t i = 0; i < mSlots.size(); ++i) {
        if (!mSlots[i].linked) {
            LogInfoTo(gLogOmrainput, "AdResource::CleanupData: removed slot %d", mSlots[i].id);
            continue;
        }
        // With three slots of which the middle one is unlinked, slotMap becomes 0, -1, 1.
        slotMap[i] = static_cast<int32_t>(keptSlots.size());
        keptSlots.push_back(std::move(mSlots[i]));
    }
    mSlots = std::move(keptSlots);
    for (AdSlotGroup& group : mSlotGroups) {
        std::vector<int32_t> slots;
        for (int32_t slotIndex : group.slots)
            if (slotMap[slotIndex] >= 0)
                slots.push_back(slotMap[slotIndex]);
        group.slots = std::move(slots);
        if (group.slots.empty())
            group.usable = false;
    }
    for (AdBanner& banner : mBanners)
        if (banner.slotIndex >= 0)
            banner.slotIndex = slotMap[banner.slotIndex];

    // Meshes: keep those a usable group lists.
    std::vector<int32_t> meshMap(mMeshes.size(), -1);
    std::vector<AdMesh> keptMeshes;
    for (size_t m = 0; m < mMeshes.size(); ++m) {
        const int32_t meshIndex = static_cast<int32_t>(m);
        bool referenced = false;
        // The group indices are still the old ones here, and usable is as SanityCheck and the slot
        // step left it; a mesh listed only by unusable groups is dropped.
        for (const AdSlotGroup& group : mSlotGroups)
            if (group.usable && ContainsIndex(group.meshes, meshIndex))
                referenced = true;
        if (referenced) {
            meshMap[m] = static_cast<int32_t>(keptMeshes.size());
            keptMeshes.push_back(std::move(mMeshes[m]));
            continue;
        }
        // The removable flag only chooses between an info and an error message; the mesh is
        // dropped either way.
        if (mMeshes[m].removable)
            LogInfoTo(gLogOmrainput, "AdResource::CleanupData: removed mesh %d", mMeshes[m].id);
        else
            LogErrorTo(gLogOmrainput, "AdResources::CleanupData: ERROR: non-removable mesh %d is not referenced",
                       mMeshes[m].id);
    }
    mMeshes = std::move(keptMeshes);
    for (AdSlotGroup& group : mSlotGroups) {
        std::vector<int32_t> meshes;
        for (int32_t meshIndex : group.meshes)
            if (meshMap[meshIndex] >= 0)
                meshes.push_back(meshMap[meshIndex]);
        group.meshes = std::move(meshes);
    }

    // Groups: keep the usable ones, renumbered in the meshes and banners.
    std::vector<int32_t> groupMap(mSlotGroups.size(), -1);
    std::vector<AdSlotGroup> keptGroups;
    for (size_t g = 0; g < mSlotGroups.size(); ++g) {
        AdSlotGroup& group = mSlotGroups[g];
        // Judged afresh from the slots and meshes that are left, so the earlier flag no longer
        // counts, whichever way it stood.
        group.usable = !group.slots.empty() && (!group.meshes.empty() || group.allSlotsNamed);
        if (!group.usable) {
            LogInfoTo(gLogOmrainput, "AdResource::CleanupData: removed group %d", group.id);
            continue;
        }
        groupMap[g] = static_cast<int32_t>(keptGroups.size());
        keptGroups.push_back(std::move(group));
    }
    mSlotGroups = std::move(keptGroups);
    // The meshes still hold old group indices, so groupMap must be applied exactly once, after the
    // groups are compacted.
    for (AdMesh& mesh : mMeshes) {
        std::vector<int32_t> groups;
        for (int32_t groupIndex : mesh.groups)
            if (groupIndex >= 0 && groupIndex < static_cast<int32_t>(groupMap.size()) && groupMap[groupIndex] >= 0)
                groups.push_back(groupMap[groupIndex]);
        mesh.groups = std::move(groups);
    }
    // A banner whose group was removed gets groupIndex -1 but keeps its place in mBanners.
    for (AdBanner& banner : mBanners)
        if (banner.groupIndex >= 0)
            banner.groupIndex = groupMap[banner.groupIndex];
}

// Scores each banner of the slot: 2 for naming the slot plus 1 for matching the profile, while a
// banner for another profile gets -2. For profile "a", a banner that names the slot but no profile
// (2) beats a group-wide banner for "a" (1). The result is an index into mBanners, or -1.
int32_t AdResource::GetBannerIdxForSlot(int32_t slotIndex, const String& profileName) const
{
    if (slotIndex < 0 || slotIndex >= static_cast<int32_t>(mSlots.size()) || mSlots[slotIndex].banners.empty()) {
        LogInfoTo(gLogOmrainput, "AdResource::GetBannerIdxForSlot: No banners linked to slotId %d",
                  slotIndex >= 0 && slotIndex < static_cast<int32_t>(mSlots.size()) ? mSlots[slotIndex].id : -1);
        return -1;
    }
    int32_t best = -1;
    int32_t bestScore = INT32_MIN;
    for (int32_t bannerIndex : mSlots[slotIndex].banners) {
        if (bannerIndex < 0 || bannerIndex >= static_cast<int32_t>(mBanners.size()))
            continue;
        const AdBanner& banner = mBanners[bannerIndex];
        int32_t score = 0;
        if (!banner.profile.IsEmpty() && banner.profile == profileName)
            score += 1;
        if (banner.slotId != -1)
            score += 2;
        if (!banner.profile.IsEmpty() && banner.profile != profileName)
            score = -2;
        // Only a strictly higher score replaces the best, so among equals the first in the list
        // wins, which is the one read first, as LinkBanners adds them in mBanners order.
        if (score > bestScore) {
            bestScore = score;
            best = bannerIndex;
        }
    }
    // The best score is negative when the banners all belong to other profiles; such a slot counts
    // as having no banner.
    return bestScore < 0 ? -1 : best;
}

// Joins the slot lists of the mesh's groups in group order. Repeats are kept, so a slot listed by
// two of the groups appears twice, which SanityCheck relies on to find them.
std::vector<int32_t> AdResource::GetMeshSlots(int32_t meshIndex) const
{
    std::vector<int32_t> slots;
    if (meshIndex < 0 || meshIndex >= static_cast<int32_t>(mMeshes.size()))
        return slots;
    for (int32_t groupIndex : mMeshes[meshIndex].groups) {
        if (groupIndex < 0 || groupIndex >= static_cast<int32_t>(mSlotGroups.size()))
            continue;
        const std::vector<int32_t>& groupSlots = mSlotGroups[groupIndex].slots;
        slots.insert(slots.end(), groupSlots.begin(), groupSlots.end());
    }
    return slots;
}

// Builds a new profile on each call and keeps no pointer to it, so the caller has to take
// ownership. The name is also remembered here as the latest one asked for.
AdProfile* AdResource::GetProfile(const String& profileName)
{
    mProfileName = profileName;
    return new AdProfile(this, profileName);
}

// Out-of-range indices are clamped: with three slots, 7 gives the last and -1 the first. Null
// comes back only when there are no slots, so it does not reveal a failed lookup. The pointer ends
// with the next Initialize.
const AdSlot* AdResource::GetSlot(int32_t index) const
{
    if (mSlots.empty())
        return nullptr;
    return &mSlots[static_cast<size_t>(std::clamp(index, 0, static_cast<int32_t>(mSlots.size()) - 1))];
}

// Clamps like GetSlot, so a -1 from GetBannerIdxForSlot would yield the first banner; callers have
// to test for -1 before asking.
const AdBanner* AdResource::GetBanner(int32_t index) const
{
    if (mBanners.empty())
        return nullptr;
    return &mBanners[static_cast<size_t>(std::clamp(index, 0, static_cast<int32_t>(mBanners.size()) - 1))];
}

} // namespace Ro3
