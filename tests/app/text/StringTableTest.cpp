/*
 * Checks how StringTable picks a text for a key, flattens its markup and expands the bracketed
 * references in it. A test parses a small XML document through the Strings helper, which selects
 * game, edition and language and builds the table. A lookup then goes through the layers from
 * specific to general, and references in the found text are looked up in turn. The later tests
 * feed it endless references to check that expansion stops at its limits, leaves the rest of the
 * text in place and logs the key.
 */
#include "app/text/StringTable.h"

#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>

namespace StringTableTestLocal {

using Ro3::String;
using Ro3::StringTable;

namespace {

// A strings document parsed from text, with a table on its root.
struct Strings {
    // Build comes last because the setters have no effect on lookups until it runs. A parse error
    // is reported as a test failure here, so a typo in a test's XML is not mistaken for a missing
    // key.
    explicit Strings(const char* xml, const char* edition = "", const char* language = "", const char* game = "")
    {
        document.Parse(xml, nullptr, TIXML_ENCODING_UTF8);
        EXPECT_FALSE(document.Error()) << document.ErrorDesc();
        table = std::make_unique<StringTable>(document.RootElement());
        table->SetGame(game);
        table->SetEdition(edition);
        table->SetLanguage(language);
        table->Build();
    }
    // Drops the found flag, so a missing key comes back as its own name. Tests that must tell the
    // two apart call GetString directly.
    std::wstring Get(const char* key)
    {
        std::wstring out;
        table->GetString(out, key);
        return out;
    }
    bool Has(const char* key)
    {
        std::wstring out;
        return table->GetString(out, key);
    }

    // Declared before the table built on its root element, so it is destroyed after it.
    TiXmlDocument document;
    std::unique_ptr<StringTable> table;
};

// The texts name their own group, so a result shows which layer answered. k0 is in all four layers
// without a game, k1 is missing from the first, k2 from the first two, and k3 is only in the
// general groups. The other keys cover letter case, an empty game attribute and a game's own
// group.
const char* const kLayered = R"(<strings>
  <group edition="gold" language="de"><s id="k0">gold-de</s></group>
  <group edition="gold"><s id="k0">gold</s><s id="k1">gold</s></group>
  <group language="de"><s id="k0">de</s><s id="k1">de</s><s id="k2">de</s></group>
  <group><s id="k0">general</s><s id="k1">general</s><s id="k2">general</s><s id="k3">general</s></group>
  <group edition="Gold" language="de"><s id="k4">case</s></group>
  <group><s id="k3">second general</s><text>no id</text></group>
  <group game="g" edition="gold" language="de"><s id="k0">g-gold-de</s></group>
  <group game="g"><s id="k5">g</s></group>
  <group language="de" edition="gold" game=""><s id="k6">empty game attribute</s></group>
</strings>)";

// A token replacer that stands for the application: it replaces "[player]".
class PlayerTokens : public Ro3::TokenReplacer {
public:
    // Replaces the first "[player]" only; 8 is the length of that token. The call is counted even
    // when nothing matches, so a test can tell whether the table asked at all.
    void ReplaceTokensWide(std::wstring& text) override
    {
        ++calls;
        const size_t at = text.find(L"[player]");
        if (at != std::wstring::npos)
            text.replace(at, 8, L"Ylva");
    }
    int calls = 0;
};

// A replacer that changes every text it sees, so it never settles.
class GrowingTokens : public Ro3::TokenReplacer {
public:
    // Appends one character per call, so the length of the result tells how often the table called
    // it.
    void ReplaceTokensWide(std::wstring& text) override { text += L"+"; }
};

} // namespace

TEST(StringTable, LayersFallBackFromTheMostSpecificSelection)
{
    struct Case {
        const char* game;
        const char* edition;
        const char* language;
        const char* key;
        bool found;
        const wchar_t* text;
    };
    // With gold and de the order is both together, gold alone, de alone, then general. k1 is
    // absent from the first and found in gold, although de has it too, so the edition outranks the
    // language. With game g the same key skips both groups and ends at general.
    const Case cases[] = {
        {"", "gold", "de", "k0", true, L"gold-de"},
        {"", "gold", "de", "k1", true, L"gold"},
        {"", "gold", "de", "k2", true, L"de"},
        {"", "gold", "de", "k3", true, L"general"}, // the first of two general texts stays
        {"", "gold", "de", "k4", false, L"k4"},     // attribute values compare with case
        {"", "gold", "de", "k6", true, L"empty game attribute"},
        {"", "gold", "de", "k5", false, L"k5"},
        {"", "silver", "en", "k0", true, L"general"},
        {"", "silver", "de", "k1", true, L"de"},
        {"", "gold", "en", "k2", true, L"general"},
        {"", "", "", "k0", true, L"general"},
        {"g", "gold", "de", "k0", true, L"g-gold-de"},
        {"g", "gold", "de", "k5", true, L"g"},
        {"g", "gold", "de", "k1", true, L"general"}, // groups without a game only in the last layer
        {"g", "silver", "en", "k6", false, L"k6"},
    };
    for (const Case& c : cases) {
        // A new table for each case, so no selection carries over to the next one.
        Strings strings(kLayered, c.edition, c.language, c.game);
        std::wstring out;
        EXPECT_EQ(strings.table->GetString(out, c.key), c.found)
            << c.game << "/" << c.edition << "/" << c.language << " " << c.key;
        EXPECT_EQ(out, c.text) << c.game << "/" << c.edition << "/" << c.language << " " << c.key;
    }
}

