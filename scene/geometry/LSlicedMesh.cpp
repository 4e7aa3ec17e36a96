/*
 * Keeps a large mesh's triangle indices per grid cell and packs those of the visible cells into
 * one index buffer for drawing. Draw updates the grid, checks loaded slices, makes room and lets
 * PrepareIndices refill the buffer through WriteSlices. The buffer is sized by mMaxIndexCount,
 * which must be recomputed whenever the slice table changes. After loading, Link marks the slices
 * unchecked, and CheckSlices tests them once the vertices are there.
 */
#include "scene/geometry/LSlicedMesh.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "render/Renderer.h"
#include "scene/geometry/IndexValues.h"
#include "scene/geometry/SlicedMesh.h"
#include "scene/geometry/TriMeshConversion.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(LSlicedMesh, "Ro3.LSlicedMesh", LMesh);
RO3_REGISTER_FACTORY(LSlicedMesh);

namespace {

// Null tells the caller that the mesh is not a sliced one. The hints are ignored because the
// sliced form fixes its own: static vertices and write-only dynamic indices.
Ptr<LMesh> ConvertSliced(TriMesh& mesh, int32_t /*vertexHint*/, int32_t /*indexHint*/)
{
    if (!mesh.IsDerived(SlicedMesh::TYPE))
        return Ptr<LMesh>();
    return Ptr<LMesh>(new LSlicedMesh(static_cast<SlicedMesh&>(mesh)));
}

// Constructing the static object below installs the converter during static initialisation, before
// main code asks for a conversion.
struct ConversionInstaller {
    ConversionInstaller() { RegisterSlicedMeshConversion(); }
};
const ConversionInstaller gInstaller;

// Normals are declared only when the source has them, and a source without positions gives an
// interface of 0 vertices.
VertexInterface* MakeVertices(SlicedMesh& sliced)
{
    Ptr<VertexDeclaration> declaration(new VertexDeclaration());
    declaration->AddElement(VertexDeclaration::USAGE_POSITION, VertexDeclaration::TYPE_FLOAT3, 0,
                            VertexDeclaration::HINT_STATIC);
    if (sliced.GetNormals() != nullptr)
        declaration->AddElement(VertexDeclaration::USAGE_NORMAL, VertexDeclaration::TYPE_FLOAT3, 0,
                                VertexDeclaration::HINT_STATIC);
    const int32_t count = sliced.GetVertices() != nullptr ? sliced.GetVertices()->GetQuantity() : 0;
    return new VertexInterface(declaration.Get(), count);
}

// A missing source is simply skipped, so the constructor can call this for normals without testing
// for them. The shorter of the two sides limits the copy.
void WriteVectors(VertexInterface& vertices, int32_t usage, const Vector3fArray* source)
{
    if (source == nullptr || source->GetData() == nullptr)
        return;
    VertexAccess* access = vertices.GetVertexAccess(VertexInterface::WRITE, usage, 0, false);
    if (access == nullptr)
        return;
    const int32_t count = std::min(source->GetQuantity(), access->GetQuantity());
    for (int32_t i = 0; i < count; ++i) {
        float* values = access->Get<float>(i);
        values[0] = source->GetData()[i].x;
        values[1] = source->GetData()[i].y;
        values[2] = source->GetData()[i].z;
    }
    vertices.ReleaseVertexAccess(access);
}

} // namespace

void RegisterSlicedMeshConversion() { SetSlicedMeshConverter(&ConvertSliced); }

LSlicedMesh::LSlicedMesh()
    : mSlices(SLICE_BUCKETS), mCompletelyVisible(false), mMaxIndexCount(0), mSlicesChecked(true)
{
}

LSlicedMesh::LSlicedMesh(SlicedMesh& sliced)
    : LMesh(new IndexInterface(IndexBuffer::HINT_DYNAMIC_WRITE, 0), MakeVertices(sliced)), mSlices(SLICE_BUCKETS),
      mCompletelyVisible(false), mMaxIndexCount(0), mSlicesChecked(true)
{
    const int32_t vertexCount = sliced.GetVertices() != nullptr ? sliced.GetVertices()->GetQuantity() : 0;
    // 16-bit indices reach 0 to 65535, so 65536 vertices just fit. WriteIndexValue would store
    // index 65536 as 0 in a 16-bit slot.
    if (vertexCount > MAX_SHORT_INDEX_VERTICES)
        LogError("LSlicedMesh::LSlicedMesh: %s with %d vertices does not fit 16-bit index buffers.",
                 sliced.GetName().GetText(), vertexCount);
    GetIndices()->SetShared(false);
    GetIndices()->SetIndexQuantity(0);
    WriteVectors(*GetVertices(), VertexDeclaration::USAGE_POSITION, sliced.GetVertices());
    WriteVectors(*GetVertices(), VertexDeclaration::USAGE_NORMAL, sliced.GetNormals());

    mGrid = sliced.GetGrid();
    if (SliceTable* slices = sliced.GetSlices()) {
        CellCoord cell;
        for (Slice* slice = slices->GetFirst(&cell); slice != nullptr; slice = slices->GetNext(&cell))
            mSlices.Insert(cell, *slice);
    }
    mMaxIndexCount = SliceRecords::CountIndices(mSlices);

    // The transforms and bounds travel with their "current" flags, so a value that was out of date
    // in the source stays marked so here.
    SetLocal(sliced.GetLocal());
    SetWorld(sliced.GetWorld());
    SetWorldIsCurrent(sliced.IsWorldCurrent());
    SetWorldBound(sliced.GetWorldBound());
    SetWorldBoundIsCurrent(sliced.IsWorldBoundCurrent());
    SetForceCull(sliced.GetForceCull());
    SetModelBound(sliced.GetModelBound());

    // The name must be set first, as the others are built from it: "Hill" gives "Hill-II",
    // "Hill-VI" and "Hill-Grid".
    SetName(sliced.GetName());
    GetIndices()->SetName(GetName() + "-II");
    GetVertices()->SetName(GetName() + "-VI");
    if (mGrid)
        mGrid->SetName(GetName() + "-Grid");
}

