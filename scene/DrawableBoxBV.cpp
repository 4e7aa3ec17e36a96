/*
 * Keeps an eight-corner mesh equal to an oriented box, so that the box can be drawn as an
 * occlusion test. The constructor builds the mesh, and the setters change the box through the base
 * class first and then copy the new corners into the vertex interface that the mesh shares.
 * mUseOcclusionQuery records whether queries were granted. Bind asks for them again and, when
 * refused, releases the mesh, after which Draw and UpdateRS do nothing.
 */
#include "scene/DrawableBoxBV.h"

#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeValues.h"
#include "core/objects/StartupPhases.h"
#include "core/system/Log.h"
#include "render/states/ColorBufferState.h"
#include "render/states/ZBufferState.h"
#include "scene/MeshBuilder.h"

#include <cstring>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(DrawableBoxBV, "Ro3.DrawableBoxBV", BoxBV);
RO3_REGISTER_FACTORY(DrawableBoxBV);
RO3_REGISTER_INITIALIZER(&DrawableBoxBV::RegisterAttributes, 2);

namespace {
using VD = VertexDeclaration;

bool HoldsCorners(const BoxBV& box, const Vector3f corners[8])
{
    for (int32_t i = 0; i < 8; ++i)
        if (!box.Contains(corners[i]))
            return false;
    return true;
}
} // namespace

void DrawableBoxBV::RegisterAttributes()
{
    DeclareClassAttribute<AttributeObject>(TYPE, "BoxMesh", 0, &DrawableBoxBV::mBoxMesh, 2);
    DeclareClassAttribute<AttributeObject>(TYPE, "VertexInterface", 1, &DrawableBoxBV::mVertexInterface, 2);
    DeclareClassAttribute<AttributeObject>(TYPE, "IndexInterface", 2, &DrawableBoxBV::mIndexInterface, 2);
    DeclareClassAttribute<AttributeBool>(TYPE, "UseOcclusionQuery", 3, &DrawableBoxBV::mUseOcclusionQuery, 2);
}

DrawableBoxBV::DrawableBoxBV() : mUseOcclusionQuery(true) { BuildMesh(); }

DrawableBoxBV::~DrawableBoxBV() = default;

void DrawableBoxBV::BuildMesh()
{
    mIndexInterface = new IndexInterface(IndexBuffer::HINT_STATIC, MeshBuilder::BOX_INDEX_COUNT);
    MeshBuilder::WriteBoxIndices(mIndexInterface);

    Ptr<VD> declaration(new VD());
    declaration->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_DYNAMIC_WRITE);
    mVertexInterface = new VertexInterface(declaration, 8);
    UpdateVertices();
    // A refusal here only clears the flag; the mesh stays until Bind finds the flag cleared and
    // drops it.
    if (mUseOcclusionQuery)
        mUseOcclusionQuery = mVertexInterface->EnableOcclusionQuery(true);
    mBoxMesh = new LMesh(mIndexInterface, mVertexInterface);
    // The depth test stays on without depth writes, so a box behind geometry drawn earlier yields
    // no visible samples, and with colour writes off the box leaves no trace in the picture.
    mBoxMesh->SetGlobalState(new ZBufferState(true, false, GlobalState::CF_LEQUAL));
    mBoxMesh->SetGlobalState(new ColorBufferState(false));
}

void DrawableBoxBV::UpdateVertices()
{
    if (!mVertexInterface)
        return;
    VertexAccess* positions = mVertexInterface->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, false);
    if (positions == nullptr) {
        LogError("DrawableBoxBV::UpdateVertices() failed to get vertex access.");
        return;
    }
    Vector3f corners[8];
    GetCorners(corners);
    for (int32_t i = 0; i < 8; ++i)
        std::memcpy(positions->GetElement(i), &corners[i].x, 12);
    // Releasing the last open access uploads the corners to a bound mesh.
    mVertexInterface->ReleaseVertexAccess(positions);
}

void DrawableBoxBV::SetCenter(const Vector3f& center)
{
    BoxBV::SetCenter(center);
    UpdateVertices();
}

void DrawableBoxBV::SetRadius(float radius)
{
    BoxBV::SetRadius(radius);
    UpdateVertices();
}

void DrawableBoxBV::SetBox(const OrientedBox& box)
{
    BoxBV::SetBox(box);
    UpdateVertices();
}

void DrawableBoxBV::GrowToContain(const BoundingVolume& other)
{
    if (!other.IsDerived(BoxBV::TYPE)) {
        BoxBV::GrowToContain(other);
        return;
    }
    const BoxBV& otherBox = static_cast<const BoxBV&>(other);
    // Entries 0 to 7 are this box's corners, 8 to 15 the other's. If this box spans -1 to 1 on
    // each axis and the other -2 to 2, the other is taken whole; the other way round nothing
    // changes. Boxes that only overlap or lie apart need the fit over all sixteen, which usually
    // gives a new orientation and size.
    Vector3f corners[16];
    GetCorners(corners);
    otherBox.GetCorners(corners + 8);
    if (HoldsCorners(otherBox, corners))
        SetBox(otherBox.GetBox());
    else if (!ContainsAllPoints(corners + 8))
        ComputeFromData(corners, 16);
}

bool DrawableBoxBV::ContainsAllPoints(const Vector3f points[8]) const
{
    for (int32_t i = 0; i < 8; ++i)
        if (!OrientedBox::ContainsPoint(points[i], GetBox()))
            return false;
    return true;
}

void DrawableBoxBV::Draw(Renderer* renderer, bool noCull)
{
    if (mBoxMesh)
        mBoxMesh->Draw(renderer, noCull);
}

void DrawableBoxBV::UpdateRS(GlobalStateStack* stacks, LightStack* lights)
{
    if (mBoxMesh)
        mBoxMesh->UpdateRS(stacks, lights);
}

void DrawableBoxBV::Bind(Renderer* renderer, SoundRenderer* soundRenderer)
{
    if (mUseOcclusionQuery && mBoxMesh) {
        // The request is repeated once the mesh is bound. After a refusal the flag is false, so a
        // later Bind does not ask again.
        mBoxMesh->Bind(renderer, soundRenderer);
        mUseOcclusionQuery = mVertexInterface->EnableOcclusionQuery(true);
        if (mUseOcclusionQuery)
            return;
    }
    mUseOcclusionQuery = false;
    if (mBoxMesh) {
        mBoxMesh->Unbind();
        mBoxMesh = nullptr;
    }
}

} // namespace Ro3
