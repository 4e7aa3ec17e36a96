/*
 * Fills the hardware items from one snapshot of machine facts. Detect calls the source once, and
 * the helpers above it turn raw strings and byte counts into item texts, with "unknown" standing
 * in where the needed facts are missing. JoinHardwareAddresses uses no member, so it can be run on
 * fixed addresses without an object. Nothing is kept between calls except the source and the items
 * themselves.
 */
#include "app/system/WinHardwareInfo.h"

#include "core/containers/HashKey.h"
#include "core/containers/HashSet.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace Ro3 {

namespace {

constexpr int32_t kAddressBuckets = 128;

// Insertion and the walk over the set both depend on this bucket, so a different hash or bucket
// count would reorder the joined MAC text.
int32_t AddressBucket(const String* text)
{
    return GoldenRatioBucket(text->GetHash(), kAddressBuckets);
}

String Decimal(int64_t value)
{
    return String(std::to_string(value).c_str());
}

// The clock as whole MHz; "unknown" when the kernel gave none.
String Megahertz(const std::string& text)
{
    if (text.empty())
        return "unknown";
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // An unmoved end pointer means no number was read. strtod also accepts "inf" and "nan", which
    // isfinite rejects, and the upper bound keeps llround in range. Text after the number is
    // ignored, so "2993.4 MHz" gives "2993".
    if (end == text.c_str() || !std::isfinite(value) || value < 0.0 || value > 1.0e9)
        return "unknown";
    return Decimal(std::llround(value));
}

// The identifier in the form Windows gives it ("x86_64 Family 6 Model 158
// Stepping 10"), else the model name, else "unknown".
String CpuIdentifier(const MachineFacts& facts)
{
    const CpuFacts& cpu = facts.cpu;
    // The three numbers are used only together; with one missing, the whole form is dropped in
    // favour of the model name.
    if (!cpu.family.empty() && !cpu.model.empty() && !cpu.stepping.empty()) {
        std::string text = facts.machine.empty() ? std::string() : facts.machine + " ";
        text += "Family " + cpu.family + " Model " + cpu.model + " Stepping " + cpu.stepping;
        return String(text.c_str());
    }
    if (!cpu.modelName.empty())
        return String(cpu.modelName.c_str());
    return "unknown";
}

// The bound driver and the PCI ids ("amdgpu 1002:73bf"), whichever are known.
String VideoName(const DisplayAdapterFacts& display)
{
    std::string text = display.driver;
    if (!display.vendorId.empty() && !display.deviceId.empty()) {
        if (!text.empty())
            text += " ";
        text += display.vendorId + ":" + display.deviceId;
    }
    return text.empty() ? String("unknown") : String(text.c_str());
}

int32_t MegabytesOf(int64_t bytes)
{
    // Shifting by 20 divides by 1048576 and rounds down, so 8589934592 bytes give 8192. Larger
    // results than an int32_t holds are capped instead of wrapping to a negative size.
    const int64_t megabytes = bytes >> 20;
    return megabytes > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                           : static_cast<int32_t>(megabytes);
}

} // namespace

WinHardwareInfo::WinHardwareInfo() : WinHardwareInfo(&MachineFacts::Read) {}

WinHardwareInfo::WinHardwareInfo(FactsSource source) : mSource(std::move(source)), isOldSystem(false) {}

WinHardwareInfo::~WinHardwareInfo() = default;

String WinHardwareInfo::JoinHardwareAddresses(const std::vector<std::vector<uint8_t>>& addresses)
{
    HashSet<String> unique(kAddressBuckets);
    // The function is set before the first insertion, since entries must be stored and looked up
    // by the same bucket.
    unique.SetHashFunction(&AddressBucket);
    for (const std::vector<uint8_t>& address : addresses) {
        // An empty address would become an empty text in the set and leave a stray "/" in the
        // result.
        if (address.empty())
            continue;
        std::string text;
        for (size_t index = 0; index < address.size(); ++index) {
            char pair[4];
            // Three characters and the terminator fill the buffer exactly. The bytes 0, 26 and 43
            // become "00:1a:2b".
            std::snprintf(pair, sizeof(pair), index == 0 ? "%02x" : ":%02x", address[index]);
            text += pair;
        }
        unique.Insert(String(text.c_str()));
    }
    String joined;
    for (const String* text = unique.GetFirst(); text != nullptr; text = unique.GetNext()) {
        if (!joined.IsEmpty())
            joined += "/";
        joined += *text;
    }
    return joined;
}

bool WinHardwareInfo::Detect()
{
    // An empty source is allowed and yields default facts.
    const MachineFacts facts = mSource ? mSource() : MachineFacts();

    SetItem(Platform, "Linux");
    // A negative size means unknown and leaves MainMemorySizeMB as it was.
    if (facts.totalMemoryBytes >= 0)
        MainMemorySizeMB = MegabytesOf(facts.totalMemoryBytes);
    // "Linux." in front keeps the item from reading as a number: the start
    // function takes a leading integer for the Windows major version.
    SetItem(Os, String(("Linux." + facts.release).c_str()));
    isOldSystem = false;
    SetItem(OsName, "Linux");

    if (facts.cpuFound) {
        const String vendor = facts.cpu.vendor.empty() ? String("unknown") : String(facts.cpu.vendor.c_str());
        SetItem(Cpu, vendor + "/" + CpuIdentifier(facts) + "/" + Megahertz(facts.cpu.megahertz));
    }
    SetItem(CpuCount, Decimal(facts.processorCount));
    SetItem(Mac, JoinHardwareAddresses(facts.hardwareAddresses));

    if (facts.displayFound) {
        SetItem(Video, VideoName(facts.display));
        // The size is tested before the shift so that an unknown one is written as exactly -1.
        SetItem(VideoMemSize, Decimal(facts.display.memoryBytes >= 0 ? MegabytesOf(facts.display.memoryBytes) : -1));
    } else {
        SetItem(Video, "unknown");
        SetItem(VideoMemSize, "-1");
    }
    return true;
}

} // namespace Ro3