LSlicedMesh::~LSlicedMesh() = default;

// The caller must keep the indices within the vertices, since they are not tested here. Only the
// needed count is updated; the buffer itself grows at the next Bind, Draw or SetCompletelyVisible.
bool LSlicedMesh::AddSlice(const CellCoord& cell, const std::vector<int32_t>& indices, const OrientedBox& bound)
{
    Slice slice;
    slice.Indices.SetQuantity(static_cast<int32_t>(indices.size()));
    std::copy(indices.begin(), indices.end(), slice.Indices.begin());
    slice.Bound = new BoxBV(bound);
    if (!mSlices.Insert(cell, slice))
        return false;
    mMaxIndexCount = SliceRecords::CountIndices(mSlices);
    return true;
}

const Slice* LSlicedMesh::FindSlice(const CellCoord& cell) const
{
    return const_cast<SliceTable&>(mSlices).Find(cell);
}

// Grows but never shrinks: with 900 indices needed, room for 1200 is kept, while room for 600 is
// replaced by a new interface of 900. The old contents are not carried over, so the indices have
// to be written again.
void LSlicedMesh::EnsureIndexInterface()
{
    if (GetIndices() != nullptr && GetIndices()->GetMaxIndexQuantity() >= mMaxIndexCount)
        return;
    Ptr<IndexInterface> indices(new IndexInterface(IndexBuffer::HINT_DYNAMIC_WRITE, mMaxIndexCount));
    indices->SetName(GetName() + "-II");
    SetIndexInterface(indices.Get());
}

// A null cell list means the whole table. The index interface must exist, so callers create it or
// test for it first; a refused lock counts as nothing written.
int32_t LSlicedMesh::WriteSlices(const Array<CellCoord>* cells, const char* tooSmallFormat)
{
    IndexInterface* indices = GetIndices();
    const int32_t capacity = indices->GetMaxIndexQuantity();
    // Each slice written below sets the count back to the indices in use. If none is written it
    // stays at the capacity, which is why PrepareIndices then sets it to 0.
    if (cells != nullptr)
        indices->SetIndexQuantity(capacity);
    VertexAccess* access = indices->GetIndexAccess(IndexInterface::WRITE, 0, capacity, false);
    if (access == nullptr)
        return 0;
    int32_t written = 0;
    const auto write = [&](const Slice& slice) {
        const int32_t count = slice.Indices.GetQuantity();
        // With capacity 10 and 6 written, a slice of 6 is skipped because 6 > 4, yet a later slice
        // of 3 still goes in and makes 9. Subtracting avoids an overflowing sum.
        if (count > capacity - written || count > access->GetQuantity() - written) {
            LogError(tooSmallFormat, capacity, GetName().GetText());
            return;
        }
        indices->SetIndexQuantity(written + count);
        for (int32_t j = 0; j < count; ++j)
            WriteIndexValue(*access, written + j, static_cast<uint32_t>(slice.Indices[j]));
        written += count;
    };
    if (cells != nullptr) {
        for (int32_t i = 0; i < cells->GetQuantity(); ++i) {
            if (const Slice* slice = mSlices.Find((*cells)[i]))
                write(*slice);
        }
    } else {
        // The table itself keeps the position of this walk, so the loop must not start another one
        // over mSlices.
        for (Slice* slice = mSlices.GetFirst(); slice != nullptr; slice = mSlices.GetNext())
            write(*slice);
    }
    indices->ReleaseIndexAccess(access);
    return written;
}

// The full set is written once, here. While the flag is set PrepareIndices does nothing, so slices
// added later need another call to get into the buffer.
void LSlicedMesh::SetCompletelyVisible(bool visible)
{
    EnsureIndexInterface();
    mCompletelyVisible = visible;
    if (visible)
        WriteSlices(nullptr, "LSlicedMesh::SetCompletelyVisible: IndexBuffer too small (%d) for mesh '%s'");
}

