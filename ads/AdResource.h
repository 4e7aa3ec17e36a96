#pragma once
// The ad definitions of the installed edition: slots, meshes and slot groups
// from the configuration's "ads" (older "addefs") element, banners from
// "banners.xml" in the ad path (the configuration's "banners" as fallback).
// Read once at start-up, then only asked which banner a slot shows for a
// player. Shared through counted AdResourceHandles.
#include "ads/AdResourceRecords.h"
#include "core/text/String.h"

#include <cstdint>
#include <functional>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

namespace Ro3 {

class AdProfile;

class AdResource {
public:
    // Loads an XML file (the application's loader over its file access); the
    // document is owned by the caller from then on, null when it could not be loaded.
    using XmlLoader = std::function<TiXmlDocument*(const String& path)>;

    AdResource();
    virtual ~AdResource();
    AdResource(const AdResource&) = delete;
    AdResource& operator=(const AdResource&) = delete;

    // configRoot is the configuration document's root element. In developer
    // mode the errors end in a message through the message sink.
    bool Initialize(TiXmlElement* configRoot, const XmlLoader& loader, const String& adPath, const String& edition,
                    bool developer);

    // The banner index a slot shows for the player, or -1.
    int32_t GetBannerIdxForSlot(int32_t slotIndex, const String& profileName) const;
    // The slot indexes of the mesh through its groups, duplicates kept.
    std::vector<int32_t> GetMeshSlots(int32_t meshIndex) const;
    // Keeps the name and generates a new profile for it (reference count 0).
    AdProfile* GetProfile(const String& profileName);

    // Index clamped into the array; null when it is empty.
    const AdSlot* GetSlot(int32_t index) const;
    const AdBanner* GetBanner(int32_t index) const;
    const std::vector<AdSlot>& GetSlots() const { return mSlots; }
    const std::vector<AdSlotGroup>& GetSlotGroups() const { return mSlotGroups; }
    const std::vector<AdBanner>& GetBanners() const { return mBanners; }
    const std::vector<AdMesh>& GetMeshes() const { return mMeshes; }
    const String& GetAdPath() const { return mAdPath; }
    const String& GetEdition() const { return mEdition; }
    const String& GetProfileName() const { return mProfileName; }
    // Whether a banner was refused for its edition: a severe error the ad
    // manager reports once it exists.
    bool IsSevereErrorDue() const { return mSevereErrorDue; }
    void ClearSevereErrorDue() { mSevereErrorDue = false; }

    bool HasSlotId(int32_t slotId) const;
    bool HasGroupId(int32_t groupId) const;

    // Where developer-mode messages go (title, text); without a sink they are logged.
    using MessageSink = std::function<void(const char* title, const char* text)>;
    static void SetMessageSink(MessageSink sink);

    // A banners file comes from the ad service: past this many banners, or
    // this many banner records (one per banner and slot), the rest of the
    // file is content gone wrong and is left out, so that reading, linking
    // and the log stay bounded.
    static constexpr int32_t kMaxBanners = 1024;
    static constexpr int32_t kMaxBannerRecords = 16384;

    // The readers and checks of Initialize, public for the definition tests.
    bool ReadSlots(TiXmlElement* parent);
    bool ReadMeshes(TiXmlElement* parent);
    bool ReadSlotGroups(TiXmlElement* parent);
    bool ReadBanners(TiXmlElement* parent);
    void LinkBanners();
    bool SanityCheck();
    void CleanupData();

private:
    int32_t FindSlotById(int32_t slotId) const;
    int32_t FindMeshById(int32_t meshId) const;
    void ShowMessage(const char* title, const char* text) const;

    std::vector<AdSlot> mSlots;
    std::vector<AdSlotGroup> mSlotGroups;
    std::vector<AdBanner> mBanners;
    std::vector<AdMesh> mMeshes;
    String mProfileName;
    String mAdPath;
    String mEdition;
    bool mSevereErrorDue;
};

} // namespace Ro3
