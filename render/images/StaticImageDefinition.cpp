/*
 * Puts a run-time type between ImageDefinition and the file-loaded definitions, with no behaviour
 * added.
 */
#include "render/images/StaticImageDefinition.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(StaticImageDefinition, "Ro3.StaticImageDefinition", ImageDefinition);

StaticImageDefinition::StaticImageDefinition() = default;

StaticImageDefinition::~StaticImageDefinition() = default;

} // namespace Ro3
