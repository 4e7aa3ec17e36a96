#pragma once
// The ad setup of one player: for every ad mesh how it shows ads (one banner
// replacing a texture layer, banners composed into a locator texture, or
// banners rotating) and for every named slot the banner its GUI element shows.
// Generated whole from the ad definitions; shared by counted pointers.
#include "ads/AdDefinitions.h"
#include "ads/AdResourceHandle.h"
#include "core/objects/Object.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

class AdProfile : public Object {
    RO3_DECLARE_RTTI
public:
    AdProfile(AdResource* resource, const String& profileName);
    ~AdProfile() override;

    const std::vector<std::unique_ptr<AdDefinition>>& GetDefinitions() const { return mDefinitions; }
    const std::vector<std::unique_ptr<GuiAd>>& GetGuiAds() const { return mGuiAds; }
    // The 3D definition of the mesh, or null.
    AdDefinition* FindDefinition(const String& meshName) const;
    // The GUI ad of the element, or null.
    GuiAd* FindGuiAd(const String& elementId) const;
    // The GUI ad of the slot, first in GUI ad order, or null.
    GuiAd* FindGuiAdBySlot(int32_t slotId) const;
    AdResource* GetResource() const { return mResource.Get(); }
    const String& GetProfileName() const { return mProfileName; }

    // The generation steps; each is false after any error.
    bool CreateLocatorDefinitions();
    bool CreateReplacements();
    bool CreateGuiAds();
    void Dump3dDefinitions() const;
    void DumpGuiAds() const;

private:
    std::vector<std::unique_ptr<AdDefinition>> mDefinitions;
    std::vector<std::unique_ptr<GuiAd>> mGuiAds;
    std::map<std::string, GuiAd*> mGuiAdsById;
    std::map<std::string, AdDefinition*> mDefinitionsByMesh;
    AdResourceHandle mResource;
    String mProfileName;
};

} // namespace Ro3
