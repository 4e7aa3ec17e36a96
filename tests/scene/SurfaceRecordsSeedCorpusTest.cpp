// The seeds of the surface-records fuzz target are files our own writer
// makes: a grid alone; a tree with a plain sliced mesh over its grid, a plain
// polyline, a point set and a screen polygon; a lockable sliced mesh; a line
// batch and a lockable polyline; and a geometry node holding two textured
// quads. This test checks that the committed seeds are still what the writer
// makes, and rewrites them when RO3_WRITE_FUZZ_SEEDS is set.
#include "core/objects/Ptr.h"
#include "render/Effect.h"
#include "render/textures/Texture.h"
#include "scene/GeometryNode.h"
#include "scene/GridCulling.h"
#include "scene/Node.h"
#include "scene/geometry/LPolyline.h"
#include "scene/geometry/LSlicedMesh.h"
#include "scene/geometry/LineBatch.h"
#include "scene/geometry/Polyline.h"
#include "scene/geometry/Polypoint.h"
#include "scene/geometry/ScreenPolygon.h"
#include "scene/geometry/SlicedMesh.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/SeedFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace SurfaceRecordsSeedCorpusTestLocal {

using namespace Ro3;
using Ro3Test::CompareOrRewriteSeed;
using Ro3Test::ExpectSeedLoadsAndLinks;
using Ro3Test::SaveObjects;

// The name carries its file extension and goes unchanged to both helpers in the test, so renaming
// a seed here points the comparison at another committed file.
struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Lays the points on the y = 0 plane in rows of three, so nine points make a 3 by 3 lattice with x
// and z from 0 to 2. The buffer passes to the array object and is not freed here.
Ptr<Vector3fArray> Points(int32_t count, const char* name)
{
    auto* data = new Vector3f[static_cast<size_t>(count)];
    // The remainder gives the column and the integer division the row: point 5 lands at x = 2, z =
    // 1. The division has to happen before the cast, or z would become fractional.
    for (int32_t i = 0; i < count; ++i)
        data[i] = Vector3f(static_cast<float>(i % 3), 0.0f, static_cast<float>(i / 3));
    Ptr<Vector3fArray> array(new Vector3fArray(count, data, 0));
    array->SetName(name);
    return array;
}

// Boxes a cell of side 1 by its middle and half its side: cell (-1, 0) is centred on (-0.5, 0,
// 0.5) and spans x from -1 to 0. Another cell size in the grid would need other numbers here.
OrientedBox CellBox(int32_t x, int32_t z)
{
    OrientedBox box;
    box.center = Vector3f(x + 0.5f, 0.0f, z + 0.5f);
    box.extent[0] = 0.5f;
    box.extent[1] = 0.5f;
    box.extent[2] = 0.5f;
    return box;
}

// Makes a new grid on each call, so seeds that need one do not share it. Its cells lie in one row,
// at x = -1, 0 and 1, so a negative coordinate is written too.
Ptr<GridCulling> Grid()
{
    Ptr<GridCulling> grid(new GridCulling(1.0f, 1.0f, 3));
    grid->SetName("cells");
    for (int32_t x = -1; x <= 1; ++x)
        grid->AddCell(CellCoord{x, 0}, CellBox(x, 0));
    grid->SetCullDistance(2.0f);
    grid->SetExcludeDistance(0.0f);
    return grid;
}

// Gives a slice to each of the three cells that Grid adds. The indices come in threes, one
// triangle each, and must stay below 9, the number of points. The temporary pointers end with the
// constructing statement, so the mesh has to hold its own references by then.
Ptr<SlicedMesh> Sliced()
{
    Ptr<SlicedMesh> mesh(new SlicedMesh(Points(9, "heights").Get(), nullptr, nullptr, Grid().Get(), 2));
    mesh->SetName("surface");
    mesh->AddSlice(CellCoord{-1, 0}, {0, 3, 1}, CellBox(-1, 0));
    // The only slice with two triangles, so the slices differ in length: 3, 6 and 3 indices.
    mesh->AddSlice(CellCoord{0, 0}, {1, 3, 4, 4, 5, 1}, CellBox(0, 0));
    mesh->AddSlice(CellCoord{1, 0}, {6, 7, 8}, CellBox(1, 0));
    return mesh;
}

