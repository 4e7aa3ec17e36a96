#pragma once
// A summary of the races a player finished, kept next to the ad statistics:
// one record per track, tournament, weather and mode, whose counters add up
// and whose top speed and longest jump keep the maximum. Stored keyed in the
// profile file and sent without keys (values by position) to the server.
#include "app/console/PropertyContainer.h"
#include "core/text/String.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ro3 {

class PlayerStatistics {
public:
    PlayerStatistics();
    // Reads the text (see FromString).
    explicit PlayerStatistics(const String& text);

    // The twelve values in the order track, tournament, weather, mode, time,
    // meters, starts, finishes, laps, topspeed, maxjumpdist, crashes.
    void AddRaceResult(int32_t track, int32_t tournament, int32_t weather, int32_t mode, int32_t time,
                       int32_t meters, int32_t starts, int32_t finishes, int32_t laps, int32_t topSpeed,
                       int32_t maxJumpDistance, int32_t crashes);
    // Merges into the first stored record with the same race settings, or appends a copy.
    void AddRecord(PropertyContainer& record);
    void Append(PlayerStatistics& other);
    // Records joined by ","; each as key=value pairs or its values, ";" between;
    // optionally base64. No records give an empty text.
    String ToString(bool base64, bool withKeys);
    // Base64-decodes and appends each ","-separated part as a record, unmerged.
    void FromString(const String& text);
    void LogDebug();

    static bool HasSameRaceSettings(const PropertyContainer& stored, const PropertyContainer& record);
    static bool MergeRecord(PropertyContainer& stored, PropertyContainer& record);

    int32_t GetRecordCount() const { return static_cast<int32_t>(mRecords.size()); }
    PropertyContainer& GetRecord(int32_t index) { return *mRecords[static_cast<size_t>(index)]; }

private:
    std::vector<std::unique_ptr<PropertyContainer>> mRecords;
};

} // namespace Ro3
