/*
 * Builds, for one profile name, the tables that say which banner goes on which mesh or GUI
 * element. The constructor does all the work: it walks the meshes and slots of the shared ad
 * resource, asks that resource for the banner of each usable slot under this profile name, and
 * stores the results as definitions and GUI ads. Two owning lists hold the objects, while two maps
 * keyed by text point into them for lookup. Locator and rotating meshes are handled before plain
 * replacements, and both passes fill the same list and map. Problems in the ad data are logged and
 * the entry is skipped or left out of the map, so building always runs to the end.
 */
#include "ads/AdProfile.h"

#include "ads/AdResource.h"
#include "core/system/LogCategories.h"

#include <set>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(AdProfile, "Ro3.AdProfile", Object);

namespace {

const char* const kAdProfileDashes = "------------------------------------------------------";

} // namespace

// The three Create methods read the resource without a null check, so the early return for a null
// resource must stay ahead of them. Such a profile is simply empty and its lookups return null.
// The bool results are not used here; a false result has already been logged in detail by then.
// The dumps come last because they print what the Create methods collected.
AdProfile::AdProfile(AdResource* resource, const String& profileName)
    : mResource(resource), mProfileName(profileName)
{
    LogInfoTo(gLogOmrageneral, "AdProfile::Generate profile '%s'", profileName.GetText());
    if (resource == nullptr)
        return;
    CreateLocatorDefinitions();
    CreateReplacements();
    CreateGuiAds();
    Dump3dDefinitions();
    DumpGuiAds();
}

// The definitions and GUI ads are freed with the lists that own them, so a pointer obtained from a
// Find method must not be kept beyond the life of the profile.
AdProfile::~AdProfile() = default;

// Returns null for a mesh that got no definition, for example because none of its slots has a
// banner. The profile keeps ownership of the result.
AdDefinition* AdProfile::FindDefinition(const String& meshName) const
{
    auto found = mDefinitionsByMesh.find(std::string(meshName.GetText()));
    return found != mDefinitionsByMesh.end() ? found->second : nullptr;
}

GuiAd* AdProfile::FindGuiAd(const String& elementId) const
{
    auto found = mGuiAdsById.find(std::string(elementId.GetText()));
    return found != mGuiAdsById.end() ? found->second : nullptr;
}

// Scans the owning list instead of the map, so it also reaches an ad whose target name was already
// taken by an earlier one. If several ads share a slot id, the first one created is returned.
GuiAd* AdProfile::FindGuiAdBySlot(int32_t slotId) const
{
    for (const auto& ad : mGuiAds)
        if (ad->GetSlotId() == slotId)
            return ad.get();
    return nullptr;
}