void LSlicedMesh::PrepareIndices()
{
    if (!mGrid || mCompletelyVisible || GetIndices() == nullptr)
        return;
    bool fresh = GetIndices()->WasHardwareBufferSet(false);
    if (!fresh && GetVertices() != nullptr)
        fresh = GetVertices()->WasHardwareBufferSet(false);
    if (!fresh && !mGrid->IsChanged())
        return;
    // WriteSlices also returns 0 when the visible cells have no slices, none fits or the lock is
    // refused. All these cases fall through to the count of 0, so that old indices are not drawn.
    const Array<CellCoord>& visible = mGrid->GetVisibleCells();
    if (visible.GetQuantity() > 0 &&
        WriteSlices(&visible, "LSlicedMesh::PrepareIndices: error, IndexBuffer is too small (%d), for mesh '%s'") > 0)
        return;
    GetIndices()->SetIndexQuantity(0);
}

void LSlicedMesh::Bind(Renderer* renderer, SoundRenderer* soundRenderer)
{
    // Checking comes first because dropping slices can lower the count the interface is sized by;
    // the base then binds the final interface.
    CheckSlices();
    EnsureIndexInterface();
    LMesh::Bind(renderer, soundRenderer);
}

void LSlicedMesh::Draw(Renderer* renderer, bool /*noCull*/)
{
    if (renderer == nullptr)
        return;
    // Must run before PrepareIndices, which asks the grid whether its cells changed and which are
    // visible.
    if (mGrid)
        mGrid->Update(renderer->GetCamera());
    // A mesh drawn before it was bound gets its index room first.
    CheckSlices();
    EnsureIndexInterface();
    PrepareIndices();
    renderer->DrawGeometry(this);
}

void LSlicedMesh::Load(Stream& stream, StreamLink& link)
{
    LMesh::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    int32_t count = 0;
    if (!stream.ReadCount(count, SliceRecords::GetFixedBytes(stream), "LSlicedMesh slice"))
        return;
    mSlices.RemoveAll();
    if (!SliceRecords::Load(stream, count, mSlices, "LSlicedMesh", GetName().GetText())) {
        // Marking the stream as failed makes the HasLoadFailed tests of derived classes stop their
        // reading too.
        stream.FailLoad();
        return;
    }
    mMaxIndexCount = SliceRecords::CountIndices(mSlices);
    // Only the grid's id is known now. It is added after the base's references, and Link has to
    // resolve them in that same order.
    uint32_t id = 0;
    stream.Read4(id);
    link.Add(id);
}

void LSlicedMesh::Link(Stream& stream, StreamLink& link)
{
    LMesh::Link(stream, link);
    link.LinkNext(stream, mGrid);
    // The vertices may not be ready at this point, so the test waits for OnLinked, or for the
    // first Bind or Draw.
    mSlicesChecked = false;
}

void LSlicedMesh::OnLinked()
{
    LMesh::OnLinked();
    CheckSlices();
}

// The flag makes this run once per link. Without a vertex interface the limit is 0, which no index
// can meet.
void LSlicedMesh::CheckSlices()
{
    if (mSlicesChecked)
        return;
    mSlicesChecked = true;
    const int32_t vertexCount = GetVertices() != nullptr ? GetVertices()->GetMaxVertexQuantity() : 0;
    SliceRecords::DropSlicesBeyond(mSlices, vertexCount, "LSlicedMesh", GetName().GetText());
    mMaxIndexCount = SliceRecords::CountIndices(mSlices);
}

bool LSlicedMesh::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!LMesh::Register(stream, owner, referenceText))
        return false;
    stream.RegisterReference(mGrid.Get(), this, referenceText);
    return true;
}

void LSlicedMesh::Save(Stream& stream)
{
    LMesh::Save(stream);
    // The stored count must match the slices that SliceRecords::Save writes, since Load reads
    // exactly that many before the grid's id.
    stream.Write4(SliceRecords::CountStored(mSlices));
    SliceRecords::Save(stream, mSlices);
    stream.WritePointer(mGrid.Get());
}

int32_t LSlicedMesh::GetMemoryUsed() const
{
    auto& slices = const_cast<SliceTable&>(mSlices);
    // Each index takes 4 bytes and each slice one box: 3 slices with 600 indices in all add 2400
    // bytes and 3 boxes.
    return LMesh::GetMemoryUsed() + static_cast<int32_t>(sizeof(LSlicedMesh) - sizeof(LMesh)) +
           4 * SliceRecords::CountIndices(slices) + slices.GetCount() * static_cast<int32_t>(sizeof(BoxBV));
}

int32_t LSlicedMesh::GetDiskUsed(const Stream& stream) const
{
    // The 8 bytes are the slice count and the grid reference, 4 each.
    return LMesh::GetDiskUsed(stream) + 8 + SliceRecords::GetDiskUsed(stream, const_cast<SliceTable&>(mSlices));
}

} // namespace Ro3
