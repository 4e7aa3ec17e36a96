/*
 * Orders a geometry's triangles by view depth for one camera by rewriting its index data.
 * OnVisible drives the work: Prepare fills the cached arrays, range-checks the indices, computes
 * one depth per vertex and turns each triangle so that its key vertex leads. SortTriangles then
 * sorts by the depth of that leading index, and WriteBack passes the result to a lockable
 * geometry. The order matters, because the sort looks at nothing but the first index and makes no
 * range check of its own. mIndices keeps its order between calls, so each sort starts from what
 * the last one left.
 */
#include "scene/generated/TriSorter.h"

#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeValues.h"
#include "core/objects/StartupPhases.h"
#include "core/system/Log.h"
#include "scene/Camera.h"
#include "scene/geometry/Geometry.h"
#include "scene/geometry/LockableGeometry.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <utility>
#include <vector>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(TriSorter, "Ro3.TriSorter", Controller);
RO3_REGISTER_FACTORY(TriSorter);
RO3_REGISTER_INITIALIZER(&TriSorter::DeclareAttributes, 2);

namespace {

using VD = VertexDeclaration;

// A triangle with its key, moved as one 16-byte record: the partition reads
// keys in order instead of through the indices, and a swap is two moves.
struct alignas(16) Keyed {
    // Three 4-byte indices and the 4-byte key fill 16 bytes exactly. Partition loads and stores
    // whole entries as 128-bit values, so a further field would break it.
    int32_t index[3];
    float key;
};

// A view of entries it does not own; the vector in SortTriangles must keep its size while the sort
// runs.
struct SortRange {
    Keyed* entries;

    void Swap(int32_t a, int32_t b) const { std::swap(entries[a], entries[b]); }
    float Key(int32_t t) const { return entries[t].key; }
};

// Splits first..last (both inclusive) around the first key and returns the pivot's final place.
// Ascending keys 5 8 3 9 4 become 4 8 3 9 5 with the pivot parked last; 4 and 3 move to the front,
// giving 4 3 8 9 5 with store at 2; the last swap yields 4 3 5 9 8 and returns 2.
template <bool Ascending> int32_t Partition(const SortRange& range, int32_t first, int32_t last)
{
    const float pivot = range.Key(first);
    range.Swap(first, last);
    int32_t store = first;
    Keyed* entries = range.entries;
    for (int32_t t = first; t < last; ++t) {
        const float key = entries[t].key;
        // The comparison is strict, so a key equal to the pivot stays behind it. The sort is not
        // stable: ascending 5 4a 4b ends as 4b 4a 5.
        const bool moves = Ascending ? key < pivot : key > pivot;
#if defined(__SSE2__)
        // The swap of a moving triangle, chosen by a mask instead of a branch
        // (random keys make that branch a coin toss); one that stays is
        // written back as it was.
        const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + t));
        // Both records are loaded before either is stored, since the first store overwrites
        // entries[store]. When t equals store, both loads hold the same record and the stores
        // change nothing.
        const __m128i other = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entries + store));
        // Negating moves gives -1, all bits set, or 0, so each store below picks one whole record
        // or the other.
        const __m128i mask = _mm_set1_epi32(-static_cast<int32_t>(moves));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(entries + store),
                         _mm_or_si128(_mm_and_si128(mask, at), _mm_andnot_si128(mask, other)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(entries + t),
                         _mm_or_si128(_mm_and_si128(mask, other), _mm_andnot_si128(mask, at)));
#else
        if (moves)
            std::swap(entries[t], entries[store]);
#endif
        store += moves ? 1 : 0;
    }
    // The entry at store did not move ahead, so it may go last while the pivot takes its place. If
    // every entry moved, store equals last and the pivot stays put.
    range.Swap(store, last);
    return store;
}

template <bool Ascending> void Sort(const SortRange& range, int32_t first, int32_t last)
{
    // The part sorted by recursion holds less than half of the range, so a million triangles nest
    // about 20 calls deep. A pivot that ends at either edge leaves an empty part, which this test
    // ends at once.
    while (first < last) {
        const int32_t split = Partition<Ascending>(range, first, last);
        if (split - first < last - split) {
            Sort<Ascending>(range, first, split - 1);
            first = split + 1;
        } else {
            Sort<Ascending>(range, split + 1, last);
            last = split - 1;
        }
    }
}

} // namespace