TEST(StringTable, LayerCountDependsOnTheGame)
{
    Strings withoutGame(kLayered, "gold", "de");
    EXPECT_EQ(withoutGame.table->GetLayerCount(), 4);
    Strings withGame(kLayered, "gold", "de", "g");
    EXPECT_EQ(withGame.table->GetLayerCount(), 5);
}

TEST(StringTable, BuildTakesTheNewSelection)
{
    Strings strings(kLayered, "gold", "de");
    EXPECT_EQ(strings.Get("k0"), L"gold-de");
    strings.table->SetEdition("silver");
    EXPECT_EQ(strings.Get("k0"), L"gold-de"); // until the next Build
    strings.table->Build();
    // No group is marked silver, so the lookup falls through to the de group.
    EXPECT_EQ(strings.Get("k0"), L"de");
    // Layers are counted by the selection and not by matching groups: silver matches none, yet
    // there are still four.
    EXPECT_EQ(strings.table->GetLayerCount(), 4);
}

TEST(StringTable, MissingKeyGivesTheKeyWidenedFromLatin1)
{
    Strings strings(kLayered);
    // Prefilled to show that the output is replaced even when the key is missing.
    std::wstring out = L"old";
    // Latin-1 widening keeps the German letters and gives '?' for other high bytes.
    EXPECT_FALSE(strings.table->GetString(out, "gr\xfc\xdf_caf\xe9_missing"));
    EXPECT_EQ(out, L"gr\u00fc\u00df_caf?_missing");
}

TEST(StringTable, TableWithoutDocumentFindsNothing)
{
    StringTable table(nullptr);
    table.Build();
    std::wstring out;
    EXPECT_FALSE(table.GetString(out, "anything"));
    EXPECT_EQ(out, L"anything");
    Ro3::Array<String> ids;
    table.CollectIds(ids, "");
    EXPECT_EQ(ids.GetQuantity(), 0);
}

TEST(StringTable, ElementTextJoinsPiecesWithBlanks)
{
    struct Case {
        const char* content;
        const wchar_t* text;
    };
    // Inner tags stay in the text without their attributes, and each tag or run of text is a piece
    // joined to the next by one blank. A comment gives no piece but still splits the text around
    // it, so A and B come out as "A B". The split literal before "e" keeps that letter from being
    // read as part of the hex escape.
    const Case cases[] = {
        {"Press <b>Start</b>", L"Press <b> Start </b>"},
        {"Line<br/>Next", L"Line <br/> Next"},
        {"<font color=\"red\">Hot</font>", L"<font> Hot </font>"},
        {"A<!-- note -->B", L"A B"},
        {"<i><b>x</b></i>", L"<i> <b> x </b> </i>"},
        {"<b><!-- only a note --></b>", L"<b> </b>"},
        {"Gr\xc3\xbc\xc3\x9f" "e", L"Gr\u00fc\u00dfe"},
        {"", L""},
        {"<![CDATA[a < b]]>", L"a < b"},
    };
    for (const Case& c : cases) {
        const std::string xml = std::string("<strings><group><s id=\"t\">") + c.content + "</s></group></strings>";
        Strings strings(xml.c_str());
        std::wstring out;
        EXPECT_TRUE(strings.table->GetString(out, "t")) << c.content;
        EXPECT_EQ(out, c.text) << c.content;
    }
}

TEST(StringTable, PieceThatIsNotUtf8IsReportedAndLeftOut)
{
    // This report is looked for in the XML log category, while the other captures in these tests
    // use the default one.
    LogCapture log(Ro3::gLogXml);
    Strings strings("<strings><group><s id=\"t\">good <b>bad\xff</b> end</s></group></strings>");
    // Only the broken piece disappears. Its enclosing tags and the text on both sides stay.
    EXPECT_EQ(strings.Get("t"), L"good <b> </b> end");
    EXPECT_TRUE(log.Contains("Text is not UTF8"));
}

