/*
 * Keeps a list of decals and rebuilds the arrays of a triangle mesh from those the camera sees. On
 * each pre-draw pass the controller clears the counts in use, culls the decals from the front,
 * appends the visible ones and then lets the mesh drop one surplus decal. Removal depends on the
 * Culled flags set in that same pass. For streaming, Load queues reference ids that Link must take
 * up in the same order, and Save writes the matching record.
 */
#include "scene/generated/DecalMesh.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "scene/Camera.h"

#include <algorithm>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(DecalMesh, "Ro3.DecalMesh", TriMesh);
RO3_REGISTER_FACTORY(DecalMesh);

RO3_IMPLEMENT_RTTI(DecalMeshController, "Ro3.DecalMeshController", Controller);
RO3_REGISTER_FACTORY(DecalMeshController);

namespace {

// Makes a zeroed array whose quantity is its full capacity; a negative capacity gives an empty
// one. The element type is taken from what GetData points to.
template <class A> A* RoomFor(int32_t capacity)
{
    using Element = std::remove_pointer_t<decltype(std::declval<A&>().GetData())>;
    capacity = std::max(capacity, 0);
    // Saved with its owner, not named as an outside reference.
    return new A(capacity, new Element[static_cast<size_t>(capacity)](), 0);
}

template <class A> int32_t RoomOf(const A* array) { return array != nullptr ? array->GetQuantity() : 0; }

// Copies count elements of the source (or fill where it has none) into the
// target from element start on.
template <class A, class T> void CopyElements(A* target, int32_t start, const A* source, int32_t count, T fill)
{
    if (target == nullptr)
        return;
    T* out = target->GetData() + start;
    for (int32_t i = 0; i < count; ++i)
        out[i] = source != nullptr && i < source->GetQuantity() ? source->GetData()[i] : fill;
}

} // namespace

DecalMesh::DecalMesh()
    : mMaxDecalQuantity(0), mStoredWord(0), mDecalsToLink(0), mVertexQuantity(0), mIndexQuantity(0)
{
}

DecalMesh::DecalMesh(int32_t vertexCapacity, int32_t triangleCapacity, uint32_t maxDecalQuantity, bool withNormals,
                     bool withColors)
    : DecalMesh()
{
    mMaxDecalQuantity = maxDecalQuantity;
    SetVertices(RoomFor<Vector3fArray>(vertexCapacity));
    SetIndices(RoomFor<IntArray>(3 * std::max(triangleCapacity, 0)));
    mTextureCoordinates = RoomFor<Vector2fArray>(vertexCapacity);
    if (withNormals)
        SetNormals(RoomFor<Vector3fArray>(vertexCapacity));
    if (withColors)
        mColors = RoomFor<ColorRGBAArray>(vertexCapacity);
}

DecalMesh::~DecalMesh() = default;

// Inserting at the front moves every held entry one place, so indices from GetDecal do not stay
// valid across a call.
void DecalMesh::AddDecal(Decal* decal)
{
    if (decal != nullptr)
        mDecals.insert(mDecals.begin(), Ptr<Decal>(decal));
}

Decal* DecalMesh::GetDecal(int32_t index) const
{
    return index >= 0 && index < static_cast<int32_t>(mDecals.size()) ? mDecals[static_cast<size_t>(index)].Get()
                                                                       : nullptr;
}

// Only the counts go back to zero; the arrays keep their size and old contents, which AppendDecal
// overwrites.
void DecalMesh::ClearContent()
{
    mVertexQuantity = 0;
    mIndexQuantity = 0;
}

// Both limits are tested before the first write, so a decal goes in whole or not at all.
void DecalMesh::AppendDecal(Decal* decal)
{
    Vector3fArray* vertices = GetVertices();
    IntArray* indices = GetIndices();
    if (decal == nullptr || vertices == nullptr || indices == nullptr || !decal->HasCopyableData())
        return;
    const int32_t a = mVertexQuantity;
    const int32_t b = decal->GetVertexQuantity();
    // The side arrays may hold less room than the positions (a file says
    // what it likes), so the smallest of them bounds what fits.
    int32_t room = vertices->GetQuantity();
    if (mTextureCoordinates)
        room = std::min(room, mTextureCoordinates->GetQuantity());
    if (GetNormals() != nullptr)
        room = std::min(room, GetNormals()->GetQuantity());
    if (mColors)
        room = std::min(room, mColors->GetQuantity());
    // With room for 100 positions but only 60 colours and 50 vertices in use, a decal of 12 is
    // refused, since 12 > 60 - 50.
    if (b > room - a)
        return;
    const int32_t ia = mIndexQuantity;
    const int32_t n = decal->GetIndexQuantity();
    if (n > RoomOf(indices) - ia)
        return;
    if (b > 0) {
        CopyElements(vertices, a, decal->GetVertices(), b, Vector3f(0, 0, 0));
        CopyElements(mTextureCoordinates.Get(), a, decal->GetTextureCoordinates(), b, Vector2f(0, 0));
        CopyElements(GetNormals(), a, decal->GetNormals(), b, Vector3f(0, 1, 0));
        CopyElements(mColors.Get(), a, decal->GetColors(), b, ColorRGBA(1, 1, 1, 1));
        mVertexQuantity = a + b;
    }
    // Shifting by a, the vertex count before this decal, makes its indices point at its own
    // vertices in the shared array.
    const int32_t* source = decal->GetIndices()->GetData();
    int32_t* out = indices->GetData() + ia;
    for (int32_t i = 0; i < n; ++i)
        out[i] = source[i] + a;
    mIndexQuantity = ia + n;
}

