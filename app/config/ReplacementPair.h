#pragma once
// A replacement of one id by another ("string" and "dialog" replacements of the
// GUI): the id that is replaced and the id that takes its place.
#include "core/text/String.h"

namespace Ro3 {

struct ReplacementPair {
    String id;
    String to;
};

} // namespace Ro3
