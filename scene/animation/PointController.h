#pragma once
// Moves a point set as a whole (along and about group axes) and point by
// point (each along and about its own axes), with speeds times the control
// time itself, so the motion adds up from update to update. Attaching the
// controller in code discards its motion data and sizes it for the point
// set (attach first, then set speeds and axes); a loaded controller keeps
// what it stored when its point set links it. Drives point sets only:
// attached to anything else it does nothing (logged once).
#include "core/math/MathTypes.h"
#include "core/scene/Controller.h"
#include "scene/animation/ObjectKindCheck.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class Polypoint;

class PointController : public Controller {
    RO3_DECLARE_RTTI
public:
    PointController();
    ~PointController() override;

    float GetGroupLinearSpeed() const { return mGroupLinearSpeed; }
    void SetGroupLinearSpeed(float speed) { mGroupLinearSpeed = speed; }
    float GetGroupAngularSpeed() const { return mGroupAngularSpeed; }
    void SetGroupAngularSpeed(float speed) { mGroupAngularSpeed = speed; }
    const Vector3f& GetGroupLinearAxis() const { return mGroupLinearAxis; }
    void SetGroupLinearAxis(const Vector3f& axis) { mGroupLinearAxis = axis; }
    const Vector3f& GetGroupAngularAxis() const { return mGroupAngularAxis; }
    void SetGroupAngularAxis(const Vector3f& axis) { mGroupAngularAxis = axis; }

    int32_t GetPointCount() const { return static_cast<int32_t>(mLinearSpeeds.size()); }
    // Per point; an index outside the points is ignored.
    void SetPointLinear(int32_t point, float speed, const Vector3f& axis);
    void SetPointAngular(int32_t point, float speed, const Vector3f& axis);
    float GetPointLinearSpeed(int32_t point) const { return mLinearSpeeds[static_cast<size_t>(point)]; }

    bool Update(double appTime) override;
    void SetObject(SceneObject* object) override;
    virtual void MoveGroup(float controlTime);
    virtual void MovePoints(float controlTime);

    // Record after the controller part: the group speeds (linear, angular),
    // the group axes (linear, angular), PointCount and, with points, the
    // linear speeds, the angular speeds, the linear axes, the angular axes.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    Polypoint* GetPointSet();
    void Reset(int32_t points);

    float mGroupLinearSpeed;
    float mGroupAngularSpeed;
    Vector3f mGroupLinearAxis;
    Vector3f mGroupAngularAxis;
    std::vector<float> mLinearSpeeds;
    std::vector<float> mAngularSpeeds;
    std::vector<Vector3f> mLinearAxes;
    std::vector<Vector3f> mAngularAxes;
    // Set by Load until the first attachment, which then keeps the data.
    bool mLoadedMotion;
    ObjectKindCheck mObjectCheck;
};

} // namespace Ro3
