/*
 * Starts a shader object unloaded and tied to the context it is given.
 */
#include "render/shaders/CgBaseInterface.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CgBaseInterface, "Ro3.CgBaseInterface", Object);

CgBaseInterface::CgBaseInterface(CgContext* context) : mContext(context), mLoaded(false)
{
}

CgBaseInterface::~CgBaseInterface() = default;

} // namespace Ro3
