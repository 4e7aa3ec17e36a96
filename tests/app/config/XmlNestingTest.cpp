/*
 * Measures how deep the elements of an XML text nest. A start tag counts once it is complete and
 * does not close itself; markup inside comments, CDATA and quoted values does not count, and a
 * limit ends the measuring early.
 */
#include "app/config/XmlNesting.h"

#include <gtest/gtest.h>

#include <string>

namespace XmlNestingTestLocal {

using Ro3::MeasureXmlNesting;

TEST(XmlNesting, CountsOnlyElementsThatEnclose)
{
    struct Case {
        const char* text;
        int32_t depth;
    };
    const Case cases[] = {
        {"", 0},
        {"plain text", 0},
        {"<a/>", 0},
        {"<a></a>", 1},
        {"<a><b/><b></b></a>", 2},
        {"<a><b><c></c></b><b></b></a>", 3},
        {"<?xml version=\"1.0\"?><!DOCTYPE a><a></a>", 1},
        {"<a><!-- <b><c><d> --></a>", 1},
        {"<a><![CDATA[<b><c>]]></a>", 1},
        {"<a x=\"/>\" y='>'></a>", 1},
        {"<a x='/'><b>", 2},
        // Anything that might be an element counts as one.
        {"<a><1><2>", 3},
        {"<a><b", 1},
        {"<a><!-- never closed <b><c>", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeasureXmlNesting(c.text, 100), c.depth) << c.text;
}

TEST(XmlNesting, StopsOnceTheLimitIsPassed)
{
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "<a>";
    // Past the limit the result is the limit plus one, 11 here, which a caller can tell from a
    // depth exactly at the limit.
    EXPECT_EQ(MeasureXmlNesting(text.c_str(), 10), 11);
    EXPECT_EQ(MeasureXmlNesting(text.c_str(), 1000), 1000);
    std::string flat;
    for (int i = 0; i < 1000; ++i)
        flat += "<a></a>";
    // Each element closes before the next one opens, so 1000 siblings still measure 1.
    EXPECT_EQ(MeasureXmlNesting(flat.c_str(), 10), 1);
}

} // namespace XmlNestingTestLocal
