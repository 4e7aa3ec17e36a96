/*
 * Checks how SystemConfig combines two XML trees: the option definitions of the application and
 * the player's own file of choices. Constructing a SystemConfig already repairs the choices
 * against the definitions, so many tests build one and read the result straight away. The
 * definitions are passed as a borrowed element, so their document has to outlive the config or be
 * replaced through SetDefinitions first. The player's document is created with new and handed
 * over, and no test deletes it. A LogCapture is created after the config where only later calls
 * should count, and before it where the constructor's own line matters.
 */
#include "app/config/SystemConfig.h"

#include "core/containers/Array.h"
#include "core/text/String.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

namespace SystemConfigTestLocal {

using Ro3::Array;
using Ro3::String;
using Ro3::SystemConfig;

namespace {
// Option definitions as the application configuration holds them.
const char* kDefinitions = R"(<appconfig>
  <systemconfig selected="medium">
    <attribute id="renderer" selected="0">
      <option id="0"/>
      <option id="1"/>
    </attribute>
    <attribute id="resolution" selected="1024x768">
      <option id="800x600"/>
      <option id="1024x768"/>
      <option id="1280x1024"/>
    </attribute>
    <attribute id="texturequality" selected="2">
      <option id="0" mingfxmem="0" minmem="0"/>
      <option id="1" mingfxmem="64" minmem="256"/>
      <option id="2" mingfxmem="128"/>
    </attribute>
    <attribute id="fullscreen" selected="on"/>
    <attribute id="sound"/>
  </systemconfig>
</appconfig>)";

// Owns the parsed document that the element pointers given to SystemConfig point into. The text
// needs an outer root of any name, such as appconfig or a, because Element() steps from the root
// to its systemconfig child.
struct Definitions {
    Definitions(const char* text = kDefinitions) { document.Parse(text); }
    TiXmlElement* Element() { return document.RootElement()->FirstChildElement("systemconfig"); }
    TiXmlDocument document;
};

// Parses from memory, so the file name is only recorded as the place a later save would write to;
// nothing is read from disk here.
TiXmlDocument* Player(const char* text, const char* fileName = "SystemConfig.xml")
{
    TiXmlDocument* document = new TiXmlDocument(fileName);
    document->Parse(text);
    return document;
}

// Copies into standard types so that a whole list can be compared with a literal in one
// expectation.
std::vector<std::string> Texts(const Array<String>& list)
{
    std::vector<std::string> texts;
    for (const String& text : list)
        texts.emplace_back(text.GetText());
    return texts;
}

// "id=selected" of every element of the player's file, in file order; "-" for no choice.
std::vector<std::string> Choices(const SystemConfig& config)
{
    std::vector<std::string> choices;
    // The result is used unchecked, so the config must still have its document with a systemconfig
    // element in it.
    const TiXmlElement* selections = config.GetDocument()->FirstChildElement("systemconfig");
    for (const TiXmlElement* option = selections->FirstChildElement(); option != nullptr;
         option = option->NextSiblingElement()) {
        const char* id = option->Attribute("id");
        const char* selected = option->Attribute("selected");
        // The tag comes first, so an element with no choice reads "attribute:sound=-". The
        // fallbacks are needed because Attribute() gives null for a missing attribute, which
        // std::string cannot be built from.
        choices.push_back(std::string(option->Value()) + ":" + (id ? id : "?") + "=" + (selected ? selected : "-"));
    }
    return choices;
}
} // namespace

TEST(SystemConfig, RepairsThePlayersFileAgainstTheDefinitions)
{
    Definitions definitions;
    // Out of order, one option no longer defined, one missing, one choice that is
    // not a defined value, one repeated, and one option without values.
    SystemConfig config(Player(R"(<systemconfig>
        <attribute id="fullscreen" selected="whatever"/>
        <attribute id="oldoption" selected="7"/>
        <attribute id="resolution" selected="640x480"/>
        <attribute id="renderer" selected="1"/>
        <attribute id="renderer" selected="0"/>
        <attribute selected="3"/>
        <attribute id="texturequality"/>
      </systemconfig>)"),
                        definitions.Element());
    // The order is that of the definitions. The first of the two renderer entries wins, giving 1.
    // 640x480 is not among the three resolutions and falls back to 1024x768, and texturequality
    // without a choice gets 2. "whatever" stays because fullscreen lists no values to check it
    // against, and sound has no default to fill in.
    const std::vector<std::string> expected = {
        "attribute:renderer=1",         "attribute:resolution=1024x768", "attribute:texturequality=2",
        "attribute:fullscreen=whatever", "attribute:sound=-",
    };
    EXPECT_EQ(Choices(config), expected);
    EXPECT_EQ(Texts(config.GetOptionNames()),
              (std::vector<std::string>{"renderer", "resolution", "texturequality", "fullscreen", "sound"}));
}

