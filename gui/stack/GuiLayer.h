#pragma once
// One drawing layer of a dialog stack: a node under the stack's node scaled so
// that GUI units become window pixels, and the render objects (elements with a
// camera of their own, such as 3D models and scroll views) of the dialogs in
// it, each drawn with its own scene after the layer.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "scene/Node.h"

namespace Ro3 {

class GuiElement;

struct GuiLayer {
    Ptr<Node> node;
    Array<GuiElement*> renderObjects;
};

} // namespace Ro3
