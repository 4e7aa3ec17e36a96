/*
 * Walks a parsed tree through its parent and sibling links, without recursion or a stack, and
 * keeps the element count and greatest depth.
 */
#include "core/xml/XmlTreeMeasure.h"

#include <algorithm>
#include <string>

namespace Ro3 {

XmlTreeFacts MeasureXmlTree(const TiXmlDocument& document)
{
    XmlTreeFacts facts;
    const TiXmlNode* node = document.FirstChild();
    int32_t depth = 1;
    while (node != nullptr) {
        if (node->ToElement() != nullptr) {
            ++facts.elements;
            facts.deepest = std::max(facts.deepest, depth);
        }
        if (node->FirstChild() != nullptr) {
            node = node->FirstChild();
            ++depth;
            continue;
        }
        // Climbs until a node has a next sibling. For a root with one child, depth goes from 2 to
        // 1 to 0; reaching the document, the parent of the top-level nodes, ends the walk.
        while (node != nullptr && node->NextSibling() == nullptr) {
            node = node->Parent();
            --depth;
            if (node == &document)
                node = nullptr;
        }
        if (node != nullptr)
            node = node->NextSibling();
    }
    return facts;
}

XmlTreeFacts MeasureParsedXml(const char* text, TiXmlEncoding encoding)
{
    std::string padded(text);
    padded.append(3, '\0');
    TiXmlDocument document;
    document.Parse(padded.c_str(), nullptr, encoding);
    return MeasureXmlTree(document);
}

} // namespace Ro3
