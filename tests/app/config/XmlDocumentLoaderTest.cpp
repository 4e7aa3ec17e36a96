/*
 * Exercises XML loading with includes from end to end: documents are written to a temporary folder
 * or held in memory, loaded, and judged by the tree that results and the log lines that were
 * captured. An include that resolves is replaced by the child elements of the included root, while
 * one that is refused or skipped stays in the tree as an include element, so flattening the tree
 * to a short string shows both outcomes. The first tests cover merging, conditions and file names,
 * and later ones syntax errors, cycles and the limits on depth, file count, objects, nesting and
 * size. The limits are tested from both sides, with input that must be refused and input just
 * within them that must load.
 */
#include "app/config/XmlDocumentLoader.h"

#include "app/config/XmlFileSource.h"
#include "app/config/XmlIncludeChain.h"
#include "app/config/XmlIncludeHost.h"
#include "app/console/PropertyContainer.h"
#include "core/files/FileIO.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace XmlDocumentLoaderTestLocal {

using namespace Ro3;

namespace {
// The application as include resolution sees it: properties, and "[key]" in a
// file name replaced by the property's value.
class HostDouble : public XmlIncludeHost {
public:
    PropertyContainer* GetProperties() override { return &properties; }
    // Walks the whole property list and replaces each key in brackets, so with edition set to gold
    // "[edition]/menu.xml" becomes "gold/menu.xml". Because the same text is edited in turn, a
    // value that itself holds the bracketed name of a later key is replaced as well.
    void ReplaceTokens(String& text) override
    {
        String key;
        String value;
        for (bool more = properties.GetFirst(key, value); more; more = properties.GetNext(key, value))
            text.ReplaceAll(String("[") + key + String("]"), value);
        // Counts calls, not substitutions, so a text without tokens raises it too.
        ++replacements;
    }
    PropertyContainer properties;
    int replacements = 0;
};

// A temporary folder together with a FileIO that searches it. The folder is declared first, so it
// is destroyed last and outlives this object's reference to the file access.
struct Content {
    Content() : files(new FileIO()) { files->AddSearchPath(String(folder.Path().c_str()), false, false); }
    void Write(const std::string& name, const std::string& text) const { folder.Write(name, text); }
    // Takes ownership of the raw pointer the loader returns. A null host stands for the registered
    // one; the single test that registers a host removes it again, so here null means no host.
    std::unique_ptr<TiXmlDocument> Load(const char* name, XmlIncludeHost* host = nullptr)
    {
        return std::unique_ptr<TiXmlDocument>(LoadXmlDocument(name, files.Get(), host));
    }
    TempFolder folder;
    Ptr<FileIO> files;
};

// The element's children as "tag" or "tag:id", in order; nested children in brackets.
std::string Shape(const TiXmlElement* element)
{
    // Text and comments are passed over because the walk goes from element to element. An
    // unresolved include shows up under its own tag, which is what the tests for refused includes
    // look for.
    std::string shape;
    for (const TiXmlElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (!shape.empty())
            shape += " ";
        shape += child->Value();
        if (const char* id = child->Attribute("id"))
            shape += std::string(":") + id;
        if (child->FirstChildElement() != nullptr)
            shape += "[" + Shape(child) + "]";
    }
    return shape;
}

// A failed load or a document without a root becomes "(none)", so the comparison fails with a
// readable message instead of dereferencing null.
std::string Shape(const std::unique_ptr<TiXmlDocument>& document)
{
    return document != nullptr && document->RootElement() != nullptr ? Shape(document->RootElement())
                                                                      : std::string("(none)");
}

// Files held in memory; sizes may be claimed without the bytes behind them.
class MemorySource : public XmlFileSource {
public:
    // A claimed size wins over the real one, and a name found in neither map gives -1. This lets a
    // test present a file as too large without building it.
    int64_t GetSize(const String& fileName) override
    {
        const auto claimed = claimedSizes.find(fileName.GetText());
        if (claimed != claimedSizes.end())
            return claimed->second;
        const auto file = files.find(fileName.GetText());
        return file != files.end() ? static_cast<int64_t>(file->second.size()) : -1;
    }
    // On failure buffer and size are left untouched. On success the caller owns the new array, as
    // nothing here keeps a pointer to it.
    bool Load(const String& fileName, uint8_t*& buffer, int32_t& size) override
    {
        // Counted before the lookup, so attempts on unknown names are included.
        ++loads;
        const auto file = files.find(fileName.GetText());
        if (file == files.end())
            return false;
        size = static_cast<int32_t>(file->second.size());
        // One byte more than the text is allocated, which size does not count and which is not
        // written here.
        buffer = new uint8_t[file->second.size() + 1];
        std::copy(file->second.begin(), file->second.end(), buffer);
        return true;
    }
    // Starts with a fresh include chain for each document, so nothing counted for an earlier load
    // carries over.
    std::unique_ptr<TiXmlDocument> Load(const char* name)
    {
        XmlIncludeChain chain;
        return std::unique_ptr<TiXmlDocument>(LoadXmlDocument(name, *this, nullptr, chain));
    }
    std::map<std::string, std::string> files;
    std::map<std::string, int64_t> claimedSizes;
    int loads = 0;
};

std::string Repeat(const std::string& part, size_t times)
{
    std::string text;
    // Reserved up front because some callers build tens of megabytes from parts of a few bytes.
    text.reserve(part.size() * times);
    for (size_t i = 0; i < times; ++i)
        text += part;
    return text;
}

// Nodes and attributes of the whole document.
int64_t CountObjects(const TiXmlNode* node)
{
    int64_t objects = 0;
    for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
        ++objects;
        if (const TiXmlElement* element = child->ToElement())
            for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next())
                ++objects;
        objects += CountObjects(child);
    }
    return objects;
}
} // namespace

