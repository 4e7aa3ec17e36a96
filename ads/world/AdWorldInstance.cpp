#include "ads/world/AdWorldInstance.h"

namespace Ro3 {

AdWorldInstance::AdWorldInstance(const std::array<Vector3f, 4>& corners, int32_t frame)
    : mCorners(corners), mFrame(frame)
{
    mMember.center = GetCenter();
    mMember.radius = (mCorners[0] - mMember.center).Length();
}

AdWorldInstance::~AdWorldInstance()
{
    if (mMember.cluster != nullptr)
        mMember.cluster->RemoveInstance(&mMember);
}

Vector3f AdWorldInstance::GetCenter() const
{
    return (mCorners[0] + mCorners[1] + mCorners[2] + mCorners[3]) * 0.25f;
}

} // namespace Ro3
