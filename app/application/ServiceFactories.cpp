#include "app/application/ServiceFactories.h"

namespace Ro3 {

ServiceFactories& GetServiceFactories()
{
    static ServiceFactories factories;
    return factories;
}

} // namespace Ro3