TEST(XmlDocumentLoader, MergesTheIncludedChildElementsInOrderAtTheIncludesPlace)
{
    Content content;
    content.Write("main.xml", R"(<gui><a/><include src="part.xml"/><z/></gui>)");
    content.Write("part.xml", R"(<gui>text<b id="1"/><!-- note --><c><c1/></c>more<d/></gui>)");
    LogCapture log;
    auto document = content.Load("main.xml");
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(Shape(document), "a b:1 c[c1] d z");
    // The document carries the name it was loaded by, and that name is what a later include is
    // compared with to detect a cycle.
    EXPECT_STREQ(document->Value(), "main.xml");
    // Text and comments of the included root are not taken.
    std::string text;
    for (const TiXmlNode* node = document->RootElement()->FirstChild(); node != nullptr; node = node->NextSibling())
        EXPECT_NE(node->Type(), TiXmlNode::TINYXML_TEXT);
    EXPECT_EQ(log.LineCount(), 0u);
}

// An included file has its own includes resolved at their place, so n1 and n2 land between 1 and
// 2. The include inside group pulls from a file whose root is also group, since the root must have
// the name of the include's parent.
TEST(XmlDocumentLoader, IncludesInARowAndIncludesOfIncludedFiles)
{
    Content content;
    content.Write("main.xml", R"(<strings>
        <include src="one.xml"/><include src="two.xml"/><s id="last"/>
        <group><include src="three.xml"/></group>
      </strings>)");
    content.Write("one.xml", R"(<strings><s id="1"/><include src="nested.xml"/><s id="2"/></strings>)");
    content.Write("nested.xml", R"(<strings><s id="n1"/><s id="n2"/></strings>)");
    content.Write("two.xml", R"(<strings><s id="3"/></strings>)");
    content.Write("three.xml", R"(<group><s id="g"/></group>)");
    auto document = content.Load("main.xml");
    EXPECT_EQ(Shape(document), "s:1 s:n1 s:n2 s:2 s:3 s:last group[s:g]");
}

TEST(XmlDocumentLoader, ConditionalIncludesFollowTheApplicationsProperties)
{
    struct Case {
        const char* attributes;
        bool resolved;
    };
    // The host has edition "b" and language "de". Values match without regard to case, one
    // mismatch is enough to skip the include whatever the order, and an attribute such as
    // platform, for which no property is set, does not block it.
    const Case cases[] = {
        {R"(edition="A")", false},
        {R"(edition="B")", true},
        {R"(edition="b" language="DE")", true},
        {R"(edition="b" language="en")", false},
        {R"(platform="anything")", true},
        {R"(language="de" edition="x")", false},
    };
    for (const Case& c : cases) {
        Content content;
        content.Write("main.xml", std::string("<gui><include src=\"part.xml\" ") + c.attributes + "/></gui>");
        content.Write("part.xml", "<gui><panel/></gui>");
        HostDouble host;
        host.properties.SetString("edition", "b");
        host.properties.SetString("language", "de");
        auto document = content.Load("main.xml", &host);
        // A skipped include is left in the tree as an element, so "include" here means the
        // condition did not hold.
        EXPECT_EQ(Shape(document), c.resolved ? "panel" : "include") << c.attributes;
    }
}

