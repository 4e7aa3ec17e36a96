/*
 * Turns an eco group's type name into a new object of the matching EcoType subclass, which holds
 * no incarnations until ReadXml or AddIncarnation supplies them.
 */
#include "effects/eco/EcoTypeFactory.h"

#include "effects/eco/EcoBillboards.h"
#include "effects/eco/EcoCompounds.h"
#include "effects/eco/EcoFanFlags.h"
#include "effects/eco/EcoSimpleModels.h"

namespace Ro3 {

std::unique_ptr<EcoType> CreateEcoType(const String& groupTypeName)
{
    if (groupTypeName == String("billboards"))
        return std::make_unique<EcoBillboardsType>();
    if (groupTypeName == String("animated_billboards"))
        return std::make_unique<EcoAnimatedBillboardsType>();
    if (groupTypeName == String("compounds"))
        return std::make_unique<EcoCompoundsType>();
    if (groupTypeName == String("fanflags"))
        return std::make_unique<EcoFanFlagsType>();
    if (groupTypeName == String("simple"))
        return std::make_unique<EcoSimpleType>();
    // Nothing is logged for an unknown name, so the caller has to test for null.
    return nullptr;
}

} // namespace Ro3
