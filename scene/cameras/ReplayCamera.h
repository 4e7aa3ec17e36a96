#pragma once
// One camera placement of a track, stored in the track's scene file: where
// the television camera stands and looks, the region of the course where it
// is a candidate, its priority and group, how it zooms and rolls, and the
// racing line (rail) and camera path it follows. A data record, not a camera.
#include "core/math/OrientedBox.h"
#include "core/objects/Ptr.h"
#include "core/scene/SceneObject.h"
#include "core/scene/SegmentedCurve.h"

#include <cstdint>

namespace Ro3 {

class ReplayCamera : public SceneObject {
    RO3_DECLARE_RTTI
public:
    // Any other value looks at the camera's target (the followed racer).
    enum LookModeValue : int32_t { LOOK_AT_TARGET = 0, LOOK_ALONG_PATH = 1, LOOK_ALONG_PLACEMENT = 2 };
    enum GroupValue : int32_t { GROUP_MAIN = 1, GROUP_ALTERNATE = 2 };
    // The record after the scene-object part: 45 four-byte words.
    static constexpr int32_t RECORD_BYTES = 180;

    // Identity placement, a unit box at the origin, fields at their defaults.
    ReplayCamera();
    ~ReplayCamera() override;

    // Row after row; the last column holds the camera position and the
    // camera looks along minus the third column.
    Matrix4f placement;
    OrientedBox region;
    float startSpeed = 0.0f;
    float maxAcceleration = 0.0f;
    float deceleration = 0.0f;
    float startFov = 90.0f;
    float targetFov = 90.0f;
    float zoomPercent = 1.0f;
    float reserved = 1.0f;
    float fovRate = 1.0f;
    float roll = 0.0f;
    int32_t priority = 1;
    int32_t lookMode = LOOK_ALONG_PLACEMENT;
    int32_t group = GROUP_MAIN;

    SegmentedCurvef* GetRail() const { return mRail.Get(); }
    SegmentedCurvef* GetPath() const { return mPath.Get(); }
    void SetRail(SegmentedCurvef* rail) { mRail = rail; }
    void SetPath(SegmentedCurvef* path) { mPath = path; }
    Vector3f GetPlacementPosition() const { return Vector3f(placement.m[3], placement.m[7], placement.m[11]); }
    Vector3f GetPlacementColumn(int32_t column) const
    {
        return Vector3f(placement.m[column], placement.m[4 + column], placement.m[8 + column]);
    }

    // Record: the placement's 16 floats in row order; the region's centre,
    // then per axis the axis and its extent; the nine floats from StartSpeed
    // to Roll; Priority, LookMode and Group; the rail's and the path's
    // references. A value that is not finite, an axis that is not of unit
    // length or an extent below 0 fails the load with a line.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    // Registers the curves as well when this registration is new, so that a
    // saved record carries them.
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;
    void BreakLinks() override;

private:
    Ptr<SegmentedCurvef> mRail;
    Ptr<SegmentedCurvef> mPath;
    bool mCurvesToLink = false;
};

} // namespace Ro3
