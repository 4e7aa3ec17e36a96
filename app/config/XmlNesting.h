#pragma once
// How deeply the elements of an XML text nest, found by a flat scan before the
// text is parsed: TinyXML parses, copies and deletes elements recursively, so a
// damaged or hostile file with tens of thousands of nested elements would
// exhaust the stack. The scan never counts fewer levels than TinyXML would
// parse; anything it cannot tell apart counts as an element.
#include <cstdint>

namespace Ro3 {

// Elements nest at most this deep in a file the program agrees to parse.
constexpr int32_t kMaxXmlNesting = 256;

// The deepest nesting of start tags in the zero-terminated text; the scan stops
// as soon as it passes stopAbove and returns stopAbove + 1.
int32_t MeasureXmlNesting(const char* text, int32_t stopAbove);

} // namespace Ro3
