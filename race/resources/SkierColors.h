#pragma once
// The colours of a skier: hues of the appearance become RGB colours, and an
// avatar tree gets a material and textures for every coloured part.
#include "core/math/MathTypes.h"

namespace Ro3 {

class Node;
class SkiSettings;
class SkierAppearance;
class SkierNodes;

// A hue in radians in six sectors of pi/3 (red, yellow, green, cyan, blue,
// magenta); 2 pi or more counts as 0, a negative hue gives black.
ColorRGBA HueToColor(float hue, float alpha);

// Gives the avatar tree of the appearance its materials (a flat material
// lights only through the ambient colour) and, unless colorsOnly, the dress,
// gloves, shoes, equipment and helmet textures. Missing parts are skipped.
void SetSkierColor(SkierNodes& nodes, Node* avatar, SkierAppearance* appearance, SkiSettings* skiSettings,
                   bool flatMaterial, bool colorsOnly);

} // namespace Ro3
