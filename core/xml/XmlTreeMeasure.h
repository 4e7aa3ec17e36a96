#pragma once
// What TinyXML really built from a text: the deepest element and the number of
// elements, measured by a flat walk so that a tree of any depth can be
// measured. The parser links every element it starts, even where it then
// stops, so these must equal what ScanXmlText predicts for the same text; the
// scan's tests and its fuzz target hold the two against each other.
#include <cstdint>

#include <tinyxml.h>

namespace Ro3 {

struct XmlTreeFacts {
    // The deepest element, 1 for a root without child elements.
    int32_t deepest = 0;
    int64_t elements = 0;
};

XmlTreeFacts MeasureXmlTree(const TiXmlDocument& document);

// Parses the text up to its first zero byte with three zero bytes of padding
// behind it, as ParseXmlText hands it to the parser (which may step past the
// terminator on a cut multi-byte character), and measures the tree.
XmlTreeFacts MeasureParsedXml(const char* text, TiXmlEncoding encoding);

} // namespace Ro3
