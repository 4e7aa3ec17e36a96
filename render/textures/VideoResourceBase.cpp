/*
 * Gives the video resource base its runtime type name, with Object as parent.
 */
#include "render/textures/VideoResourceBase.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(VideoResourceBase, "Ro3.VideoResourceBase", Object);

VideoResourceBase::VideoResourceBase() = default;

VideoResourceBase::~VideoResourceBase() = default;

} // namespace Ro3