// Handles rotating meshes with slots of any type, and other meshes only if all their slots are
// locators. Returns false if a mesh had mixed slot types, lacked its definition layer or repeated
// a mapped name; the remaining meshes are still processed. Missing slots or banners are only
// logged and do not change the result.
bool AdProfile::CreateLocatorDefinitions()
{
    AdResource* resource = mResource.Get();
    bool clean = true;
    const std::vector<AdMesh>& meshes = resource->GetMeshes();
    for (size_t m = 0; m < meshes.size(); ++m) {
        const AdMesh& mesh = meshes[m];
        // GetMeshSlots takes the position of the mesh in the list, not mesh.id, and yields
        // positions in GetSlots(), not slot ids. The ids are used only for logging and for the
        // finished items.
        const std::vector<int32_t> slots = resource->GetMeshSlots(static_cast<int32_t>(m));
        if (slots.empty()) {
            LogInfoTo(gLogOmrainput, "AdProfile::CreateLocatorDefs: mesh %i '%s' has no slots defined.", mesh.id,
                      mesh.name.GetText());
            continue;
        }
        if (mesh.rotating == 0) {
            bool locators = false;
            bool others = false;
            for (int32_t slotIndex : slots)
                (resource->GetSlots()[slotIndex].type == AdSlot::kLocator ? locators : others) = true;
            // A mesh with only rectangles is left quietly to CreateReplacements. One locator plus
            // one rectangle sets both flags: it is an error here and again in CreateReplacements,
            // and the mesh gets no definition from either pass.
            if (others) {
                if (locators) {
                    LogErrorTo(gLogOmrainput, "AdProfile::CreateLocatorDefs: mesh %i '%s' has locators AND other slot types",
                               mesh.id, mesh.name.GetText());
                    clean = false;
                }
                continue;
            }
        }
        // This list stays parallel to slots, so a missing banner is stored as -1 rather than left
        // out. Three slots with banners 4, 4 and -1 give the list 4, 4, -1, one distinct banner in
        // the log and later two items, since the set serves only the log line.
        std::vector<int32_t> banners;
        std::set<int32_t> distinct;
        for (int32_t slotIndex : slots) {
            const int32_t banner = resource->GetBannerIdxForSlot(slotIndex, mProfileName);
            if (banner == -1)
                LogInfoTo(gLogOmrainput, "AdProfile::CreateLocatorDefs: slot %d has no banner defined",
                          resource->GetSlots()[slotIndex].id);
            else
                distinct.insert(banner);
            banners.push_back(banner);
        }
        LogDebugTo(gLogOmrainput, "AdProfile::CreateLocatorDefinitions: found %d banners for mesh %s",
                   static_cast<int>(distinct.size()), mesh.name.GetText());
        std::unique_ptr<AdLocatorDefinition> definition;
        if (mesh.rotating != 0) {
            definition = std::make_unique<AdRotatingDefinition>(mesh.name, mesh.uvs, resource);
        } else {
            // A locator mesh needs a second UV layer, the definition layer, besides the one that
            // is drawn with. Rotating meshes are built without it, so the check applies to this
            // branch only.
            if (mesh.defuvs.IsEmpty()) {
                LogErrorTo(gLogOmrainput,
                           "AdProfile:CreateLocatorDefinitions: no definition layer declared for mesh %s",
                           mesh.name.GetText());
                clean = false;
                continue;
            }
            definition = std::make_unique<AdLocatorDefinition>(mesh.name, mesh.uvs, mesh.defuvs, resource);
        }
        for (size_t i = 0; i < slots.size(); ++i) {
            if (banners[i] == -1)
                continue;
            const AdSlot& slot = resource->GetSlots()[slots[i]];
            const AdBanner& banner = resource->GetBanners()[banners[i]];
            auto item = std::make_unique<AdLocatorItem>();
            // The texture rectangle comes from the banner, while the position pair lx, ly and the
            // id come from the slot. Two slots showing the same banner therefore become two items
            // that differ only in their slot values.
            item->source = banner.file;
            item->u0 = banner.u0;
            item->v0 = banner.v0;
            item->u1 = banner.u1;
            item->v1 = banner.v1;
            item->lx = static_cast<float>(slot.lx);
            item->ly = static_cast<float>(slot.ly);
            item->slotId = slot.id;
            item->groupId = banner.groupId;
            item->bannerIndex = banners[i];
            definition->AddItem(std::move(item));
            LogDebugTo(gLogOmrainput, "AdProfile::CreateLocatorDefinitions: created item, pos=%d, lx=%d, ly=%d", 0,
                       slot.lx, slot.ly);
        }
        // A mesh whose slots all lack a banner is dropped here before it is mapped, so
        // FindDefinition returns null for it.
        if (definition->GetItemCount() == 0)
            continue;
        // emplace never overwrites, so the first definition for a mesh name stays the one that is
        // found. A later one is still added to the list and shows up in the dump, but cannot be
        // looked up by name. The raw pointer has to be taken before the move below empties the
        // unique_ptr; it stays valid when the list grows because the object itself does not move.
        if (!mDefinitionsByMesh.emplace(std::string(mesh.name.GetText()), definition.get()).second) {
            LogErrorTo(gLogOmrainput, "AdProfile::CreateLocatorDefinitions: ERROR, mesh %s already in target list",
                       mesh.name.GetText());
            clean = false;
        }
        mDefinitions.push_back(std::move(definition));
    }
    LogDebugTo(gLogOmrainput, "AdProfile::CreateLocatorDefinitions: created %d uv definitions",
               static_cast<int>(mDefinitions.size()));
    return clean;
}

