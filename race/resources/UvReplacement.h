#pragma once
// Texture-coordinate replacement on a loaded track scene: for each record
// (mesh name, source set name, target set name) the coordinates of the
// mesh's source set are copied into its target set. Set names are the names
// of the vertex declaration's texture-coordinate elements, compared without
// case.
#include "profile/config/ConfigRecords.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class Node;

// Applies the records in order to the lockable meshes of the scene; returns
// how many were done. A record applies to the first mesh of its name only
// (a second one is logged); a mesh without an effect, without texture
// coordinates or without either named set is logged and left unchanged.
int32_t ApplyUvReplacementRecords(Node* sceneRoot, const std::vector<UvReplacement>& records);

} // namespace Ro3
