#pragma once
// Small helpers the widgets share: the leaf of a picture tree, finite values
// from content attributes, the blending and material states pictures draw
// with, and reading and writing the texture coordinates of an effect.
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class AlphaState;
class LockableEffect;
class MaterialState;
class Spatial;

// Descends through first children to the first object that is not a node;
// null when a node on the way has no child.
Spatial* FindFirstLeaf(Spatial* root);
// The value when it is a finite number, else the fallback (content may hold NaN or infinities).
float FiniteOr(float value, float fallback);
// The value clamped to [minimum, maximum]; NaN gives the minimum.
float ClampFinite(float value, float minimum, float maximum);
// Blending on with source alpha and one minus source alpha.
Ptr<AlphaState> MakeBlendingAlpha();
// Ambient the colour, diffuse opaque black.
Ptr<MaterialState> MakeAmbientMaterial(const ColorRGBA& ambient);
// The usage indices of the texture-coordinate sets of the effect's own vertex data.
std::vector<int32_t> TextureChannels(LockableEffect* effect);
// The coordinates of one set; empty when it cannot be read.
std::vector<Vector2f> ReadTextureCoordinates(LockableEffect* effect, int32_t channel);
// Writes as many coordinates as both hold; false when the set cannot be written.
bool WriteTextureCoordinates(LockableEffect* effect, int32_t channel, const std::vector<Vector2f>& coordinates);

} // namespace Ro3

namespace Ro3 {

class LMesh;

// A quad from (0, 0) to (1, 1) without texture, drawn in its material's colour.
Ptr<LMesh> MakeUnitQuad(const char* name);

} // namespace Ro3