// Builds a unit square at z = 0 from x to x + 1, as two triangles that share the diagonal from
// corner 0 to corner 2. The effect is attached, not copied here, so several quads can be given the
// same one.
Ptr<TriMesh> Quad(const char* name, float x, Effect* effect)
{
    auto* points = new Vector3f[4]{{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}};
    Ptr<TriMesh> mesh(new TriMesh(new Vector3fArray(4, points, 0), new IntArray(6, new int32_t[6]{0, 1, 2, 0, 2, 3}, 0),
                                  nullptr));
    mesh->SetName(name);
    mesh->SetAttachedEffect(effect);
    return mesh;
}

// Builds every seed from fixed values, so that repeated runs can give the same bytes. A change to
// a name, number or attach order here, or in the helpers above, can change the saved bytes and
// then calls for rewriting the committed seeds.
std::vector<Seed> Seeds()
{
    std::vector<Seed> seeds;
    Ptr<GridCulling> grid = Grid();
    seeds.push_back({"grid.wmof", SaveObjects({grid.Get()})});

    Ptr<Node> tree(new Node());
    tree->SetName("track");
    tree->AttachChild(Sliced().Get());
    Ptr<Polyline> line(new Polyline(Points(4, "line").Get(), true, true));
    line->SetName("fence");
    tree->AttachChild(line.Get());
    Ptr<Polypoint> points(new Polypoint(Points(3, "sparks").Get()));
    points->SetName("sparks");
    tree->AttachChild(points.Get());
    Ptr<ScreenPolygon> overlay(new ScreenPolygon());
    overlay->SetName("overlay");
    overlay->SetScreenVertices({Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)});
    overlay->SetFlag(true);
    tree->AttachChild(overlay.Get());
    seeds.push_back({"plain.wmof", SaveObjects({tree.Get()})});

    // The lockable mesh is constructed from a plain one, which stays alive in its own variable
    // until after the save.
    Ptr<SlicedMesh> plain = Sliced();
    Ptr<LSlicedMesh> lockable(new LSlicedMesh(*plain));
    seeds.push_back({"lockable.wmof", SaveObjects({lockable.Get()})});

    Ptr<Node> lines(new Node());
    lines->SetName("lines");
    // Apart from its name the batch is saved as constructed, with no lines added.
    Ptr<LineBatch> batch(new LineBatch());
    batch->SetName("batch");
    lines->AttachChild(batch.Get());
    Array<Vector3f> corners;
    // The last corner repeats the first, so the outline returns to its start through its own
    // points.
    for (const Vector3f& corner : {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 0, 0)})
        corners.Append(corner);
    Ptr<LPolyline> outline(new LPolyline(corners, false, true));
    outline->SetName("outline");
    lines->AttachChild(outline.Get());
    seeds.push_back({"lines.wmof", SaveObjects({lines.Get()})});

    Ptr<GeometryNode> batcher(new GeometryNode());
    batcher->SetName("batcher");
    // Both quads hold this one effect, so the file has an object that is reached from two parents.
    // Its four texture coordinates match the four corners of a quad.
    Ptr<Effect> effect(new Effect());
    effect->SetName("paint");
    effect->AppendTexture(new Texture());
    effect->AppendUVs(new Vector2fArray(4, new Vector2f[4]{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0));
    batcher->AttachChild(Quad("a", 0.0f, effect.Get()).Get());
    batcher->AttachChild(Quad("b", 2.0f, effect.Get()).Get());
    seeds.push_back({"batcher.wmof", SaveObjects({batcher.Get()})});
    return seeds;
}

TEST(SurfaceRecordsSeedCorpus, SeedsAreWhatTheWriterMakesAndLoadBack)
{
    // The load check works on the bytes just made, not on the committed file, so it applies in a
    // rewriting run as well.
    for (const Seed& seed : Seeds()) {
        ExpectSeedLoadsAndLinks(seed.name, seed.bytes);
        CompareOrRewriteSeed("surface_records_fuzz", seed.name, seed.bytes);
    }
}

} // namespace SurfaceRecordsSeedCorpusTestLocal
