/*
 * Runs the XmlTools helpers on small XML texts parsed in memory and compares both what they return
 * and what they log. Lookups, filters, id lists, typed attributes and number parsing mostly answer
 * bad input with nullptr, a default or a shorter list, so the captured log lines are often what
 * tells one failure from another. Document owns the parsed tree, and element pointers taken from
 * it are valid only while it lives. Path and Values convert between plain C++ lists and the Array
 * and String types the helpers take. Where a test has several phases, log.Clear() separates them,
 * because messages otherwise add up over the whole test.
 */
#include "core/xml/XmlTools.h"

#include "core/containers/Array.h"
#include "core/system/LogCategories.h"
#include "core/text/String.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cmath>
#include <string>
#include <vector>

namespace XmlToolsTestLocal {

using namespace Ro3;

namespace {
// Player occurs under both profiles elements with different levels, 7 and 99, so the level read
// tells which branch a lookup took. Guest exists only in the first branch, and the two slots
// differ only by name.
const char* kProfiles = R"(<root>
  <profiles>
    <profile id="Guest" level="1"/>
    <profile id="Player" level="7"/>
  </profiles>
  <profiles>
    <profile id="Player" level="99"/>
  </profiles>
  <slot name="a"/>
  <slot name="b"/>
</root>)";

// Keeps the TinyXML document alive next to the element pointers handed out. The result of Parse is
// ignored on purpose of use: broken texts may be passed, and Root() is then null if no element was
// linked. The file name is what error lines later quote as the document.
struct Document {
    explicit Document(const char* text, const char* fileName = "test.xml") : document(fileName)
    {
        document.Parse(text);
    }
    TiXmlElement* Root() { return document.RootElement(); }
    TiXmlDocument document;
};

// Builds the flat list form of a path, in which names and ids alternate and "" as id means that
// any id will do. The filter tests use the same helper for plain lists of attribute names and
// values, where no pairing applies.
Array<String> Path(std::initializer_list<const char*> parts)
{
    Array<String> path;
    for (const char* part : parts)
        path.Append(String(part));
    return path;
}

// A missing attribute becomes "-", so an unexpected element shows up in the comparison instead of
// constructing a string from a null pointer.
std::vector<std::string> Values(const Array<TiXmlElement*>& elements, const char* attribute)
{
    std::vector<std::string> values;
    for (TiXmlElement* element : elements) {
        const char* value = element->Attribute(attribute);
        values.emplace_back(value != nullptr ? value : "-");
    }
    return values;
}

// Passes null through, because EXPECT_STREQ can compare null pointers; a failed lookup then fails
// the expectation instead of crashing the test.
const char* LevelOf(TiXmlElement* element) { return element == nullptr ? nullptr : element->Attribute("level"); }
} // namespace

// The two flags after the path are quiet, then unique. Quiet drops the message for a node that was
// not found; unique turns a second candidate into a failure.
TEST(XmlTools, PathListFindsElementByNameAndId)
{
    LogCapture log(Ro3::gLogXml);
    Document doc(kProfiles);
    // Without unique the last candidate of every step wins: the second profiles element.
    EXPECT_STREQ(LevelOf(XmlTools::GetElement(doc.Root(), Path({"profiles", "", "profile", "Player"}), false, false)),
                 "99");
    // The first step settles on the last profiles element, which holds no Guest. The search does
    // not go back to the first one, so the result is null although a Guest exists in the document.
    EXPECT_STREQ(LevelOf(XmlTools::GetElement(doc.Root(), Path({"profiles", "", "profile", "Guest"}), true, false)),
                 nullptr);
    // An empty path has no steps and therefore yields the start element itself.
    EXPECT_EQ(XmlTools::GetElement(doc.Root(), Path({}), false, false), doc.Root());
    // Nothing is logged here: the one failing lookup above was quiet.
    EXPECT_EQ(log.LineCount(), 0u);
}

