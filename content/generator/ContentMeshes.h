#pragma once
// Mesh helpers of the content parts: triangle lists collected in plain arrays
// (boxes, height fields, quads), then turned into the engine's lockable
// meshes with normals and texture coordinates, optionally textured.
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "scene/geometry/LMesh.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ContentGenerator {

struct MeshData {
    std::vector<Ro3::Vector3f> positions;
    std::vector<Ro3::Vector2f> uvs; // one per position
    std::vector<int32_t> indices;   // triangle list, counter-clockwise seen from outside

    // Appends a box of half-extents around the centre (24 vertices, so every
    // face has its own normal).
    void AddBox(const Ro3::Vector3f& centre, const Ro3::Vector3f& half);
    // Appends a quad of four corners in winding order, with uvs 0..1.
    void AddQuad(const Ro3::Vector3f& a, const Ro3::Vector3f& b, const Ro3::Vector3f& c, const Ro3::Vector3f& d);
    int32_t GetTriangleCount() const { return static_cast<int32_t>(indices.size() / 3); }
};

// A lockable mesh of the data with averaged vertex normals and the uvs in its
// effect; with a texture file name the effect holds one texture of that
// picture (the texture named textureName when it is not empty).
Ro3::Ptr<Ro3::LMesh> BuildMesh(const MeshData& data, const std::string& name, const std::string& textureFile = {},
                               const std::string& textureName = {});

// Appends a texture of the picture (and alpha picture, when given) to the
// mesh's first effect, named textureName when it is not empty.
void AddTexture(Ro3::LMesh* mesh, const std::string& textureFile, const std::string& textureName,
                const std::string& alphaFile = {});

// Attaches to the scene a node of that name holding a unit square textured
// with the picture (an icon, a highlight, a backing). Textured, since a GUI
// image draws its picture in the image's own colour (white) and a plain quad
// would show white.
void AddTexturedSquare(Ro3::Node& scene, const std::string& name, const std::string& file);

} // namespace ContentGenerator
