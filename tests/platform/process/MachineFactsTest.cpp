/*
 * Feeds sample memory and processor texts, made-up display adapter folders and plain files to the
 * parsers of MachineFacts, then reads the running system once. The parsers take their text or
 * folder as an argument, so the expected values don't depend on the machine; the last test needs a
 * real Linux system. The adapter tests share WriteCard, which builds a small copy of the kernel's
 * drm folder inside a TempFolder.
 */
#include "platform/process/MachineFacts.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace MachineFactsTestLocal {

using Ro3::CpuFacts;
using Ro3::DisplayAdapterFacts;
using Ro3::MachineFacts;

TEST(MachineFacts, TotalMemoryComesFromMemTotalInKilobytes)
{
    struct Case {
        const char* text;
        int64_t expected;
    };
    // A kB value is multiplied by 1024, while a number without a unit is taken as it stands (512
    // stays 512). The result is -1 when the field is missing, is no number or is negative, and
    // also on overflow: 99999999999999999999 doesn't fit 64 bits, and 9007199254740993 does but is
    // 2^53 + 1, so times 1024 it passes the largest int64_t, 2^63 - 1.
    const Case cases[] = {
        {"MemTotal:       24682156 kB\nMemFree:  100 kB\n", 24682156LL * 1024},
        {"MemFree:          1000 kB\nMemTotal:  2048 kB", 2048LL * 1024},
        {"MemTotal: 512\n", 512},
        {"MemFree: 1000 kB\n", -1},
        {"MemTotal:  twelve kB\n", -1},
        {"MemTotal:  -5 kB\n", -1},
        {"MemTotal:   kB\n", -1},
        {"MemTotal: 99999999999999999999 kB\n", -1},
        {"MemTotal: 9007199254740993 kB\n", -1},
        {"", -1},
    };
    for (const Case& item : cases)
        EXPECT_EQ(MachineFacts::ParseTotalMemory(item.text), item.expected) << item.text;
}

