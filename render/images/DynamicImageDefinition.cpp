/*
 * Supplies the type information and the empty constructor and destructor of an abstract image
 * definition.
 */
#include "render/images/DynamicImageDefinition.h"

#include "render/images/Image.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(DynamicImageDefinition, "Ro3.DynamicImageDefinition", ImageDefinition);

DynamicImageDefinition::DynamicImageDefinition() = default;

DynamicImageDefinition::~DynamicImageDefinition() = default;

} // namespace Ro3