TEST(StringTable, ReferencesExpand)
{
    struct Case {
        const char* text;
        const wchar_t* expanded;
    };
    // An unknown or empty reference stays with its brackets, and the search goes on behind it, so
    // "[nope] and [x]" still gets its X. Inserted text is expanded as well: "[nested]" becomes
    // "[y]!" and then "Y!".
    const Case cases[] = {
        {"[x]+[y]", L"X+Y"},
        {"open [x", L"open [x"},
        {"[nope] and [x]", L"[nope] and X"},
        {"[] and [x]", L"[] and X"},
        {"a] [x]", L"a] X"},
        {"[nested]", L"Y!"},
        {"[x][x]", L"XX"},
        {"[[x]]", L"[[x]]"}, // the first ']' closes "[x", which no layer holds
    };
    for (const Case& c : cases) {
        const std::string xml = std::string("<strings><group><s id=\"t\">") + c.text +
                                "</s><s id=\"x\">X</s><s id=\"y\">Y</s><s id=\"nested\">[y]!</s></group></strings>";
        Strings strings(xml.c_str());
        EXPECT_EQ(strings.Get("t"), c.expanded) << c.text;
    }
}

TEST(StringTable, ReferenceFromASpecificTextFindsAGeneralOne)
{
    Strings strings(R"(<strings>
      <group language="de"><s id="greeting">Hallo [name]</s></group>
      <group><s id="name">Welt</s><s id="greeting">Hello</s></group>
    </strings>)",
                    "", "de");
    // The reference is looked up through all layers again, not just in the group that supplied
    // "greeting". The general "Hello" is not used because the de layer comes first.
    EXPECT_EQ(strings.Get("greeting"), L"Hallo Welt");
}

TEST(StringTable, ApplicationTokensAreReplacedAfterEachReference)
{
    // No layer holds "player", so only the replacer can fill it, while "[x]" comes from the table.
    Strings strings("<strings><group><s id=\"t\">Hi [player], [x]</s><s id=\"x\">bye</s></group></strings>");
    PlayerTokens tokens;
    strings.table->SetTokenReplacer(&tokens);
    EXPECT_EQ(strings.Get("t"), L"Hi Ylva, bye");
    EXPECT_GT(tokens.calls, 0);
    // Without brackets the replacer is not asked.
    Strings plain("<strings><group><s id=\"t\">no tokens</s></group></strings>");
    PlayerTokens unused;
    plain.table->SetTokenReplacer(&unused);
    EXPECT_EQ(plain.Get("t"), L"no tokens");
    EXPECT_EQ(unused.calls, 0);
}

TEST(StringTable, SelfReferenceStopsAndLogsOnce)
{
    LogCapture log;
    Strings strings("<strings><group><s id=\"loop\">x [loop]</s><s id=\"fine\">[ok]</s><s id=\"ok\">OK</s>"
                    "</group></strings>");
    const std::wstring first = strings.Get("loop");
    // Guards the subtraction below, which would wrap around for a text shorter than the six
    // characters of "[loop]".
    ASSERT_GE(first.size(), 6u);
    EXPECT_EQ(first.substr(first.size() - 6), L"[loop]");
    // Each replacement inserts at most what the lookups below it built, so the
    // text stays within a few times the replacement limit.
    EXPECT_LE(first.size(), static_cast<size_t>(16 * StringTable::kMaxReplacements));
    // The second lookup runs into the limit again and gives the same text, but the count below
    // stays at one because a key is reported once.
    EXPECT_EQ(strings.Get("loop"), first);
    EXPECT_EQ(log.Count("StringTable::GetString: the references of 'loop' expand without end"), 1);
    // The limits belong to one lookup: the next one expands normally.
    EXPECT_EQ(strings.Get("fine"), L"OK");
    EXPECT_EQ(log.Count("expand without end"), 1);
}

TEST(StringTable, RunawayExpansionsEnd)
{
    struct Case {
        const char* texts;
        const char* key;
        const wchar_t* ending;
    };
    // The first case alternates between two keys, so only the closing bracket is certain at the
    // end. The second doubles its references with each replacement. The third grows behind its
    // reference, so it ends in "w" and not in a bracket.
    const Case cases[] = {
        {"<s id=\"a\">[b]</s><s id=\"b\">[a]</s>", "a", L"]"},
        {"<s id=\"e\">[e][e]</s>", "e", L"[e]"},
        {"<s id=\"w\">[w]w</s>", "w", L"w"},
    };
    for (const Case& c : cases) {
        // A new capture and table per case, so the expected count of one applies to that case
        // alone.
        LogCapture log;
        const std::string xml = std::string("<strings><group>") + c.texts + "</group></strings>";
        Strings strings(xml.c_str());
        const std::wstring out = strings.Get(c.key);
        const std::wstring ending = c.ending;
        ASSERT_GE(out.size(), ending.size()) << c.texts;
        EXPECT_EQ(out.substr(out.size() - ending.size()), ending) << c.texts;
        EXPECT_EQ(log.Count("expand without end"), 1) << c.texts;
    }
}

