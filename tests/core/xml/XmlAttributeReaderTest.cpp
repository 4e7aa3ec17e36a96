/*
 * Checks how an XmlAttributeReader finds, converts, reports and marks the attributes of one
 * TinyXML element. A test parses or builds a small element, puts a reader on it and compares what
 * the read returned, what it stored, what a LogCapture on gLogXml caught and which names the
 * reader holds as read. Errors and read names pile up in a reader, so checks that must not
 * influence each other use a fresh one. CheckForErrors comes after the reads and marks, since it
 * judges what they left behind. The element must outlive its reader, so it or its document is
 * declared first.
 */
#include "core/xml/XmlAttributeReader.h"

#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <functional>
#include <string>

namespace XmlAttributeReaderTestLocal {

using namespace Ro3;

namespace {
// One element with every kind of value the reads below look at.
TiXmlElement* ParseItem(TiXmlDocument& document)
{
    // Escapes such as \xC3 mean nothing inside a raw string, so those bytes stand in ordinary
    // literals between the raw pieces. "x\xC3" and "A" are apart because the A would otherwise be
    // taken as a further hex digit. The item starts on the second line of the text, which the
    // message table relies on.
    document.Parse(R"(<root>
  <item id="a" Text="plain" Empty="" Wide="gr)"
                   "\xC3\xBC"
                   R"(n" High="caf)"
                   "\xC3\xA9"
                   R"(" Broken=")"
                   "x\xC3"
                   "A"
                   R"(" Count="12" Low="-5" Big="5000" Ratio="0.75" Tiny="-2.5" Mode="Perspective" Bad="fisheye"/>
</root>)");
    // The element belongs to the document, so the caller has to keep the document alive while it
    // uses the result.
    return document.RootElement()->FirstChildElement("item");
}

// Lower case on purpose of the match: the item says "Perspective", which is found only if case is
// ignored, and gives index 1.
const char* const kModes[] = {"orthographic", "perspective"};

// Takes the name as the reader stored it, which for an attribute that was found is the element's
// spelling: after a read of "text" the name to ask for is "Text".
bool WasRead(const XmlAttributeReader& reader, const char* name)
{
    for (const String& read : reader.GetReadNames())
        if (read == String(name))
            return true;
    return false;
}
} // namespace

// Runs each read method through its outcomes and checks result, error state, log line and marked
// name together. What lands in the destination is left to the next test.
TEST(XmlAttributeReader, MessageTable)
{
    TiXmlDocument document("items.xml");
    TiXmlElement* item = ParseItem(document);
    // Stops here if the item is not found, since a reader on a null element would report missing
    // XML in place of the messages below.
    ASSERT_NE(item, nullptr);

    struct Case {
        const char* what;
        // Each row wraps its own method and arguments, so one loop can serve reads with different
        // signatures.
        std::function<bool(XmlAttributeReader&)> read;
        bool result;
        const char* message; // null: nothing reported
        const char* marked;  // null: nothing marked
    };
    // The rows capture these by reference and share them, so a value may be left over from an
    // earlier row; the loop does not look at them.
    String text("untouched");
    std::wstring wide = L"untouched";
    int32_t integer = -1;
    float real = -1.0f;
    // The rows also fix when a name is marked. ReadInt and ReadEnum mark it even if the attribute
    // is missing or its value is refused, while ReadFloat marks it only for an accepted value.
    // ReadEnum without keywords marks nothing. Limits are inclusive: 12 passes with a maximum of
    // 12, and 5000 fails with 4999.
    const Case cases[] = {
        {"string", [&](XmlAttributeReader& r) { return r.ReadString(&text, "text", true); }, true, nullptr, "Text"},
        {"string empty", [&](XmlAttributeReader& r) { return r.ReadString(&text, "Empty", true); }, true, nullptr,
         "Empty"},
        {"string missing", [&](XmlAttributeReader& r) { return r.ReadString(&text, "none", true); }, false,
         "Error: Mandatory String-Attribute was not specified. \"none\" in <root><item id=\"a\"> document "
         "\"items.xml\" line 2",
         nullptr},
        {"string optional", [&](XmlAttributeReader& r) { return r.ReadString(&text, "none", false); }, false, nullptr,
         nullptr},
        {"string multibyte", [&](XmlAttributeReader& r) { return r.ReadString(&text, "high", true); }, false,
         "String-Attribute has MultiByte Chars. \"high\"", nullptr},
        {"string null out", [&](XmlAttributeReader& r) { return r.ReadString(nullptr, "TEXT", true); }, false, nullptr,
         "Text"},
        {"string no name", [&](XmlAttributeReader& r) { return r.ReadString(&text, "", true); }, false,
         "Parameter Missing.", nullptr},
        {"utf", [&](XmlAttributeReader& r) { return r.ReadUtf8String(&wide, "wide", true); }, true, nullptr, "Wide"},
        {"utf missing", [&](XmlAttributeReader& r) { return r.ReadUtf8String(&wide, "none", true); }, false,
         "Mandatory UTF-String-Attribute was not specified. \"none\"", nullptr},
        {"utf optional", [&](XmlAttributeReader& r) { return r.ReadUtf8String(&wide, "none", false); }, false,
         nullptr, nullptr},
        {"utf broken", [&](XmlAttributeReader& r) { return r.ReadUtf8String(&wide, "Broken", true); }, false,
         "UTF-String-Attribute had problems decoding UTF. \"Broken\"", nullptr},
        {"int", [&](XmlAttributeReader& r) { return r.ReadInt(&integer, "count", true, 0, 12); }, true, nullptr,
         "Count"},
        {"int missing", [&](XmlAttributeReader& r) { return r.ReadInt(&integer, "none", true, 0, 9); }, false,
         "Mandatory Integer-Attribute was not specified. \"none\"", "none"},
        {"int optional", [&](XmlAttributeReader& r) { return r.ReadInt(&integer, "none", false, 0, 9); }, false,
         nullptr, "none"},
        {"int empty", [&](XmlAttributeReader& r) { return r.ReadInt(&integer, "empty", true, 0, 9); }, false,
         "Mandatory Integer-Attribute was not specified. \"empty\"", "Empty"},
        {"int below", [&](XmlAttributeReader& r) { return r.ReadInt(&integer, "Low", true, -4, 9); }, false,
         "Integer-Attribute was below Minimum. \"Low\"", "Low"},
        {"int above", [&](XmlAttributeReader& r) { return r.ReadInt(&integer, "Big", true, 0, 4999); }, false,
         "Integer-Attribute was above Maximum. \"Big\"", "Big"},
        {"float", [&](XmlAttributeReader& r) { return r.ReadFloat(&real, "ratio", true, 0.75f, 0.75f); }, true,
         nullptr, "Ratio"},
        {"float missing", [&](XmlAttributeReader& r) { return r.ReadFloat(&real, "none", true, 0, 1); }, false,
         "Mandatory Float-Attribute was not specified. \"none\"", nullptr},
        {"float empty", [&](XmlAttributeReader& r) { return r.ReadFloat(&real, "Empty", false, 0, 1); }, false,
         nullptr, nullptr},
        {"float below", [&](XmlAttributeReader& r) { return r.ReadFloat(&real, "Tiny", true, -2, 1); }, false,
         "Float-Attribute was below Minimum. \"Tiny\"", nullptr},
        {"float above", [&](XmlAttributeReader& r) { return r.ReadFloat(&real, "Ratio", true, 0, 0.5f); }, false,
         "Float-Attribute was above Maximum. \"Ratio\"", nullptr},
        {"enum", [&](XmlAttributeReader& r) { return r.ReadEnum(&integer, "mode", kModes, 2, true, 0); }, true,
         nullptr, "Mode"},
        {"enum unknown", [&](XmlAttributeReader& r) { return r.ReadEnum(&integer, "Bad", kModes, 2, false, 0); },
         false, "Enum-Attribute has unknown value. \"Bad\"", "Bad"},
        {"enum missing", [&](XmlAttributeReader& r) { return r.ReadEnum(&integer, "none", kModes, 2, true, 0); },
         false, "Mandatory Enum-Attribute was not specified. \"none\"", "none"},
        {"enum default", [&](XmlAttributeReader& r) { return r.ReadEnum(&integer, "Empty", kModes, 2, false, 1); },
         true, nullptr, "Empty"},
        {"enum no values", [&](XmlAttributeReader& r) { return r.ReadEnum(&integer, "Mode", kModes, 0, true, 0); },
         false, "Parameter Missing. \"Mode\"", nullptr},
        {"enum null values",
         [&](XmlAttributeReader& r) { return r.ReadEnum(&integer, "Mode", nullptr, 2, true, 0); }, false,
         "Parameter Missing.", nullptr},
    };
    for (const Case& c : cases) {
        // Log and reader are new for each row, so the counts below belong to a single read.
        LogCapture log(Ro3::gLogXml);
        XmlAttributeReader reader(item);
        EXPECT_EQ(c.read(reader), c.result) << c.what;
        // A false result is not by itself an error: an optional string that is missing returns
        // false, yet logs nothing and leaves HasError false.
        EXPECT_EQ(reader.HasError(), c.message != nullptr) << c.what;
        if (c.message != nullptr) {
            EXPECT_EQ(log.LineCount(), 1u) << c.what;
            EXPECT_TRUE(log.Contains(c.message)) << c.what;
        } else {
            EXPECT_EQ(log.LineCount(), 0u) << c.what;
        }
        // With a name given, that name must be in the list; with null, the list must be empty.
        if (c.marked != nullptr)
            EXPECT_TRUE(WasRead(reader, c.marked)) << c.what;
        else
            EXPECT_EQ(reader.GetReadNames().GetQuantity(), 0) << c.what;
    }
}

// Shows what a destination holds after a read, above all after one that returned false: the
// methods differ in whether they leave it alone, clear it or store the refused value.
TEST(XmlAttributeReader, DestinationsFollowTheReadRules)
{
    LogCapture log(Ro3::gLogXml);
    TiXmlDocument document;
    TiXmlElement* item = ParseItem(document);
    XmlAttributeReader reader(item);

    String text("before");
    EXPECT_TRUE(reader.ReadString(&text, "Text", true));
    EXPECT_STREQ(text.GetText(), "plain");
    text = "before";
    // The value holds the bytes C3 A9, so it is refused even though the attribute is optional, and
    // the old text stays.
    EXPECT_FALSE(reader.ReadString(&text, "High", false));
    EXPECT_STREQ(text.GetText(), "before");

    std::wstring wide;
    EXPECT_TRUE(reader.ReadUtf8String(&wide, "Wide", true));
    // The bytes C3 BC decode to one character: 3 shifted left by 6 is C0, plus 3C gives FC.
    EXPECT_EQ(wide, (std::wstring{L'g', L'r', 0xFC, L'n'}));
    EXPECT_FALSE(reader.ReadUtf8String(&wide, "Broken", true));
    // C3 announces a second byte, but A is not a continuation byte; the pair comes out as a single
    // question mark. The destination is overwritten although the read failed.
    EXPECT_EQ(wide, L"x?");

    int32_t integer = -1;
    EXPECT_FALSE(reader.ReadInt(&integer, "missing", false, 0, 10));
    // A missing integer sets the destination to 0, so a default stored there beforehand is lost.
    EXPECT_EQ(integer, 0);
    EXPECT_FALSE(reader.ReadInt(&integer, "Big", true, 0, 10));
    // The value is stored before the caller learns that it is out of range, so only the return
    // value tells that 5000 was refused.
    EXPECT_EQ(integer, 5000);
    EXPECT_TRUE(reader.ReadInt(&integer, "Low", true, -5, -5));
    EXPECT_EQ(integer, -5);

    float real = -1.0f;
    EXPECT_FALSE(reader.ReadFloat(&real, "missing", false, 0, 1));
    // Unlike ReadInt, ReadFloat leaves the destination alone if the attribute is missing; an empty
    // one, read next, sets it to 0.
    EXPECT_EQ(real, -1.0f);
    EXPECT_FALSE(reader.ReadFloat(&real, "Empty", false, 0, 1));
    EXPECT_EQ(real, 0.0f);
    EXPECT_FALSE(reader.ReadFloat(&real, "Tiny", true, 0, 1));
    EXPECT_EQ(real, -2.5f);
    EXPECT_TRUE(reader.ReadFloat(&real, "Ratio", true, 0, 1));
    EXPECT_EQ(real, 0.75f);

    integer = -1;
    EXPECT_TRUE(reader.ReadEnum(&integer, "MODE", kModes, 2, true, 0));
    EXPECT_EQ(integer, 1);
    // A missing optional enum counts as read and yields the default as given: 7 is returned
    // although there are just two keywords.
    EXPECT_TRUE(reader.ReadEnum(&integer, "none", kModes, 2, false, 7));
    EXPECT_EQ(integer, 7);
}

TEST(XmlAttributeReader, NoElement)
{
    LogCapture log(Ro3::gLogXml);
    XmlAttributeReader reader(nullptr);
    String text;
    // Both the element and the name are missing here; the missing element is what gets reported.
    EXPECT_FALSE(reader.ReadString(&text, "", true));
    EXPECT_TRUE(log.Contains("Error: XML Missing. \"\""));
    // Without an element there is no place to name, so the message ends after the attribute name.
    EXPECT_FALSE(log.Contains(" in "));
    log.Clear();
    // A new reader, as the first already carries an error. Here CheckForErrors itself must report
    // the missing element, with its own name where the attribute's would be.
    XmlAttributeReader check(nullptr);
    EXPECT_TRUE(check.CheckForErrors());
    EXPECT_TRUE(log.Contains("Error: XML Missing. \"CheckForErrors()\""));
}

TEST(XmlAttributeReader, CheckForErrorsReturnsTheUnreadAttributeItFound)
{
    LogCapture log(Ro3::gLogXml);
    TiXmlDocument document("cfg.xml");
    document.Parse(R"(<window Width="800" height="600" depth="32"/>)");
    XmlAttributeReader reader(document.RootElement());
    int32_t value = 0;
    // The names differ in case from the document, yet Width and height count as read, because the
    // spelling of the element is what gets marked.
    EXPECT_TRUE(reader.ReadInt(&value, "width", true, 0, 4096));
    EXPECT_TRUE(reader.ReadInt(&value, "HEIGHT", true, 0, 4096));
    EXPECT_FALSE(reader.HasError());
    EXPECT_EQ(log.LineCount(), 0u);
    // The check found an attribute nobody read: that is an error, and the caller must hear it.
    EXPECT_TRUE(reader.CheckForErrors());
    EXPECT_EQ(log.Count("Error: undefined Attribute. \"depth\" in <window> document \"cfg.xml\" line 1"), 1);
    // Asking again still returns true but logs no second line.
    EXPECT_TRUE(reader.CheckForErrors());
    EXPECT_EQ(log.LineCount(), 1u);
}

TEST(XmlAttributeReader, CheckForErrorsPassesWhenEverythingWasReadOrAllowed)
{
    LogCapture log(Ro3::gLogXml);
    TiXmlDocument document;
    document.Parse(R"(<window Width="800" height="600" depth="32"/>)");
    {
        XmlAttributeReader reader(document.RootElement());
        int32_t value = 0;
        reader.ReadInt(&value, "WIDTH", true, 0, 4096);
        reader.MarkAttributeRead("height");
        reader.MarkAttributeRead("depth");
        EXPECT_FALSE(reader.CheckForErrors());
    }
    {
        // Marked names compare exactly: "DEPTH" does not cover "depth".
        XmlAttributeReader reader(document.RootElement());
        reader.MarkAttributeRead("Width");
        reader.MarkAttributeRead("height");
        reader.MarkAttributeRead("DEPTH");
        EXPECT_TRUE(reader.CheckForErrors());
        EXPECT_TRUE(log.Contains("undefined Attribute. \"depth\""));
    }
    // The block above logged an undefined attribute; clearing here lets the count at the end cover
    // only the two blocks that follow.
    log.Clear();
    {
        XmlAttributeReader reader(document.RootElement());
        reader.AllowUndefinedAttributes();
        EXPECT_FALSE(reader.CheckForErrors());
        String text;
        reader.ReadString(&text, "missing", true);
        // Allowing undefined attributes lifts only the check for unread ones: the failed mandatory
        // read still counts.
        EXPECT_TRUE(reader.CheckForErrors());
    }
    {
        XmlAttributeReader reader(document.RootElement());
        int32_t value = 0;
        // 800 is above 10, so the reader already has an error. height and depth are unread too,
        // but the final count of 0 shows that they are not reported on top of it.
        reader.ReadInt(&value, "Width", true, 0, 10);
        EXPECT_TRUE(reader.CheckForErrors());
    }
    EXPECT_EQ(log.Count("undefined Attribute."), 0);
}

// A name without a matching attribute, or a reader without an element, gives the name back
// unchanged.
TEST(XmlAttributeReader, ResolveNameUsesTheElementsSpelling)
{
    TiXmlDocument document;
    document.Parse(R"(<e CamelCase="1"/>)");
    XmlAttributeReader reader(document.RootElement());
    EXPECT_STREQ(reader.ResolveName("camelcase").GetText(), "CamelCase");
    EXPECT_STREQ(reader.ResolveName("other").GetText(), "other");
    XmlAttributeReader empty(nullptr);
    EXPECT_STREQ(empty.ResolveName("x").GetText(), "x");
}

// A name finds the first attribute spelled as it but for the case of its
// letters: not one that only begins or ends like it, and other bytes match
// only exactly. The value read is the found attribute's.
TEST(XmlAttributeReader, NamesMatchWholeAndOnlyInTheCaseOfLetters)
{
    TiXmlDocument document;
    // N1 and n1 differ only in case, so a lookup of "n1" must give the first one in the document,
    // N1 with the value 4, even though the second is spelled exactly so.
    document.Parse(R"(<e Size="1" sizeX="2" x-1="3" N1="4" n1="5"/>)");
    XmlAttributeReader reader(document.RootElement());
    struct Case {
        const char* name;
        const char* spelled;
        const char* value;
    };
    const Case cases[] = {
        {"size", "Size", "1"},   {"SIZE", "Size", "1"},  {"siz", "siz", nullptr}, {"sizex", "sizeX", "2"},
        {"sizexy", "sizexy", nullptr}, {"X-1", "x-1", "3"}, {"x_1", "x_1", nullptr}, {"n1", "N1", "4"},
    };
    // The reader is shared, so marks pile up over the rows; the names expected to be unmarked are
    // ones that no other row marks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(reader.ResolveName(c.name).GetText(), c.spelled);
        String value("unset");
        EXPECT_EQ(reader.ReadString(&value, c.name, false), c.value != nullptr);
        EXPECT_STREQ(value.GetText(), c.value != nullptr ? c.value : "unset");
        EXPECT_EQ(WasRead(reader, c.spelled), c.value != nullptr);
    }
}

