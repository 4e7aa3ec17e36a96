#include "physics/skier/BodyNodeFollowerP2.h"

#include "physics/RigidBodyP2.h"
#include "scene/Spatial.h"

namespace Ro3 {

BodyNodeFollowerP2::BodyNodeFollowerP2(Spatial* node, RigidBodyP2* body)
    : mNode(node), mRelativeOffset(0.0f, 0.0f, 0.0f), mBody(body), mBound(new SphereBV())
{
    mRelativeRotation.MakeIdentity();
    if (mNode == nullptr || mBody == nullptr)
        return;
    mNode->UpdateBS();
    const Matrix3f bodyTranspose = mBody->mOrientation.Transpose();
    mRelativeRotation = bodyTranspose * mNode->GetWorld().GetMatrix();
    mRelativeOffset = bodyTranspose * (mNode->GetWorld().GetTranslate() - mBody->mPosition);
}

void BodyNodeFollowerP2::PostStep(double time)
{
    (void)time;
    if (mNode == nullptr || mBody == nullptr)
        return;
    Transform& world = mNode->GetWorld();
    world.SetRotate(mBody->mOrientation * mRelativeRotation);
    world.SetTranslate(mBody->mOrientation * mRelativeOffset + mBody->mPosition);
    mBound->SetCenter(world.GetTranslate());
    mBound->SetRadius(BOUND_RADIUS);
    if (mNode->GetWorldBound() != mBound.Get())
        mNode->SetWorldBound(mBound.Get());
    mNode->SetWorldBoundIsCurrent(true);
    mNode->SetWorldIsCurrent(true);
}

void BodyNodeFollowerP2::Release()
{
    if (mNode == nullptr)
        return;
    mNode->SetWorldIsCurrent(false);
    mNode->SetWorldBoundIsCurrent(false);
}

} // namespace Ro3
