/*
 * Writes replay camera records to bytes, reads them back and compares the fields and the two
 * linked curves, then checks that damaged records are refused. MakeSpot supplies the filled record
 * for the round trip, while the damage tests start from a record without curves and change single
 * floats or cut off its end. The failure cases expect both a null object and, for changed values,
 * a log message naming the loader.
 */
#include "scene/cameras/ReplayCamera.h"

#include "scene/cameras/CameraTestSupport.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ReplayCameraTestLocal {

using namespace Ro3;
using namespace Ro3Test;

// Exactly representable as a float and unlike the other values in the record, so a search for its
// bytes finds startSpeed.
constexpr float kMarker = 12345.5f;

// Gives the fields values other than the defaults checked below, so that a field the loader skips
// shows up as a difference; zoomPercent, for one, is 0 where a new record has 1.
Ptr<ReplayCamera> MakeSpot()
{
    Ptr<ReplayCamera> spot(new ReplayCamera());
    spot->SetName("spot");
    // Fills the matrix with 0, 0.5, 1 up to 7.5. This is no rotation, but the record must keep the
    // numbers as they are.
    for (int i = 0; i < 16; ++i)
        spot->placement.m[i] = 0.5f * static_cast<float>(i);
    spot->region.center = Vector3f(1, 2, 3);
    spot->region.extent[0] = 4.0f;
    spot->region.extent[1] = 5.0f;
    spot->region.extent[2] = 6.0f;
    spot->startSpeed = kMarker;
    spot->maxAcceleration = 2.0f;
    spot->deceleration = 3.0f;
    spot->startFov = 40.0f;
    spot->targetFov = 50.0f;
    spot->zoomPercent = 0.0f;
    spot->reserved = 7.0f;
    spot->fovRate = 8.0f;
    spot->roll = 0.1f;
    spot->priority = 4;
    spot->lookMode = 1;
    spot->group = 2;
    spot->SetRail(StraightCurve(Vector3f(0, 0, 0), Vector3f(10, 0, 0)).Get());
    spot->SetPath(StraightCurve(Vector3f(0, 5, 0), Vector3f(0, 5, 10)).Get());
    return spot;
}

TEST(ReplayCamera, DefaultsOfANewRecord)
{
    ReplayCamera spot;
    EXPECT_FLOAT_EQ(spot.startFov, 90.0f);
    EXPECT_FLOAT_EQ(spot.targetFov, 90.0f);
    EXPECT_FLOAT_EQ(spot.zoomPercent, 1.0f);
    EXPECT_FLOAT_EQ(spot.fovRate, 1.0f);
    EXPECT_EQ(spot.priority, 1);
    EXPECT_EQ(spot.lookMode, 2);
    EXPECT_EQ(spot.group, 1);
    EXPECT_EQ(spot.GetPlacementPosition(), Vector3f(0, 0, 0));
    EXPECT_EQ(spot.placement.m[0], 1.0f);
    EXPECT_EQ(spot.placement.m[15], 1.0f);
}

