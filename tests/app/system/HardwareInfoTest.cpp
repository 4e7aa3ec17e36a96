/*
 * Checks the hardware description: a table of named text items, the separator-joined text made
 * from it, and the packed form of that text. Most of the tests set items by hand on a stub and
 * compare the exact output, so they don't depend on the machine. The last three use the single
 * process-wide description behind GetHardwareInfo, which outlives a test. They therefore destroy
 * it before or after their own work, and a new test that touches it has to do the same. The final
 * one runs real detection and expects a Linux system.
 */
#include "app/system/HardwareInfo.h"

#include "app/system/WinHardwareInfo.h"
#include "core/codecs/Base64.h"
#include "core/codecs/CompressedBlob.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace HardwareInfoTestLocal {

using Ro3::HardwareInfo;
using Ro3::String;

namespace {
// A description whose items are set by hand.
class FixedHardwareInfo : public HardwareInfo {
public:
    // Reports success without touching the table, so a test sees just the items it set through
    // SetItem.
    bool Detect() override { return true; }
};

// Items as a Windows machine would have them, so the expected text can be read
// off the item table.
void FillWindowsLike(HardwareInfo& info)
{
    info.SetItem(HardwareInfo::Platform, "Windows");
    info.SetItem(HardwareInfo::Os, "6.1.7601.2.Service Pack 1");
    info.SetItem(HardwareInfo::OsName, "Win7");
    info.SetItem(HardwareInfo::Cpu, "GenuineIntel/x86 Family 6 Model 158 Stepping 10/3192");
    info.SetItem(HardwareInfo::CpuCount, "2");
    info.SetItem(HardwareInfo::Video, "Display Adapter 9000");
    info.SetItem(HardwareInfo::VideoMemSize, "512");
    info.SetItem(HardwareInfo::Mac, "00:1a:2b:3c:4d:5e/02:00:00:00:00:01");
}

// Copies by length instead of stopping at the first zero byte, so a stray zero inside a
// description would show up in a comparison.
std::string Text(const String& text)
{
    return std::string(text.GetText(), static_cast<size_t>(text.GetLength()));
}
} // namespace

TEST(HardwareInfo, ItemNamesAreFixed)
{
    // The order is that of the item indices. There are eleven names, so a new item needs its name
    // added here, or the loop below would read past the array.
    const char* names[] = {"PLATFORM", "OS",  "OS_NAME", "MODEL", "BIOS",    "CPU",
                           "CPU_COUNT", "VIDEO", "VIDEO_MEMSIZE", "MAC", "HARDDISK"};
    for (int32_t index = 0; index < HardwareInfo::ItemCount; ++index)
        EXPECT_EQ(Text(HardwareInfo::GetItemName(index)), names[index]) << index;
    EXPECT_TRUE(HardwareInfo::GetItemName(-1).IsEmpty());
    // 11 is the first index after the table, as the last item, HARDDISK, has index 10.
    EXPECT_TRUE(HardwareInfo::GetItemName(11).IsEmpty());
}

TEST(HardwareInfo, ItemsOutsideTheTableAreEmptyAndIgnored)
{
    FixedHardwareInfo info;
    info.SetItem(11, "x");
    info.SetItem(-1, "x");
    // Runs from one before the table to one after it. This shows that the two stray writes can't
    // be read back and also that they didn't land in a real slot.
    for (int32_t index = -1; index <= HardwareInfo::ItemCount; ++index)
        EXPECT_TRUE(info.GetItem(index).IsEmpty()) << index;
    info.SetItem(HardwareInfo::Bios, "bios");
    EXPECT_EQ(Text(info.GetItem(HardwareInfo::Bios)), "bios");
}

