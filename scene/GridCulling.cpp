/*
 * Keeps a table of boxed cells and, for a camera, the list of those in view. Update turns the
 * camera's world position into a centre cell, searches around it by one of two walks, and compares
 * the result with the list before it. Both walks pass each cell through the same radius test and
 * then the same box test, so they differ in cost and order but not in the cells found. The table
 * and the list of all cells are filled together and must stay in step, since one walk reads the
 * list and the other probes the table. Loading rebuilds both from the stream after checking the
 * sizes that the index arithmetic divides by.
 */
#include "scene/GridCulling.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "scene/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GridCulling, "Ro3.GridCulling", SceneObject);
RO3_REGISTER_FACTORY(GridCulling);

namespace {

// A radius from a distance: ⌈d / size⌉ + 1, kept inside the int range.
int32_t RadiusFor(float distance, float cellSize)
{
    // The division runs in double and the clamp comes before the cast, because converting an
    // out-of-range double to int is undefined. A distance of 250 with cells of 100 gives 3 + 1 =
    // 4, and a distance of 0 still gives 1.
    const double cells = std::ceil(static_cast<double>(distance) / static_cast<double>(cellSize)) + 1.0;
    // Zero divided by zero lands here, for instance a zero distance before a cell size is set.
    // std::clamp would pass a NaN through to the cast.
    if (std::isnan(cells))
        return 0;
    return static_cast<int32_t>(std::clamp(cells, -1e9, 1e9));
}

// The truncated quotient, minus one below zero; far-off or undefined
// positions are kept inside the int range.
int32_t CellIndex(float coordinate, float cellSize)
{
    // With cells of 100, 250 gives 2 and -50 gives 0 - 1 = -1. Without the extra step down, the
    // cells on both sides of the origin would share index 0.
    const double quotient = static_cast<double>(coordinate) / static_cast<double>(cellSize);
    if (quotient != quotient)
        return 0;
    const double limit = 1e9;
    const double truncated = std::trunc(quotient < -limit ? -limit : (quotient > limit ? limit : quotient));
    return static_cast<int32_t>(truncated) - (coordinate < 0.0f ? 1 : 0);
}

// Rejects zero, negative, infinite and NaN sizes, each of which would make the quotients above
// meaningless.
bool IsCellSize(float size) { return std::isfinite(size) && size > 0.0f; }

// Bytes of one cell in a stream: two 4-byte indices, then centre and extents as six floats. The
// axes add nine floats.
constexpr int32_t kCellBytes = 8 + 24;
constexpr int32_t kAxesBytes = 36;

} // namespace

GridCulling::GridCulling()
    : mCellSizeX(0.0f), mCellSizeZ(0.0f), mGridExtra(0), mCellTableSize(0), mChanged(false), mCullRadius(3),
      mExcludeRadius(0), mExcludeEnabled(false), mCullDistance(0.0f)
{
    // A camera with unit axes can't equal an all-zero frame, so the first Update with one always
    // searches.
    for (Vector3f& column : mLastCameraFrame)
        column = Vector3f(0.0f, 0.0f, 0.0f);
}

// The delegated constructor supplies the cull radius of 3 and no exclusion, which hold until the
// distances are set.
GridCulling::GridCulling(float cellSizeX, float cellSizeZ, int32_t tableSize) : GridCulling()
{
    mCellSizeX = cellSizeX;
    mCellSizeZ = cellSizeZ;
    mCellTableSize = tableSize < 1 ? 1 : tableSize;
    mCells = std::make_unique<CellTable>(mCellTableSize);
}

GridCulling::~GridCulling() = default;

bool GridCulling::AddCell(const CellCoord& cell, const OrientedBox& box)
{
    if (!mCells)
        mCells = std::make_unique<CellTable>(mCellTableSize < 1 ? 1 : mCellTableSize);
    // A refused duplicate returns before the list is touched. Otherwise the list would hold the
    // cell twice and CollectFromList would report it twice.
    if (!mCells->Insert(cell, Ptr<BoxBV>(new BoxBV(box))))
        return false;
    mAllCells.Append(cell);
    return true;
}

// The radius counts cells by their x size and is used along z as well, so with oblong cells the
// reach along z differs from the distance. The new radius takes effect at the next Update that
// sees the camera's frame differ.
void GridCulling::SetCullDistance(float distance)
{
    mCullDistance = distance;
    mCullRadius = RadiusFor(distance, mCellSizeX);
}

void GridCulling::SetExcludeDistance(float distance)
{
    mExcludeRadius = RadiusFor(distance, mCellSizeX);
    // The flag is needed because a distance of 0 still yields a radius of 1, which would cut out
    // the nine cells around the camera.
    mExcludeEnabled = distance > 0.0f;
}

// The table keeps ownership of the returned box.
BoxBV* GridCulling::FindCell(const CellCoord& cell) const
{
    if (!mCells)
        return nullptr;
    Ptr<BoxBV>* box = mCells->Find(cell);
    return box != nullptr ? box->Get() : nullptr;
}

CellCoord GridCulling::GetCellOf(float x, float z) const
{
    return CellCoord{CellIndex(x, mCellSizeX), CellIndex(z, mCellSizeZ)};
}