// The outer include is skipped because silver is not gold, so the absent gold.xml does not matter.
// The inner file needs a root named include, as the parent of the inner include is itself an
// include element.
TEST(XmlDocumentLoader, SkippedIncludeHasItsOwnChildrenSearched)
{
    Content content;
    content.Write("main.xml", R"(<gui><include src="gold.xml" edition="gold"><include src="inner.xml"/></include></gui>)");
    content.Write("inner.xml", "<include><item/></include>");
    HostDouble host;
    host.properties.SetString("edition", "silver");
    auto document = content.Load("main.xml", &host);
    EXPECT_EQ(Shape(document), "include[item]");
}

TEST(XmlDocumentLoader, IncludeFileNamesGoThroughTokenReplacement)
{
    Content content;
    content.Write("main.xml", R"(<gui><include src="[edition]/menu.xml"/></gui>)");
    content.Write("gold/menu.xml", R"(<gui><menu id="gold"/></gui>)");
    HostDouble host;
    host.properties.SetString("edition", "gold");
    auto document = content.Load("main.xml", &host);
    EXPECT_EQ(Shape(document), "menu:gold");
    // One call for one include: the name of the main file is not passed through the replacement.
    EXPECT_EQ(host.replacements, 1);
}

// In the first x the include without src ends the pass over that sibling list, so x.xml is not
// merged and y is not entered either. The second x is a separate list and resolves normally.
TEST(XmlDocumentLoader, IncludeWithoutSourceStopsOnlyItsOwnLaterSiblings)
{
    Content content;
    content.Write("main.xml", R"(<root>
        <x><include/><include src="x.xml"/><y><include src="y.xml"/></y></x>
        <x><include src="x.xml"/></x>
      </root>)");
    content.Write("x.xml", "<x><item/></x>");
    content.Write("y.xml", "<y><item/></y>");
    LogCapture log;
    auto document = content.Load("main.xml");
    EXPECT_EQ(Shape(document), "x[include include y[include]] x[item]");
    EXPECT_EQ(log.Count("could not load included file, 'src' attribute not found"), 1);
}

TEST(XmlDocumentLoader, FailedIncludesStayInPlaceWithTheirReason)
{
    struct Case {
        const char* name;
        const char* text; // null: no such file
        const char* line;
        int lines; // all of them begin with "could not load"
    };
    const Case cases[] = {
        {"missing.xml", nullptr, "could not load 'missing.xml'", 1},
        {"comment.xml", "<!-- no elements -->", "could not load 'comment.xml': root node not found", 1},
        {"other.xml", "<dialogs><d/></dialogs>",
         "could not load 'other.xml': names don't match, root nodename is 'dialogs', parent nodename of "
         "include-tag is 'gui'",
         1},
        // The file's own parse error, then the include's failure.
        {"broken.xml", "<gui>\n  <d>\n</gui>", "could not load 'broken.xml', at line 3, col 1", 2},
    };
    // In these cases the include stays between a and b, so a failure neither removes it nor
    // disturbs its neighbours.
    for (const Case& c : cases) {
        Content content;
        content.Write("main.xml", std::string("<gui><a/><include src=\"") + c.name + "\"/><b/></gui>");
        if (c.text != nullptr)
            content.Write(c.name, c.text);
        LogCapture log;
        auto document = content.Load("main.xml");
        EXPECT_EQ(Shape(document), "a include b") << c.name;
        EXPECT_TRUE(log.Contains(c.line)) << c.name;
        // The prefix matches both the parse error and the include's own failure, which is why
        // broken.xml expects two lines and the others one.
        EXPECT_EQ(log.Count(std::string("could not load '") + c.name + "'"), c.lines) << c.name;
    }
}

