#pragma once
// Turning the plain triangle meshes of a loaded scene into lockable meshes,
// which are what the renderer draws. The track resource converts with vertex
// hint 4, effect hint 4 and index hint 2; GUI scenes with 1, 1 and 2.
#include "core/objects/Ptr.h"
#include "scene/Spatial.h"
#include "scene/geometry/LMesh.h"
#include "scene/geometry/TriMesh.h"

#include <cstdint>

namespace Ro3 {

// Walks the subtree and puts a lockable mesh into the slot of every plain
// triangle mesh that converts, taking over its name, transforms, render
// states, effects (shader effects are dropped) and controllers. Sub-nodes are
// walked with the same vertex and effect hints and index hint 2; meshes that
// do not convert stay. A node answers true, whatever happened below it; a
// triangle mesh root answers true when it has a parent (whose slot it then
// hands to its conversion), and anything else, or null, answers false.
bool ConvertTriMeshesToLMeshes(Spatial* root, int32_t vertexHint, int32_t effectHint, int32_t indexHint);

// The lockable counterpart of one mesh, not put into any tree: an LMesh for a
// mesh of exactly the plain triangle-mesh class, the sliced mesh's own
// conversion for a sliced mesh (once one is installed), else null. A mesh
// whose arrays do not fit together (an index past the vertices, indices not in
// threes, a normal count other than the vertex count) is not converted, logged.
Ptr<LMesh> ConvertTriMeshToLMesh(TriMesh* mesh, int32_t vertexHint, int32_t effectHint, int32_t indexHint);

// How a sliced mesh becomes its lockable counterpart: the sliced meshes
// install it, since they build on this conversion. Until one is installed,
// sliced meshes stay as they are.
using SlicedMeshConverter = Ptr<LMesh> (*)(TriMesh& mesh, int32_t vertexHint, int32_t indexHint);
void SetSlicedMeshConverter(SlicedMeshConverter converter);

} // namespace Ro3
