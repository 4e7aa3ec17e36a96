#include "physics/camera/CameraPhysicsControllerP2.h"

#include "scene/Camera.h"
#include "scene/animation/Slerp.h"

#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CameraPhysicsControllerP2, "CameraPhysicsControllerP2", Controller);
RO3_REGISTER_FACTORY(CameraPhysicsControllerP2);

namespace {
constexpr float kPi = 3.14159265358979f;
}

CameraPhysicsControllerP2::CameraPhysicsControllerP2()
    : mStartRotation(1.0f, 0.0f, 0.0f, 0.0f), mEndRotation(1.0f, 0.0f, 0.0f, 0.0f), mStartPosition(0.0f, 0.0f, 0.0f),
      mEndPosition(0.0f, 0.0f, 0.0f), mRandom(std::make_unique<MwcRandom>(0)), mJoltAmplitude(0.0f),
      mLastJoltTime(0.0), mJoltValue(0.0f), mJoltInterval(0.0f), mStartFieldOfView(60.0f), mEndFieldOfView(60.0f),
      mDuration(1.0), mStartTime(0.0), mNear(0.1f), mFar(1000.0f), mAspectDivisor(0.75f)
{
}

CameraPhysicsControllerP2::~CameraPhysicsControllerP2() = default;

void CameraPhysicsControllerP2::SetRotations(const Quaternionf& start, const Quaternionf& end)
{
    mStartRotation = start;
    mEndRotation = end;
}

void CameraPhysicsControllerP2::SetPositions(const Vector3f& start, const Vector3f& end)
{
    mStartPosition = start;
    mEndPosition = end;
}

void CameraPhysicsControllerP2::SetFieldsOfView(float start, float end)
{
    mStartFieldOfView = start;
    mEndFieldOfView = end;
}

void CameraPhysicsControllerP2::SetNearFar(float nearDistance, float farDistance)
{
    mNear = nearDistance;
    mFar = farDistance;
}

void CameraPhysicsControllerP2::SetJolt(float amplitudeDegrees, float intervalSeconds)
{
    mJoltAmplitude = amplitudeDegrees;
    mJoltInterval = intervalSeconds;
}

void CameraPhysicsControllerP2::SetObject(SceneObject* object)
{
    mObjectCheck.Accepts(object, Camera::TYPE, *this,
                         "CameraPhysicsControllerP2::SetObject: '%s' is attached to '%s', which is no camera");
    Controller::SetObject(object);
}

bool CameraPhysicsControllerP2::Update(double appTime)
{
    if (mStartTime == 0.0)
        mStartTime = appTime;
    if (!Controller::Update(appTime))
        return false;
    SceneObject* object = GetObject();
    if (object == nullptr ||
        !mObjectCheck.Accepts(object, Camera::TYPE, *this,
                              "CameraPhysicsControllerP2::Update: '%s' drives '%s', which is no camera"))
        return false;
    auto* camera = static_cast<Camera*>(object);

    // A flight of no length is over at once rather than a division by zero.
    float t = mDuration > 0.0 ? static_cast<float>((appTime - mStartTime) / mDuration) : 1.0f;
    if (t > 1.0f)
        t = 1.0f;

    const Quaternionf rotation = SlerpQuaternion(mStartRotation, mEndRotation, t);
    const Vector3f location = mStartPosition * (1.0f - t) + mEndPosition * t;

    const float fieldOfView = t * mEndFieldOfView + (1.0f - t) * mStartFieldOfView;
    const float halfAngle = fieldOfView * kPi / 180.0f * 0.5f;
    const float up = std::tan(halfAngle) * mNear * 0.75f;
    const float right = up / mAspectDivisor;
    camera->SetFrustum(-right, right, -up, up, mNear, mFar);

    Matrix3f axes;
    rotation.ToRotationMatrix(axes);

    if (mJoltInterval <= appTime - mLastJoltTime) {
        mJoltValue = static_cast<float>(mRandom->NextUnit() - 0.5);
        mLastJoltTime = appTime;
    } else {
        mJoltValue = 0.0f;
    }
    if (mJoltAmplitude > 0.0f)
        axes = Matrix3f::FromAxisAngle(axes.GetColumn(2), mJoltAmplitude * kPi / 180.0f * mJoltValue) * axes;

    camera->SetLocation(location, true);
    camera->SetAxes(axes.GetColumn(0), axes.GetColumn(1), -axes.GetColumn(2), true);
    return true;
}

int32_t CameraPhysicsControllerP2::GetMemoryUsed() const
{
    return Controller::GetMemoryUsed() +
           static_cast<int32_t>(sizeof(CameraPhysicsControllerP2) - sizeof(Controller) + sizeof(MwcRandom));
}

} // namespace Ro3