TEST(XmlDocumentLoader, SyntaxErrorsGiveNullWithLineAndColumnFromOne)
{
    struct Case {
        const char* text;
        const char* line;
    };
    // The position is where parsing stopped. In <b x="1" y/> that is column 11, the slash found
    // where an equals sign was needed; for the repeated attribute it is column 12, the second a.
    // With the tab taken as four columns, <b starts at column 5 and the closing bracket after y is
    // column 15.
    const Case cases[] = {
        {"<a>\n  <b>\n</a>", "could not load 'bad.xml', at line 3, col 1: Error reading end tag."},
        {"<a></b>", "could not load 'bad.xml', at line 1, col 4: Error reading end tag."},
        {"<a>\n<b x=\"1\" y/>\n</a>", "could not load 'bad.xml', at line 2, col 11: Error reading Attributes."},
        {"<a>\n  <b/>\n  <c a='1' a='2'/></a>", "could not load 'bad.xml', at line 3, col 12: Error parsing Element."},
        // A tab counts as four columns.
        {"\xEF\xBB\xBF<a>\n\t<b x='1' y>", "could not load 'bad.xml', at line 2, col 15: Error reading Attributes."},
        // Nothing to point at: TinyXML has no position for an empty document.
        {"  \n ", "could not load 'bad.xml', at line 0, col 0: Error document empty."},
    };
    for (const Case& c : cases) {
        Content content;
        content.Write("bad.xml", c.text);
        LogCapture log;
        EXPECT_EQ(content.Load("bad.xml"), nullptr) << c.text;
        EXPECT_TRUE(log.Contains(c.line)) << c.text;
    }
}

TEST(XmlDocumentLoader, MissingMainFileGivesNull)
{
    Content content;
    EXPECT_EQ(content.Load("nothing.xml"), nullptr);
}

TEST(XmlDocumentLoader, FileThatIncludesItselfIsRefused)
{
    Content content;
    content.Write("self.xml", R"(<gui><a/><include src="self.xml"/><b/></gui>)");
    // The file is opened with a forward slash but includes itself with a backslash. Both spellings
    // must count as the same file, or the cycle would go unnoticed.
    content.Write("dir/self.xml", R"(<gui><a/><include src="dir\self.xml"/></gui>)");
    content.Write("ring1.xml", R"(<gui><r1/><include src="ring2.xml"/></gui>)");
    content.Write("ring2.xml", R"(<gui><r2/><include src="ring3.xml"/></gui>)");
    content.Write("ring3.xml", R"(<gui><r3/><include src="ring1.xml"/></gui>)");
    {
        LogCapture log;
        auto document = content.Load("self.xml");
        EXPECT_EQ(Shape(document), "a include b");
        EXPECT_TRUE(log.Contains("LoadXmlDocument: 'self.xml' is already being loaded, it includes itself"));
        EXPECT_EQ(log.Count("could not load 'self.xml'"), 1);
    }
    {
        LogCapture log;
        EXPECT_EQ(Shape(content.Load("dir/self.xml")), "a include");
        EXPECT_TRUE(log.Contains("LoadXmlDocument: 'dir\\self.xml' is already being loaded"));
    }
    {
        LogCapture log;
        auto document = content.Load("ring1.xml");
        // The refused include in ring3 is carried up with r3 into ring2 and then into ring1. It is
        // not tried again on the way, otherwise the counts below would exceed one and the log
        // would have more than two lines.
        EXPECT_EQ(Shape(document), "r1 r2 r3 include");
        EXPECT_EQ(log.Count("LoadXmlDocument: 'ring1.xml' is already being loaded"), 1);
        EXPECT_EQ(log.Count("could not load 'ring1.xml'"), 1);
        EXPECT_EQ(log.LineCount(), 2u);
    }
}

TEST(XmlDocumentLoader, IncludeChainsEndAtTheDepthLimit)
{
    Content content;
    // Four files more than the limit exist on disk, so the chain is ended by the limit and not by
    // a missing file.
    const int files = XmlIncludeChain::kMaxDepth + 4;
    for (int i = 0; i < files; ++i)
        content.Write("f" + std::to_string(i) + ".xml", "<gui><e id=\"" + std::to_string(i) +
                                                            "\"/><include src=\"f" + std::to_string(i + 1) +
                                                            ".xml\"/></gui>");
    LogCapture log;
    auto document = content.Load("f0.xml");
    ASSERT_NE(document, nullptr);
    int elements = 0;
    // Merging lifts each file's e element to the main root, so there is one per loaded file. With
    // a limit of 16 the ids run from 0 to 15, the main file included, and f16.xml is the one
    // refused.
    for (const TiXmlElement* e = document->RootElement()->FirstChildElement("e"); e != nullptr;
         e = e->NextSiblingElement("e"))
        EXPECT_EQ(e->Attribute("id"), std::to_string(elements++));
    EXPECT_EQ(elements, XmlIncludeChain::kMaxDepth);
    const std::string refused = "f" + std::to_string(XmlIncludeChain::kMaxDepth) + ".xml";
    EXPECT_TRUE(log.Contains("LoadXmlDocument: '" + refused + "' is included more than 16 files deep"));
    EXPECT_TRUE(log.Contains("could not load '" + refused + "'"));
}

