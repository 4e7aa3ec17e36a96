#include "app/system/HardwareDefaults.h"

#include "app/config/SystemConfig.h"
#include "app/system/HardwareInfo.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

namespace HardwareDefaultsTestLocal {

using Ro3::HardwareInfo;
using Ro3::String;
using Ro3::SystemConfig;

namespace {
class FixedHardwareInfo : public HardwareInfo {
public:
    bool Detect() override { return true; }
};

// Makes a description with the video memory item the process-wide one and sets
// the main memory, both as they were again at the end.
class Machine {
public:
    Machine(const char* videoMemory, int32_t mainMemory) : mMainMemory(Ro3::MainMemorySizeMB)
    {
        auto* info = new FixedHardwareInfo;
        info->SetItem(HardwareInfo::VideoMemSize, videoMemory);
        Ro3::SetHardwareInfo(info);
        Ro3::MainMemorySizeMB = mainMemory;
    }
    ~Machine()
    {
        Ro3::DestroyHardwareInfo();
        Ro3::MainMemorySizeMB = mMainMemory;
    }

private:
    int32_t mMainMemory;
};

// The configuration of one run: definitions as the application configuration
// holds them and a player's file, repaired by the configuration itself.
class Configuration {
public:
    Configuration(const std::string& attributes, const char* player = "<systemconfig/>")
    {
        mDefinitions.Parse(("<appconfig><systemconfig>" + attributes + "</systemconfig></appconfig>").c_str());
        auto* document = new TiXmlDocument("SystemConfig.xml");
        document->Parse(player);
        mConfig = new SystemConfig(document, mDefinitions.RootElement()->FirstChildElement("systemconfig"));
    }
    ~Configuration() { delete mConfig; }
    SystemConfig* operator->() { return mConfig; }
    SystemConfig* Get() { return mConfig; }