// The list form, the form with separate arguments and the text form must all reach the same
// element. Unique is satisfied although two profile elements exist, because the id is applied
// before candidates are counted: Guest drops out and one Player remains.
TEST(XmlTools, PathFindsTheProfileUnderTheFirstProfilesElement)
{
    LogCapture log(Ro3::gLogXml);
    Document doc(R"(<root><profiles><profile id="Guest"/><profile id="Player" level="3"/></profiles></root>)");
    TiXmlElement* found = XmlTools::GetElement(doc.Root(), Path({"profiles", "", "profile", "Player"}), false, true);
    EXPECT_STREQ(LevelOf(found), "3");
    EXPECT_EQ(XmlTools::GetElementPath2(doc.Root(), "profiles", "", "profile", "Player"), found);
    EXPECT_EQ(XmlTools::GetElement(doc.Root(), String("profiles,profile(Player)"), false, true), found);
}

// A candidate without an id attribute ends the lookup as soon as the step asks for an id, even
// though the next sibling would match. Quiet does not silence this message, since it concerns the
// document's content and not a plain miss.
TEST(XmlTools, MissingIdFailsEvenWhenQuiet)
{
    LogCapture log(Ro3::gLogXml);
    Document doc(R"(<root><profiles><profile level="1"/><profile id="Player"/></profiles></root>)");
    EXPECT_EQ(XmlTools::GetElement(doc.Root(), Path({"profiles", "", "profile", "Player"}), true, false), nullptr);
    EXPECT_EQ(log.Count("XmlTools::GetElement: Node path 'profiles,profile(Player)', node 'profile', missing id "
                        "'Player'"),
              1);
}

// With unique set, the second profiles element makes the step ambiguous, and the result is null
// rather than the first or last match.
TEST(XmlTools, UniqueRefusesSecondCandidate)
{
    LogCapture log(Ro3::gLogXml);
    Document doc(kProfiles);
    EXPECT_EQ(XmlTools::GetElement(doc.Root(), String("profiles"), false, true), nullptr);
    EXPECT_TRUE(log.Contains("XmlTools::GetElement: Node path 'profiles', node 'profiles', more than one node found"));
    log.Clear();
    // Without unique the last of the two slots is taken, and the ambiguity is not logged.
    EXPECT_STREQ(XmlTools::GetElementPath1(doc.Root(), "slot", "", false, false)->Attribute("name"), "b");
    EXPECT_EQ(log.LineCount(), 0u);
}

// The same kind of miss is silent with quiet and logged without it. The message quotes the whole
// path and also the step that failed, here 'profile'.
TEST(XmlTools, NoNodeFoundIsLoggedUnlessQuiet)
{
    LogCapture log(Ro3::gLogXml);
    Document doc(kProfiles);
    EXPECT_EQ(XmlTools::GetElement(doc.Root(), String("missing"), true, false), nullptr);
    EXPECT_EQ(log.LineCount(), 0u);
    EXPECT_EQ(XmlTools::GetElement(doc.Root(), String("profiles,profile(Nobody)"), false, false), nullptr);
    EXPECT_TRUE(log.Contains(
        "XmlTools::GetElement: Node path 'profiles,profile(Nobody)', node 'profile', no node found"));
    // The last step takes a name but no id. No element x exists in the document, so the answer is
    // null whichever profile the earlier steps reach.
    EXPECT_EQ(XmlTools::GetElementPath3NoId(doc.Root(), "profiles", "", "profile", "Player", "x"), nullptr);
}

// Errors of the caller, such as a malformed path, an odd list or a null start element, are logged
// even when quiet is set.
TEST(XmlTools, BadPathsAndNullElements)
{
    LogCapture log(Ro3::gLogXml);
    Document doc(kProfiles);
    struct Case {
        const char* path;
        const char* message;
    };
    // The first two texts repeat a bracket within one step and get a message of their own. The
    // last two have one bracket without its partner and share a single message, whichever side is
    // missing.
    const Case cases[] = {
        {"profiles,profile((Player)", "XmlTools::GetElement: path profiles,profile((Player) invalid, found multiple '('"},
        {"profiles,profile(Player))", "XmlTools::GetElement: path profiles,profile(Player)) invalid, found multiple ')'"},
        {"profiles,profile(Player", "XmlTools::GetElement: '(' without ')' or vice versa"},
        {"profiles)", "XmlTools::GetElement: '(' without ')' or vice versa"},
    };
    for (const Case& c : cases) {
        // Needed because two cases expect the same text; a line left over from the earlier case
        // would satisfy the later one.
        log.Clear();
        EXPECT_EQ(XmlTools::GetElement(doc.Root(), String(c.path), true, false), nullptr) << c.path;
        EXPECT_TRUE(log.Contains(c.message)) << c.path;
    }
    log.Clear();
    // One entry is a name without its id, so the list cannot be split into pairs. The entry
    // {"profiles", ""} would be the valid form.
    EXPECT_EQ(XmlTools::GetElement(doc.Root(), Path({"profiles"}), false, false), nullptr);
    EXPECT_TRUE(log.Contains("XmlTools::GetElement: Path has not format (name0,id0,name1,id2,...)"));
    EXPECT_EQ(XmlTools::GetElement(nullptr, Path({"profiles", ""}), true, false), nullptr);
    EXPECT_TRUE(log.Contains("XmlTools::GetElement, pElement==NULL"));
}

