#pragma once
// The banners this installation may report, kept in the profile file as a
// big-endian record (version 1, banner ids, game and edition id, CRC-32) in
// base64. Collections are validated against it.
#include "core/text/String.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class AdResource;

class AdLog {
public:
    static constexpr int32_t kVersion = 1;

    // An empty text gives an empty log. A wrong version, game id, edition id or
    // checksum marks the log invalid; banner ids read so far stay.
    AdLog(const String& text, const String& gameId, const String& editionId);

    bool Contains(int32_t bannerId) const;
    // Appends every banner id of the resource that the log lacks.
    void AddResourceBanners(const AdResource* resource);
    String Encode() const;
    bool IsInvalid() const { return mInvalid; }
    const std::vector<int32_t>& GetBannerIds() const { return mBannerIds; }

private:
    void Decode(const String& text);

    std::vector<int32_t> mBannerIds;
    int32_t mVersion;
    String mGameId;
    String mEditionId;
    bool mInvalid;
};

} // namespace Ro3