    // The player's choice as text; "(none)" without one.
    std::string Selected(const char* option)
    {
        const TiXmlElement* root = mConfig->GetDocument()->FirstChildElement("systemconfig");
        for (const TiXmlElement* item = root->FirstChildElement("attribute"); item != nullptr;
             item = item->NextSiblingElement("attribute"))
            if (std::string(item->Attribute("id")) == option)
                return item->Attribute("selected") != nullptr ? item->Attribute("selected") : "(none)";
        return "(missing)";
    }

private:
    TiXmlDocument mDefinitions;
    SystemConfig* mConfig;
};

// Four values in rising order of demand; the option's default when given.
std::string RisingOption(const char* name, const char* defaultChoice)
{
    std::string text = std::string("<attribute id=\"") + name + "\"";
    if (defaultChoice != nullptr)
        text += std::string(" selected=\"") + defaultChoice + "\"";
    return text + ">"
                  "<option id=\"0\" mingfxmem=\"0\" minmem=\"0\"/>"
                  "<option id=\"1\" mingfxmem=\"64\" minmem=\"512\"/>"
                  "<option id=\"2\" mingfxmem=\"128\" minmem=\"1024\"/>"
                  "<option id=\"3\" mingfxmem=\"256\" minmem=\"2048\"/>"
                  "</attribute>";
}
} // namespace

TEST(HardwareDefaults, ChoosesTheHighestValueTheMachineMeetsUpToThePresentChoice)
{
    struct Case {
        const char* choice;
        const char* videoMemory;
        int32_t mainMemory;
        bool result;
        const char* selected;
        // The logged line after "Setting default option 'shadow' to: "; null when nothing is logged.
        const char* logged;
    };
    const Case cases[] = {
        {nullptr, "512", 4096, true, "3", "3 (requiring min graphics mem: 256 MB, min main mem: 2048 MB"},
        {nullptr, "100", 4096, true, "1", "1 (requiring min graphics mem: 128 MB, min main mem: 1024 MB"},
        {nullptr, "512", 600, true, "1", "1 (requiring min graphics mem: 128 MB, min main mem: 1024 MB"},
        {nullptr, "64", 512, true, "1", "1 (requiring min graphics mem: 128 MB, min main mem: 1024 MB"},
        // Never raised above the present choice, even when the machine meets more.
        {"2", "512", 4096, true, "2", "2 (requiring min graphics mem: 128 MB, min main mem: 1024 MB"},
        // Lowered below it when a value on the way asks for too much.
        {"2", "32", 4096, true, "0", "0 (requiring min graphics mem: 64 MB, min main mem: 512 MB"},
        // The present choice is the first value: nothing was examined, nothing changes.
        {"0", "1", 1, true, "0", nullptr},
        // Unknown video memory fails even a value asking for none.
        {nullptr, "-1", 4096, false, "0", "0 (requiring min graphics mem: 0 MB, min main mem: 0 MB"},
        // An empty video memory item reads as 0, which meets a value asking for none.
        {"3", "", 4096, true, "0", "0 (requiring min graphics mem: 64 MB, min main mem: 512 MB"},
        {nullptr, "512", -1, false, "0", "0 (requiring min graphics mem: 0 MB, min main mem: 0 MB"},
    };
    for (const Case& item : cases) {
        const std::string label = std::string(item.choice ? item.choice : "none") + "/" + item.videoMemory + "/" +
                                  std::to_string(item.mainMemory);
        Machine machine(item.videoMemory, item.mainMemory);
        Configuration config(RisingOption("shadow", item.choice));
        LogCapture log(Ro3::DefaultLogCategory(), Ro3::LOG_INFO);
        EXPECT_EQ(Ro3::ApplyHardwareDefault(config.Get(), "shadow"), item.result) << label;
        EXPECT_EQ(config.Selected("shadow"), item.selected) << label;
        if (item.logged != nullptr) {
            EXPECT_EQ(log.Count(std::string("Setting default option 'shadow' to: ") + item.logged), 1) << label;
            EXPECT_FALSE(log.Contains(std::string(item.logged) + ")")) << label;
        }
        EXPECT_EQ(log.Count("Setting default option"), item.logged != nullptr ? 1 : 0) << label;
    }
}

TEST(HardwareDefaults, OptionsWithoutRequirementsOrValuesAreLeftAlone)
{
    Machine machine("0", 0);
    Configuration config("<attribute id=\"scenery\" selected=\"1\"><option id=\"0\"/><option id=\"1\"/>"
                         "<option id=\"2\"/></attribute>"
                         "<attribute id=\"particles\" selected=\"5\"/>");
    LogCapture log(Ro3::DefaultLogCategory(), Ro3::LOG_INFO);
    EXPECT_TRUE(Ro3::ApplyHardwareDefault(config.Get(), "scenery"));
    EXPECT_TRUE(Ro3::ApplyHardwareDefault(config.Get(), "particles"));
    EXPECT_TRUE(Ro3::ApplyHardwareDefault(config.Get(), "notdefined"));
    EXPECT_EQ(config.Selected("scenery"), "1");
    EXPECT_EQ(config.Selected("particles"), "5");
    EXPECT_EQ(log.Count("Setting default option"), 0);
}

TEST(HardwareDefaults, ValueWithNegativeIdIsChosenButNotSet)
{
    // Without a choice the present selection reads as -1, which no id of -1 matches.
    Machine machine("16", 4096);
    Configuration config("<attribute id=\"viewdist\">"
                         "<option id=\"5\" mingfxmem=\"0\"/><option id=\"-1\" mingfxmem=\"8\"/>"
                         "<option id=\"7\" mingfxmem=\"32\"/></attribute>");
    LogCapture log(Ro3::DefaultLogCategory(), Ro3::LOG_INFO);
    EXPECT_TRUE(Ro3::ApplyHardwareDefault(config.Get(), "viewdist"));
    EXPECT_EQ(config.Selected("viewdist"), "(none)");
    EXPECT_TRUE(log.Contains("Setting default option 'viewdist' to: 1 (requiring min graphics mem: 32 MB, min main mem: -1 MB"));
}

TEST(HardwareDefaults, RunAdjustsAllFiveOptionsAndReportsAnyShortfall)
{
    const char* options[] = {"viewdist", "shadow", "scenery", "particles", "texturequality"};
    std::string definitions;
    for (const char* option : options)
        definitions += RisingOption(option, nullptr);
    // The first option asks more of the lowest value than the machine has; the
    // others still get their defaults.
    definitions.replace(definitions.find("mingfxmem=\"0\""), 13, "mingfxmem=\"999\"");
    {
        Machine machine("100", 4096);
        Configuration config(definitions);
        LogCapture log(Ro3::DefaultLogCategory(), Ro3::LOG_INFO);
        EXPECT_FALSE(Ro3::RunConfigurationDefaults(config.Get()));
        EXPECT_TRUE(log.Contains("Total physical memory: 4096 MB"));
        EXPECT_TRUE(log.Contains("Available video memory: 100 MB"));
        EXPECT_EQ(config.Selected("viewdist"), "0");
        for (const char* option : {"shadow", "scenery", "particles", "texturequality"})
            EXPECT_EQ(config.Selected(option), "1") << option;
        EXPECT_EQ(log.Count("Setting default option"), 5);
    }
    {
        Machine machine("999", 4096);
        Configuration config(definitions);
        EXPECT_TRUE(Ro3::RunConfigurationDefaults(config.Get()));
        for (const char* option : options)
            EXPECT_EQ(config.Selected(option), "3") << option;
    }
}

TEST(HardwareDefaults, WithoutDescriptionVideoMemoryReadsAsZero)
{
    Ro3::DestroyHardwareInfo();
    Configuration config(RisingOption("texturequality", nullptr));
    LogCapture log(Ro3::DefaultLogCategory(), Ro3::LOG_INFO);
    EXPECT_TRUE(Ro3::RunConfigurationDefaults(config.Get()));
    EXPECT_TRUE(log.Contains("HardwareInfo is NULL!"));
    EXPECT_TRUE(log.Contains("Available video memory: 0 MB"));
    EXPECT_EQ(config.Selected("texturequality"), "0");
    EXPECT_FALSE(Ro3::ApplyHardwareDefault(nullptr, "shadow"));
    EXPECT_TRUE(log.Contains("ApplyHardwareDefault: system configuration is null"));
}

} // namespace HardwareDefaultsTestLocal