// Parsing always yields name and id pairs, so the list has twice as many entries as the path has
// steps.
TEST(XmlTools, PathTextForms)
{
    struct Case {
        const char* text;
        std::vector<std::string> list;
    };
    // Three steps give six entries: "a(1),b(2),c" ends in "c", "". Quotes keep a comma inside a
    // name, two commas in a row make a step with empty name and id, and empty text makes no steps
    // at all. ParsePath returns true for each of these.
    const Case cases[] = {
        {"profiles,profile(Player)", {"profiles", "", "profile", "Player"}},
        {"a(1),b(2),c", {"a", "1", "b", "2", "c", ""}},
        {"\"a,b\",c", {"a,b", "", "c", ""}},
        {"a,,b", {"a", "", "", "", "b", ""}},
        {"", {}},
    };
    for (const Case& c : cases) {
        Array<String> list;
        ASSERT_TRUE(XmlTools::ParsePath(String(c.text), list)) << c.text;
        std::vector<std::string> parts;
        for (const String& part : list)
            parts.emplace_back(part.GetText());
        EXPECT_EQ(parts, c.list) << c.text;
    }
    // The way back from list to text leaves out the brackets of an empty id, so this list gives
    // exactly the text it was parsed from in the first case.
    EXPECT_STREQ(XmlTools::PathToString(Path({"profiles", "", "profile", "Player"})).GetText(),
                 "profiles,profile(Player)");
    // Three entries cannot form pairs; the function answers with a fixed text instead of failing,
    // which lets it be used inside log messages.
    EXPECT_STREQ(XmlTools::PathToString(Path({"a", "", "b"})).GetText(), "invalid path");
    EXPECT_STREQ(XmlTools::PathToString(Path({})).GetText(), "");
}

// Ids choose between siblings of the same name at each level: the second b, with id "x", must not
// disturb the way to b with id "1".
TEST(XmlTools, DeepPathsAndQuotedNames)
{
    LogCapture log(Ro3::gLogXml);
    Document doc(R"(<a><b id="1"><c id="2"><d id="3" v="deep"/></c></b><b id="x"/></a>)");
    TiXmlElement* d = XmlTools::GetElementPath3(doc.Root(), "b", "1", "c", "2", "d", "3");
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->Attribute("v"), "deep");
    TiXmlElement outer("outer");
    // LinkEndChild takes ownership of the node it is given, so a clone is linked. Linking the root
    // itself would leave two owners for the same element. The extra level gives a path of four
    // steps.
    outer.LinkEndChild(doc.Root()->Clone());
    EXPECT_STREQ(XmlTools::GetElementPath4(&outer, "a", "", "b", "1", "c", "2", "d", "3")->Attribute("v"), "deep");
    // Three steps match and the last id does not; a partial match still counts as nothing found.
    EXPECT_EQ(XmlTools::GetElementPath4(&outer, "a", "", "b", "1", "c", "2", "d", "4"), nullptr);
}

