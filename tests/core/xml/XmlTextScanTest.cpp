#include "core/xml/XmlTextScan.h"
#include "core/xml/XmlTreeMeasure.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace XmlTextScanTestLocal {

using namespace Ro3;

namespace {
void ExpectSameAsParser(const std::string& text, const char* what)
{
    for (TiXmlEncoding encoding : {TIXML_ENCODING_UTF8, TIXML_DEFAULT_ENCODING}) {
        const XmlTextFacts facts = ScanXmlText(text.c_str(), encoding);
        const XmlTreeFacts built = MeasureParsedXml(text.c_str(), encoding);
        EXPECT_EQ(facts.deepest, built.deepest) << what << " [" << text << "] encoding " << encoding;
        EXPECT_EQ(facts.elements, built.elements) << what << " [" << text << "] encoding " << encoding;
    }
}

std::string Repeat(const std::string& part, int times)
{
    std::string text;
    text.reserve(part.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        text += part;
    return text;
}
} // namespace

TEST(XmlTextScan, FindsTheNodesTheParserFinds)
{
    struct Case {
        const char* text;
        int32_t deepest;
        int64_t elements;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"plain text", 0, 0},
        {"<a/>", 1, 1},
        {"<a><b/><b></b></a>", 2, 3},
        {"<?xml version=\"1.0\"?><!DOCTYPE a><a><b><c/></b></a>", 3, 3},
        // Comments and CDATA hide what looks like tags.
        {"<a><!-- <b><c><d> --><e/></a>", 2, 2},
        {"<a><![CDATA[<b><c>]]><e/></a>", 2, 2},
        // Quoted values hide '>' and '/' inside tags.
        {"<a x=\"/>\" y='>'><b/></a>", 2, 2},
        // '<' before a non-name character is an unknown node that ends at the
        // first '>': the quote in "<1'>" opens nothing.
        {"<r><1'><a><a><a/></a></a></r>", 4, 4},
        {"<r><1\"><a><a/></a></r>", 3, 3},
        {"<r>< a><b/></r>", 2, 2},
        // "<!" is an unknown node up to the first '>', quotes or not.
        {"<r><!DOCTYPE x '>'><a/></r>", 2, 2},
        // A character reference runs to the next ';', over '<' and quotes.
        {"<r>&#x<a x1;<b/></r>", 2, 2},
        {"<r a='&#x' b='x1;'><c/></r>", 2, 2},
        // In UTF-8 a lead byte takes the bytes after it, '<' included.
        {"<r>\xE2<a><b/></r>", 2, 2},
        // The parser stops at the first error: nothing behind it counts.
        {"<a><b></c><d><d><d/></d></d></a>", 2, 2},
        {"<a x='1' x='2'><b><c/></b></a>", 1, 1},
        {"<a/>text<b><c/></b>", 1, 1},
        // Several elements at the top are all read.
        {"<a/><b><c/></b>", 2, 3},
    };
    for (const Case& c : cases) {
        const XmlTextFacts facts = ScanXmlText(c.text, TIXML_ENCODING_UTF8);
        EXPECT_EQ(facts.deepest, c.deepest) << c.text;
        EXPECT_EQ(facts.elements, c.elements) << c.text;
        ExpectSameAsParser(c.text, "table");
    }
}

TEST(XmlTextScan, EncodingFollowsTheMarkOrTheDeclaration)
{
    // "\xE2<" swallows the '<' only in UTF-8; without a mark or declaration the
    // parser reads bytes one by one.
    const std::string body = "<r>\xE2<a><b/></a></r>";
    struct Case {
        std::string text;
        int32_t deepest;
    };
    const Case cases[] = {
        {body, 3},
        {"\xEF\xBB\xBF" + body, 2},
        {"<?xml version='1.0'?>" + body, 2},
        {"<?xml version='1.0' encoding='utf-8'?>" + body, 2},
        {"<?xml version='1.0' encoding='ISO-8859-1'?>" + body, 3},
        // The value is read with its entities: "&#85;" is 'U'.
        {"<?xml encoding='&#85;TF-8'?>" + body, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScanXmlText(c.text.c_str(), TIXML_DEFAULT_ENCODING).deepest, c.deepest) << c.text;
        ExpectSameAsParser(c.text, "encoding");
    }
}