bool GridCulling::IsCandidate(const CellCoord& center, const CellCoord& cell) const
{
    // Widened to 64 bits because the difference of two int indices can overflow an int.
    const int64_t dx = std::llabs(static_cast<int64_t>(cell.x) - center.x);
    const int64_t dz = std::llabs(static_cast<int64_t>(cell.z) - center.z);
    if (dx > mCullRadius || dz > mCullRadius)
        return false;
    // Both tests are squares, so a cell is excluded when it is near along both axes. With cull
    // radius 3 and exclude radius 1, offset (1, 1) is dropped while (2, 0) and (3, 3) stay.
    return !(mExcludeEnabled && dx <= mExcludeRadius && dz <= mExcludeRadius);
}

void GridCulling::TestCell(Camera& camera, const CellCoord& cell, Array<CellCoord>& visible) const
{
    BoxBV* box = FindCell(cell);
    if (box == nullptr)
        return;
    // Set again for each cell so that every box meets all planes, whatever state an earlier test
    // left. Update restores the caller's state; direct callers of the two walks must do so
    // themselves.
    camera.SetPlaneState(0xFFFFFFFFu);
    if (!camera.Culled(*box))
        visible.Append(cell);
}

void GridCulling::CollectFromList(Camera& camera, const CellCoord& center, Array<CellCoord>& visible) const
{
    for (int32_t i = 0; i < mAllCells.GetQuantity(); ++i) {
        if (IsCandidate(center, mAllCells[i]))
            TestCell(camera, mAllCells[i], visible);
    }
}

void GridCulling::CollectFromSquare(Camera& camera, const CellCoord& center, Array<CellCoord>& visible) const
{
    // The loop counters are 64-bit so that a centre near the int limits neither wraps nor loops
    // forever; indices no cell can have are skipped. The radius test inside still matters for the
    // excluded inner square.
    const int64_t r = mCullRadius;
    for (int64_t x = center.x - r; x <= center.x + r; ++x) {
        for (int64_t z = center.z - r; z <= center.z + r; ++z) {
            if (x < INT32_MIN || x > INT32_MAX || z < INT32_MIN || z > INT32_MAX)
                continue;
            const CellCoord cell{static_cast<int32_t>(x), static_cast<int32_t>(z)};
            if (IsCandidate(center, cell))
                TestCell(camera, cell, visible);
        }
    }
}

void GridCulling::Update(Camera* camera)
{
    // A null camera or an unmoved one leaves both lists as they were and reports no change.
    mChanged = false;
    if (camera == nullptr)
        return;
    const Vector3f frame[4] = {camera->GetWorldLocation(), camera->GetWorldRight(), camera->GetWorldUp(),
                               camera->GetWorldDirection()};
    bool same = true;
    for (int32_t i = 0; i < 4; ++i)
        same = same && frame[i] == mLastCameraFrame[i];
    if (same)
        return;
    for (int32_t i = 0; i < 4; ++i)
        mLastCameraFrame[i] = frame[i];
    // Must be copied before the list is emptied, as it is what the new result is compared with.
    mPreviousVisibleCells = mVisibleCells;
    mVisibleCells.SetQuantity(0);

    const CellCoord center = GetCellOf(frame[0].x, frame[0].z);
    const uint32_t planeState = camera->GetPlaneState();
    // A sparse grid is walked by its stored cells, a dense one by the square
    // (never larger than the table then). A negative radius holds no cell.
    const double side = 2.0 * static_cast<double>(mCullRadius) + 1.0;
    // Computed in double because a large radius squared can exceed 64 bits. Radius 3 spans 49
    // cells: 48 stored cells are walked by the list, 49 or more by the square.
    if (mCullRadius >= 0) {
        if (static_cast<double>(GetCellQuantity()) < side * side)
            CollectFromList(*camera, center, mVisibleCells);
        else
            CollectFromSquare(*camera, center, mVisibleCells);
    }
    camera->SetPlaneState(planeState);

    if (mVisibleCells.GetQuantity() != mPreviousVisibleCells.GetQuantity()) {
        mChanged = true;
        return;
    }
    // Compared position by position, so the same cells in another order count as a change.
    for (int32_t i = 0; i < mVisibleCells.GetQuantity() && !mChanged; ++i)
        mChanged = mVisibleCells[i] != mPreviousVisibleCells[i];
}

bool GridCulling::LoadCells(Stream& stream, int32_t count, bool withAxes)
{
    const char* name = GetName().GetText();
    for (int32_t i = 0; i < count; ++i) {
        CellCoord cell;
        OrientedBox box;
        stream.Read4(cell.x);
        stream.Read4(cell.z);
        stream.Read4Array(3, &box.center.x);
        stream.Read4Array(3, box.extent);
        // Older records have no axes, so the box keeps those it was constructed with.
        if (withAxes) {
            for (Vector3f& axis : box.axis)
                stream.Read4Array(3, &axis.x);
        }
        if (stream.HasLoadFailed())
            return false;
        // Widened first, since the absolute value of the lowest int does not fit an int.
        if (std::abs(static_cast<int64_t>(cell.x)) > MAX_CELL_INDEX ||
            std::abs(static_cast<int64_t>(cell.z)) > MAX_CELL_INDEX) {
            LogError("GridCulling::Load: '%s' cell (%d, %d) lies outside the grid", name, cell.x, cell.z);
            return false;
        }
        if (!mCells->Insert(cell, Ptr<BoxBV>(new BoxBV(box)))) {
            LogError("GridCulling::Load: '%s' holds cell (%d, %d) twice; the second is left out", name, cell.x,
                     cell.z);
            continue;
        }
        mAllCells.Append(cell);
    }
    return true;
}

