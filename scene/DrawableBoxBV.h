#pragma once
// An oriented box that also owns a box-shaped lockable mesh kept in step with
// the box, drawn with colour and depth writes off so that the renderer can
// count its visible samples with an occlusion query. Without occlusion
// queries it degrades to a plain box and drops its mesh.
#include "core/objects/Ptr.h"
#include "scene/BoxBV.h"
#include "scene/StateStack.h"
#include "scene/geometry/LMesh.h"

namespace Ro3 {

class Renderer;
class SoundRenderer;

class DrawableBoxBV : public BoxBV {
    RO3_DECLARE_RTTI
public:
    // The unit box with its mesh.
    DrawableBoxBV();
    ~DrawableBoxBV() override;

    // Every change of the box refreshes the mesh's corners once: the box's
    // fits, copies, transforms (into a drawable result) and loads all end in
    // SetBox.
    void SetCenter(const Vector3f& center) override;
    void SetRadius(float radius) override;
    void SetBox(const OrientedBox& box) override;
    // Takes the other box when it holds all eight corners, keeps this one
    // when it holds the other's, else fits all sixteen corners.
    void GrowToContain(const BoundingVolume& other) override;

    // The mesh's draw, when there is a mesh.
    virtual void Draw(Renderer* renderer, bool noCull);
    virtual void UpdateRS(GlobalStateStack* stacks, LightStack* lights);
    // Binds the mesh and asks for occlusion queries; refused, the mesh goes.
    virtual void Bind(Renderer* renderer, SoundRenderer* soundRenderer);

    LMesh* GetBoxMesh() const { return mBoxMesh.Get(); }
    VertexInterface* GetVertexInterface() const { return mVertexInterface.Get(); }
    IndexInterface* GetIndexInterface() const { return mIndexInterface.Get(); }
    bool GetUseOcclusionQuery() const { return mUseOcclusionQuery; }

    // Writes the eight corners into the positions, which uploads them to a
    // bound mesh.
    void UpdateVertices();

    // Whether all eight points lie in the box (a point on a face counts as
    // inside); the first point outside ends the test.
    bool ContainsAllPoints(const Vector3f points[8]) const;

    // Declares the box mesh, its vertex and index interfaces and the
    // occlusion-query flag as class attributes; run once at start-up.
    static void RegisterAttributes();

private:
    void BuildMesh();

    Ptr<LMesh> mBoxMesh;
    Ptr<VertexInterface> mVertexInterface;
    Ptr<IndexInterface> mIndexInterface;
    bool mUseOcclusionQuery;
};

} // namespace Ro3
