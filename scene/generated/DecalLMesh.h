#pragma once
// The decal mesh the game draws with: a lockable mesh with one vertex and one
// index buffer into which, before each draw, its controller copies every
// decal that the camera sees, whenever one of them changed. Decals are held
// newest first; adding one copies nothing until the next pre-draw pass.
#include "core/containers/DoubleLinkedList.h"
#include "core/math/MathTypes.h"
#include "core/scene/Controller.h"
#include "scene/generated/Decal.h"
#include "scene/geometry/LMesh.h"

#include <cstdint>

namespace Ro3 {

class Camera;

class DecalLMesh : public LMesh {
    RO3_DECLARE_RTTI
public:
    // For loading: no buffers, an empty list, every option false.
    DecalLMesh();
    // colorOrder 0 stores packed colours with red in the lowest byte (what the
    // OpenGL renderer reads); any other value puts blue there. An empty
    // texture name gives a mesh without texture coordinates.
    DecalLMesh(int32_t vertexCapacity, int32_t triangleCapacity, int32_t maxDecalQuantity, const String& textureName,
               bool useNormals, bool useVertexColor, int32_t colorOrder);
    ~DecalLMesh() override;

    static void DeclareAttributes();

    // Puts the decal at the front of the list; its data is copied by the next
    // pre-draw pass. Null is ignored.
    void AddDecal(Decal* decal);
    // Releases every decal (from the back of the list) and empties the buffers.
    void RemoveAllDecals();
    // Culls every decal against the camera and, when a visible one is dirty,
    // copies all visible decals that fit into the buffers.
    void UpdateBuffers(Camera* camera);
    // Draws as a lockable geometry only while the last pass found content.
    void Draw(Renderer* renderer, bool noCull) override;

    int32_t GetDecalQuantity() const { return mDecals.GetQuantity(); }
    // The decal at position index from the front; null outside the list.
    Decal* GetDecal(int32_t index) const;
    int32_t GetMaxDecalQuantity() const { return mMaxDecalQuantity; }
    bool UsesNormals() const { return mUseNormals; }
    bool UsesVertexColor() const { return mUseVertexColor; }
    bool HasTexture() const { return mHasTexture; }
    bool HasContent() const { return mHasContent; }
    bool IsColorOrderRGBA() const { return mColorOrderRGBA; }
    // The effect whose vertex data holds the texture coordinates, or null.
    LockableEffect* GetTextureEffect() const;

    // A colour as four bytes: each channel clamped to [0, 1] before it is
    // scaled to 0..255 (a channel past 1 would otherwise wrap round to a
    // small value); with rgbaOrder A<<24 | B<<16 | G<<8 | R, otherwise
    // A<<24 | R<<16 | G<<8 | B.
    static uint32_t PackColor(const ColorRGBA& color, bool rgbaOrder);

private:
    // The copy of every visible decal that fits; false (logged) when an
    // access could not be had. The accesses are released on return.
    bool WriteVisibleDecals(int32_t sumV, int32_t sumI);

    int32_t mMaxDecalQuantity;
    bool mUseNormals;
    bool mUseVertexColor;
    DoubleLinkedList<Ptr<Decal>> mDecals;
    bool mHasTexture;
    bool mHasContent;
    bool mColorOrderRGBA;
};

// Runs the rebuild of its decal mesh in the pre-draw pass.
class DecalLMeshController : public Controller {
    RO3_DECLARE_RTTI
public:
    DecalLMeshController();
    ~DecalLMeshController() override;
    // True after a rebuild; false when the driven object is no DecalLMesh.
    bool PreDraw(Camera* camera) override;
};

} // namespace Ro3