TEST(XmlDocumentLoader, IncludesThatMultiplyStopAtTheFileTotal)
{
    // Each level includes the next one eight times: 8^6 loads without a limit.
    Content content;
    // Seven levels stay below the depth limit of 16, so the total number of files is what has to
    // stop this.
    const int levels = 7;
    for (int i = 0; i < levels; ++i) {
        std::string text = "<gui><e/>";
        if (i + 1 < levels)
            for (int k = 0; k < 8; ++k)
                text += "<include src=\"l" + std::to_string(i + 1) + ".xml\"/>";
        content.Write("l" + std::to_string(i) + ".xml", text + "</gui>");
    }
    LogCapture log;
    auto document = content.Load("l0.xml");
    ASSERT_NE(document, nullptr);
    EXPECT_GE(log.Count("more than 4096 files loaded for one document"), 1);
    int elements = 0;
    for (const TiXmlElement* e = document->RootElement()->FirstChildElement("e"); e != nullptr;
         e = e->NextSiblingElement("e"))
        ++elements;
    // Each loaded file contributes exactly one e to the root, so this counts the files, with the
    // main file as one of them.
    EXPECT_EQ(elements, XmlIncludeChain::kMaxFiles);
}

TEST(XmlDocumentLoader, ProcessIncludesOnAParsedDocumentRefusesItsOwnFile)
{
    Content content;
    content.Write("part.xml", "<gui><p/></gui>");
    // ProcessIncludes receives just the root element, so the name given here is how it can know
    // which file the document stands for.
    TiXmlDocument document("main.xml");
    document.Parse(R"(<gui><include src="main.xml"/><include src="part.xml"/></gui>)");
    // The file really exists with a matching root, so the include would be merged if the cycle
    // were not recognised.
    content.Write("main.xml", R"(<gui><include src="main.xml"/></gui>)");
    LogCapture log;
    ProcessIncludes(document.RootElement(), content.files.Get(), nullptr);
    EXPECT_EQ(Shape(document.RootElement()), "include p");
    EXPECT_TRUE(log.Contains("LoadXmlDocument: 'main.xml' is already being loaded"));
}

TEST(XmlDocumentLoader, MergeWithoutChildElementsKeepsTheInclude)
{
    TiXmlDocument included;
    included.Parse("<gui>only text</gui>");
    TiXmlDocument document;
    document.Parse(R"(<gui><a/><include src="x"/></gui>)");
    TiXmlElement* include = document.RootElement()->FirstChildElement("include");
    // With no child elements to merge, the include itself is returned and stays in the tree, which
    // is why it can be used again in the second call.
    EXPECT_EQ(MergeIncludedElements(included.RootElement(), include), include);
    EXPECT_EQ(Shape(document.RootElement()), "a include");

    TiXmlDocument two;
    two.Parse("<gui><m id=\"1\"/>text<m id=\"2\"/></gui>");
    // When something was merged the return value is the last merged element, the point from which
    // a caller can go on through the siblings. The include has left the tree by then, so its
    // pointer must not be used any more.
    TiXmlElement* last = MergeIncludedElements(two.RootElement(), include);
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->Attribute("id"), "2");
    EXPECT_EQ(Shape(document.RootElement()), "a m:1 m:2");
}

TEST(XmlDocumentLoader, NullArgumentsMeanTheRegisteredSources)
{
    Content content;
    content.Write("main.xml", R"(<gui><include src="[game].xml" edition="gold"/></gui>)");
    content.Write("ski.xml", "<gui><ski/></gui>");
    HostDouble host;
    host.properties.SetString("game", "ski");
    host.properties.SetString("edition", "GOLD");
    {
        LogCapture log;
        // Nothing is registered yet, so a null file access cannot be filled in and the load fails
        // with a log line.
        EXPECT_EQ(LoadXmlDocument("main.xml", nullptr, nullptr), nullptr);
        EXPECT_TRUE(log.Contains("LoadXmlDocument: no file access to read 'main.xml'"));
    }
    SetDefaultXmlSources(content.files.Get(), &host);
    std::unique_ptr<TiXmlDocument> document(LoadXmlDocument("main.xml", nullptr, nullptr));
    // Cleared before the checks, because the registered objects are locals of this test and would
    // otherwise still be registered after they are gone.
    SetDefaultXmlSources(nullptr, nullptr);
    EXPECT_EQ(Shape(document), "ski");
}