// Visible decals are still needed and open ones are still being extended, so neither is a
// candidate. If no other is left, the mesh stays over its limit. With 12 decals and a limit of 10,
// it takes at least two passes to get down.
void DecalMesh::RemoveOldestDecal()
{
    if (GetDecalQuantity() <= mMaxDecalQuantity)
        return;
    int32_t oldest = -1;
    for (size_t i = 0; i < mDecals.size(); ++i) {
        const Decal* decal = mDecals[i].Get();
        if (decal == nullptr || !decal->Culled || decal->Open)
            continue;
        if (oldest < 0 || decal->CreationIndex < mDecals[static_cast<size_t>(oldest)]->CreationIndex)
            oldest = static_cast<int32_t>(i);
    }
    if (oldest >= 0)
        mDecals.erase(mDecals.begin() + oldest);
}

void DecalMesh::Load(Stream& stream, StreamLink& link)
{
    TriMesh::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read4(mMaxDecalQuantity);
    int32_t decalCount = 0;
    stream.Read4(decalCount);
    stream.Read4(mStoredWord);
    uint32_t id = 0;
    // These two ids are the texture coordinates and then the colours, in the order Link asks for
    // them.
    for (int32_t i = 0; i < 2; ++i) {
        stream.Read4(id);
        link.Add(id);
    }
    if (stream.HasLoadFailed())
        return;
    // Each decal reference takes 4 bytes, which lets the count be checked before the loop trusts
    // it. On failure mDecalsToLink keeps its value and no decal ids are queued.
    if (!stream.CheckCount(decalCount, 4, "DecalMesh decal")) {
        LogError("DecalMesh::Load: '%s' names %d decals", GetName().GetText(), decalCount);
        return;
    }
    mDecalsToLink = decalCount;
    for (int32_t i = 0; i < decalCount; ++i) {
        stream.Read4(id);
        link.Add(id);
    }
}

void DecalMesh::Link(Stream& stream, StreamLink& link)
{
    TriMesh::Link(stream, link);
    link.LinkNext(stream, mTextureCoordinates);
    link.LinkNext(stream, mColors);
    ClearContent();
    mDecals.clear();
    for (int32_t i = 0; i < mDecalsToLink; ++i) {
        Ptr<Decal> decal;
        // One id was queued per decal, so LinkNext must run for each, even if the result is null
        // and not kept.
        link.LinkNext(stream, decal);
        if (decal)
            mDecals.insert(mDecals.begin(), decal);
    }
    // Resetting the count keeps another Link from asking for ids that were already used.
    mDecalsToLink = 0;
}

bool DecalMesh::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!TriMesh::Register(stream, owner, referenceText))
        return false;
    stream.RegisterReference(mTextureCoordinates.Get(), this, referenceText);
    stream.RegisterReference(mColors.Get(), this, referenceText);
    for (const Ptr<Decal>& decal : mDecals)
        stream.RegisterReference(decal.Get(), this, referenceText);
    return true;
}

// The field order must match Load. The count agrees with the references that follow because
// AddDecal and Link both keep nulls out of the list.
void DecalMesh::Save(Stream& stream)
{
    TriMesh::Save(stream);
    stream.Write4(mMaxDecalQuantity);
    stream.Write4(static_cast<int32_t>(mDecals.size()));
    stream.Write4(mStoredWord);
    stream.WritePointer(mTextureCoordinates.Get());
    stream.WritePointer(mColors.Get());
    for (const Ptr<Decal>& decal : mDecals)
        stream.WritePointer(decal.Get());
}

int32_t DecalMesh::GetMemoryUsed() const
{
    return TriMesh::GetMemoryUsed() + 24 + 4 * static_cast<int32_t>(mDecals.size());
}

int32_t DecalMesh::GetDiskUsed(const Stream& stream) const
{
    // The 20 bytes are three words and two references of 4 bytes each; three decals add 12, giving
    // 32.
    return TriMesh::GetDiskUsed(stream) + 20 + 4 * static_cast<int32_t>(mDecals.size());
}

DecalMeshController::DecalMeshController() = default;

DecalMeshController::~DecalMeshController() = default;

bool DecalMeshController::PreDraw(Camera* camera)
{
    SceneObject* object = GetObject();
    if (camera == nullptr || object == nullptr || !object->IsDerived(DecalMesh::TYPE))
        return false;
    DecalMesh* mesh = static_cast<DecalMesh*>(object);
    mesh->ClearContent();
    bool firstBound = true;
    for (int32_t i = 0; i < static_cast<int32_t>(mesh->GetDecalQuantity()); ++i) {
        Decal* decal = mesh->GetDecal(i);
        if (decal == nullptr)
            continue;
        // Culled is set before the test and cleared only for a visible decal, so RemoveOldestDecal
        // sees this pass's result.
        decal->Culled = true;
        const uint32_t planeState = camera->GetPlaneState();
        const bool culled = camera->Culled(*decal->GetModelBound());
        camera->SetPlaneState(planeState);
        if (culled)
            continue;
        decal->Culled = false;
        // A visible decal that finds no room still counts as not culled, so it is neither dropped
        // nor left out of the bound.
        mesh->AppendDecal(decal);
        if (firstBound)
            mesh->GetModelBound()->CopyFrom(*decal->GetModelBound());
        else
            mesh->GetModelBound()->GrowToContain(*decal->GetModelBound());
        firstBound = false;
    }
    // This comes after the loop because erasing an entry inside it would shift the indices still
    // to be visited.
    mesh->RemoveOldestDecal();
    return false;
}

} // namespace Ro3