void TriSorter::DeclareAttributes()
{
    DeclareClassAttribute<AttributeBool>(TYPE, "IsAscending", 0, &TriSorter::mIsAscending);
    DeclareClassAttribute<AttributeObject>(TYPE, "Vertices", 1, &TriSorter::mVertices);
    DeclareClassAttribute<AttributeObject>(TYPE, "Indices", 2, &TriSorter::mIndices);
    DeclareClassAttribute<AttributeObject>(TYPE, "Distances", 3, &TriSorter::mDistances);
}

TriSorter::TriSorter() : mIsAscending(false) {}

TriSorter::~TriSorter() = default;

void TriSorter::SortTriangles(int32_t* indices, int32_t triangleCount, const float* depths, bool ascending)
{
    // Besides skipping needless work, this keeps a negative count from becoming a huge size in the
    // resize below.
    if (triangleCount < 2)
        return;
    // Kept between calls: a sorter runs every frame.
    thread_local std::vector<Keyed> entries;
    entries.resize(static_cast<size_t>(triangleCount));
    for (int32_t t = 0; t < triangleCount; ++t) {
        Keyed& entry = entries[static_cast<size_t>(t)];
        std::memcpy(entry.index, indices + 3 * t, sizeof(entry.index));
        // The key is the first index's depth alone, so RotateToKeys must have run before with the
        // same depths and direction.
        entry.key = depths[entry.index[0]];
    }
    const SortRange range{entries.data()};
    if (ascending)
        Sort<true>(range, 0, triangleCount - 1);
    else
        Sort<false>(range, 0, triangleCount - 1);
    for (int32_t t = 0; t < triangleCount; ++t)
        std::memcpy(indices + 3 * t, entries[static_cast<size_t>(t)].index, sizeof(int32_t) * 3);
}

void TriSorter::RotateToKeys(int32_t* indices, int32_t triangleCount, const float* depths, bool ascending)
{
    for (int32_t t = 0; t < triangleCount; ++t) {
        int32_t* tri = indices + 3 * t;
        const float p = depths[tri[0]];
        const float q = depths[tri[1]];
        const float r = depths[tri[2]];
        int32_t key = 0;
        float best = p;
        if (ascending ? q < best : q > best) {
            key = 1;
            best = q;
        }
        // This compares against the better of the first two. Ascending depths 4 2 3 set key to 1
        // and best to 2, and 3 does not beat it, so triangle 7 8 9 becomes 8 9 7.
        if (ascending ? r < best : r > best)
            key = 2;
        if (key != 0)
            std::rotate(tri, tri + key, tri + 3);
    }
}

