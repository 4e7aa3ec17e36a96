#include "ads/PlayerStatistics.h"

#include "core/codecs/Base64.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"

#include <climits>
#include <cstdlib>

namespace Ro3 {

namespace {

const char* const kRaceSettingKeys[] = {"track", "tournament", "weather", "mode"};

// The leading decimal integer of a value that IsIntegerText accepted, held to 32 bits.
int32_t LeadingRaceValue(const String& value)
{
    const long long parsed = std::strtoll(value.GetText(), nullptr, 10);
    if (parsed > INT32_MAX)
        return INT32_MAX;
    if (parsed < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(parsed);
}

bool IsRaceSettingKey(const String& key)
{
    for (const char* setting : kRaceSettingKeys)
        if (key.EqualsNoCase(String(setting)))
            return true;
    return false;
}

} // namespace

PlayerStatistics::PlayerStatistics() = default;

PlayerStatistics::PlayerStatistics(const String& text) { FromString(text); }

void PlayerStatistics::AddRaceResult(int32_t track, int32_t tournament, int32_t weather, int32_t mode, int32_t time,
                                     int32_t meters, int32_t starts, int32_t finishes, int32_t laps,
                                     int32_t topSpeed, int32_t maxJumpDistance, int32_t crashes)
{
    PropertyContainer record;
    const struct {
        const char* key;
        int32_t value;
    } values[] = {{"track", track},     {"tournament", tournament}, {"weather", weather},
                  {"mode", mode},       {"time", time},             {"meters", meters},
                  {"starts", starts},   {"finishes", finishes},     {"laps", laps},
                  {"topspeed", topSpeed}, {"maxjumpdist", maxJumpDistance}, {"crashes", crashes}};
    for (const auto& value : values)
        record.SetInt(String(value.key), value.value);
    AddRecord(record);
}

void PlayerStatistics::AddRecord(PropertyContainer& record)
{
    for (auto& stored : mRecords)
        if (MergeRecord(*stored, record))
            return;
    String text;
    record.ToString(text, true);
    mRecords.push_back(std::make_unique<PropertyContainer>(text));
}

void PlayerStatistics::Append(PlayerStatistics& other)
{
    for (auto& record : other.mRecords)
        AddRecord(*record);
}

bool PlayerStatistics::HasSameRaceSettings(const PropertyContainer& stored, const PropertyContainer& record)
{
    for (const char* key : kRaceSettingKeys) {
        int32_t value = 0;
        if (!record.GetInt(String(key), value))
            return false;
        if (!stored.Has(String(key)) || stored.GetString(String(key)) != FormatString("%d", value))
            return false;
    }
    return true;
}

bool PlayerStatistics::MergeRecord(PropertyContainer& stored, PropertyContainer& record)
{
    if (!HasSameRaceSettings(stored, record))
        return false;
    String key;
    String value;
    for (bool more = record.GetFirst(key, value); more; more = record.GetNext(key, value)) {
        if (IsRaceSettingKey(key) || !IsIntegerText(value))
            continue;
        const int32_t number = LeadingRaceValue(value);
        if (key.EqualsNoCase(String("topspeed")) || key.EqualsNoCase(String("maxjumpdist")))
            stored.SetMaxInt(key, number);
        else
            stored.AddInt(key, number);
    }
    return true;
}

String PlayerStatistics::ToString(bool base64, bool withKeys)
{
    String text;
    for (size_t i = 0; i < mRecords.size(); ++i) {
        if (i > 0)
            text += String(",");
        String recordText;
        mRecords[i]->ToString(recordText, withKeys);
        text += recordText;
    }
    if (!base64 || text.IsEmpty())
        return text;
    return Base64Encode(reinterpret_cast<const uint8_t*>(text.GetText()), text.GetLength());
}

void PlayerStatistics::FromString(const String& text)
{
    if (text.IsEmpty())
        return;
    const Array<uint8_t> bytes = Base64Decode(text);
    // Decoded bytes may hold a zero byte; the text ends there as every engine text does.
    const String decoded(bytes.GetQuantity(), reinterpret_cast<const char*>(bytes.GetElements()));
    Array<String> parts;
    Tokenize(parts, decoded, ',', true, '"');
    for (int32_t i = 0; i < parts.GetQuantity(); ++i)
        if (!parts[i].IsEmpty())
            mRecords.push_back(std::make_unique<PropertyContainer>(parts[i]));
}

void PlayerStatistics::LogDebug()
{
    LogInfoTo(gLogOmraoutputcsv, "playerstats: %s", ToString(false, true).GetText());
}

} // namespace Ro3