void GridCulling::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    const char* name = GetName().GetText();
    stream.Read4(mCellSizeX);
    stream.Read4(mCellSizeZ);
    stream.Read4(mGridExtra);
    stream.Read4(mCellTableSize);
    if (stream.HasLoadFailed())
        return;
    if (!IsCellSize(mCellSizeX) || !IsCellSize(mCellSizeZ)) {
        LogError("GridCulling::Load: '%s' has cells of size %g by %g", name, mCellSizeX, mCellSizeZ);
        stream.FailLoad();
        return;
    }
    // The bucket of a cell is taken modulo the table size.
    if (mCellTableSize < 1) {
        LogError("GridCulling::Load: '%s' has a cell table of %d buckets", name, mCellTableSize);
        stream.FailLoad();
        return;
    }
    // Checked before allocating, so a damaged bucket count can't demand a huge table. The product
    // is taken in 64 bits.
    if (!stream.GrantSpareBytes(static_cast<int64_t>(mCellTableSize) * static_cast<int64_t>(sizeof(void*)))) {
        LogError("GridCulling::Load: '%s' asks for a cell table of %d buckets, more than the file can back", name,
                 mCellTableSize);
        stream.FailLoad();
        return;
    }
    const bool withAxes = stream.GetVersion().GetValue() > 108;
    int32_t count = 0;
    // Passing the record size, 32 or 68 bytes, lets the count be checked against the data before
    // space is reserved for it.
    if (!stream.ReadCount(count, kCellBytes + (withAxes ? kAxesBytes : 0), "GridCulling cell"))
        return;
    mCells = std::make_unique<CellTable>(mCellTableSize);
    mVisibleCells.SetQuantity(0);
    mPreviousVisibleCells.SetQuantity(0);
    mAllCells.SetQuantity(0);
    mAllCells.Reserve(count, true);
    if (!LoadCells(stream, count, withAxes)) {
        stream.FailLoad();
        return;
    }
    // Older files end here, and the radii, flag and distance keep their present values.
    if (stream.GetVersion().GetValue() > 105) {
        stream.Read4(mCullRadius);
        stream.Read4(mExcludeRadius);
        stream.ReadBool(mExcludeEnabled);
        stream.Read4(mCullDistance);
    }
}

// Writes the axes and the trailing culling fields unconditionally, matching the newest layout Load
// reads. Cells go out in the table's walking order, so a reloaded grid may list them differently.
void GridCulling::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.Write4(mCellSizeX);
    stream.Write4(mCellSizeZ);
    stream.Write4(mGridExtra);
    stream.Write4(mCellTableSize);
    stream.Write4(GetCellQuantity());
    if (mCells) {
        CellCoord cell;
        for (Ptr<BoxBV>* box = mCells->GetFirst(&cell); box != nullptr; box = mCells->GetNext(&cell)) {
            const OrientedBox& stored = (*box)->GetBox();
            stream.Write4(cell.x);
            stream.Write4(cell.z);
            stream.Write4Array(3, &stored.center.x);
            stream.Write4Array(3, stored.extent);
            for (const Vector3f& axis : stored.axis)
                stream.Write4Array(3, &axis.x);
        }
    }
    stream.Write4(mCullRadius);
    stream.Write4(mExcludeRadius);
    stream.WriteBool(mExcludeEnabled);
    stream.Write4(mCullDistance);
}

int32_t GridCulling::GetMemoryUsed() const
{
    return SceneObject::GetMemoryUsed() + static_cast<int32_t>(sizeof(GridCulling) - sizeof(SceneObject)) +
           GetCellQuantity() * static_cast<int32_t>(sizeof(BoxBV) + 32) + mCellTableSize * 8 +
           8 * (mAllCells.GetQuantity() + mVisibleCells.GetQuantity() + mPreviousVisibleCells.GetQuantity());
}

int32_t GridCulling::GetDiskUsed(const Stream& stream) const
{
    const int32_t version = stream.GetVersion().GetValue();
    const int32_t cells = GetCellQuantity();
    // The 20 bytes are the five leading fields and the 13 are three 4-byte values and a one-byte
    // flag. Ten cells at version 109 take 20 + 320 + 360 + 13 = 713 bytes beyond the base part.
    return SceneObject::GetDiskUsed(stream) + 20 + kCellBytes * cells + (version > 108 ? kAxesBytes * cells : 0) +
           (version > 105 ? 13 : 0);
}

} // namespace Ro3
