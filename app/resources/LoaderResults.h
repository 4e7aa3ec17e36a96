#pragma once
// The results of a finished scene-file load, taken out on the main thread:
// a scene element by its child path, an animation, or a loaded object by
// index. Each takes a reference to the loader and lets it go before it
// returns; a failure is logged as a warning and gives null.
#include "app/resources/StreamLoader.h"
#include "core/containers/Array.h"
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class Spatial;

// The first loaded object as a scene node, followed down the child path one
// name per level; the node itself for an empty path. Needs a load that has
// finished without error.
Ptr<Spatial> GetSpatial(Ptr<StreamLoader> loader, const Array<String>& names);
// The first loaded object when it is an animation ("Ro3.Animation" or a type
// derived from it). The names only go into the failure lines.
Ptr<Object> GetAnimation(Ptr<StreamLoader> loader, const Array<String>& names);
// The loaded object at the index, null outside [0, count).
Ptr<Object> GetObject(Ptr<StreamLoader> loader, int32_t index);

} // namespace Ro3
