/*
 * Keeps per-cell index lists beside one shared vertex array and can flatten them into the mesh's
 * own index array. Slices come from AddSlice or from Load, which sizes the table from the grid
 * size before a slice goes in. Loading has two stages: Load reads the slices and notes the grid's
 * id, then Link resolves the arrays and the grid and only then can measure the indices against the
 * vertices. The completely-visible flag is not in the record, so a loaded mesh starts with it
 * false.
 */
#include "scene/geometry/SlicedMesh.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "render/Effect.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(SlicedMesh, "Ro3.SlicedMesh", TriMesh);
RO3_REGISTER_FACTORY(SlicedMesh);

// Halves with integer division and works in 64 bits: 5 gives 5 × 2 + 1 = 11, and 0 gives 1. 65536
// gives 2147483649, which exceeds INT32_MAX and so returns 0. A negative size also has a product
// of zero or more, so −4 yields 9.
int32_t SlicedMesh::BucketsForGridSize(int32_t gridSize)
{
    const int64_t buckets = static_cast<int64_t>(gridSize) * (gridSize / 2) + 1;
    return buckets >= 1 && buckets <= INT32_MAX ? static_cast<int32_t>(buckets) : 0;
}

SlicedMesh::SlicedMesh() : mGridSize(0), mTotalIndexCount(0), mCompletelyVisible(false) {}

SlicedMesh::SlicedMesh(Vector3fArray* vertices, IntArray* indices, Vector3fArray* normals, GridCulling* grid,
                       int32_t gridSize)
    : TriMesh(vertices, indices, normals), mGrid(grid), mGridSize(gridSize), mTotalIndexCount(0),
      mCompletelyVisible(false)
{
    mSlices = std::make_unique<SliceTable>(std::max(1, BucketsForGridSize(gridSize)));
}

SlicedMesh::~SlicedMesh() = default;

bool SlicedMesh::AddSlice(const CellCoord& cell, const std::vector<int32_t>& indices, const OrientedBox& bound)
{
    if (!mSlices)
        mSlices = std::make_unique<SliceTable>(std::max(1, BucketsForGridSize(mGridSize)));
    Slice slice;
    slice.Indices.SetQuantity(static_cast<int32_t>(indices.size()));
    std::copy(indices.begin(), indices.end(), slice.Indices.begin());
    slice.Bound = new BoxBV(bound);
    if (!mSlices->Insert(cell, slice))
        return false;
    // Counted only after the insert succeeded, so a refused duplicate leaves the total as it was.
    mTotalIndexCount += slice.Indices.GetQuantity();
    return true;
}

const Slice* SlicedMesh::FindSlice(const CellCoord& cell) const { return mSlices ? mSlices->Find(cell) : nullptr; }

void SlicedMesh::SetCompletelyVisible(bool visible)
{
    mCompletelyVisible = visible;
    if (visible && mSlices) {
        // The array keeps its capacity; slices that no longer fit are left out.
        const int32_t capacity = GetIndices() != nullptr ? GetIndices()->GetMaxQuantity() : 0;
        auto* data = new int32_t[static_cast<size_t>(std::max(capacity, 1))];
        int32_t written = 0;
        for (Slice* slice = mSlices->GetFirst(); slice != nullptr; slice = mSlices->GetNext()) {
            const int32_t count = slice->Indices.GetQuantity();
            // Later, smaller slices may still fit: with capacity 12 and slices of 6, 9 and 3
            // indices, the 9 is passed over and 9 indices are written in all. Subtracting keeps
            // the test free of overflow.
            if (count > capacity - written)
                continue;
            std::copy(slice->Indices.begin(), slice->Indices.end(), data + written);
            written += count;
        }
        // The new array gets the buffer, and the name must be copied before SetIndices replaces
        // the old array.
        Ptr<IntArray> indices(new IntArray(written, data, 0));
        if (GetIndices() != nullptr)
            indices->SetName(GetIndices()->GetName());
        SetIndices(indices.Get());
    }
    if (GetVertices() != nullptr)
        GetVertices()->SetExternal(2);
    if (GetNormals() != nullptr)
        GetNormals()->SetExternal(2);
    for (int32_t i = 0; i < GetEffectQuantity(); ++i) {
        Effect* effect = GetEffect(i);
        if (effect == nullptr)
            continue;
        if (effect->GetColorRGBs() != nullptr)
            effect->GetColorRGBs()->SetExternal(2);
        if (effect->GetColorRGBAs() != nullptr)
            effect->GetColorRGBAs()->SetExternal(2);
        for (int32_t unit = 0; unit < effect->GetUVQuantity(); ++unit) {
            if (Vector2fArray* uvs = effect->GetUVs(unit))
                uvs->SetExternal(2);
        }
    }
    // Looked up again because the index array may have just been replaced; with false it is still
    // the old one, its contents untouched.
    if (GetIndices() != nullptr)
        GetIndices()->SetExternal(0);
}