// Picks the direct children of one name in document order and skips other elements and text nodes.
// A null parent gives an empty array and a log line, so callers can loop over the result without a
// check.
TEST(XmlTools, FilteredElementsByName)
{
    LogCapture log(Ro3::gLogXml);
    Document doc(R"(<r><item n="1"/><other n="x"/><item n="2"/>text<item n="3"/></r>)");
    EXPECT_EQ(Values(XmlTools::GetFilteredElements(doc.Root(), "item"), "n"),
              (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(XmlTools::GetFilteredElements(nullptr, "item").GetQuantity(), 0);
    EXPECT_TRUE(log.Contains("XmlTools::GetFilteredElements, pParent==NULL"));
}

// Filters groups by several attributes and collects the e children of those that pass. A group
// passes when each of its filter attributes, in lower case, is a prefix of the wanted value in
// lower case; a missing or empty attribute fits any value.
TEST(XmlTools, FilteredElementsByLowerCasePrefix)
{
    LogCapture log(Ro3::gLogXml);
    Document doc(R"(<r>
      <group lang="de" edition=""><e n="de1"/><e n="de2"/></group>
      <group lang="fr"><e n="fr1"/></group>
      <group><e n="any"/></group>
      <group lang="DE_at_long"><e n="long"/></group>
      <group lang="De" edition="pro"><e n="pro"/></group>
    </r>)");
    const Array<String> attributes = Path({"lang", "edition"});
    // Against "de_at", "de" and "De" are prefixes, while "de_at_long" is longer than the value and
    // "fr" differs. The group without attributes passes too, which gives de1, de2, any and pro.
    EXPECT_EQ(Values(XmlTools::GetFilteredElements(doc.Root(), "group", "e", attributes, Path({"DE_AT", "PRO"})), "n"),
              (std::vector<std::string>{"de1", "de2", "any", "pro"}));
    EXPECT_EQ(Values(XmlTools::GetFilteredElements(doc.Root(), "group", "e", attributes, Path({"fr", ""})), "n"),
              (std::vector<std::string>{"fr1", "any"}));
    // Attributes and values are matched by position, so one value for two attributes is refused
    // with an empty result.
    EXPECT_EQ(XmlTools::GetFilteredElements(doc.Root(), "group", "e", attributes, Path({"de"})).GetQuantity(), 0);
    EXPECT_TRUE(log.Contains("XmlTools::GetFilteredElements, attributes.GetQuantity() != values.GetQuantity()"));
    log.Clear();
    EXPECT_EQ(XmlTools::GetFilteredElements(nullptr, "group", "e", attributes, Path({"de", ""})).GetQuantity(), 0);
    EXPECT_TRUE(log.Contains("XmlTools::GetFilteredElements, pParent==NULL"));
}

// Here the filter compares case as written: "de" is a prefix of "de_AT", "DE" is not. An element
// without lang still passes, which leaves n = 1 and 3.
TEST(XmlTools, CheckedFilterIsCaseSensitiveAndReportsUnknownAttributes)
{
    LogCapture log(Ro3::gLogXml);
    Document doc(R"(<r>
      <ad lang="de" n="1"/>
      <ad lang="DE" n="2"/>
      <ad n="3" size="big"/>
      <ad lang="fr" n="4"/>
    </r>)");
    const Array<String> attributes = Path({"lang"});
    const Array<String> values = Path({"de_AT"});
    // The list holding "n" names attributes that are allowed besides the filter attributes. The
    // last argument is the quiet flag for reports about attributes in neither list.
    EXPECT_EQ(Values(XmlTools::GetFilteredElements(doc.Root(), "ad", attributes, values, Path({"n"}), false), "n"),
              (std::vector<std::string>{"1", "3"}));
    // The unknown attribute is reported once, but its element still counts.
    EXPECT_EQ(log.Count("Error: undefined Attribute. \"size\" in <r><ad>"), 1);
    EXPECT_EQ(log.Count("undefined Attribute."), 1);
    log.Clear();
    XmlTools::GetFilteredElements(doc.Root(), "ad", attributes, values, Path({}), true);
    EXPECT_EQ(log.LineCount(), 0u);
    XmlTools::GetFilteredElements(doc.Root(), "ad", attributes, values, Path({}), false);
    // With nothing allowed besides lang, n is reported for each of the four ads, including the two
    // that the filter rejects. The attribute check therefore does not depend on whether an element
    // passes.
    EXPECT_EQ(log.Count("undefined Attribute. \"n\""), 4);
}

// Collects attribute names over the children called ad, each name once, in the order first met.
// The second ad adds size but neither n nor lang again, and z is left out because it belongs to an
// x element.
TEST(XmlTools, FilterAttributesInOrderOfFirstOccurrence)
{
    Document doc(R"(<r><ad lang="de" n="1"/><x z="1"/><ad n="2" size="3" lang="x"/><ad/></r>)");
    std::vector<std::string> names;
    for (const String& name : XmlTools::GetFilterAttributes(doc.Root(), "ad"))
        names.emplace_back(name.GetText());
    EXPECT_EQ(names, (std::vector<std::string>{"lang", "n", "size"}));
}

// Returns false if anything was reported, yet still fills the list with the ids it could read.
TEST(XmlTools, IdsReportUnexpectedMissingAndRepeated)
{
    LogCapture log(Ro3::gLogXml);
    Document doc(R"(<list>
<item id="a"/>
<item id="b"/>
<thing id="c"/>
<item/>
<item id="a"/>
<item id="a"/>
</list>)",
                 "ids.xml");
    Array<String> ids;
    EXPECT_FALSE(XmlTools::GetIds(doc.Root(), "item", ids));
    std::vector<std::string> got;
    for (const String& id : ids)
        got.emplace_back(id.GetText());
    // Repeated ids stay in the list. The thing element and the item without an id contribute
    // nothing.
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "a", "a"}));
    EXPECT_EQ(log.Count("Error: unexpected child element 'thing', expected only 'item' in <list> document \"ids.xml\" "
                        "line 1"),
              1);
    EXPECT_EQ(log.Count("Error: missing id \"id\" in <list><item> document \"ids.xml\" line 5"), 1);
    EXPECT_EQ(log.Count("Error: id not unique \"id\" in <list><item id=\"a\"> document \"ids.xml\" line 6"), 1);
    EXPECT_EQ(log.Count("Error: id not unique \"id\" in <list><item id=\"a\"> document \"ids.xml\" line 7"), 2);

    log.Clear();
    Document clean(R"(<list><item id="1"/><item id="b"/></list>)");
    Array<String> cleanIds;
    EXPECT_TRUE(XmlTools::GetIds(clean.Root(), "item", cleanIds));
    EXPECT_EQ(cleanIds.GetQuantity(), 2);
    EXPECT_EQ(log.LineCount(), 0u);
    // A null parent counts as a failure, unlike a list without findings.
    EXPECT_FALSE(XmlTools::GetIds(nullptr, "item", cleanIds));
    EXPECT_TRUE(log.Contains("GetIds failed, pParent=null"));
}

