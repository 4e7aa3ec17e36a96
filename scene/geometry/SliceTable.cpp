/*
 * Moves slices between a SliceTable and the stream and checks what it reads. A writer stores
 * CountStored first and then calls Save; both, like GetDiskUsed, pass over slices without indices,
 * so the count matches the records. Load can reject only negative indices, because the vertices
 * are not linked yet; DropSlicesBeyond checks the upper end afterwards. GetFirst and GetNext keep
 * their position in the table, so a walk must not start another walk over the same table.
 */
#include "scene/geometry/SliceTable.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"

#include <cstdlib>
#include <vector>

namespace Ro3 {

namespace SliceRecords {

namespace {
bool HasAxes(const Stream& stream) { return stream.GetVersion().GetValue() > 108; }
} // namespace

// Two cell indices (8 bytes), centre (12), extents (12) and index count (4) make 36; three axes of
// 12 bytes add another 36, giving 72 when the version value is above 108.
int32_t GetFixedBytes(const Stream& stream) { return 36 + (HasAxes(stream) ? 36 : 0); }

int32_t CountStored(SliceTable& slices)
{
    int32_t count = 0;
    for (Slice* slice = slices.GetFirst(); slice != nullptr; slice = slices.GetNext()) {
        if (slice->Indices.GetQuantity() > 0)
            ++count;
    }
    return count;
}

void Save(Stream& stream, SliceTable& slices)
{
    CellCoord cell;
    for (Slice* slice = slices.GetFirst(&cell); slice != nullptr; slice = slices.GetNext(&cell)) {
        const int32_t count = slice->Indices.GetQuantity();
        if (count == 0)
            continue;
        // A slice without a bound still needs its box fields in the record, so a default box is
        // written.
        const OrientedBox box = slice->Bound ? slice->Bound->GetBox() : OrientedBox();
        stream.Write4(cell.x);
        stream.Write4(cell.z);
        stream.Write4Array(3, &box.center.x);
        stream.Write4Array(3, box.extent);
        for (const Vector3f& axis : box.axis)
            stream.Write4Array(3, &axis.x);
        stream.Write4(count);
        stream.Write4Array(count, slice->Indices.begin());
    }
}

int32_t GetDiskUsed(const Stream& stream, SliceTable& slices)
{
    int32_t bytes = 0;
    for (Slice* slice = slices.GetFirst(); slice != nullptr; slice = slices.GetNext()) {
        if (slice->Indices.GetQuantity() > 0)
            bytes += GetFixedBytes(stream) + 4 * slice->Indices.GetQuantity();
    }
    return bytes;
}

bool Load(Stream& stream, int32_t count, SliceTable& slices, const char* className, const char* name)
{
    const bool withAxes = HasAxes(stream);
    for (int32_t i = 0; i < count; ++i) {
        CellCoord cell;
        OrientedBox box;
        stream.Read4(cell.x);
        stream.Read4(cell.z);
        stream.Read4Array(3, &box.center.x);
        stream.Read4Array(3, box.extent);
        // Without stored axes the box keeps those a default OrientedBox starts with.
        if (withAxes) {
            for (Vector3f& axis : box.axis)
                stream.Read4Array(3, &axis.x);
        }
        int32_t indexCount = 0;
        if (stream.HasLoadFailed() || !stream.ReadCount(indexCount, 4, "slice index"))
            return false;
        // Widened to 64 bits first, since the absolute value of INT32_MIN does not fit in 32.
        if (std::abs(static_cast<int64_t>(cell.x)) > GridCulling::MAX_CELL_INDEX ||
            std::abs(static_cast<int64_t>(cell.z)) > GridCulling::MAX_CELL_INDEX) {
            LogError("%s::Load: '%s' slice of cell (%d, %d) lies outside the grid", className, name, cell.x, cell.z);
            return false;
        }
        Slice slice;
        // ReadCount has held the index count against the bytes left, so this allocation cannot
        // outgrow the file.
        slice.Indices.SetQuantity(indexCount);
        stream.Read4Array(indexCount, slice.Indices.begin());
        if (stream.HasLoadFailed())
            return false;
        for (int32_t j = 0; j < indexCount; ++j) {
            if (slice.Indices[j] < 0) {
                LogError("%s::Load: '%s' slice of cell (%d, %d) has index %d", className, name, cell.x, cell.z,
                         slice.Indices[j]);
                return false;
            }
        }
        slice.Bound = new BoxBV(box);
        if (!slices.Insert(cell, slice))
            LogError("%s::Load: '%s' has a second slice for cell (%d, %d); it is left out", className, name, cell.x,
                     cell.z);
    }
    return true;
}

void DropSlicesBeyond(SliceTable& slices, int32_t vertexCount, const char* className, const char* name)
{
    // Cells are collected first and removed after the walk, because removing an entry during it
    // would disturb the table's iteration.
    std::vector<CellCoord> bad;
    CellCoord cell;
    for (Slice* slice = slices.GetFirst(&cell); slice != nullptr; slice = slices.GetNext(&cell)) {
        for (int32_t j = 0; j < slice->Indices.GetQuantity(); ++j) {
            if (slice->Indices[j] >= vertexCount) {
                LogError("%s::Link: '%s' slice of cell (%d, %d) has index %d beyond its %d vertices; the slice is "
                         "left out",
                         className, name, cell.x, cell.z, slice->Indices[j], vertexCount);
                bad.push_back(cell);
                break;
            }
        }
    }
    for (const CellCoord& drop : bad)
        slices.Remove(drop);
}

int32_t CountIndices(SliceTable& slices)
{
    int64_t total = 0;
    for (Slice* slice = slices.GetFirst(); slice != nullptr; slice = slices.GetNext())
        total += slice->Indices.GetQuantity();
    // Summed in 64 bits and capped at INT32_MAX rather than wrapping.
    return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

} // namespace SliceRecords

} // namespace Ro3
