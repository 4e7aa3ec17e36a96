/*
 * Enters the class in the run-time type tree under DynamicImageDefinition, without registering a
 * stream factory.
 */
#include "render/images/SettableImageDefinition.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(SettableImageDefinition, "Ro3.SettableImageDefinition", DynamicImageDefinition);

SettableImageDefinition::SettableImageDefinition() = default;

SettableImageDefinition::~SettableImageDefinition() = default;

} // namespace Ro3