// Ids the caller's list already holds count as collected before; ids that
// differ only in case or length are distinct.
TEST(XmlTools, IdsAlreadyInTheListCountAsEarlierCopies)
{
    LogCapture log(Ro3::gLogXml);
    Document doc(R"(<list><item id="a"/><item id="A"/><item id="ab"/><item id="b"/><item id="b"/></list>)",
                 "given.xml");
    // The list already holds a twice and b once before the call.
    Array<String> ids;
    ids.Append(String("a"));
    ids.Append(String("a"));
    ids.Append(String("b"));
    EXPECT_FALSE(XmlTools::GetIds(doc.Root(), "item", ids));
    std::vector<std::string> got;
    for (const String& id : ids)
        got.emplace_back(id.GetText());
    // New ids are appended behind the given ones, and nothing already in the list is removed or
    // merged.
    EXPECT_EQ(got, (std::vector<std::string>{"a", "a", "b", "a", "A", "ab", "b", "b"}));
    struct Case {
        const char* position;
        int reports;
    };
    const Case cases[] = {
        {"<list><item id=\"a\">", 2},
        {"<list><item id=\"A\">", 0},
        {"<list><item id=\"ab\">", 0},
        {"<list><item id=\"b\">", 1 + 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.position);
        EXPECT_EQ(log.Count(std::string("Error: id not unique \"id\" in ") + test.position +
                            " document \"given.xml\" line 1"),
                  test.reports);
    }
}