TEST(ReplayCamera, RoundTripKeepsEveryFieldAndBothCurves)
{
    Ptr<ReplayCamera> spot = MakeSpot();
    Stream stream;
    const std::vector<uint8_t> bytes = SaveObjects({spot.Get()}, stream);
    ASSERT_FALSE(bytes.empty());
    // The sizes of the scene-object part plus the record, and the curves in memory.
    Ptr<ReplayCamera> blank(new ReplayCamera());
    // The size depends on the name, so the blank needs the same one.
    blank->SetName("spot");
    // Equal although only one of them has curves: the record holds links of a fixed size, and the
    // curves are objects of their own in the file.
    EXPECT_EQ(spot->GetDiskUsed(stream), blank->GetDiskUsed(stream));
    // The 180 bytes are 64 for the placement, 60 for the region (center, three axes, three
    // extents), 36 for nine floats, 12 for three integers and 8 for the two curve links. A new
    // stored field changes this number and the cuts in the last test.
    EXPECT_EQ(spot->GetDiskUsed(stream), static_cast<SceneObject*>(blank.Get())->SceneObject::GetDiskUsed(stream) + 180);
    // Unlike the size on disk, the memory count includes the curves.
    EXPECT_EQ(spot->GetMemoryUsed(),
              blank->GetMemoryUsed() + spot->GetRail()->GetMemoryUsed() + spot->GetPath()->GetMemoryUsed());
    Ptr<Object> object = LoadOne(bytes);
    ReplayCamera* loaded = As<ReplayCamera>(object);
    ASSERT_NE(loaded, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(loaded->placement.m[i], spot->placement.m[i]) << i;
    EXPECT_EQ(loaded->region.center, Vector3f(1, 2, 3));
    for (int axis = 0; axis < 3; ++axis) {
        // MakeSpot leaves the axes alone, so they are compared with the source and not with
        // written-out numbers.
        EXPECT_EQ(loaded->region.axis[axis], spot->region.axis[axis]);
        EXPECT_EQ(loaded->region.extent[axis], spot->region.extent[axis]);
    }
    EXPECT_EQ(loaded->startSpeed, kMarker);
    EXPECT_EQ(loaded->maxAcceleration, 2.0f);
    EXPECT_EQ(loaded->deceleration, 3.0f);
    EXPECT_EQ(loaded->startFov, 40.0f);
    EXPECT_EQ(loaded->targetFov, 50.0f);
    EXPECT_EQ(loaded->zoomPercent, 0.0f);
    EXPECT_EQ(loaded->reserved, 7.0f);
    EXPECT_EQ(loaded->fovRate, 8.0f);
    EXPECT_EQ(loaded->roll, 0.1f);
    EXPECT_EQ(loaded->priority, 4);
    EXPECT_EQ(loaded->lookMode, 1);
    EXPECT_EQ(loaded->group, 2);
    ASSERT_NE(loaded->GetRail(), nullptr);
    ASSERT_NE(loaded->GetPath(), nullptr);
    EXPECT_NEAR(loaded->GetRail()->GetLength(), spot->GetRail()->GetLength(), 1e-4f);
    EXPECT_TRUE(Near(loaded->GetPath()->GetPosition(0.0f), Vector3f(0, 5, 0)));
}

TEST(ReplayCamera, RecordWithoutCurvesLinksToNone)
{
    Ptr<ReplayCamera> spot(new ReplayCamera());
    // A missing curve must be stored as an empty link that loads as null, not as an error.
    Ptr<Object> object = LoadOne(SaveOne(spot.Get()));
    ReplayCamera* loaded = As<ReplayCamera>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetRail(), nullptr);
    EXPECT_EQ(loaded->GetPath(), nullptr);
}

// The bytes of a saved record with the first occurrence of one float
// replaced by another.
std::vector<uint8_t> Replaced(std::vector<uint8_t> bytes, float from, float to)
{
    // The search works on raw bytes and stops at the first match, so the value must not occur
    // earlier in the file. The vector comes in by value, which leaves the caller's good bytes
    // unchanged for the next case.
    uint8_t pattern[4];
    std::memcpy(pattern, &from, 4);
    auto at = std::search(bytes.begin(), bytes.end(), pattern, pattern + 4);
    // An ASSERT can't be used in a function that returns a value, hence the separate check before
    // writing.
    EXPECT_NE(at, bytes.end());
    if (at != bytes.end())
        std::memcpy(&*at, &to, 4);
    return bytes;
}

TEST(ReplayCamera, HostileRecordsFailTheLoad)
{
    Ptr<ReplayCamera> spot(new ReplayCamera());
    spot->startSpeed = kMarker;
    spot->region.extent[1] = 2.5f;
    const std::vector<uint8_t> bytes = SaveOne(spot.Get());
    // The unchanged bytes must load, or the failures below would prove nothing.
    ASSERT_NE(LoadOne(bytes), nullptr);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The negative extent is a finite number, so it needs a check of its own besides the one for
    // NaN and infinity.
    const Case cases[] = {
        {"not finite", Replaced(bytes, kMarker, std::numeric_limits<float>::quiet_NaN())},
        {"infinite", Replaced(bytes, kMarker, std::numeric_limits<float>::infinity())},
        {"negative extent", Replaced(bytes, 2.5f, -2.5f)},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so a message from an earlier one can't satisfy the check.
        LogCapture log;
        EXPECT_EQ(LoadOne(c.bytes), nullptr) << c.what;
        EXPECT_TRUE(log.Contains(std::string("ReplayCamera::Load"))) << c.what;
    }
    // Cut anywhere inside the record: the load fails without reading past the end.
    for (size_t cut = bytes.size() - 180; cut < bytes.size(); cut += 7) {
        std::vector<uint8_t> shortened(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        LogCapture log;
        EXPECT_EQ(LoadOne(shortened), nullptr) << cut;
    }
}

} // namespace ReplayCameraTestLocal