// TinyXML parses nested elements by recursion, so extreme nesting could exhaust the stack. The
// unclosed text is also invalid XML, yet the log names the nesting, which shows that the scan ran
// before the parser.
TEST(XmlDocumentLoader, DeeplyNestedFilesAreRefusedBeforeParsing)
{
    Content content;
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    content.Write("deep.xml", deep);
    std::string fine;
    for (int i = 0; i < 200; ++i)
        fine += "<a>";
    for (int i = 0; i < 200; ++i)
        fine += "</a>";
    content.Write("fine.xml", fine);
    content.Write("main.xml", R"(<a><include src="deep.xml"/></a>)");
    LogCapture log;
    EXPECT_EQ(content.Load("deep.xml"), nullptr);
    EXPECT_TRUE(log.Contains("could not load 'deep.xml': elements nested deeper than 256 levels"));
    EXPECT_NE(content.Load("fine.xml"), nullptr);
    EXPECT_EQ(Shape(content.Load("main.xml")), "include");
}

TEST(XmlDocumentLoader, HostileFilesAreRefusedWithALineBeforeParsing)
{
    // The names n0 to n49999 are all different, so the refusal is for their number and not for a
    // repeated attribute.
    std::string attributes = "<a";
    for (int i = 0; i < 50000; ++i)
        attributes += " n" + std::to_string(i) + "=''";
    struct Case {
        const char* what;
        std::string text;
        const char* line;
    };
    // Even the 40 MiB text is below the file size limit of 67108864 bytes, so these cases reach
    // the scan instead of being turned away for their size.
    const Case cases[] = {
        // A quote in an unknown node once hid everything behind it from the nesting check.
        {"50,000 levels behind <1'>", "<r><1'>" + Repeat("<a>", 50000) + Repeat("</a>", 50000) + "</r>",
         "elements nested deeper than 256 levels"},
        {"40 MiB of empty elements", "<r>" + Repeat("<a/>", 10 * 1024 * 1024) + "</r>",
         "more than 1000000 elements, texts and attributes for one document"},
        {"3,000,000 unknown nodes", Repeat("<!>", 3000000), "more than 1000000 elements, texts and attributes"},
        {"50,000 attributes on one element", attributes + "/>", "more than 128 attributes on one element"},
        {"a tag cut by the end of the file", "<r><a x='1'/><b y='", "a tag is not closed before the end of the text"},
    };
    for (const Case& c : cases) {
        Content content;
        content.Write("hostile.xml", c.text);
        LogCapture log;
        EXPECT_EQ(content.Load("hostile.xml"), nullptr) << c.what;
        EXPECT_TRUE(log.Contains(std::string("could not load 'hostile.xml': ") + c.line)) << c.what;
        // Cleared so that the line left by the first loader cannot satisfy the check on the
        // second.
        log.Clear();
        EXPECT_EQ(LoadXmlFile(String((content.folder.Path() + "hostile.xml").c_str())), nullptr) << c.what;
        // LoadXmlFile reports the full path, so only the end of the name is matched.
        EXPECT_TRUE(log.Contains(std::string("hostile.xml': ") + c.line)) << c.what;
    }
}

TEST(XmlDocumentLoader, TextEndsAtItsFirstZeroByte)
{
    // After a multi-byte lead byte the parser would step over the zero byte
    // and read 50,000 levels behind it that the scan never saw.
    const std::string hidden = std::string("<r>\xE2<") + '\0' + "/>" + Repeat("<a>", 50000) + Repeat("</a>", 50000) + "</r>";
    // The zero is appended as a single char, since a zero inside the literal would end the text
    // when it is turned into a std::string. What stands before it is a complete document, and the
    // unclosed levels behind it must be ignored.
    const std::string plain = std::string("<r><e/></r>") + '\0' + Repeat("<a>", 50000);
    Content content;
    content.Write("hidden.xml", hidden);
    content.Write("plain.xml", plain);
    LogCapture log;
    EXPECT_EQ(content.Load("hidden.xml"), nullptr);
    // A position in the message marks an error from the parser: the text was cut at the zero,
    // leaving r unclosed, and the nesting behind it was not seen.
    EXPECT_TRUE(log.Contains("could not load 'hidden.xml', at line"));
    EXPECT_EQ(Shape(content.Load("plain.xml")), "e");
    EXPECT_EQ(LoadXmlFile(String((content.folder.Path() + "hidden.xml").c_str())), nullptr);
}