void SlicedMesh::Load(Stream& stream, StreamLink& link)
{
    TriMesh::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    const char* name = GetName().GetText();
    stream.Read4(mGridSize);
    stream.Read4(mTotalIndexCount);
    int32_t count = 0;
    if (stream.HasLoadFailed() || !stream.ReadCount(count, SliceRecords::GetFixedBytes(stream), "SlicedMesh slice"))
        return;
    // The bucket of a slice is taken modulo the bucket count.
    const int32_t buckets = BucketsForGridSize(mGridSize);
    if (buckets < 1) {
        LogError("SlicedMesh::Load: '%s' has grid size %d, which gives no slice table", name, mGridSize);
        stream.FailLoad();
        return;
    }
    // A few bytes of file could ask for a huge table, so one pointer per bucket has to be granted
    // before allocating.
    if (!stream.GrantSpareBytes(static_cast<int64_t>(buckets) * static_cast<int64_t>(sizeof(void*)))) {
        LogError("SlicedMesh::Load: '%s' has grid size %d, a table larger than the file can back", name, mGridSize);
        stream.FailLoad();
        return;
    }
    mSlices = std::make_unique<SliceTable>(buckets);
    if (!SliceRecords::Load(stream, count, *mSlices, "SlicedMesh", name)) {
        stream.FailLoad();
        return;
    }
    // The grid's id comes last in the record, so it is added after those of TriMesh; Link resolves
    // them in the same order.
    uint32_t id = 0;
    stream.Read4(id);
    link.Add(id);
}

void SlicedMesh::Link(Stream& stream, StreamLink& link)
{
    TriMesh::Link(stream, link);
    link.LinkNext(stream, mGrid);
    // Meaningful only after TriMesh::Link has resolved the vertex array. Without vertices the
    // count is 0 and every slice that has an index is dropped.
    const int32_t vertexCount = GetVertices() != nullptr ? GetVertices()->GetQuantity() : 0;
    if (mSlices)
        SliceRecords::DropSlicesBeyond(*mSlices, vertexCount, "SlicedMesh", GetName().GetText());
    if (vertexCount > MAX_SHORT_INDEX_VERTICES)
        LogError("SlicedMesh::Load: %s with %d vertices does not fit 16-bit index buffers.", GetName().GetText(),
                 vertexCount);
}

bool SlicedMesh::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!TriMesh::Register(stream, owner, referenceText))
        return false;
    stream.RegisterReference(mGrid.Get(), this, referenceText);
    return true;
}

void SlicedMesh::Save(Stream& stream)
{
    TriMesh::Save(stream);
    stream.Write4(mGridSize);
    stream.Write4(mTotalIndexCount);
    if (mSlices) {
        stream.Write4(SliceRecords::CountStored(*mSlices));
        SliceRecords::Save(stream, *mSlices);
    } else {
        stream.Write4(int32_t(0));
    }
    stream.WritePointer(mGrid.Get());
}

int32_t SlicedMesh::GetMemoryUsed() const
{
    int32_t bytes = TriMesh::GetMemoryUsed() + static_cast<int32_t>(sizeof(SlicedMesh) - sizeof(TriMesh));
    if (mSlices)
        bytes += 8 * mSlices->GetBucketCount() + 4 * SliceRecords::CountIndices(*mSlices) +
                 mSlices->GetCount() * static_cast<int32_t>(sizeof(Slice) + sizeof(BoxBV));
    return bytes;
}

int32_t SlicedMesh::GetDiskUsed(const Stream& stream) const
{
    // Sixteen bytes are the grid size, the total, the slice count and the grid reference, four
    // each.
    return TriMesh::GetDiskUsed(stream) + 16 + (mSlices ? SliceRecords::GetDiskUsed(stream, *mSlices) : 0);
}

} // namespace Ro3
