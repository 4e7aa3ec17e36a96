/*
 * Checks the hardware report that WinHardwareInfo builds from a MachineFacts value. The facts
 * reach the object through a callable handed to its constructor, so the results do not depend on
 * the machine that runs the tests. Detect must run before the items or the joined description are
 * read, and ItemOf wraps that sequence for a single item. Detection also sets the global
 * Ro3::MainMemorySizeMB, so the tests that look at it give it a known value first. The address
 * test needs no object, since the join is a static function.
 */
#include "app/system/WinHardwareInfo.h"

#include "core/containers/HashKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace WinHardwareInfoTestLocal {

using Ro3::HardwareInfo;
using Ro3::MachineFacts;
using Ro3::String;
using Ro3::WinHardwareInfo;

namespace {
MachineFacts DesktopFacts()
{
    MachineFacts facts;
    facts.systemName = "Linux";
    facts.release = "6.1.0-18-amd64";
    facts.machine = "x86_64";
    // The odd 123456 bytes are less than one mebibyte, so they do not show in the expected size of
    // 16384 MB.
    facts.totalMemoryBytes = 16LL * 1024 * 1024 * 1024 + 123456;
    facts.cpuFound = true;
    facts.cpu.vendor = "GenuineIntel";
    facts.cpu.family = "6";
    facts.cpu.model = "158";
    facts.cpu.stepping = "10";
    facts.cpu.modelName = "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz";
    // The fraction matters: the processor item shows the rounded speed, 3192.
    facts.cpu.megahertz = "3191.6";
    facts.processorCount = 12;
    facts.hardwareAddresses = {{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}};
    facts.displayFound = true;
    facts.display.vendorId = "1002";
    facts.display.deviceId = "73bf";
    facts.display.driver = "amdgpu";
    facts.display.memoryBytes = 16LL * 1024 * 1024 * 1024;
    return facts;
}

// Copies by the stored length and not up to a terminator, so a stray zero inside the text would
// make a comparison fail.
std::string Text(const String& text)
{
    return std::string(text.GetText(), static_cast<size_t>(text.GetLength()));
}

// Builds a fresh object from its own copy of the facts on each call, so nothing carries over from
// one item or case to the next.
std::string ItemOf(const MachineFacts& facts, int32_t item)
{
    WinHardwareInfo info([facts] { return facts; });
    EXPECT_TRUE(info.Detect());
    return Text(info.GetItem(item));
}
} // namespace

TEST(WinHardwareInfo, ItemsComeFromTheMachineFacts)
{
    // Starts at a value other than the expected 16384, so the check below proves that detection
    // wrote it.
    Ro3::MainMemorySizeMB = 0;
    WinHardwareInfo info([] { return DesktopFacts(); });
    EXPECT_TRUE(info.Detect());
    EXPECT_FALSE(info.IsOldSystem());
    EXPECT_EQ(Ro3::MainMemorySizeMB, 16384);
    EXPECT_EQ(Text(info.GetItem(HardwareInfo::OsName)), "Linux");
    // Items appear as NAME=value, joined by the character passed in.
    EXPECT_EQ(Text(info.GetDescription('&')),
              "PLATFORM=Linux&OS=Linux.6.1.0-18-amd64&CPU=GenuineIntel/x86_64 Family 6 Model 158 Stepping 10/3192&"
              "CPU_COUNT=12&VIDEO=amdgpu 1002:73bf&VIDEO_MEMSIZE=16384&MAC=00:1a:2b:3c:4d:5e");
}

TEST(WinHardwareInfo, MissingFactsGiveTheDefaults)
{
    Ro3::MainMemorySizeMB = 777;
    WinHardwareInfo info([] { return MachineFacts(); });
    EXPECT_TRUE(info.Detect());
    // Unknown memory leaves the number as it was.
    EXPECT_EQ(Ro3::MainMemorySizeMB, 777);
    // The platform still reads Linux without a system name, and the OS item keeps its dot although
    // the release is empty.
    EXPECT_EQ(Text(info.GetItem(HardwareInfo::Platform)), "Linux");
    EXPECT_EQ(Text(info.GetItem(HardwareInfo::Os)), "Linux.");
    EXPECT_EQ(Text(info.GetItem(HardwareInfo::Cpu)), "");
    EXPECT_EQ(Text(info.GetItem(HardwareInfo::CpuCount)), "0");
    EXPECT_EQ(Text(info.GetItem(HardwareInfo::Video)), "unknown");
    EXPECT_EQ(Text(info.GetItem(HardwareInfo::VideoMemSize)), "-1");
    EXPECT_EQ(Text(info.GetItem(HardwareInfo::Mac)), "");
    // The empty CPU and MAC items drop out together with their names, while 0, unknown and -1
    // count as values and stay.
    EXPECT_EQ(Text(info.GetDescription('&')), "PLATFORM=Linux&OS=Linux.&CPU_COUNT=0&VIDEO=unknown&VIDEO_MEMSIZE=-1");
}