TEST(HardwareInfo, DescriptionListsNonEmptyItemsWithoutOsName)
{
    FixedHardwareInfo info;
    FillWindowsLike(info);
    LogCapture log;
    // OS_NAME is left out although it was set to "Win7". MODEL, BIOS and HARDDISK are empty, so
    // they leave neither a name nor a doubled separator behind.
    EXPECT_EQ(Text(info.GetDescription('&')),
              "PLATFORM=Windows&OS=6.1.7601.2.Service Pack 1&"
              "CPU=GenuineIntel/x86 Family 6 Model 158 Stepping 10/3192&CPU_COUNT=2&"
              "VIDEO=Display Adapter 9000&VIDEO_MEMSIZE=512&MAC=00:1a:2b:3c:4d:5e/02:00:00:00:00:01");
    EXPECT_FALSE(log.Contains("Could not detect all Hardware!"));

    // Items come out in table order, not in the order they were set: MODEL goes between OS and
    // CPU, HARDDISK to the end. BIOS is still empty and stays out.
    info.SetItem(HardwareInfo::Model, "M");
    info.SetItem(HardwareInfo::HardDisk, "H");
    EXPECT_EQ(Text(info.GetDescription('\n')),
              "PLATFORM=Windows\nOS=6.1.7601.2.Service Pack 1\nMODEL=M\n"
              "CPU=GenuineIntel/x86 Family 6 Model 158 Stepping 10/3192\nCPU_COUNT=2\n"
              "VIDEO=Display Adapter 9000\nVIDEO_MEMSIZE=512\nMAC=00:1a:2b:3c:4d:5e/02:00:00:00:00:01\nHARDDISK=H");
}

TEST(HardwareInfo, DescriptionEscapesSeparatorAndEquals)
{
    struct Case {
        const char* value;
        char separator;
        const char* expected;
    };
    // A backslash goes before '=' and before the separator in use, nothing else. So "a=b&c"
    // becomes "a\=b\&c" with '&', but keeps its '&' bare when the separator is ';'.
    const Case cases[] = {
        {"a=b&c", '&', "VIDEO=a\\=b\\&c"},
        {"a=b&c", ';', "VIDEO=a\\=b&c"},
        {"x;y;", ';', "VIDEO=x\\;y\\;"},
        {"==", '&', "VIDEO=\\=\\="},
        // A backslash already in the value is not doubled.
        {"a\\b", '&', "VIDEO=a\\b"},
    };
    for (const Case& item : cases) {
        FixedHardwareInfo info;
        info.SetItem(HardwareInfo::Video, item.value);
        // A second item puts a real separator after the value, which shows that the joining
        // separator itself gets no backslash.
        info.SetItem(HardwareInfo::Mac, "m");
        const std::string separator(1, item.separator);
        EXPECT_EQ(Text(info.GetDescription(item.separator)), std::string(item.expected) + separator + "MAC=m")
            << item.value;
    }
}

TEST(HardwareInfo, EmptyMacIsReportedEachTime)
{
    FixedHardwareInfo info;
    // OS_NAME is never listed, so the description is empty even though an item is set. The message
    // depends on the missing MAC, not on the text being empty: it comes again below once PLATFORM
    // is there.
    info.SetItem(HardwareInfo::OsName, "Linux");
    LogCapture log;
    EXPECT_EQ(Text(info.GetDescription('&')), "");
    EXPECT_EQ(log.Count("Could not detect all Hardware!"), 1);
    info.SetItem(HardwareInfo::Platform, "Linux");
    EXPECT_EQ(Text(info.GetDescription('&')), "PLATFORM=Linux");
    EXPECT_EQ(log.Count("Could not detect all Hardware!"), 2);
}

TEST(HardwareInfo, PackedDescriptionIsTheAmpersandDescriptionInABlob)
{
    FixedHardwareInfo info;
    FillWindowsLike(info);
    // Puts '=', '&' and a line break in one value, so the packed form has to carry the escapes and
    // the line break unchanged.
    info.SetItem(HardwareInfo::Video, "a=b&c\nd");
    const String packed = info.GetPackedDescription();
    ASSERT_FALSE(packed.IsEmpty());
    // Only characters of the Base64 alphabet may appear, which also rules out line breaks in the
    // packed text. The cast is needed because isalnum is undefined for negative char values.
    for (int32_t index = 0; index < packed.GetLength(); ++index) {
        const char character = packed.GetText()[index];
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(character)) || character == '+' || character == '/' ||
                    character == '=')
            << index;
    }
    const Ro3::Array<uint8_t> blob = Ro3::Base64Decode(packed);
    // The header takes five bytes, one for the version and four for the length. Requiring more
    // keeps the reads below inside the array.
    ASSERT_GT(blob.GetQuantity(), 5);
    // The blob's version byte, then the description's length.
    const std::string description = Text(info.GetDescription('&'));
    EXPECT_EQ(blob[0], '1');
    // The length is stored with its lowest byte first: 300 would be the bytes 44, 1, 0, 0, as 44 +
    // 1 * 256 = 300.
    EXPECT_EQ(static_cast<size_t>(blob[1] | (blob[2] << 8) | (blob[3] << 16) | (blob[4] << 24)), description.size());
    const Ro3::Array<uint8_t> unpacked = Ro3::UnpackBlob(blob);
    EXPECT_EQ(std::string(unpacked.begin(), unpacked.end()), description);
}

