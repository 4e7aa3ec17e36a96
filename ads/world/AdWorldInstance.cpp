#include "ads/world/AdWorldInstance.h"

namespace Ro3 {

AdWorldInstance::AdWorldInstance(const std::array<Vector3f, 4>& corners, int32_t frame)
    : mCorners(corners), mMeshCorners(corners), mFrame(frame)
{
    mMember.center = GetCenter();
    mMember.radius = (mCorners[0] - mMember.center).Length();
}

AdWorldInstance::~AdWorldInstance()
{
    if (mMember.cluster != nullptr)
        mMember.cluster->RemoveInstance(&mMember);
}

void AdWorldInstance::UpdateWorldCorners(const Transform& meshToWorld)
{
    for (size_t i = 0; i < mCorners.size(); ++i)
        mCorners[i] = meshToWorld.ApplyForward(mMeshCorners[i]);
    mMember.center = GetCenter();
}

Vector3f AdWorldInstance::GetCenter() const
{
    return (mCorners[0] + mCorners[1] + mCorners[2] + mCorners[3]) * 0.25f;
}

} // namespace Ro3
