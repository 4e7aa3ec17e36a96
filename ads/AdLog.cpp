#include "ads/AdLog.h"

#include "ads/AdRecordReader.h"
#include "ads/AdResource.h"
#include "core/codecs/Base64.h"
#include "core/codecs/Crc32.h"
#include "core/streams/BinaryWriter.h"
#include "core/system/Log.h"

#include <algorithm>

namespace Ro3 {

AdLog::AdLog(const String& text, const String& gameId, const String& editionId)
    : mVersion(kVersion), mGameId(gameId), mEditionId(editionId), mInvalid(false)
{
    if (!text.IsEmpty())
        Decode(text);
}

void AdLog::Decode(const String& text)
{
    const Array<uint8_t> bytes = Base64Decode(text);
    AdRecordReader reader(bytes);
    const int32_t version = reader.ReadInt32();
    if (reader.HasFailed() || version != kVersion) {
        LogError("AdLog binary versions differ, expected %i, found %i", kVersion, version);
        mInvalid = true;
        return;
    }
    const int32_t count = reader.ReadInt32();
    // Each entry is four bytes; two string lengths and the CRC follow them.
    if (reader.CanHold(count, 4, 12))
        for (int32_t i = 0; i < count; ++i)
            mBannerIds.push_back(reader.ReadInt32());
    const String gameId = reader.ReadString();
    const String editionId = reader.ReadString();
    const uint32_t stored = reader.ReadUInt32();
    if (reader.HasFailed()) {
        LogError("AdLog CRC is incorrect");
        mInvalid = true;
        return;
    }
    if (gameId != mGameId) {
        LogError("Adlog GameID %s is wrong", gameId.GetText());
        mInvalid = true;
    }
    if (editionId != mEditionId) {
        LogError("AdLog EditionId %s is wrong", editionId.GetText());
        mInvalid = true;
    }
    if (stored != reader.ComputeLeadingCrc()) {
        LogError("AdLog CRC is incorrect");
        mInvalid = true;
    }
}

bool AdLog::Contains(int32_t bannerId) const
{
    return std::find(mBannerIds.begin(), mBannerIds.end(), bannerId) != mBannerIds.end();
}

void AdLog::AddResourceBanners(const AdResource* resource)
{
    if (resource == nullptr)
        return;
    for (const AdBanner& banner : resource->GetBanners())
        if (!Contains(banner.bannerId))
            mBannerIds.push_back(banner.bannerId);
}

String AdLog::Encode() const
{
    BinaryWriter writer(true);
    writer.WriteInt32(mVersion);
    writer.WriteInt32(static_cast<int32_t>(mBannerIds.size()));
    for (int32_t id : mBannerIds)
        writer.WriteInt32(id);
    writer.WriteString(mGameId);
    writer.WriteString(mEditionId);
    const Array<uint8_t>& bytes = writer.GetBytes();
    writer.WriteInt32(static_cast<int32_t>(
        Crc32::Instance.Compute(bytes.GetElements(), static_cast<size_t>(bytes.GetQuantity()))));
    return Base64EncodeArray(writer.GetBytes());
}

} // namespace Ro3
