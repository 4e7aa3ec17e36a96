/*
 * Finds a mode number by a linear search of a small fixed table.
 */
#include "app/application/InitialModeTable.h"

namespace Ro3 {

namespace {

struct InitialModeName {
    const char* name;
    int32_t mode;
};

// The numbers are written out because they do not follow the row position: 8 has no name, so
// "ecotestmode" in the ninth row gives 9.
constexpr InitialModeName kInitialModes[] = {
    {"splashmode", 0},     {"racemode", 1},           {"menumode", 2}, {"validationmode", 3},
    {"benchmarkmode", 4},  {"cashmode", 5},           {"cashvalidationmode", 6},
    {"tvmode", 7},         {"ecotestmode", 9},        {"conversionmode", 10},
};

} // namespace

int32_t InitialModeTable::Find(const String& value)
{
    for (const InitialModeName& entry : kInitialModes) {
        if (value.EqualsNoCase(entry.name))
            return entry.mode;
    }
    return 0;
}

} // namespace Ro3