TEST(SystemConfig, EmptyDocumentGetsEveryDefaultAndIsNotSavedByTheRepair)
{
    TempFolder folder;
    const std::string path = folder.Path() + "SystemConfig.xml";
    Definitions definitions;
    SystemConfig config(new TiXmlDocument(path.c_str()), definitions.Element());
    // Read before any call to Save, so an empty result shows that the repair changed only the
    // document in memory.
    EXPECT_TRUE(folder.Read("SystemConfig.xml").empty());
    EXPECT_EQ(config.GetSelectedOptionInt("renderer"), 0);
    EXPECT_EQ(config.GetSelectedOptionString("resolution"), String("1024x768"));
    EXPECT_EQ(config.GetTextureQuality(), 2);
    // The option is defined without a default, so even after the repair there is no choice to
    // return.
    EXPECT_EQ(config.GetSelectedOptionIntOrNone("sound"), -1);
}

TEST(SystemConfig, SaveWritesTheChoicesBackToItsFile)
{
    TempFolder folder;
    const std::string path = folder.Path() + "SystemConfig.xml";
    Definitions definitions;
    {
        SystemConfig config(new TiXmlDocument(path.c_str()), definitions.Element());
        // Positions count from zero: 800x600, 1024x768, 1280x1024, so 2 picks the last one.
        config.SetSelectedOptionNr("resolution", 2);
        config.SetSelectedOptionInt("texturequality", 1);
        ASSERT_TRUE(config.Save());
    }
    // A fresh document loaded from disk makes sure the values come from the written file and not
    // from the first config's memory.
    TiXmlDocument* saved = new TiXmlDocument(path.c_str());
    ASSERT_TRUE(saved->LoadFile());
    SystemConfig reloaded(saved, definitions.Element());
    EXPECT_EQ(reloaded.GetSelectedOptionString("resolution"), String("1280x1024"));
    EXPECT_EQ(reloaded.GetSelectedOptionInt("texturequality"), 1);
    // Never set in this test, so this is the default from the definitions.
    EXPECT_EQ(reloaded.GetSelectedOptionString("fullscreen"), String("on"));
}

TEST(SystemConfig, SaveIntoAMissingFolderFailsWithALogLine)
{
    TempFolder folder;
    // Creating the document with this path does no file access; the missing folder only matters
    // once Save tries to write.
    const std::string path = folder.Path() + "no/such/folder/SystemConfig.xml";
    Definitions definitions;
    SystemConfig config(new TiXmlDocument(path.c_str()), definitions.Element());
    LogCapture log;
    EXPECT_FALSE(config.Save());
    EXPECT_TRUE(log.Contains("SystemConfig::Save: could not write"));
}

