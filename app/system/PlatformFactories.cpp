/*
 * Holds the hooks in a function-local static, created on first use, so initializers that run
 * before main can already fill them.
 */
#include "app/system/PlatformFactories.h"

namespace Ro3 {

PlatformFactories& GetPlatformFactories()
{
    static PlatformFactories factories;
    return factories;
}

} // namespace Ro3
