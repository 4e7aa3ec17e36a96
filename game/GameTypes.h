#pragma once
// The type records of the game layer and of the engine classes its classes
// derive from, by type name with the name of their base, in start-up order.
// Logs, stored objects and Object::New use these names exactly. Only the
// records marked streamed have a stream factory; the others are made by code.
#include <cstdint>
#include <vector>

namespace Ro3 {

struct GameTypeRecord {
    const char* name;
    const char* base;
    bool streamed;
};

const std::vector<GameTypeRecord>& GetGameTypeRecords();

// How many of the records the running program does not have; each missing
// name is logged at debug level.
int32_t CountMissingGameTypes();

} // namespace Ro3