TEST(SystemConfig, IntegerReadsOfMissingAndTextChoices)
{
    // No defaults and no value lists, so the repair has no reason to alter the text, negative or
    // missing choices below.
    Definitions definitions(R"(<a><systemconfig>
        <attribute id="number"/><attribute id="text"/><attribute id="none"/><attribute id="negative"/>
      </systemconfig></a>)");
    SystemConfig config(Player(R"(<systemconfig>
        <attribute id="number" selected="32"/>
        <attribute id="text" selected="on"/>
        <attribute id="none"/>
        <attribute id="negative" selected="-5"/>
      </systemconfig>)"),
                        definitions.Element());
    struct Case {
        const char* name;
        int32_t value;
        int32_t valueOrNone;
    };
    // The two readers differ only for "none", an option that exists without a choice: 0 from the
    // plain one, -1 from the other. Text that is not a number gives 0 from both, and an unknown
    // option gives -1 from both.
    const Case cases[] = {
        {"number", 32, 32}, {"text", 0, 0}, {"none", 0, -1}, {"negative", -5, -5}, {"unknown", -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(config.GetSelectedOptionInt(c.name), c.value) << c.name;
        EXPECT_EQ(config.GetSelectedOptionIntOrNone(c.name), c.valueOrNone) << c.name;
    }
}

TEST(SystemConfig, TextReadsLogWhatIsMissing)
{
    Definitions definitions;
    SystemConfig config(Player("<systemconfig/>"), definitions.Element());
    LogCapture log;
    // Starts non-empty so that leftover content would show up in the results below.
    std::string text = "stale";
    EXPECT_EQ(config.GetSelectedOptionString("resolution", text), "1024x768");
    // A default filled in by the repair counts as a normal choice, so reading it logs nothing.
    EXPECT_EQ(log.LineCount(), 0u);

    EXPECT_EQ(config.GetSelectedOptionString("unknown", text), "");
    EXPECT_TRUE(log.Contains("GetSelectedOptionString: Attribute not found"));
    // Unlike "unknown", this option exists and only its choice is missing, which is why the logged
    // message differs.
    EXPECT_TRUE(config.GetSelectedOptionString("sound").IsEmpty());
    EXPECT_TRUE(log.Contains("GetSelectedOptionString: Option not found"));
}

TEST(SystemConfig, SelectedPositionAmongTheDefinedValues)
{
    Definitions definitions;
    SystemConfig config(Player(R"(<systemconfig>
        <attribute id="resolution" selected="1280x1024"/>
        <attribute id="fullscreen" selected="off"/>
      </systemconfig>)"),
                        definitions.Element());
    EXPECT_EQ(config.GetSelectedOptionNr("resolution"), 2);
    // The player's text has no renderer, so this is the position of the default "0" that the
    // repair added.
    EXPECT_EQ(config.GetSelectedOptionNr("renderer"), 0);
    // A choice outside the values (an option defined without values keeps it) gives the count.
    config.AddOptionValue("fullscreen", "on");
    config.AddOptionValue("fullscreen", "windowed");
    // "off" matches neither "on" nor "windowed", so the result is 2, one past the last valid
    // position. Adding values does not repair the existing choice, or "off" would be gone by now.
    EXPECT_EQ(config.GetSelectedOptionNr("fullscreen"), 2);
    // This is also the position of a first value, so 0 alone does not tell whether the option
    // exists.
    EXPECT_EQ(config.GetSelectedOptionNr("unknown"), 0);
}

TEST(SystemConfig, OptionValuesAndTheirIntegerAttributes)
{
    Definitions definitions;
    SystemConfig config(Player("<systemconfig/>"), definitions.Element());
    EXPECT_EQ(config.GetOptionCount("texturequality"), 3);
    // A defined option without values and an unknown option both count 0; IsOptionDefined tells
    // them apart.
    EXPECT_EQ(config.GetOptionCount("fullscreen"), 0);
    EXPECT_EQ(config.GetOptionCount("unknown"), 0);
    struct Case {
        int32_t index;
        const char* option;
        const char* attribute;
        int32_t value;
    };
    // Valid indexes here are 0 to 2. The answer is -1 for an index outside them, for an unknown
    // option, and for an attribute the value does not carry, such as minmem on value 2.
    const Case cases[] = {
        {1, "texturequality", "mingfxmem", 64}, {1, "texturequality", "minmem", 256},
        {2, "texturequality", "id", 2},         {2, "texturequality", "minmem", -1},
        {3, "texturequality", "id", -1},        {-1, "texturequality", "id", -1},
        {0, "unknown", "id", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(config.GetOptionValueInt(c.index, c.option, c.attribute), c.value)
            << c.index << " " << c.option << " " << c.attribute;
    EXPECT_TRUE(config.IsOptionDefined("sound"));
    EXPECT_FALSE(config.IsOptionDefined("oldoption"));
    EXPECT_EQ(Texts(config.GetOptionValues("resolution")),
              (std::vector<std::string>{"800x600", "1024x768", "1280x1024"}));
    EXPECT_EQ(config.GetOptionValues("unknown").GetQuantity(), 0);
}

TEST(SystemConfig, WritesByValueAndByPosition)
{
    Definitions definitions;
    SystemConfig config(Player("<systemconfig/>"), definitions.Element());
    LogCapture log;
    config.SetSelectedOptionInt("renderer", 1);
    EXPECT_EQ(config.GetSelectedOptionInt("renderer"), 1);
    config.SetSelectedOptionNr("resolution", 0);
    EXPECT_EQ(config.GetSelectedOptionString("resolution"), String("800x600"));
    // Position 2 of the definitions is "texturequality".
    config.SetSelectedOptionNrAt(2, 1);
    EXPECT_EQ(config.GetTextureQuality(), 1);
    EXPECT_EQ(log.LineCount(), 0u);

    config.SetSelectedOptionInt("unknown", 3);
    EXPECT_TRUE(log.Contains("SetSelectedOptionInt: element not found"));
    // Three values are defined, so 3 is just past the end. The write is refused with a log line
    // and the earlier 800x600 stays.
    config.SetSelectedOptionNr("resolution", 3);
    EXPECT_EQ(log.Count("SetSelectedOptionNr: element or option not found"), 1);
    EXPECT_EQ(config.GetSelectedOptionString("resolution"), String("800x600"));
    config.SetSelectedOptionNr("unknown", 0);
    // A bad position and an unknown option share one message, so the test counts occurrences
    // instead of only looking for the text.
    EXPECT_EQ(log.Count("SetSelectedOptionNr: element or option not found"), 2);
    // Five options are defined, so 5 and -1 both lie outside 0 to 4. Unlike the writes by name,
    // these are ignored without a log line.
    const size_t before = log.LineCount();
    config.SetSelectedOptionNrAt(5, 0);
    config.SetSelectedOptionNrAt(-1, 0);
    EXPECT_EQ(log.LineCount(), before);
    // The failed writes to "unknown" must not have created a sixth option.
    EXPECT_EQ(Texts(config.GetOptionNames()).size(), 5u);
}

TEST(SystemConfig, ValueListsCanBeRefilled)
{
    Definitions definitions;
    SystemConfig config(Player("<systemconfig/>"), definitions.Element());
    // Only the values go; the option itself stays defined, otherwise the AddOptionValue calls
    // below would return null.
    config.ClearOptionValues("resolution");
    EXPECT_EQ(config.GetOptionCount("resolution"), 0);
    TiXmlElement* added = config.AddOptionValue("resolution", "1920x1080");
    ASSERT_NE(added, nullptr);
    // The new element has the same shape as a parsed one, an option tag with an id, so the other
    // readers handle it alike.
    EXPECT_STREQ(added->Value(), "option");
    EXPECT_STREQ(added->Attribute("id"), "1920x1080");
    config.AddOptionValue("resolution", "1280x720");
    EXPECT_EQ(Texts(config.GetOptionValues("resolution")), (std::vector<std::string>{"1920x1080", "1280x720"}));
    // Positions now refer to the refilled list, so 1 means 1280x720.
    config.SetSelectedOptionNr("resolution", 1);
    EXPECT_EQ(config.GetSelectedOptionNr("resolution"), 1);

    LogCapture log;
    // Values can only be added to a defined option; an unknown name yields null and is not
    // created.
    EXPECT_EQ(config.AddOptionValue("unknown", "x"), nullptr);
    EXPECT_TRUE(log.Contains("SystemConfig::AddOptionValue: option 'unknown' is not defined"));
}

TEST(SystemConfig, ResetToDefaultsRestoresEveryDefinedChoice)
{
    Definitions definitions;
    // The choice for sound survives the repair because that option lists no values to compare it
    // with.
    SystemConfig config(Player(R"(<systemconfig>
        <attribute id="renderer" selected="1"/>
        <attribute id="sound" selected="2"/>
      </systemconfig>)"),
                        definitions.Element());
    config.SetSelectedOptionNr("resolution", 2);
    config.ResetToDefaults();
    EXPECT_EQ(config.GetSelectedOptionInt("renderer"), 0);
    EXPECT_EQ(config.GetSelectedOptionString("resolution"), String("1024x768"));
    EXPECT_EQ(config.GetTextureQuality(), 2);
    // With no default to return to, resetting takes the choice 2 away, which reads as -1.
    EXPECT_EQ(config.GetSelectedOptionIntOrNone("sound"), -1);
}

TEST(SystemConfig, OptionListEscapesTheSeparatorInsideValues)
{
    Definitions definitions(R"(<a><systemconfig>
        <attribute id="first"/><attribute id="second"/><attribute id="third"/>
      </systemconfig></a>)");
    // The parser turns the entities into plain characters, so the second choice is x&y&z.
    SystemConfig config(Player(R"(<systemconfig>
        <attribute id="first" selected="a_b"/>
        <attribute id="second" selected="x&amp;y&amp;z"/>
        <attribute id="third"/>
      </systemconfig>)"),
                        definitions.Element());
    struct Case {
        char separator;
        const char* list;
    };
    // A separator found inside a value is replaced by '_', or by '-' when the separator is '_'
    // itself: x&y&z becomes x_y_z for '&', and a_b becomes a-b for '_'. With ';' nothing clashes
    // and both values stay whole. An option without a choice is still listed, with nothing after
    // the equals sign.
    const Case cases[] = {
        {'&', "first=a_b&second=x_y_z&third="},
        {'_', "first=a-b_second=x&y&z_third="},
        {';', "first=a_b;second=x&y&z;third="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(config.GetOptionList(c.separator), String(c.list)) << c.separator;
}

TEST(SystemConfig, WithoutDefinitionsThePlayersChoicesStay)
{
    // Has to exist before the config, because the expected line is logged during construction.
    LogCapture log;
    SystemConfig config(Player(R"(<systemconfig><attribute id="renderer" selected="1"/></systemconfig>)"), nullptr);
    EXPECT_TRUE(log.Contains("SystemConfig::Synchronize: no option definitions"));
    // With nothing to compare against, the repair leaves the choices alone instead of dropping
    // every option as undefined.
    EXPECT_EQ(config.GetSelectedOptionInt("renderer"), 1);
    EXPECT_EQ(config.GetOptionCount("renderer"), 0);
    EXPECT_FALSE(config.IsOptionDefined("renderer"));
}

TEST(SystemConfig, ForeignRootGetsItsOwnSelectionsElement)
{
    Definitions definitions;
    SystemConfig config(Player("<something><attribute id=\"renderer\" selected=\"1\"/></something>"),
                        definitions.Element());
    // The 1 stored under the foreign root is not taken over; the new selections element starts
    // from the defaults.
    EXPECT_EQ(config.GetSelectedOptionInt("renderer"), 0);
    EXPECT_NE(config.GetDocument()->FirstChildElement("systemconfig"), nullptr);
}

TEST(SystemConfig, ReleasedConfigurationAnswersLikeAnEmptyOne)
{
    Definitions definitions;
    SystemConfig config(Player("<systemconfig/>"), definitions.Element());
    config.Release();
    EXPECT_EQ(config.GetDocument(), nullptr);
    // Without a document every option reads as unknown, so this gives -1 even though renderer has
    // a default.
    EXPECT_EQ(config.GetSelectedOptionInt("renderer"), -1);
    EXPECT_EQ(config.GetOptionNames().GetQuantity(), 0);
    EXPECT_EQ(config.GetOptionList('&'), String(""));
    LogCapture log;
    EXPECT_FALSE(config.Save());
    // Must simply return, since there is no document left to write the defaults into.
    config.ResetToDefaults();
    config.SetSelectedOptionInt("renderer", 1);
    EXPECT_TRUE(log.Contains("SystemConfig::Save: no document"));
    EXPECT_TRUE(log.Contains("SetSelectedOptionInt: element not found"));
    // The definitions stay readable: they belong to the application configuration.
    EXPECT_EQ(config.GetOptionCount("resolution"), 3);
}

TEST(SystemConfig, NewDefinitionsReplaceTheOldOnesAndRepairAgain)
{
    // Held by pointer so that the old document can be destroyed in the middle of the test. The
    // reads after that would touch freed memory if the config still used an old element.
    auto definitions = std::make_unique<Definitions>();
    SystemConfig config(Player(R"(<systemconfig><attribute id="renderer" selected="1"/></systemconfig>)"),
                        definitions->Element());
    Definitions reloaded(R"(<a><systemconfig>
        <attribute id="renderer" selected="0"><option id="0"/></attribute>
        <attribute id="shaders" selected="1"/>
      </systemconfig></a>)");
    config.SetDefinitions(reloaded.Element());
    // The old definitions may go now.
    definitions.reset();
    EXPECT_EQ(Texts(config.GetOptionNames()), (std::vector<std::string>{"renderer", "shaders"}));
    // The stored 1 is not in the new value list, which holds only 0, so the repair run by
    // SetDefinitions replaced it with the default.
    EXPECT_EQ(config.GetSelectedOptionInt("renderer"), 0);
    EXPECT_EQ(config.GetSelectedOptionInt("shaders"), 1);
    EXPECT_EQ(config.GetOptionCount("resolution"), 0);
}

} // namespace SystemConfigTestLocal