TEST(XmlDocumentLoader, RealisticFilesNearTheLimitsStillLoad)
{
    // A GUI file of several megabytes: 45,000 widgets of six attributes with a text each.
    std::string gui = "<gui>";
    // Each window makes one element, six attributes and one text, eight objects, so 45,000 of them
    // come to 360,000 against the limit of 1,000,000.
    for (int i = 0; i < 45000; ++i)
        gui += "<window id=\"w" + std::to_string(i) +
               "\" x=\"10\" y=\"20\" width=\"300\" height=\"200\" texture=\"gui/panel.dds\">Caption</window>\n";
    gui += "</gui>";
    ASSERT_GT(gui.size(), 4u * 1024 * 1024);
    // 256 levels and 128 attributes exactly.
    std::string attributes = "<a";
    for (int i = 0; i < kMaxXmlAttributesPerElement; ++i)
        attributes += " n" + std::to_string(i) + "='1'";
    const std::string texts[] = {gui, Repeat("<a>", 256) + Repeat("</a>", 256), attributes + "/>"};
    for (const std::string& text : texts) {
        Content content;
        content.Write("fine.xml", text);
        LogCapture log;
        EXPECT_NE(content.Load("fine.xml"), nullptr) << text.substr(0, 60);
        // An accepted file must not log anything, not even a notice about being near a limit.
        EXPECT_EQ(log.LineCount(), 0u) << text.substr(0, 60);
    }
}

TEST(XmlDocumentLoader, IncludesThatMultiplyStopAtTheLoadBudget)
{
    // Eight files of about a kilobyte, each including the next one eight
    // times: without a budget the copies grow to gigabytes.
    MemorySource source;
    const int levels = 8;
    for (int i = 0; i < levels; ++i) {
        std::string text = "<gui>" + Repeat("<e/>", 240);
        if (i + 1 < levels)
            text += Repeat("<include src=\"l" + std::to_string(i + 1) + ".xml\"/>", 8);
        source.files["l" + std::to_string(i) + ".xml"] = text + "</gui>";
    }
    LogCapture log;
    auto document = source.Load("l0.xml");
    ASSERT_NE(document, nullptr);
    // Counts the finished tree, so the limit is checked for the merged document as a whole and not
    // for each file alone. The main document is still returned, with the includes that were merged
    // before the budget ran out.
    EXPECT_LE(CountObjects(document.get()), kMaxXmlObjects);
    EXPECT_TRUE(log.Contains("refused, more than 1000000 elements, texts and attributes for one document"));
    EXPECT_LE(source.loads, XmlIncludeChain::kMaxFiles);
}

TEST(XmlDocumentLoader, SizeIsCheckedBeforeTheFileIsRead)
{
    MemorySource source;
    // The real big.xml is tiny and has a matching root, so it would be merged if its claimed size
    // were ignored.
    source.files["main.xml"] = R"(<gui><include src="big.xml"/></gui>)";
    source.files["big.xml"] = "<gui><b/></gui>";
    source.claimedSizes["big.xml"] = static_cast<int64_t>(kMaxXmlFileBytes) + 1;
    LogCapture log;
    auto document = source.Load("main.xml");
    EXPECT_EQ(Shape(document), "include");
    // Only main.xml was read; big.xml was refused on its size without a call to Load.
    EXPECT_EQ(source.loads, 1);
    EXPECT_TRUE(log.Contains("could not load 'big.xml': larger than 67108864 bytes"));

    // Through the file access the size comes from the disk.
    Content content;
    content.Write("huge.xml", "<a/>");
    // Growing the file leaves <a/> at its start followed by zero bytes. As text ends at the first
    // zero, it would load if read, so the null result comes from the size, one byte over the
    // limit.
    std::filesystem::resize_file(content.folder.Path() + "huge.xml", static_cast<uintmax_t>(kMaxXmlFileBytes) + 1);
    log.Clear();
    EXPECT_EQ(content.Load("huge.xml"), nullptr);
    EXPECT_TRUE(log.Contains("could not load 'huge.xml': larger than 67108864 bytes"));
}

