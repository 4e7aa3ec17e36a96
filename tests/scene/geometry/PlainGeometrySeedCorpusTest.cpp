// The seeds of the plain-geometry fuzz target are files our own writer makes:
// a tree of plain meshes with states, effects of colours and texture
// coordinates, a sub-node and a mesh of another class; a lone cube with split
// corners and normals; and a mesh without normals or indices. This test checks
// that the committed seeds are still what the writer makes, and rewrites them
// when RO3_WRITE_FUZZ_SEEDS is set.
#include "core/objects/Ptr.h"
#include "render/Effect.h"
#include "render/states/AlphaState.h"
#include "scene/Node.h"
#include "scene/geometry/TriMesh.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/SeedFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PlainGeometrySeedCorpusTestLocal {

using namespace Ro3;
using Ro3Test::CompareOrRewriteSeed;
using Ro3Test::ExpectSeedLoadsAndLinks;
using Ro3Test::SaveObjects;

namespace {

struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
};

template <class T, class A> Ptr<A> MakeArray(const std::vector<T>& values, const char* name)
{
    auto* data = new T[values.size()];
    for (size_t i = 0; i < values.size(); ++i)
        data[i] = values[i];
    // Not marked shared, so that the file holds the array itself.
    Ptr<A> array(new A(static_cast<int32_t>(values.size()), data, 0));
    array->SetName(name);
    return array;
}

// A quad of two triangles whose shared edge is split, with normals.
Ptr<TriMesh> Quad(const char* name, float z)
{
    Ptr<TriMesh> mesh(new TriMesh(
        MakeArray<Vector3f, Vector3fArray>({{0, 0, z}, {1, 0, z}, {0, 1, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}},
                                           "positions")
            .Get(),
        MakeArray<int32_t, IntArray>({0, 1, 2, 3, 4, 5}, "indices").Get(),
        MakeArray<Vector3f, Vector3fArray>(std::vector<Vector3f>(6), "normals").Get()));
    mesh->SetName(name);
    return mesh;
}

std::vector<Seed> Seeds()
{
    std::vector<Seed> seeds;

    Ptr<Node> root(new Node());
    root->SetName("scene");
    Ptr<TriMesh> painted = Quad("painted", 0.0f);
    Ptr<Effect> effect(new Effect());
    effect->SetName("paint");
    effect->SetColorRGBAs(
        MakeArray<ColorRGBA, ColorRGBAArray>(std::vector<ColorRGBA>(6, ColorRGBA(1, 0.5f, 0, 1)), "colours").Get());
    effect->AppendUVs(MakeArray<Vector2f, Vector2fArray>(std::vector<Vector2f>(6, Vector2f(0.5f, 0.5f)), "uv").Get());
    painted->AttachEffect(effect);
    painted->SetGlobalState(new AlphaState(true, 4, 5, false, 0, 0.0f));
    root->AttachChild(painted);
    Ptr<Node> sub(new Node());
    sub->SetName("sub");
    sub->AttachChild(Quad("inner", 1.0f));
    root->AttachChild(sub);
    seeds.push_back({"tree.wmof", SaveObjects({root.Get()})});

    std::vector<Vector3f> corners;
    std::vector<int32_t> indices;
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {-1.0f, 1.0f}) {
            const int32_t first = static_cast<int32_t>(corners.size());
            for (float a : {-1.0f, 1.0f}) {
                for (float b : {-1.0f, 1.0f}) {
                    Vector3f corner;
                    corner[axis] = sign;
                    corner[(axis + 1) % 3] = a;
                    corner[(axis + 2) % 3] = b;
                    corners.push_back(corner);
                }
            }
            for (int32_t index : {0, 2, 3, 0, 3, 1})
                indices.push_back(first + index);
        }
    }
    Ptr<TriMesh> cube(new TriMesh(MakeArray<Vector3f, Vector3fArray>(corners, "corners").Get(),
                                  MakeArray<int32_t, IntArray>(indices, "faces").Get(),
                                  MakeArray<Vector3f, Vector3fArray>(std::vector<Vector3f>(24), "normals").Get()));
    cube->SetName("cube");
    seeds.push_back({"cube.wmof", SaveObjects({cube.Get()})});

    Ptr<TriMesh> bare(new TriMesh(MakeArray<Vector3f, Vector3fArray>({{0, 0, 0}, {1, 1, 1}}, "points").Get(),
                                  nullptr, nullptr));
    bare->SetName("bare");
    seeds.push_back({"bare.wmof", SaveObjects({bare.Get()})});
    return seeds;
}

} // namespace

TEST(PlainGeometrySeedCorpus, SeedsAreWhatTheWriterMakesAndLoadBack)
{
    for (const Seed& seed : Seeds()) {
        ExpectSeedLoadsAndLinks(seed.name, seed.bytes);
        CompareOrRewriteSeed("plain_geometry_fuzz", seed.name, seed.bytes);
    }
}

} // namespace PlainGeometrySeedCorpusTestLocal
