#include "core/xml/XmlTreeMeasure.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace XmlTreeMeasureTestLocal {

using namespace Ro3;

TEST(XmlTreeMeasure, CountsElementsAndTheirDeepestLevelOnly)
{
    struct Case {
        const char* text;
        int32_t deepest;
        int64_t elements;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"<a/>", 1, 1},
        // Declarations, comments and texts are nodes, not elements.
        {"<?xml version=\"1.0\"?><!-- c --><a>text</a>", 1, 1},
        {"<a><b><c/></b><d/></a>", 3, 4},
        // Two roots side by side, and a walk back up over several levels.
        {"<a><b><c><d/></c></b></a><e><f/></e>", 4, 6},
        // The parser stops at the broken tag but keeps what it linked.
        {"<a><b><c></b>", 3, 3},
    };
    for (const Case& c : cases) {
        const XmlTreeFacts facts = MeasureParsedXml(c.text, TIXML_ENCODING_UTF8);
        EXPECT_EQ(facts.deepest, c.deepest) << c.text;
        EXPECT_EQ(facts.elements, c.elements) << c.text;
    }
}

TEST(XmlTreeMeasure, MeasuresATreeBuiltInCode)
{
    TiXmlDocument document;
    TiXmlNode* parent = &document;
    for (int i = 0; i < 50; ++i)
        parent = parent->LinkEndChild(new TiXmlElement("e"));
    parent->LinkEndChild(new TiXmlText("leaf"));
    const XmlTreeFacts facts = MeasureXmlTree(document);
    EXPECT_EQ(facts.deepest, 50);
    EXPECT_EQ(facts.elements, 50);
}

} // namespace XmlTreeMeasureTestLocal