// An id counts as a number if it starts with one after optional blanks, so " -3z" gives -3. "x7"
// is reported and left out, which makes the result false; "0" must not be mistaken for a failed
// parse.
TEST(XmlTools, IntIdsLeaveOutTextsThatAreNoNumbers)
{
    LogCapture log(Ro3::gLogXml);
    Document doc(R"(<l><i id="12"/><i id="0"/><i id="x7"/><i id=" -3z"/></l>)");
    Array<int32_t> ids;
    EXPECT_FALSE(XmlTools::GetIntIds(doc.Root(), "i", ids));
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), (std::vector<int32_t>{12, 0, -3}));
    EXPECT_TRUE(log.Contains("id 'x7' is not a number"));
    EXPECT_FALSE(log.Contains("id '0' is not a number"));
}

// The getters also write: if the attribute is missing, the default is returned and stored on the
// element, so that a saved document would list the setting.
TEST(XmlTools, TypedAttributesWriteMissingDefaults)
{
    LogCapture log(Ro3::gLogXml);
    TiXmlElement element("config");
    element.SetAttribute("count", " -42abc");
    element.SetAttribute("ratio", "2.5e1x");
    element.SetAttribute("name", "snow");
    // The literal is split because d is a hex digit and would otherwise be read as part of the
    // escape \xBC.
    element.SetAttribute("nick", "S\xC3\xBC" "d");
    EXPECT_EQ(XmlTools::GetIntAttribute(&element, "count", 7), -42);
    EXPECT_DOUBLE_EQ(XmlTools::GetDoubleAttribute(&element, "ratio", 1.0), 25.0);
    EXPECT_STREQ(XmlTools::GetStringAttribute(&element, "name", "x").GetText(), "snow");
    EXPECT_EQ(XmlTools::GetWideStringAttribute(&element, "nick", L""), (std::wstring{L'S', 0xFC, L'd'}));

    EXPECT_EQ(XmlTools::GetIntAttribute(&element, "width", 640), 640);
    EXPECT_STREQ(element.Attribute("width"), "640");
    EXPECT_DOUBLE_EQ(XmlTools::GetDoubleAttribute(&element, "volume", 0.5), 0.5);
    // A default of type double is stored with three decimals, so 0.5 becomes "0.500".
    EXPECT_STREQ(element.Attribute("volume"), "0.500");
    EXPECT_STREQ(XmlTools::GetStringAttribute(&element, "mode", "fast").GetText(), "fast");
    EXPECT_STREQ(element.Attribute("mode"), "fast");
    // Wide strings are stored as UTF-8: 0xC4 becomes the two bytes C3 84, and 0x20AC further down
    // becomes three.
    EXPECT_EQ(XmlTools::GetWideStringAttribute(&element, "city", std::wstring{0xC4, L'x'}),
              (std::wstring{0xC4, L'x'}));
    EXPECT_STREQ(element.Attribute("city"), "\xC3\x84x");
    // Once written, the default is read back like any value.
    EXPECT_EQ(XmlTools::GetIntAttribute(&element, "width", 1), 640);

    EXPECT_TRUE(XmlTools::SetWideStringAttribute(&element, "w", std::wstring(1, 0x20AC)));
    EXPECT_STREQ(element.Attribute("w"), "\xE2\x82\xAC");
    EXPECT_TRUE(XmlTools::SetIntAttribute(&element, "i", -5));
    EXPECT_STREQ(element.Attribute("i"), "-5");
    EXPECT_TRUE(XmlTools::SetStringAttribute(&element, "s", "t"));
    EXPECT_STREQ(element.Attribute("s"), "t");

    // Without an element there is nowhere to store a default. The getter still returns it, and the
    // setter says false.
    EXPECT_EQ(XmlTools::GetIntAttribute(nullptr, "x", 3), 3);
    EXPECT_FALSE(XmlTools::SetIntAttribute(nullptr, "x", 3));
}

