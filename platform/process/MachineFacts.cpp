/*
 * Collects facts from uname, /proc, /sys, sysconf and getifaddrs into one MachineFacts. Read runs
 * the sources one after another, and none depends on another, so a source that fails leaves its
 * own facts unknown and the rest intact. Files go through the size-capped ReadTextFile first;
 * separate parsers then turn the text into values, which lets them work on any text handed to
 * them.
 */
#include "platform/process/MachineFacts.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <limits>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace Ro3 {

namespace {

// A machine with hundreds of processors writes some hundred kilobytes of cpuinfo.
constexpr size_t kMaxCpuInfoBytes = 8u << 20;
constexpr size_t kMaxSmallFileBytes = 64u << 10;

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    // The cast matters: isspace is undefined for a negative char, which bytes above 127 can be.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

// A whole decimal number without sign; false for anything else or an overflow.
bool ParseUnsigned(const std::string& text, int64_t& value)
{
    if (text.empty())
        return false;
    // Digits accumulate here directly, so after a false return value may hold a partial number and
    // must not be used.
    value = 0;
    for (char character : text) {
        if (character < '0' || character > '9')
            return false;
        const int digit = character - '0';
        // Tested before multiplying, as signed overflow is undefined. At 922337203685477580 a
        // further 7 still fits and gives the int64_t maximum, while an 8 is refused.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10)
            return false;
        value = value * 10 + digit;
    }
    return true;
}

// "0x1002" as the sysfs id files write it, to "1002"; empty when it is no hex id.
std::string HexId(const std::string& text)
{
    std::string id = Trim(text);
    // A lone "0x" keeps its prefix and is then refused at the 'x', which is no hex digit.
    if (id.size() > 2 && id[0] == '0' && (id[1] == 'x' || id[1] == 'X'))
        id = id.substr(2);
    if (id.empty() || id.size() > 8)
        return std::string();
    for (char& character : id) {
        if (!std::isxdigit(static_cast<unsigned char>(character)))
            return std::string();
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    }
    return id;
}

// The number after "card" in a DRM entry's name; -1 for connectors ("card0-HDMI-A-1")
// and anything else.
int64_t CardNumber(const std::string& name)
{
    int64_t number = 0;
    // The prefix test comes first, so substr(4) is never past the end. "card10" gives 10; "card"
    // alone leaves an empty number and gives -1.
    if (name.compare(0, 4, "card") != 0 || name.size() > 12 || !ParseUnsigned(name.substr(4), number))
        return -1;
    return number;
}

void ReadKernel(MachineFacts& facts)
{
    struct utsname names = {};
    if (uname(&names) != 0)
        return;
    facts.systemName = names.sysname;
    facts.release = names.release;
    facts.machine = names.machine;
}

void ReadHardwareAddresses(MachineFacts& facts)
{
    struct ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return;
    for (const struct ifaddrs* entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        // An interface is listed once per address and may have none. The AF_PACKET entry is the
        // one that carries the hardware address; IP entries are passed over.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET)
            continue;
        // Loopback carries six zero bytes here where other systems report no
        // address at all; it identifies nothing.
        if ((entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        const auto* link = reinterpret_cast<const struct sockaddr_ll*>(entry->ifa_addr);
        // The length is held to the 8 bytes of sll_addr, so an interface reporting 20 yields its
        // first 8 instead of a read past the array.
        const size_t length = link->sll_halen <= sizeof(link->sll_addr) ? link->sll_halen : sizeof(link->sll_addr);
        if (length == 0)
            continue;
        facts.hardwareAddresses.emplace_back(link->sll_addr, link->sll_addr + length);
    }
    // The bytes were copied into facts, so nothing points into the list any more.
    freeifaddrs(interfaces);
}

} // namespace

bool MachineFacts::ReadTextFile(const std::string& path, size_t maxBytes, std::string& text)
{
    text.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    char buffer[4096];
    while (in) {
        // The last, short block sets the stream's fail state but still counts in gcount, so it is
        // appended before the loop ends.
        in.read(buffer, sizeof(buffer));
        const size_t count = static_cast<size_t>(in.gcount());
        // text never grows beyond maxBytes, so the subtraction cannot wrap. A file of exactly
        // maxBytes passes, because its final read brings 0 bytes.
        if (count > maxBytes - text.size()) {
            text.clear();
            return false;
        }
        text.append(buffer, count);
    }
    // Reaching the end also sets the fail bit, so only bad tells a real read error.
    return !in.bad();
}

int64_t MachineFacts::ParseTotalMemory(const std::string& memInfo)
{
    size_t lineStart = 0;
    while (lineStart < memInfo.size()) {
        size_t lineEnd = memInfo.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = memInfo.size();
        const std::string line = memInfo.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (line.compare(0, 9, "MemTotal:") != 0)
            continue;
        // "MemTotal:       24682156 kB"; the kernel always counts in kB here.
        std::string value = Trim(line.substr(9));
        int64_t multiplier = 1;
        if (value.size() > 2 && value.compare(value.size() - 2, 2, "kB") == 0) {
            value = Trim(value.substr(0, value.size() - 2));
            multiplier = 1024;
        }
        int64_t amount = 0;
        // 24682156 kB becomes 25274527744 bytes. Dividing the maximum by the multiplier finds an
        // overflow before the multiplication could cause it.
        if (!ParseUnsigned(value, amount) || amount > std::numeric_limits<int64_t>::max() / multiplier)
            return -1;
        return amount * multiplier;
    }
    return -1;
}

bool MachineFacts::ParseCpuInfo(const std::string& cpuInfo, CpuFacts& cpu)
{
    // Start from empty fields, so nothing from an earlier use of cpu survives.
    cpu = CpuFacts();
    bool anyField = false;
    size_t lineStart = 0;
    while (lineStart < cpuInfo.size()) {
        size_t lineEnd = cpuInfo.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = cpuInfo.size();
        const std::string line = cpuInfo.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        // The first colon splits the line, so a value may contain colons itself.
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            // An empty line ends the first processor's entry.
            if (anyField && Trim(line).empty())
                break;
            // Blank lines ahead of the first field end up here too and do not end the entry.
            continue;
        }
        anyField = true;
        const std::string name = Trim(line.substr(0, colon));
        const std::string value = Trim(line.substr(colon + 1));
        // Names are compared whole, which keeps "model" apart from "model name".
        if (name == "vendor_id")
            cpu.vendor = value;
        else if (name == "cpu family")
            cpu.family = value;
        else if (name == "model")
            cpu.model = value;
        else if (name == "stepping")
            cpu.stepping = value;
        else if (name == "model name")
            cpu.modelName = value;
        else if (name == "cpu MHz")
            cpu.megahertz = value;
    }
    return anyField;
}

bool MachineFacts::ReadDisplayAdapter(const std::string& drmFolder, DisplayAdapterFacts& display)
{
    display = DisplayAdapterFacts();
    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entries(drmFolder, error);
    if (error)
        return false;
    int64_t chosenNumber = -1;
    bool chosenIsBootAdapter = false;
    fs::path chosenDevice;
    for (const fs::directory_entry& entry : entries) {
        const int64_t number = CardNumber(entry.path().filename().string());
        if (number < 0)
            continue;
        const fs::path device = entry.path() / "device";
        std::string bootVga;
        // A missing or unreadable boot_vga counts as not being the boot adapter.
        const bool isBootAdapter = ReadTextFile((device / "boot_vga").string(), kMaxSmallFileBytes, bootVga) &&
                                   Trim(bootVga) == "1";
        // Directory order is unspecified, so each card is weighed against the best so far and the
        // outcome is the same in any order. A card1 with boot_vga 1 beats a card0 without it; if
        // neither has it, card0 wins.
        const bool better = chosenNumber < 0 || (isBootAdapter && !chosenIsBootAdapter) ||
                            (isBootAdapter == chosenIsBootAdapter && number < chosenNumber);
        if (better) {
            chosenNumber = number;
            chosenIsBootAdapter = isBootAdapter;
            chosenDevice = device;
        }
    }
    if (chosenNumber < 0)
        return false;

    std::string text;
    // From here each attribute is optional: one that cannot be read keeps its default and the
    // adapter still counts as found.
    if (ReadTextFile((chosenDevice / "vendor").string(), kMaxSmallFileBytes, text))
        display.vendorId = HexId(text);
    if (ReadTextFile((chosenDevice / "device").string(), kMaxSmallFileBytes, text))
        display.deviceId = HexId(text);
    // "driver" is a link to the driver's folder, so the last component of its target is the
    // driver's name.
    const fs::path driver = fs::read_symlink(chosenDevice / "driver", error);
    if (!error)
        display.driver = driver.filename().string();
    // Parsed into a local, so that a failed parse leaves memoryBytes at -1 and not at a partial
    // number.
    int64_t bytes = 0;
    if (ReadTextFile((chosenDevice / "mem_info_vram_total").string(), kMaxSmallFileBytes, text) &&
        ParseUnsigned(Trim(text), bytes))
        display.memoryBytes = bytes;
    return true;
}

MachineFacts MachineFacts::Read()
{
    MachineFacts facts;
    ReadKernel(facts);

    std::string text;
    if (ReadTextFile("/proc/meminfo", kMaxSmallFileBytes, text))
        facts.totalMemoryBytes = ParseTotalMemory(text);
    if (ReadTextFile("/proc/cpuinfo", kMaxCpuInfoBytes, text))
        facts.cpuFound = ParseCpuInfo(text, facts.cpu);

    // Counts configured processors, including those now offline. sysconf reports failure as -1,
    // which becomes 0 here, as does a count too large for int32_t.
    const long processors = sysconf(_SC_NPROCESSORS_CONF);
    facts.processorCount = processors > 0 && processors <= std::numeric_limits<int32_t>::max()
                               ? static_cast<int32_t>(processors)
                               : 0;

    ReadHardwareAddresses(facts);
    facts.displayFound = ReadDisplayAdapter("/sys/class/drm", facts.display);
    return facts;
}

} // namespace Ro3