// A keyword matches a value whole, its letters in any case and every other
// byte exactly.
TEST(XmlAttributeReader, KeywordsMatchWholeValuesButForTheCaseOfLetters)
{
    const char* const values[] = {"none", "over", "x-1", "both"};
    struct Case {
        const char* text;
        bool read;
        int32_t index;
    };
    // The index is compared only for rows that are read; the -1 in the others is a filler.
    const Case cases[] = {
        {"OVER", true, 1}, {"Both", true, 3},  {"X-1", true, 2},   {"ove", false, -1},
        {"overs", false, -1}, {"x_1", false, -1}, {"nonE", true, 0}, {"bot h", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture log(Ro3::gLogXml);
        TiXmlElement element("e");
        element.SetAttribute("mode", c.text);
        XmlAttributeReader reader(&element);
        int32_t index = -1;
        // The attribute is optional with a default of 9, yet an unknown keyword must fail and not
        // fall back to that default.
        EXPECT_EQ(reader.ReadEnum(&index, "mode", values, 4, false, 9), c.read);
        if (c.read) {
            EXPECT_EQ(index, c.index);
        } else {
            EXPECT_TRUE(log.Contains("Enum-Attribute has unknown value."));
        }
    }
}

// Asking whether an attribute is there finds it in any case of its letters
// and marks nothing: the attribute still has to be read.
TEST(XmlAttributeReader, HasAttributeFindsANameInAnyCaseAndMarksNothing)
{
    LogCapture log(Ro3::gLogXml);
    TiXmlDocument document;
    document.Parse(R"(<e Width="1" allowKeyFocus="0" x-1="3"/>)");
    XmlAttributeReader reader(document.RootElement());
    struct Case {
        const char* name;
        bool has;
    };
    const Case cases[] = {{"width", true},  {"WIDTH", true},        {"Widt", false}, {"widths", false},
                          {"allowkeyfocus", true}, {"X-1", true}, {"x_1", false},   {"height", false}};
    for (const Case& c : cases)
        EXPECT_EQ(reader.HasAttribute(c.name), c.has) << c.name;
    // Width was found twice above, but asking did not mark it, so the check still reports it as
    // unread.
    EXPECT_TRUE(reader.CheckForErrors());
    EXPECT_EQ(log.Count("undefined Attribute. \"Width\""), 1);
    XmlAttributeReader none(nullptr);
    EXPECT_FALSE(none.HasAttribute("width"));
}

} // namespace XmlAttributeReaderTestLocal