TEST(WinHardwareInfo, ProcessorItemTakesWhatIsKnown)
{
    struct Case {
        const char* vendor;
        const char* family;
        const char* modelName;
        const char* megahertz;
        const char* machine;
        const char* expected;
    };
    // Speeds round to the nearest whole number: 2096.030 gives 2096 and 2096.5 gives 2097. Text
    // that is no number, a negative number and an empty speed all give unknown. Without a family
    // the middle part falls back to the model name, then to unknown, and the machine name is left
    // out.
    const Case cases[] = {
        {"AuthenticAMD", "26", "AMD EPYC", "2096.030", "x86_64", "AuthenticAMD/x86_64 Family 26 Model 2 Stepping 1/2096"},
        {"AuthenticAMD", "26", "AMD EPYC", "2096.5", "", "AuthenticAMD/Family 26 Model 2 Stepping 1/2097"},
        {"", "", "Cortex", "", "aarch64", "unknown/Cortex/unknown"},
        {"", "", "", "fast", "aarch64", "unknown/unknown/unknown"},
        {"V", "", "", "-3", "x", "V/unknown/unknown"},
    };
    for (const Case& item : cases) {
        MachineFacts facts;
        facts.machine = item.machine;
        facts.cpuFound = true;
        facts.cpu.vendor = item.vendor;
        facts.cpu.family = item.family;
        // Model and stepping are filled only along with a family, so the other cases test the
        // fallback with all three empty.
        if (*item.family != 0) {
            facts.cpu.model = "2";
            facts.cpu.stepping = "1";
        }
        facts.cpu.modelName = item.modelName;
        facts.cpu.megahertz = item.megahertz;
        EXPECT_EQ(ItemOf(facts, HardwareInfo::Cpu), item.expected) << item.expected;
    }
}

TEST(WinHardwareInfo, DisplayItemsTakeWhatIsKnown)
{
    struct Case {
        const char* driver;
        const char* vendorId;
        int64_t memoryBytes;
        const char* video;
        const char* memory;
    };
    // Sizes are cut down to whole mebibytes: one byte less than 1 MiB gives 0, and 3 GiB gives
    // 3072. The unknown size -1 passes through unchanged.
    const Case cases[] = {
        {"i915", "8086", -1, "i915 8086:3e92", "-1"},
        {"", "8086", 512LL << 20, "8086:3e92", "512"},
        {"virtio-pci", "", (1LL << 20) - 1, "virtio-pci", "0"},
        {"", "", -1, "unknown", "-1"},
        // Sizes past 2 GiB stay positive here.
        {"amdgpu", "1002", 3LL << 30, "amdgpu 1002:3e92", "3072"},
    };
    for (const Case& item : cases) {
        MachineFacts facts;
        facts.displayFound = true;
        facts.display.driver = item.driver;
        facts.display.vendorId = item.vendorId;
        // The two ids are either both known or both empty, so no case covers half a pair.
        facts.display.deviceId = *item.vendorId != 0 ? "3e92" : "";
        facts.display.memoryBytes = item.memoryBytes;
        EXPECT_EQ(ItemOf(facts, HardwareInfo::Video), item.video);
        EXPECT_EQ(ItemOf(facts, HardwareInfo::VideoMemSize), item.memory) << item.video;
    }
}

TEST(WinHardwareInfo, HardwareAddressesAppearOnceInBucketOrder)
{
    const std::vector<std::vector<uint8_t>> addresses = {
        {0x02, 0xfc, 0x00, 0x00, 0x00, 0x01},
        {0xe6, 0xae, 0xeb, 0xfd, 0x16, 0x52},
        {0x02, 0x68, 0x2c, 0x37, 0x64, 0x71},
        {0x02, 0xfc, 0x00, 0x00, 0x00, 0x01},
        {},
        {0xab, 0xcd},
    };
    const std::string joined = Text(WinHardwareInfo::JoinHardwareAddresses(addresses));

    // The same addresses as text, without the repeated one and the empty one. The two-byte address
    // stays, so no fixed length is required.
    std::vector<std::string> texts = {"02:fc:00:00:00:01", "e6:ae:eb:fd:16:52", "02:68:2c:37:64:71", "ab:cd"};
    // The expected order follows the hash bucket of each text among 128. The sort has to be
    // stable, so that texts sharing a bucket keep the order of the input.
    std::stable_sort(texts.begin(), texts.end(), [](const std::string& left, const std::string& right) {
        return Ro3::GoldenRatioBucket(String(left.c_str()).GetHash(), 128) <
               Ro3::GoldenRatioBucket(String(right.c_str()).GetHash(), 128);
    });
    std::string expected;
    for (const std::string& text : texts)
        expected += (expected.empty() ? "" : "/") + text;
    EXPECT_EQ(joined, expected);
    EXPECT_EQ(Text(WinHardwareInfo::JoinHardwareAddresses({})), "");
}

TEST(WinHardwareInfo, OsItemNeverReadsAsAWindowsVersion)
{
    for (const char* release : {"6.1.0-18-amd64", "10.0", "5.15.0"}) {
        MachineFacts facts;
        facts.release = release;
        const std::string os = ItemOf(facts, HardwareInfo::Os);
        EXPECT_EQ(os, std::string("Linux.") + release);
        // A nonzero start value makes the check below fail if the conversion reports success
        // without storing a number.
        int32_t value = 99;
        const bool isNumber = String(os.c_str()).ToInt(value);
        EXPECT_TRUE(!isNumber || value == 0) << os;
        // atoi stops at the leading letter and gives 0, so the release number behind the prefix is
        // never taken for a version.
        EXPECT_EQ(std::atoi(os.c_str()), 0);
    }
}

} // namespace WinHardwareInfoTestLocal