TEST(HardwareInfo, GetHardwareInfoWithoutDescriptionLogsAndGivesNull)
{
    // An earlier test may have left a description behind, and this one needs there to be none.
    Ro3::DestroyHardwareInfo();
    LogCapture log;
    EXPECT_EQ(Ro3::GetHardwareInfo(), nullptr);
    EXPECT_TRUE(log.Contains("HardwareInfo is NULL!"));
}

TEST(HardwareInfo, DetectHardwareKeepsAnExistingDescription)
{
    auto* fixed = new FixedHardwareInfo;
    fixed->SetItem(HardwareInfo::Platform, "Fixed");
    Ro3::SetHardwareInfo(fixed);
    Ro3::DetectHardware();
    // The same pointer and the same item text: detection has neither replaced the object nor
    // filled it again.
    EXPECT_EQ(Ro3::GetHardwareInfo(), fixed);
    EXPECT_EQ(Text(Ro3::GetHardwareInfo()->GetItem(HardwareInfo::Platform)), "Fixed");
    Ro3::DestroyHardwareInfo();
    LogCapture log;
    EXPECT_EQ(Ro3::GetHardwareInfo(), nullptr);
}

TEST(HardwareInfo, DetectHardwareDescribesTheRunningLinuxSystem)
{
    Ro3::DestroyHardwareInfo();
    // Cleared first, so that the value above zero checked further down must come from this
    // detection.
    Ro3::MainMemorySizeMB = 0;
    Ro3::DetectHardware();
    HardwareInfo* info = Ro3::GetHardwareInfo();
    ASSERT_NE(info, nullptr);
    Ro3::DetectHardware();
    EXPECT_EQ(Ro3::GetHardwareInfo(), info);

    EXPECT_EQ(Text(info->GetItem(HardwareInfo::Platform)), "Linux");
    const std::string os = Text(info->GetItem(HardwareInfo::Os));
    // rfind with position 0 matches only at the start, so this is a prefix test. The prefix has
    // six characters, hence the size check that something follows it.
    EXPECT_EQ(os.rfind("Linux.", 0), 0u) << os;
    EXPECT_GT(os.size(), 6u);
    // The start function reads the OS item as the Windows major version.
    EXPECT_EQ(std::atoi(os.c_str()), 0);
    EXPECT_EQ(Text(info->GetItem(HardwareInfo::OsName)), "Linux");
    EXPECT_GT(std::atoi(info->GetItem(HardwareInfo::CpuCount)), 0);
    EXPECT_FALSE(info->GetItem(HardwareInfo::Cpu).IsEmpty());
    EXPECT_FALSE(info->GetItem(HardwareInfo::Video).IsEmpty());
    EXPECT_FALSE(info->GetItem(HardwareInfo::VideoMemSize).IsEmpty());
    // Detection on Linux leaves these three empty, so the description won't list them.
    EXPECT_TRUE(info->GetItem(HardwareInfo::Model).IsEmpty());
    EXPECT_TRUE(info->GetItem(HardwareInfo::Bios).IsEmpty());
    EXPECT_TRUE(info->GetItem(HardwareInfo::HardDisk).IsEmpty());
    EXPECT_GT(Ro3::MainMemorySizeMB, 0);

    const std::string description = Text(info->GetDescription('&'));
    EXPECT_EQ(description.rfind("PLATFORM=Linux&OS=Linux.", 0), 0u) << description;
    EXPECT_NE(description.find("&CPU_COUNT="), std::string::npos);
    EXPECT_FALSE(info->GetPackedDescription().IsEmpty());
    Ro3::DestroyHardwareInfo();
}

} // namespace HardwareInfoTestLocal