// Gives each non-rotating mesh that has exactly one slot, a rectangle, a single replacement
// picture. It runs after CreateLocatorDefinitions and shares its map, so a mesh name already
// mapped there keeps its earlier definition. Returns false on mixed types, several rectangles, a
// missing banner on a non-removable mesh or a repeated name.
bool AdProfile::CreateReplacements()
{
    AdResource* resource = mResource.Get();
    bool clean = true;
    const std::vector<AdMesh>& meshes = resource->GetMeshes();
    for (size_t m = 0; m < meshes.size(); ++m) {
        const AdMesh& mesh = meshes[m];
        if (mesh.rotating != 0)
            continue;
        const std::vector<int32_t> slots = resource->GetMeshSlots(static_cast<int32_t>(m));
        bool rectangles = false;
        bool others = false;
        for (int32_t slotIndex : slots)
            (resource->GetSlots()[slotIndex].type == AdSlot::kRectangle ? rectangles : others) = true;
        if (others) {
            if (rectangles) {
                LogErrorTo(gLogOmrainput, "AdProfile::CreateReplacements: error: mesh %i '%s' has replace AND other slot types",
                           mesh.id, mesh.name.GetText());
                clean = false;
            }
            continue;
        }
        // An empty slot list leaves both flags false and so gets past the type check above. It
        // must be caught here, because slots[0] is read below.
        if (slots.empty()) {
            LogInfoTo(gLogOmrainput, "AdProfile::CreateReplacements: warning: mesh %i '%s' has no slots defined",
                      mesh.id, mesh.name.GetText());
            continue;
        }
        if (slots.size() >= 2) {
            LogErrorTo(gLogOmrainput, "AdProfile::CreateReplacements: error: mesh %i '%s' has multiple replacements",
                       mesh.id, mesh.name.GetText());
            clean = false;
            continue;
        }
        const AdSlot& slot = resource->GetSlots()[slots[0]];
        const int32_t bannerIndex = resource->GetBannerIdxForSlot(slots[0], mProfileName);
        String source;
        int32_t groupId = 0;
        int32_t usedBanner = 0;
        if (bannerIndex == -1) {
            LogInfoTo(gLogOmrainput, "AdProfile::CreateUVDefs: slot %d has no banner defined", slot.id);
            LogInfoTo(gLogOmrainput, "warning: mesh '%s' has no banner defined", mesh.name.GetText());
            // Only a removable mesh may go without a banner. It still gets a definition, with no
            // source file and group 0, whereas a non-removable mesh is skipped and counted as an
            // error.
            if (!mesh.removable) {
                LogErrorTo(gLogOmrainput, "AdProfile::CreateReplacements: ERROR, no banner for non-removable mesh %d",
                           mesh.id);
                clean = false;
                continue;
            }
        } else {
            const AdBanner& banner = resource->GetBanners()[bannerIndex];
            source = banner.file;
            groupId = banner.groupId;
            usedBanner = bannerIndex;
        }
        // Unlike locator items and GUI ads, which use the banner's rectangle, a replacement takes
        // its texture rectangle from the slot.
        auto definition = std::make_unique<AdReplacementDefinition>(mesh.name, source, mesh.uvs, slot.u0, slot.v0,
                                                                    slot.u1, slot.v1, slot.id, groupId, usedBanner);
        if (!mDefinitionsByMesh.emplace(std::string(mesh.name.GetText()), definition.get()).second) {
            LogErrorTo(gLogOmrainput, "AdProfile::CreateReplacements: ERROR, mesh %d already in target list", mesh.id);
            clean = false;
        }
        LogDebugTo(gLogOmrainput, "AdProfile: created replacement for mesh %s, layer %s, banner %s",
                   mesh.name.GetText(), mesh.uvs.GetText(), source.GetText());
        mDefinitions.push_back(std::move(definition));
    }
    LogDebugTo(gLogOmrainput, "AdProfile::GetReplacements: got %d texture replacements",
               static_cast<int>(mDefinitions.size()));
    return clean;
}

// Only named slots become GUI ads, and the slot name is the key that FindGuiAd looks up. A slot
// without a banner is passed over without a log line. Only a repeated name makes the result false;
// the later ad then stays in the list and can still be found by slot id.
bool AdProfile::CreateGuiAds()
{
    AdResource* resource = mResource.Get();
    bool clean = true;
    const std::vector<AdSlot>& slots = resource->GetSlots();
    for (size_t s = 0; s < slots.size(); ++s) {
        const AdSlot& slot = slots[s];
        if (slot.type != AdSlot::kNamed)
            continue;
        const int32_t bannerIndex = resource->GetBannerIdxForSlot(static_cast<int32_t>(s), mProfileName);
        if (bannerIndex == -1)
            continue;
        const AdBanner& banner = resource->GetBanners()[bannerIndex];
        auto ad = std::make_unique<GuiAd>(slot.name, banner.file, banner.u0, banner.v0, banner.u1, banner.v1, slot.id,
                                          banner.groupId, bannerIndex);
        if (!mGuiAdsById.emplace(std::string(slot.name.GetText()), ad.get()).second) {
            LogErrorTo(gLogOmrainput, "AdProfile::CreateGuiAds: ERROR, GUI target %s already in list",
                       slot.name.GetText());
            clean = false;
        }
        mGuiAds.push_back(std::move(ad));
    }
    LogDebugTo(gLogOmrainput, "AdProfile::CreateGuiAds: got %d gui ad replacements", static_cast<int>(mGuiAds.size()));
    return clean;
}

