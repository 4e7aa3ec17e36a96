/*
 * Checks Ro3::MergeXmlElements by merging the root of one parsed document into the root of another
 * and comparing the printed target with the expected text. A source child joins the target child
 * with the same tag and the same attributes, and their children are merged by the same rule. A
 * child without such a partner is added after the existing ones.
 */
#include "core/xml/XmlMerge.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

namespace XmlMergeTestLocal {

// Stream printing leaves out line breaks and indentation, so the result is one line. TinyXML
// writes an empty element with a space before the slash, as the expected texts do.
std::string Merged(const char* target, const char* source)
{
    TiXmlDocument targetDocument;
    targetDocument.Parse(target);
    TiXmlDocument sourceDocument;
    sourceDocument.Parse(source);
    Ro3::MergeXmlElements(targetDocument.RootElement(), sourceDocument.RootElement());
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    targetDocument.RootElement()->Accept(&printer);
    return printer.CStr();
}

TEST(XmlMergeTest, EqualElementsMergeOthersAppend)
{
    const struct {
        const char* name;
        const char* target;
        const char* source;
        const char* expected;
    } cases[] = {
        {"equal attributes merge their children", "<r><a id=\"1\"><x/></a></r>", "<r><a id=\"1\"><y/></a></r>",
         "<r><a id=\"1\"><x /><y /></a></r>"},
        {"a differing value appends", "<r><a id=\"1\" v=\"2\"/></r>", "<r><a id=\"1\" v=\"3\"/></r>",
         "<r><a id=\"1\" v=\"2\" /><a id=\"1\" v=\"3\" /></r>"},
        {"an extra attribute appends", "<r><a id=\"1\"/></r>", "<r><a id=\"1\" v=\"3\"/></r>",
         "<r><a id=\"1\" /><a id=\"1\" v=\"3\" /></r>"},
        {"another tag appends", "<r><a/></r>", "<r><b/></r>", "<r><a /><b /></r>"},
        {"elements without attributes merge at once", "<r><a><x k=\"1\"/></a></r>",
         "<r><a><x k=\"1\"><z/></x><y/></a></r>", "<r><a><x k=\"1\"><z /></x><y /></a></r>"},
        {"attribute order does not matter", "<r><a p=\"1\" q=\"2\"/></r>", "<r><a q=\"2\" p=\"1\"><c/></a></r>",
         "<r><a p=\"1\" q=\"2\"><c /></a></r>"},
        {"empty source", "<r><a/></r>", "<r/>", "<r><a /></r>"},
    };
    // In the row without attributes, the two a elements match, then x with k="1" matches inside
    // them and receives z, while y finds no partner and is appended.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Merged(c.target, c.source));
    }
}

TEST(XmlMergeTest, NullArgumentsChangeNothing)
{
    TiXmlDocument document;
    document.Parse("<r><a/></r>");
    Ro3::MergeXmlElements(document.RootElement(), nullptr);
    Ro3::MergeXmlElements(nullptr, document.RootElement());
    // Target and source are the same element here; its child must not appear twice afterwards.
    Ro3::MergeXmlElements(document.RootElement(), document.RootElement());
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    document.RootElement()->Accept(&printer);
    EXPECT_EQ(std::string("<r><a /></r>"), printer.CStr());
}

} // namespace XmlMergeTestLocal
