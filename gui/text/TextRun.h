#pragma once
// One piece of a text element's text in one colour and style: its text
// (markup removed, line breaks kept), the lines the font made of it, their
// height and the scene node its glyph meshes hang below.
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "scene/Node.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

struct TextRun {
    std::wstring text;
    Ptr<Node> node;
    ColorRGBA color;
    // 0 normal, 1 bold, 2 italics, 3 bold italics, 4 emphasis (normal face,
    // emphasis colour).
    int32_t style = 0;
    // Shown as it stands: text from a player or a server, whose "<" is never
    // read as markup, neither now nor when the element is laid out again,
    // and whose "<br/>" breaks no line.
    bool plain = false;
    std::vector<std::wstring> lines;
    float height = 0.0f;
    // The box the glyphs of the last build cover (their bitmaps, without the
    // drop shadow), in GUI units from the element's top left; inked is false
    // when the build drew no glyph.
    bool inked = false;
    float inkLeft = 0.0f;
    float inkTop = 0.0f;
    float inkRight = 0.0f;
    float inkBottom = 0.0f;
};

} // namespace Ro3