// Walks the list once per definition type so that the log is grouped by type, in order of creation
// within each group. The type check before each cast is what makes the static_cast valid.
void AdProfile::Dump3dDefinitions() const
{
    LogInfoTo(gLogOmrainput, "%s", kAdProfileDashes);
    LogInfoTo(gLogOmrainput, " 3d Ad Definitions (%d)", static_cast<int>(mDefinitions.size()));
    LogInfoTo(gLogOmrainput, "%s", kAdProfileDashes);
    LogInfoTo(gLogOmrainput, " replacement definitions: ");
    for (const auto& definition : mDefinitions)
        if (definition->GetType() == AdDefinition::kReplacement) {
            const auto* replacement = static_cast<const AdReplacementDefinition*>(definition.get());
            LogInfoTo(gLogOmrainput, "Replacement slot %d, group %d, mesh '%s', layer '%s', source '%s'",
                      replacement->slotId, replacement->groupId, replacement->GetTarget().GetText(),
                      replacement->layer.GetText(), replacement->source.GetText());
        }
    LogInfoTo(gLogOmrainput, "%s", kAdProfileDashes);
    LogInfoTo(gLogOmrainput, " locator definitions:");
    for (const auto& definition : mDefinitions)
        if (definition->GetType() == AdDefinition::kLocator) {
            auto* locator = static_cast<AdLocatorDefinition*>(definition.get());
            LogInfoTo(gLogOmrainput, "Replacement mesh '%s', uvlayer '%s', deflayer '%s', items=%d, unique=%d",
                      locator->GetTarget().GetText(), locator->GetUvLayer().GetText(),
                      locator->GetDefinitionLayer().GetText(), locator->GetItemCount(), locator->GetUniqueCount());
            for (int32_t i = 0; i < locator->GetItemCount(); ++i) {
                const AdLocatorItem* item = locator->GetItem(i);
                LogInfoTo(gLogOmrainput, "     Item slot %d, group %d id(%d-%d) source '%s'", item->slotId,
                          item->groupId, static_cast<int>(item->lx), static_cast<int>(item->ly),
                          item->source.GetText());
            }
        }
    LogInfoTo(gLogOmrainput, "%s", kAdProfileDashes);
    LogInfoTo(gLogOmrainput, " rotating definitions:");
    for (const auto& definition : mDefinitions)
        if (definition->GetType() == AdDefinition::kRotating) {
            // A rotating definition is read through its base AdLocatorDefinition, which holds the
            // items. The definition layer and the lx, ly pair are not printed for this type.
            auto* rotating = static_cast<AdLocatorDefinition*>(definition.get());
            LogInfoTo(gLogOmrainput, "Replacement mesh '%s', uvlayer '%s', items=%d", rotating->GetTarget().GetText(),
                      rotating->GetUvLayer().GetText(), rotating->GetItemCount());
            for (int32_t i = 0; i < rotating->GetItemCount(); ++i) {
                const AdLocatorItem* item = rotating->GetItem(i);
                LogInfoTo(gLogOmrainput, "     Item slot %d, group %d, source '%s'", item->slotId, item->groupId,
                          item->source.GetText());
            }
        }
    LogInfoTo(gLogOmrainput, "%s", kAdProfileDashes);
}

void AdProfile::DumpGuiAds() const
{
    LogInfoTo(gLogOmrainput, "%s", kAdProfileDashes);
    LogInfoTo(gLogOmrainput, " Gui Ad Definitions (%d)", static_cast<int>(mGuiAds.size()));
    LogInfoTo(gLogOmrainput, "%s", kAdProfileDashes);
    for (const auto& ad : mGuiAds)
        LogInfoTo(gLogOmrainput, "Replacement target '%s', source '%s'", ad->GetTarget().GetText(),
                  ad->GetImageFile().GetText());
    LogInfoTo(gLogOmrainput, "%s", kAdProfileDashes);
}

} // namespace Ro3