TEST(XmlDocumentLoader, MissingIncludesLeaveTheChain)
{
    // Each failed include must take its file off the chain again, or the
    // sixteenth would fill it and the good one behind them be refused.
    Content content;
    std::string main = "<gui>";
    for (int i = 0; i < XmlIncludeChain::kMaxDepth; ++i)
        main += "<include src=\"missing" + std::to_string(i) + ".xml\"/>";
    content.Write("main.xml", main + "<include src=\"good.xml\"/></gui>");
    content.Write("good.xml", "<gui><good/></gui>");
    LogCapture log;
    auto document = content.Load("main.xml");
    // The failed includes stay as elements, and the space ending each repeated part separates them
    // from one another and from good.
    EXPECT_EQ(Shape(document), Repeat("include ", XmlIncludeChain::kMaxDepth) + "good");
    EXPECT_FALSE(log.Contains("files deep"));
}

TEST(XmlDocumentLoader, LoadXmlFileReadsFromDiskWithTheEncodingDetected)
{
    TempFolder folder;
    folder.Write("crlf.xml", "<systemconfig>\r\n<attribute id=\"a\"\r\n selected=\"x\"/>\r\n</systemconfig>");
    folder.Write("bom.xml", "\xEF\xBB\xBF<s v=\"\xC3\xA4\"/>");
    folder.Write("latin.xml", "<s v=\"\xE4\"/>");
    folder.Write("bad.xml", "<s>\r\n<t>\r\n</s>");
    std::unique_ptr<TiXmlDocument> crlf(LoadXmlFile(String((folder.Path() + "crlf.xml").c_str())));
    ASSERT_NE(crlf, nullptr);
    EXPECT_STREQ(crlf->RootElement()->FirstChildElement("attribute")->Attribute("selected"), "x");
    // Rows count from one and a carriage return with its line feed is one break, so the element
    // after the first break is in row 2.
    EXPECT_EQ(crlf->RootElement()->FirstChildElement("attribute")->Row(), 2);
    EXPECT_EQ(std::string(crlf->Value()), folder.Path() + "crlf.xml");

    std::unique_ptr<TiXmlDocument> bom(LoadXmlFile(String((folder.Path() + "bom.xml").c_str())));
    ASSERT_NE(bom, nullptr);
    // The two bytes of the UTF-8 letter arrive unchanged.
    EXPECT_STREQ(bom->RootElement()->Attribute("v"), "\xC3\xA4");
    // Without a mark or declaration the bytes are kept as they are.
    std::unique_ptr<TiXmlDocument> latin(LoadXmlFile(String((folder.Path() + "latin.xml").c_str())));
    ASSERT_NE(latin, nullptr);
    EXPECT_STREQ(latin->RootElement()->Attribute("v"), "\xE4");

    LogCapture log;
    EXPECT_EQ(LoadXmlFile(String((folder.Path() + "bad.xml").c_str())), nullptr);
    EXPECT_TRUE(log.Contains("bad.xml', at line 3, col 1: Error reading end tag."));
    EXPECT_EQ(LoadXmlFile(String((folder.Path() + "none.xml").c_str())), nullptr);
}

TEST(XmlDocumentLoader, LoadXmlFileRefusesHugeFilesUnread)
{
    TempFolder folder;
    folder.Write("huge.xml", "<a/>");
    // One byte over the limit, the smallest size that must be refused by the loader that reads
    // straight from disk.
    std::filesystem::resize_file(folder.Path() + "huge.xml", static_cast<uintmax_t>(kMaxXmlFileBytes) + 1);
    LogCapture log;
    EXPECT_EQ(LoadXmlFile(String((folder.Path() + "huge.xml").c_str())), nullptr);
    EXPECT_TRUE(log.Contains("huge.xml': larger than 67108864 bytes"));
}

TEST(XmlDocumentLoader, CreatedDocumentSavesUnderItsName)
{
    TempFolder folder;
    std::unique_ptr<TiXmlDocument> document(CreateXmlDocument(String((folder.Path() + "new.xml").c_str())));
    ASSERT_NE(document, nullptr);
    // A created document has a name but no content, so a root must be linked before it is worth
    // saving.
    EXPECT_EQ(document->RootElement(), nullptr);
    // LinkEndChild takes ownership of the new element, so it must not be deleted here.
    document->LinkEndChild(new TiXmlElement("systemconfig"));
    // SaveFile without an argument writes to the document's own name, the path passed to
    // CreateXmlDocument, and loading that path again proves it.
    ASSERT_TRUE(document->SaveFile());
    std::unique_ptr<TiXmlDocument> loaded(LoadXmlFile(String((folder.Path() + "new.xml").c_str())));
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->RootElement()->Value(), "systemconfig");
}

} // namespace XmlDocumentLoaderTestLocal