// Numbers are read from the front of the text, and reading stops at the first character that does
// not fit. Text without a number gives 0.
TEST(XmlTools, LenientNumbers)
{
    struct IntCase {
        const char* text;
        int32_t value;
    };
    // "3.9" stops at the point and "0x1F" at the x, giving 3 and 0. Values beyond 32 bits are held
    // at the nearest limit instead of wrapping round.
    const IntCase ints[] = {{"12", 12},           {"  +7", 7},          {"-0", 0},
                            {"3.9", 3},           {"abc", 0},           {"", 0},
                            {"0x1F", 0},          {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN},
                            {"-2147483648", INT32_MIN}};
    for (const IntCase& c : ints)
        EXPECT_EQ(XmlTools::ParseInt(c.text), c.value) << c.text;
    struct DoubleCase {
        const char* text;
        double value;
    };
    // An exponent without digits is dropped, so "1e" is 1.0. Words such as inf and nan and hex
    // notation, which strtod would accept, give 0 here.
    const DoubleCase doubles[] = {{"0.5", 0.5}, {" -1.25x", -1.25}, {".5", 0.5},   {"5.", 5.0},  {"1e3", 1000.0},
                                  {"1e", 1.0},  {"2E-2", 0.02},     {"inf", 0.0},  {"nan", 0.0}, {"0x10", 0.0},
                                  {"-", 0.0},   {".", 0.0},         {"", 0.0}};
    for (const DoubleCase& c : doubles)
        EXPECT_DOUBLE_EQ(XmlTools::ParseDouble(c.text), c.value) << c.text;
    // Overflow is not held at the largest finite value, unlike in the integer case.
    EXPECT_EQ(XmlTools::ParseDouble("1e999"), HUGE_VAL);
}

// Combines a path lookup with the typed attribute access: the path chooses the element, the name
// its attribute.
TEST(XmlTools, AttributesAtPaths)
{
    LogCapture log(Ro3::gLogXml);
    Document doc(R"(<cfg><video mode="1"><window w="800"/></video></cfg>)");
    EXPECT_EQ(XmlTools::GetIntAtPath(doc.Root(), "video,window", "w", 0), 800);
    // The missing h is written to the window element that the path found, not to the start
    // element.
    EXPECT_EQ(XmlTools::GetIntAtPath(doc.Root(), "video,window", "h", 600), 600);
    EXPECT_STREQ(doc.Root()->FirstChildElement("video")->FirstChildElement("window")->Attribute("h"), "600");
    // An empty path means the start element, so the default lands on the root itself.
    EXPECT_EQ(XmlTools::GetIntAtPath(doc.Root(), "", "top", 1), 1);
    EXPECT_STREQ(doc.Root()->Attribute("top"), "1");

    // A path that finds nothing gets a child named by the whole path text.
    EXPECT_TRUE(XmlTools::SetStringAtPath(doc.Root(), "sound,device", "name", "null"));
    TiXmlElement* created = doc.Root()->FirstChildElement("sound,device");
    ASSERT_NE(created, nullptr);
    EXPECT_STREQ(created->Attribute("name"), "null");
    // Reading splits the text into the steps sound and device, and no such pair of elements
    // exists. The child created above bears the whole text as its one name, so it is not found and
    // the default comes back.
    EXPECT_STREQ(XmlTools::GetStringAtPath(doc.Root(), "sound,device", "name", "x").GetText(), "x");

    EXPECT_TRUE(XmlTools::SetDoubleAtPath(doc.Root(), "video", "gamma", 1.25));
    EXPECT_DOUBLE_EQ(XmlTools::GetDoubleAtPath(doc.Root(), "video", "gamma", 0.0), 1.25);
    EXPECT_TRUE(XmlTools::SetIntAtPath(doc.Root(), "video", "mode", 3));
    EXPECT_STREQ(doc.Root()->FirstChildElement("video")->Attribute("mode"), "3");
    EXPECT_TRUE(XmlTools::SetWideStringAtPath(doc.Root(), "video", "title", std::wstring{0xDF}));
    EXPECT_EQ(XmlTools::GetWideStringAtPath(doc.Root(), "video", "title", L""), std::wstring{0xDF});
}

