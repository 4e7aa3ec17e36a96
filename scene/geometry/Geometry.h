#pragma once
// A plain, non-lockable mesh: positions, normals and indices held in the
// engine's shared typed arrays instead of vertex and index interfaces. Older
// scene files still hold them, and several special meshes derive from them;
// they are never drawn, so loaded scenes are converted to lockable meshes
// (ConvertTriMeshesToLMeshes). Abstract in the file format: only its
// subclasses have factories.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/scene/SharedArray.h"
#include "render/states/GlobalState.h"
#include "scene/Light.h"
#include "scene/Spatial.h"

#include <cstdint>

namespace Ro3 {

class Geometry : public Spatial {
    RO3_DECLARE_RTTI
public:
    // As for lockable geometry; a triangle mesh uses the triangle list.
    enum PrimitiveType : int32_t {
        PRIMITIVE_POINTS = 0,
        PRIMITIVE_LINES = 1,
        PRIMITIVE_LINE_STRIP = 2,
        PRIMITIVE_LINE_LOOP = 3,
        PRIMITIVE_TRIANGLES = 4
    };

    // For loading: every array null, the model bound a new sphere.
    Geometry();
    // Takes the positions and fits the model bound to them.
    explicit Geometry(Vector3fArray* vertices);
    ~Geometry() override;

    // UpdateModelBound, then UpdateModelNormals when asked.
    virtual void UpdateMS(bool updateNormals);
    // Fits the model bound to the positions; timed as
    // "Geometry::UpdateModelBound" on the element's profiling node.
    virtual void UpdateModelBound();
    // Nothing here; a triangle mesh averages its normals.
    virtual void UpdateModelNormals();

    // Whether the arrays describe a mesh the algorithms may walk: positions
    // present, every index inside them, a whole number of primitives and,
    // with normals, one normal per position. When not, logs why under the
    // given operation and the element's name.
    bool HasValidData(const char* operation) const;

    void UpdateWorldBound() override;
    void UpdateState(GlobalStateStack* stacks, LightStack* lights) override;
    // Plain geometry is never drawn.
    void Draw(Renderer* renderer, bool noCull) override;
    void DoPick(const Ray3f& ray, PickArray& results) override;

    Vector3fArray* GetVertices() const { return mVertices.Get(); }
    void SetVertices(Vector3fArray* vertices) { mVertices = vertices; }
    Vector3fArray* GetNormals() const { return mNormals.Get(); }
    void SetNormals(Vector3fArray* normals) { mNormals = normals; }
    IntArray* GetIndices() const { return mIndices.Get(); }
    void SetIndices(IntArray* indices) { mIndices = indices; }
    BoundingVolume* GetModelBound() const { return mModelBound.Get(); }
    // Null is refused: a geometry always has a model bound.
    void SetModelBound(BoundingVolume* bound);
    int32_t GetPrimitiveType() const { return mPrimitiveType; }
    GlobalState* GetState(int32_t type) const;
    const Array<Ptr<Light>>& GetLights() const { return mLights; }

    Object* GetObjectByName(const String& name) override;
    void GetAllObjectsByName(const String& name, Array<Object*>& objects) override;

    // Record after the spatial part: references to the positions, the
    // normals, the model bound and the indices. Loading reports every plain
    // mesh, since scenes should be exported with lockable ones.
    void Load(Stream& stream, StreamLink& link) override;
    void Link(Stream& stream, StreamLink& link) override;
    bool Register(Stream& stream, Object* owner, const char* referenceText) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

protected:
    void SetPrimitiveType(int32_t type) { mPrimitiveType = type; }
    // How many indices one primitive takes (1 for points).
    int32_t GetIndicesPerPrimitive() const;

private:
    void FitModelBound();

    Ptr<Vector3fArray> mVertices;
    Ptr<Vector3fArray> mNormals;
    Ptr<BoundingVolume> mModelBound;
    Ptr<IntArray> mIndices;
    int32_t mPrimitiveType;
    Ptr<GlobalState> mStates[GlobalState::MAX_STATE_TYPE];
    Array<Ptr<Light>> mLights;
};

} // namespace Ro3