TEST(MachineFacts, CpuInfoTakesOnlyTheFirstProcessor)
{
    // The empty line ends the first block, so the second processor's vendor, model and clock must
    // not overwrite the first's. "model" and "model name" are separate fields, so names have to
    // match whole, not by their beginning.
    const char* text = "processor\t: 0\n"
                       "vendor_id\t: GenuineIntel\n"
                       "cpu family\t: 6\n"
                       "model\t\t: 158\n"
                       "model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\n"
                       "stepping\t: 10\n"
                       "cpu MHz\t\t: 3199.998\n"
                       "flags\t\t: fpu vme\n"
                       "\n"
                       "processor\t: 1\n"
                       "vendor_id\t: OtherVendor\n"
                       "model\t\t: 1\n"
                       "cpu MHz\t\t: 800.000\n";
    CpuFacts cpu;
    ASSERT_TRUE(MachineFacts::ParseCpuInfo(text, cpu));
    EXPECT_EQ(cpu.vendor, "GenuineIntel");
    EXPECT_EQ(cpu.family, "6");
    EXPECT_EQ(cpu.model, "158");
    EXPECT_EQ(cpu.stepping, "10");
    EXPECT_EQ(cpu.modelName, "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
    EXPECT_EQ(cpu.megahertz, "3199.998");
}

TEST(MachineFacts, CpuInfoWithoutTheUsualFieldsLeavesThemEmpty)
{
    // The layout of processors without the x86 fields: leading empty lines are
    // skipped, unknown names ignored.
    CpuFacts cpu;
    // A leftover value shows that parsing clears the output, rather than just filling in the
    // fields it finds.
    cpu.vendor = "stale";
    ASSERT_TRUE(MachineFacts::ParseCpuInfo("\n\nprocessor\t: 0\nBogoMIPS\t: 48.00\nCPU part\t: 0xd0c\n", cpu));
    EXPECT_EQ(cpu.vendor, "");
    EXPECT_EQ(cpu.family, "");
    EXPECT_EQ(cpu.modelName, "");
    EXPECT_EQ(cpu.megahertz, "");

    // Without a single "name : value" line there is no processor to report, and the result is
    // false.
    EXPECT_FALSE(MachineFacts::ParseCpuInfo("", cpu));
    EXPECT_FALSE(MachineFacts::ParseCpuInfo("no fields here\n\n", cpu));
}

namespace {
// Writes the attribute files of one card; a null argument leaves that file out. With three nulls
// the bare device folder is still made, so the entry exists and can be judged by its name alone.
void WriteCard(const TempFolder& folder, const std::string& card, const char* vendor, const char* device,
               const char* bootVga)
{
    if (vendor != nullptr)
        folder.Write("drm/" + card + "/device/vendor", std::string(vendor));
    if (device != nullptr)
        folder.Write("drm/" + card + "/device/device", std::string(device));
    if (bootVga != nullptr)
        folder.Write("drm/" + card + "/device/boot_vga", std::string(bootVga));
    if (vendor == nullptr && device == nullptr && bootVga == nullptr)
        std::filesystem::create_directories(folder.Path() + "drm/" + card + "/device");
}
} // namespace

TEST(MachineFacts, DisplayAdapterPrefersTheBootAdapter)
{
    TempFolder folder;
    WriteCard(folder, "card0", "0x8086\n", "0x3E92\n", "0\n");
    // card1 wins by its boot_vga of 1, although card0 has the lower number. Its IDs come back
    // without the 0x and the line break.
    WriteCard(folder, "card1", "0x1002\n", "0x73bf\n", "1\n");
    WriteCard(folder, "card2", "0x10de\n", "0x1b80\n", "0\n");
    // Connectors sit beside the cards and are no adapters.
    folder.Write("drm/card0-HDMI-A-1/status", std::string("connected\n"));
    folder.Write("drm/card1/device/mem_info_vram_total", std::string("17163091968\n"));
    std::filesystem::create_directories(folder.Path() + "drivers/amdgpu");
    // The driver's name is the last part of the path this link points to, here amdgpu.
    std::filesystem::create_directory_symlink(folder.Path() + "drivers/amdgpu", folder.Path() + "drm/card1/device/driver");

    DisplayAdapterFacts display;
    ASSERT_TRUE(MachineFacts::ReadDisplayAdapter(folder.Path() + "drm", display));
    EXPECT_EQ(display.vendorId, "1002");
    EXPECT_EQ(display.deviceId, "73bf");
    EXPECT_EQ(display.driver, "amdgpu");
    EXPECT_EQ(display.memoryBytes, 17163091968LL);
}

TEST(MachineFacts, DisplayAdapterWithoutBootFlagIsTheLowestCard)
{
    TempFolder folder;
    // Card numbers compare as numbers: 2 comes before 10, though "card10" sorts before "card2" as
    // text. The render node is no card, and 3E92 is returned in lower case.
    WriteCard(folder, "card10", "0x10de", "0x1b80", nullptr);
    WriteCard(folder, "card2", "0x8086", "0x3E92", nullptr);
    WriteCard(folder, "renderD128", "0x1234", "0x5678", nullptr);
    // A memory size that doesn't parse gives -1 and doesn't make the whole read fail.
    folder.Write("drm/card2/device/mem_info_vram_total", std::string("a lot\n"));

    DisplayAdapterFacts display;
    ASSERT_TRUE(MachineFacts::ReadDisplayAdapter(folder.Path() + "drm", display));
    EXPECT_EQ(display.vendorId, "8086");
    EXPECT_EQ(display.deviceId, "3e92");
    EXPECT_EQ(display.driver, "");
    EXPECT_EQ(display.memoryBytes, -1);
}

TEST(MachineFacts, DisplayAdapterIdsThatAreNoHexAreDropped)
{
    TempFolder folder;
    // One ID has no hex digits after a prefix, the other has eleven digits, more than 32 bits can
    // hold. Both become empty, yet the card still counts as found.
    WriteCard(folder, "card0", "vendor\n", "0x12345678901\n", nullptr);
    DisplayAdapterFacts display;
    ASSERT_TRUE(MachineFacts::ReadDisplayAdapter(folder.Path() + "drm", display));
    EXPECT_EQ(display.vendorId, "");
    EXPECT_EQ(display.deviceId, "");
}

TEST(MachineFacts, NoCardMeansNoDisplayAdapter)
{
    TempFolder folder;
    DisplayAdapterFacts display;
    EXPECT_FALSE(MachineFacts::ReadDisplayAdapter(folder.Path() + "missing", display));
    folder.Write("drm/version", std::string("drm 1.1.0\n"));
    WriteCard(folder, "card0-DP-1", nullptr, nullptr, nullptr);
    // Neither a connector name nor "card" without a number may pass for a card.
    WriteCard(folder, "cardX", nullptr, nullptr, nullptr);
    EXPECT_FALSE(MachineFacts::ReadDisplayAdapter(folder.Path() + "drm", display));
}

TEST(MachineFacts, TextFilesAreReadWholeUpToTheCap)
{
    TempFolder folder;
    const std::string content(10000, 'x');
    folder.Write("big", content);
    std::string text;
    ASSERT_TRUE(MachineFacts::ReadTextFile(folder.Path() + "big", 10000, text));
    EXPECT_EQ(text, content);
    // The cap is inclusive: 10000 bytes pass a cap of 10000. One byte less fails and empties the
    // output, so a caller never gets a cut-off text.
    EXPECT_FALSE(MachineFacts::ReadTextFile(folder.Path() + "big", 9999, text));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(MachineFacts::ReadTextFile(folder.Path() + "absent", 100, text));
}

TEST(MachineFacts, RunningSystemGivesPlausibleFacts)
{
    const MachineFacts facts = MachineFacts::Read();
    EXPECT_EQ(facts.systemName, "Linux");
    EXPECT_FALSE(facts.release.empty());
    EXPECT_FALSE(facts.machine.empty());
    EXPECT_GT(facts.totalMemoryBytes, 0);
    EXPECT_GT(facts.processorCount, 0);
    EXPECT_TRUE(facts.cpuFound);
    // A machine may have no hardware address at all; then this loop checks nothing.
    for (const std::vector<uint8_t>& address : facts.hardwareAddresses)
        EXPECT_FALSE(address.empty());
}

} // namespace MachineFactsTestLocal