TEST(StringTable, TokenReplacementThatNeverSettlesEnds)
{
    LogCapture log;
    Strings strings("<strings><group><s id=\"t\">[unknown]</s></group></strings>");
    GrowingTokens tokens;
    strings.table->SetTokenReplacer(&tokens);
    const std::wstring out = strings.Get("t");
    EXPECT_EQ(out.substr(0, 9), L"[unknown]");
    // The table does not know the key, so each pass only adds the replacer's "+". Nine characters
    // of "[unknown]" plus one for each allowed replacement give this length.
    EXPECT_EQ(out.size(), 9u + StringTable::kMaxReplacements);
    EXPECT_EQ(log.Count("StringTable::GetString: the references of 't' expand without end"), 1);
}

TEST(StringTable, LongChainsExpandUntilTheReplacementLimit)
{
    // A chain k0 -> k1 -> ... -> k(n-1) -> "end".
    auto chain = [](int length) {
        // For length 3 this gives k0 "[k1]", k1 "[k2]" and k2 "end", so a chain has one reference
        // fewer than its length.
        std::string xml = "<strings><group>";
        for (int i = 0; i + 1 < length; ++i)
            xml += "<s id=\"k" + std::to_string(i) + "\">[k" + std::to_string(i + 1) + "]</s>";
        xml += "<s id=\"k" + std::to_string(length - 1) + "\">end</s></group></strings>";
        return xml;
    };
    {
        LogCapture log;
        Strings strings(chain(StringTable::kMaxExpansionDepth).c_str());
        EXPECT_EQ(strings.Get("k0"), L"end");
        EXPECT_FALSE(log.Contains("expand without end"));
    }
    {
        // Deeper than the nesting limit: the upper levels finish the expansion.
        LogCapture log;
        Strings strings(chain(4 * StringTable::kMaxExpansionDepth).c_str());
        EXPECT_EQ(strings.Get("k0"), L"end");
        EXPECT_FALSE(log.Contains("expand without end"));
    }
    {
        // More links than one lookup may replace: the last reference stays.
        LogCapture log;
        Strings strings(chain(4 * StringTable::kMaxReplacements).c_str());
        const std::wstring out = strings.Get("k0");
        ASSERT_GE(out.size(), 4u);
        EXPECT_EQ(out.substr(0, 2), L"[k");
        EXPECT_EQ(out.back(), L']');
        int32_t reached = 0;
        // Cuts "[k" and "]" off the remaining reference, so "[k37]" would give 37. That number is
        // how many links were followed, which the checks below hold between one and two times the
        // limit.
        ASSERT_TRUE(String(std::string(out.begin() + 2, out.end() - 1).c_str()).ToInt(reached));
        EXPECT_GE(reached, StringTable::kMaxReplacements);
        EXPECT_LT(reached, 2 * StringTable::kMaxReplacements);
        EXPECT_TRUE(log.Contains("the references of 'k0' expand without end"));
    }
}

TEST(StringTable, CollectIdsGoesFromSpecificToGeneralWithoutRepeats)
{
    Strings strings(R"(<strings>
      <group><s id="country_se"/><s id="other"/><s id="country_at"/></group>
      <group language="de"><s id="country_de"/><s id="country_se"/></group>
      <group edition="gold" language="de"><s id="country_ch"/></group>
      <group edition="gold"><s id="Country_fi"/><s id="country_no"/></group>
    </strings>)",
                    "gold", "de");
    Ro3::Array<String> ids;
    ids.Append("country_at");
    strings.table->CollectIds(ids, "country_");
    std::vector<std::string> names;
    for (const String& id : ids)
        names.push_back(id.GetText());
    // "country_at" was there before the call, so it stays first and is not added again. The gold
    // and de group gives ch, gold gives no, de gives de and se, and the general group's se is a
    // repeat. "Country_fi" fails because the prefix is compared with case, and "other" lacks it.
    EXPECT_EQ(names, (std::vector<std::string>{"country_at", "country_ch", "country_no", "country_de", "country_se"}));
}

} // namespace StringTableTestLocal
