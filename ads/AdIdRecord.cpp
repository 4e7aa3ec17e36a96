#include "ads/AdIdRecord.h"

#include "ads/AdRecordReader.h"
#include "core/codecs/Base64.h"
#include "core/codecs/Crc32.h"
#include "core/streams/BinaryWriter.h"
#include "core/system/Log.h"

namespace Ro3 {

String AdIdRecord::Encode(const String& gameId, const String& editionId, const String& installationId)
{
    BinaryWriter writer(true);
    writer.WriteInt32(kVersion);
    writer.WriteString(gameId);
    writer.WriteString(editionId);
    writer.WriteString(installationId);
    const Array<uint8_t>& bytes = writer.GetBytes();
    writer.WriteInt32(static_cast<int32_t>(
        Crc32::Instance.Compute(bytes.GetElements(), static_cast<size_t>(bytes.GetQuantity()))));
    return Base64EncodeArray(writer.GetBytes());
}

bool AdIdRecord::Check(const String& text, const String& gameId, const String& editionId,
                       const String& installationId)
{
    const Array<uint8_t> bytes = Base64Decode(text);
    AdRecordReader reader(bytes);
    const int32_t version = reader.ReadInt32();
    if (reader.HasFailed() || version != kVersion) {
        LogError("AdID binary versions differ, expected %d, found %d", kVersion, version);
        return false;
    }
    const String storedGame = reader.ReadString();
    const String storedEdition = reader.ReadString();
    const String storedInstallation = reader.ReadString();
    const uint32_t stored = reader.ReadUInt32();
    bool passed = true;
    if (reader.HasFailed() || stored != reader.ComputeLeadingCrc()) {
        LogError("AdID CRC is incorrect");
        passed = false;
    }
    if (storedGame != gameId) {
        LogError("AdID, wrong gameID found: '%s', expected: '%s'", storedGame.GetText(), gameId.GetText());
        passed = false;
    }
    if (storedEdition != editionId) {
        LogError("AdID, wrong editionID found: '%s', expected: '%s'", storedEdition.GetText(), editionId.GetText());
        passed = false;
    }
    if (storedInstallation != installationId)
        LogError("AdID, wrong installationID found: '%s', expected: '%s'", storedInstallation.GetText(),
                 installationId.GetText());
    return passed;
}

} // namespace Ro3