// The path names the parent, and the child is removed only if it hangs directly below that parent.
TEST(XmlTools, RemoveChildAtPath)
{
    LogCapture log(Ro3::gLogXml);
    Document doc(R"(<cfg><list><a/><b/></list><other><c/></other></cfg>)");
    TiXmlElement* list = doc.Root()->FirstChildElement("list");
    EXPECT_TRUE(XmlTools::RemoveChildAtPath(doc.Root(), "list", list->FirstChildElement("a")));
    EXPECT_EQ(list->FirstChildElement("a"), nullptr);
    EXPECT_NE(list->FirstChildElement("b"), nullptr);
    // Not a child of the path's element: refused without touching the tree.
    TiXmlElement* c = doc.Root()->FirstChildElement("other")->FirstChildElement("c");
    EXPECT_FALSE(XmlTools::RemoveChildAtPath(doc.Root(), "list", c));
    EXPECT_EQ(doc.Root()->FirstChildElement("other")->FirstChildElement("c"), c);
    // A path that finds no parent counts as success: there is nothing to remove there.
    EXPECT_TRUE(XmlTools::RemoveChildAtPath(doc.Root(), "nothing", c));
    // The empty path makes the root the parent. c sits below other and leaves the tree with it, so
    // this step has to come last.
    EXPECT_TRUE(XmlTools::RemoveChildAtPath(doc.Root(), "", doc.Root()->FirstChildElement("other")));
    EXPECT_EQ(doc.Root()->FirstChildElement("other"), nullptr);
}

// A report is put together from the message, the quoted name, the chain of elements from the root
// with their ids, the document name and the row. Parts that are not known are left out.
TEST(XmlTools, ReportErrorLineNamesPositionDocumentAndRow)
{
    LogCapture log(Ro3::gLogXml);
    // The line breaks matter: they put the button on row 3.
    Document doc("<root>\n  <menu id=\"main\">\n    <button/>\n  </menu>\n</root>", "Gui.xml");
    TiXmlElement* button = doc.Root()->FirstChildElement("menu")->FirstChildElement("button");
    XmlTools::ReportError("bad value", "width", button);
    XmlTools::ReportError("plain", nullptr, nullptr);
    // An element outside any document has no file name to quote and row 0.
    TiXmlElement loose("loose");
    XmlTools::ReportError("detached", "n", &loose);
    ASSERT_EQ(log.LineCount(), 3u);
    EXPECT_NE(log.Lines()[0].find(
                  L"Error: bad value \"width\" in <root><menu id=\"main\"><button> document \"Gui.xml\" line 3"),
              std::wstring::npos);
    EXPECT_NE(log.Lines()[1].find(L"Error: plain"), std::wstring::npos);
    EXPECT_EQ(log.Lines()[1].find(L" in "), std::wstring::npos);
    EXPECT_NE(log.Lines()[2].find(L"Error: detached \"n\" in <loose> line 0"), std::wstring::npos);
    EXPECT_EQ(log.Lines()[2].find(L"document"), std::wstring::npos);
}

TEST(XmlTools, ReportsAreWarningsHiddenAtTheDefaultLevel)
{
    LogCapture log(Ro3::gLogXml);
    // At this level the report vanishes although its text begins with "Error:", while the message
    // about the null element still comes through. The single line counted below proves both.
    gLogXml.level = LOG_ERROR;
    XmlTools::ReportError("hidden", nullptr, nullptr);
    EXPECT_EQ(XmlTools::GetElement(nullptr, String("a"), false, false), nullptr);
    EXPECT_EQ(log.LineCount(), 1u);
    EXPECT_TRUE(log.Contains("XmlTools::GetElement, pElement==NULL"));
}

// Mostly checks that the helpers survive whatever tree the parser leaves behind, including none;
// the results of the lookups and filters are not compared.
TEST(XmlTools, MalformedDocumentsGiveNullsAndDefaults)
{
    LogCapture log(Ro3::gLogXml);
    const char* texts[] = {"", "<", "<a", "<a><b></a>", "<a x=\"1></a>", "\xEF\xBB\xBF<a>", "<a/><b/>", "&amp;",
                           "<a><b id=\"1\"><b id=\"1\"/></b></a>"};
    for (const char* text : texts) {
        Document doc(text);
        TiXmlElement* root = doc.Root();
        // The path fits the last text, where b with id 1 is nested in another b with the same id.
        // For the other texts the start element may be null or the steps may find nothing.
        XmlTools::GetElement(root, String("b(1),b(1)"), false, false);
        Array<String> ids;
        XmlTools::GetIds(root, "b", ids);
        EXPECT_EQ(XmlTools::GetIntAttribute(nullptr, "x", 5), 5);
        XmlTools::GetFilteredElements(root, "b", "b", Path({"id"}), Path({"1"}));
    }
}

} // namespace XmlToolsTestLocal