bool TriSorter::Prepare(Camera* camera)
{
    SceneObject* object = GetObject();
    // An object that passes both type tests is handled as plain here, and WriteBack leaves it
    // alone by the same rule.
    const bool plain = object != nullptr && object->IsDerived(Geometry::TYPE);
    const bool lockable = object != nullptr && object->IsDerived(LockableGeometry::TYPE);
    if (!plain && !lockable) {
        LogError("TriSorter::Prepare(): '%s' is not a Geometry.", object != nullptr ? object->GetName().GetText() : "");
        return false;
    }
    if (camera == nullptr)
        return false;
    Spatial* element = static_cast<Spatial*>(object);
    // Filled once and then kept. If the vertex access fails, mVertices stays null and the next
    // call tries again.
    if (!mVertices) {
        if (plain) {
            mVertices = static_cast<Geometry*>(object)->GetVertices();
        } else if (VertexInterface* vertices = static_cast<LockableGeometry*>(object)->GetVertices()) {
            const int32_t count = vertices->GetMaxVertexQuantity();
            if (VertexAccess* access = vertices->GetVertexAccess(VertexInterface::READ, VD::USAGE_POSITION, 0, 0,
                                                                 count, false)) {
                Vector3f* points = new Vector3f[static_cast<size_t>(std::max(count, 0))];
                for (int32_t i = 0; i < count; ++i)
                    std::memcpy(&points[i].x, access->GetElement(i), sizeof(float) * 3);
                vertices->ReleaseVertexAccess(access);
                mVertices = new Vector3fArray(count, points, 0);
            }
        }
        // One depth per vertex, made only when mVertices was filled just now. With mVertices
        // already present, a missing or shorter mDistances makes the check further down return
        // false.
        if (mVertices)
            mDistances = new FloatArray(mVertices->GetQuantity(),
                                        new float[static_cast<size_t>(std::max(mVertices->GetQuantity(), 0))](), 0);
    }
    if (!mIndices) {
        if (plain) {
            mIndices = static_cast<Geometry*>(object)->GetIndices();
        } else if (IndexInterface* indices = static_cast<LockableGeometry*>(object)->GetIndices()) {
            const int32_t count = indices->GetMaxIndexQuantity();
            if (VertexAccess* access = indices->GetIndexAccess(IndexInterface::READ, 0, count, false)) {
                int32_t* values = new int32_t[static_cast<size_t>(std::max(count, 0))];
                // 16-bit indices are read as unsigned, so 40000 stays 40000 instead of turning
                // negative and failing the range check.
                for (int32_t i = 0; i < count; ++i)
                    values[i] = access->GetType() == VD::TYPE_SHORT1 ? *access->Get<uint16_t>(i)
                                                                     : *access->Get<int32_t>(i);
                indices->ReleaseIndexAccess(access);
                mIndices = new IntArray(count, values, 0);
            }
        }
    }
    if (!mVertices || !mIndices || !mDistances || mDistances->GetQuantity() < mVertices->GetQuantity())
        return false;
    const int32_t vertexCount = mVertices->GetQuantity();
    // Integer division drops an incomplete triangle: 7 indices give 2 triangles, and the last
    // index is neither checked nor moved.
    const int32_t triangles = mIndices->GetQuantity() / 3;
    const int32_t* indices = mIndices->GetData();
    // Checked on every call, before the indices are used to look up depths, where a bad one would
    // read outside the array.
    for (int32_t i = 0; i < 3 * triangles; ++i) {
        if (indices[i] < 0 || indices[i] >= vertexCount) {
            LogError("TriSorter::Prepare(): '%s' has index %d outside its %d vertices", object->GetName().GetText(),
                     indices[i], vertexCount);
            return false;
        }
    }
    const Transform& world = element->GetWorld();
    // The camera is brought into model space once, which spares transforming each vertex to world
    // space. The transpose serves as the inverse of a rotation matrix.
    const Vector3f location = world.ApplyInverse(camera->GetWorldLocation());
    const Vector3f direction = world.GetMatrix().Transpose().TimesVector(camera->GetWorldDirection());
    const Vector3f* points = mVertices->GetData();
    float* depths = mDistances->GetData();
    // The signed distance along the view direction. Looking along +z from the origin, a point at z
    // 5 gets 5 and one at z -2 gets -2, so points behind the camera still have an order.
    for (int32_t i = 0; i < vertexCount; ++i)
        depths[i] = direction.Dot(points[i] - location);
    RotateToKeys(mIndices->GetData(), triangles, depths, mIsAscending);
    return true;
}

void TriSorter::WriteBack()
{
    SceneObject* object = GetObject();
    if (object == nullptr || !object->IsDerived(LockableGeometry::TYPE) || object->IsDerived(Geometry::TYPE) ||
        !mIndices)
        return;
    IndexInterface* indices = static_cast<LockableGeometry*>(object)->GetIndices();
    if (indices == nullptr)
        return;
    // The smaller of the two sizes, so neither the buffer nor the array is overrun if they differ.
    const int32_t count = std::min(indices->GetMaxIndexQuantity(), mIndices->GetQuantity());
    VertexAccess* access = indices->GetIndexAccess(IndexInterface::WRITE, 0, count, false);
    if (access == nullptr)
        return;
    const int32_t* values = mIndices->GetData();
    for (int32_t i = 0; i < count; ++i) {
        if (access->GetType() == VD::TYPE_SHORT1)
            *access->Get<uint16_t>(i) = static_cast<uint16_t>(values[i]);
        else
            *access->Get<int32_t>(i) = values[i];
    }
    indices->ReleaseIndexAccess(access);
}

bool TriSorter::OnVisible(Camera* camera)
{
    // All of Prepare's failures return before it turns any triangle, so the existing order stays,
    // and the result is true either way.
    if (!Prepare(camera))
        return true;
    SortTriangles(mIndices->GetData(), mIndices->GetQuantity() / 3, mDistances->GetData(), mIsAscending);
    WriteBack();
    return true;
}

int32_t TriSorter::GetMemoryUsed() const { return Controller::GetMemoryUsed() + 16; }

} // namespace Ro3
