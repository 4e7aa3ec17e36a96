#pragma once
// One "font" entry of the GUI document: the face files of its four styles
// (empty when absent) and the id of the font that stands in for missing glyphs.
#include "core/text/String.h"

namespace Ro3 {

struct GuiFontEntry {
    String id;
    String normal;
    String bold;
    String italics;
    String bolditalics;
    String fallback;
};

} // namespace Ro3
