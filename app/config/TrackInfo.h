#pragma once
// The description of a track that the race modes ask the application
// configuration for: its names, kind, track areas, the start and benchmark
// positions along the track and one position per checkpoint, in checkpoint-id order.
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

struct TrackInfo {
    String name;
    int32_t id = -1;
    String trackType;
    String trackAreaQualify;
    String trackAreaTournament;
    float startPosition = 0.0f;
    float benchmarkPosition = 0.0f;
    Array<float> checkpoints;
};

} // namespace Ro3
