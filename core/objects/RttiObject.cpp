/*
 * Defines the root type record, built with a null base record.
 */
#include "core/objects/RttiObject.h"

namespace Ro3 {

Rtti RttiObject::TYPE("Ro3.RttiObject", nullptr);

const Rtti& RttiObject::GetType() const { return TYPE; }

void RttiObject::CopyFrom(const RttiObject& /*other*/) {}

} // namespace Ro3
