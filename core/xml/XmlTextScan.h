#pragma once
// What TinyXML would build from a text, found by a flat walk before the text is
// parsed. TinyXML parses, copies and deletes elements recursively, needs memory
// many times the text's size and compares every attribute of an element with
// all before it, so a damaged or hostile file could exhaust the stack, the
// memory or the time. The walk tells nodes apart exactly as the parser does
// (declarations, comments, CDATA, unknown "<!..." and "<1..." nodes, text with
// its entities and multi-byte characters, elements and their attributes) and
// stops where the parser stops, so whatever it hides from the walk it hides
// from the parser too.
#include <cstdint>

#include <tinyxml.h>

namespace Ro3 {

// Elements nest at most this deep in a text the program agrees to parse: far
// more than any layout needs, and little of the stack at the parser's,
// printer's and destructor's recursion.
constexpr int32_t kMaxXmlNesting = 256;
// Attributes on one element: the parser compares each new one with all before
// it, so the time grows with the square of this number (a file of elements
// with 128 attributes each parses for about a second before the object limit
// below stops it). GUI elements carry a few dozen at most.
constexpr int32_t kMaxXmlAttributesPerElement = 128;
// Nodes and attributes of one document (and of one load with its includes):
// the parser spends 110 to 230 bytes and a microsecond or more on each, so a
// dense file of "<a/>" or "<!>" must be refused long before its size alone
// would be. A million stay under a quarter of a gigabyte and about a second;
// a GUI file of several megabytes holds a few hundred thousand.
constexpr int64_t kMaxXmlObjects = 1000000;

struct XmlTextLimits {
    int32_t nesting = kMaxXmlNesting;
    int32_t attributesPerElement = kMaxXmlAttributesPerElement;
    int64_t objects = kMaxXmlObjects;
};

struct XmlTextFacts {
    // The deepest element, 1 for a root without child elements.
    int32_t deepest = 0;
    int64_t elements = 0;
    // Every node the parser makes: elements, texts, comments, declarations,
    // unknown nodes, including blank texts it drops again.
    int64_t nodes = 0;
    // Attributes the parser starts to read (it drops a broken or repeated one).
    int64_t attributes = 0;
    // The most attributes on one element.
    int32_t mostAttributes = 0;
    // The text ends inside a tag (between its '<' and its '>').
    bool unterminated = false;
    // A limit was passed; the walk stopped there, so the counts are partial.
    bool overLimit = false;

    int64_t GetObjects() const { return nodes + attributes; }
};

// Walks the zero-terminated text as TiXmlDocument::Parse would with that
// encoding (TIXML_DEFAULT_ENCODING detects it from a byte-order mark or the
// declaration, as the parser does), stopping where the parser would stop or as
// soon as a limit is passed. Nesting limits above 1024 count as 1024 (the
// walk recurses as the parser does).
XmlTextFacts ScanXmlText(const char* text, TiXmlEncoding encoding, const XmlTextLimits& limits = XmlTextLimits());

} // namespace Ro3
