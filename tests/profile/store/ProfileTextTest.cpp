/*
 * Pins the text repair that turns strings and whole XML documents into valid UTF-8. One test runs
 * single strings through MakeValidUtf8; the other repairs a document built in memory, so that the
 * damaged names and values do not have to get through a parser first.
 */
#include "profile/store/ProfileText.h"

#include <gtest/gtest.h>

#include <string>

#include <tinyxml.h>

namespace ProfileTextTestLocal {

TEST(ProfileText, BadUtf8BytesAreReplacedOneByOne)
{
    struct Case {
        std::string in;
        std::string out;
        bool replaced;
    };
    // A byte that cannot belong to a whole character is replaced alone: F1 announces a four-byte
    // character, but 'e' cannot continue it, so 'e' stays. The literal is split there because the
    // hex escape would otherwise take in the 'e'.
    const Case cases[] = {
        {"plain", "plain", false},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", false},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", false},
        {"a\xF1" "er\"", "a?er\"", true},
        {"\x97", "?", true},
        {"\xC0\xAF", "??", true},             // overlong '/'
        {"\xED\xA0\x80", "???", true},        // a surrogate
        {"\xF4\x90\x80\x80", "????", true},   // above U+10FFFF
        {"\xE2\x82", "??", true},             // cut at the end
        {"x\xE2\x82y", "x??y", true},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(Ro3::ProfileText::MakeValidUtf8(text, '?'), c.replaced) << c.in;
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(ProfileText, RepairFixesNamesValuesTextsAndDropsBadAttributeNames)
{
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.\x97", "x\x92", ""));
    TiXmlElement* root = new TiXmlElement("r\x97");
    document.LinkEndChild(root);
    root->SetAttribute("good", "v\xF1");
    root->SetAttribute("b\x97" "d", "1");
    root->SetAttribute("keep", "ok");
    root->LinkEndChild(new TiXmlText("t\xFF"));
    root->LinkEndChild(new TiXmlComment("c\xFE"));
    EXPECT_EQ(Ro3::ProfileText::RepairDocument(&document), 6);
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    document.Accept(&printer);
    EXPECT_EQ(std::string(printer.CStr()),
              "<?xml version=\"1.?\" encoding=\"UTF-8\" ?><r_ good=\"v?\" keep=\"ok\">t?<!--c?--></r_>");
    // A repaired document must come through a second pass with nothing left to change.
    EXPECT_EQ(Ro3::ProfileText::RepairDocument(&document), 0);
}

} // namespace ProfileTextTestLocal
