#pragma once
// The avatar node the menu's preview shows: the skier tree of an appearance
// (the installed skier nodes) coloured by the appearance and the ski
// settings, with the preview camera of the given name. The demo skier marks
// where the menu looks from ("cam_skier") but carries no camera, so one is
// made there, looking at the skier's chest.
#include "core/objects/Ptr.h"
#include "core/text/String.h"

namespace Ro3 {

class Node;
class SkiSettings;
class SkierAppearance;

class MenuAvatarNode {
public:
    // Null without skier nodes, an appearance or a skier scene.
    static Ptr<Node> Create(SkierAppearance* appearance, SkiSettings* skiSettings, bool withTextures,
                            const String& cameraName);
    // The colours of the node again (materials only: no new model).
    static void Recolor(Node* node, SkierAppearance* appearance, SkiSettings* skiSettings);
    // Adds a perspective camera of that name unless the tree holds one.
    static void EnsureCamera(Node* node, const String& cameraName);
};

} // namespace Ro3