TEST(XmlTextScan, TextEndingInsideATagIsUnterminated)
{
    struct Case {
        const char* text;
        bool unterminated;
    };
    const Case cases[] = {
        {"<a><b/></a>", false},
        {"<a><b", true},
        {"<a><b x='1", true},
        {"<a><b x='1'", true},
        {"<a><b x=", true},
        {"<a><b/", true},
        {"<a></a", true},
        {"<a><b></b", true},
        {"<a><!-- never closed <b><c>", true},
        {"<a><![CDATA[ never closed", true},
        {"<a><!DOCTYPE", true},
        {"<?xml version='1.0'", true},
        // Broken, but closed: the parser's own error says what is wrong.
        {"<a><b x='1' y></b></a>", false},
        {"<a><b></c></a>", false},
        {"<a>", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanXmlText(c.text, TIXML_ENCODING_UTF8).unterminated, c.unterminated) << c.text;
}

TEST(XmlTextScan, StopsOnceALimitIsPassed)
{
    XmlTextLimits limits;
    limits.nesting = 10;
    const std::string deep = Repeat("<a>", 1000);
    XmlTextFacts facts = ScanXmlText(deep.c_str(), TIXML_ENCODING_UTF8, limits);
    EXPECT_TRUE(facts.overLimit);
    EXPECT_EQ(facts.deepest, 11);
    EXPECT_EQ(facts.elements, 11);

    const std::string flat = Repeat("<a></a>", 1000);
    facts = ScanXmlText(flat.c_str(), TIXML_ENCODING_UTF8, limits);
    EXPECT_FALSE(facts.overLimit);
    EXPECT_EQ(facts.deepest, 1);
    EXPECT_EQ(facts.elements, 1000);

    limits = XmlTextLimits();
    limits.objects = 100;
    facts = ScanXmlText(Repeat("<!>", 1000).c_str(), TIXML_ENCODING_UTF8, limits);
    EXPECT_TRUE(facts.overLimit);
    EXPECT_EQ(facts.nodes, 101);

    limits = XmlTextLimits();
    limits.attributesPerElement = 5;
    std::string wide = "<a";
    for (int i = 0; i < 50; ++i)
        wide += " n" + std::to_string(i) + "='1'";
    facts = ScanXmlText((wide + "/>").c_str(), TIXML_ENCODING_UTF8, limits);
    EXPECT_TRUE(facts.overLimit);
    EXPECT_EQ(facts.mostAttributes, 6);
    EXPECT_FALSE(ScanXmlText((wide + "/>").c_str(), TIXML_ENCODING_UTF8).overLimit);
}

TEST(XmlTextScan, HostileTextsAreMeasuredWhole)
{
    XmlTextLimits limits;
    struct Case {
        const char* what;
        std::string text;
        int32_t deepest;
        int32_t mostAttributes;
        int64_t objectsAtLeast;
    };
    std::string attributes = "<a";
    for (int i = 0; i < 50000; ++i)
        attributes += " n" + std::to_string(i) + "=''";
    const Case cases[] = {
        {"quote hidden in an unknown node, 50,000 levels", "<r><1'>" + Repeat("<a>", 50000), 257, 0, 0},
        {"100,000 levels", Repeat("<a>", 100000), 257, 0, 0},
        {"40 MiB of empty elements", Repeat("<a/>", 10 * 1024 * 1024), 1, 0, kMaxXmlObjects + 1},
        {"dense unknown nodes", Repeat("<!>", 3000000), 0, 0, kMaxXmlObjects + 1},
        {"50,000 attributes", attributes + "/>", 1, kMaxXmlAttributesPerElement + 1, 0},
    };
    for (const Case& c : cases) {
        const XmlTextFacts facts = ScanXmlText(c.text.c_str(), TIXML_ENCODING_UTF8, limits);
        EXPECT_TRUE(facts.overLimit) << c.what;
        EXPECT_EQ(facts.deepest, c.deepest) << c.what;
        EXPECT_EQ(facts.mostAttributes, c.mostAttributes) << c.what;
        EXPECT_GE(facts.GetObjects(), c.objectsAtLeast) << c.what;
    }
}

// Small texts made of the pieces the parser tells apart, cut and spliced at
// random: the scan must agree with what the parser builds on every one.
TEST(XmlTextScan, AgreesWithTheParserOnMixedTexts)
{
    const char* pieces[] = {"<a>",     "</a>",  "<b x='1'>", "</b>",      "<c/>",    "<!-- x -->", "<![CDATA[<a>]]>",
                            "<1'>",    "<!x>",  "<?xml?>",   "&#x3c;",    "&#x",     ";",          "&amp;",
                            "'",       "\"",    ">",         "<",         "/",       " ",          "\n",
                            "\xE2",    "\xC3",  "\xF0",      "\xEF\xBB\xBF", "text", "<d y=\"&#x' z='x1;\">",
                            "</d>",    "<e a=b>", "</e>",    "<?xml encoding='x'?>", "<_f>", "</_f>", "-->", "]]>"};
    std::mt19937 random(20261214);
    std::uniform_int_distribution<size_t> pick(0, sizeof pieces / sizeof pieces[0] - 1);
    std::uniform_int_distribution<int> length(1, 24);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int count = length(random);
        for (int i = 0; i < count; ++i)
            text += pieces[pick(random)];
        ExpectSameAsParser(text, "mixed");
        if (HasFailure())
            break;
    }
}

} // namespace XmlTextScanTestLocal
