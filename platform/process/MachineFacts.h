#pragma once
// What the Linux kernel tells about the machine, as plain facts for the hardware
// description: kernel name and release, main memory, the first processor's
// identification, the processor count, the network interfaces' hardware
// addresses and the primary display adapter. Nothing here formats items; a fact
// that cannot be read stays at its "unknown" value.
#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

// The first processor's entry of /proc/cpuinfo; empty fields were not listed.
struct CpuFacts {
    std::string vendor;
    std::string family;
    std::string model;
    std::string stepping;
    std::string modelName;
    // The clock as the kernel writes it ("2096.030").
    std::string megahertz;
};

// A display adapter of /sys/class/drm; empty fields could not be read.
struct DisplayAdapterFacts {
    // Four lower-case hexadecimal digits each, without "0x".
    std::string vendorId;
    std::string deviceId;
    // The name of the kernel driver bound to the adapter.
    std::string driver;
    // The adapter's own memory; -1 when the driver does not report it.
    int64_t memoryBytes = -1;
};

struct MachineFacts {
    // uname's system name, release and machine ("Linux", "6.1.0-18-amd64", "x86_64").
    std::string systemName;
    std::string release;
    std::string machine;
    // -1 when unknown.
    int64_t totalMemoryBytes = -1;
    bool cpuFound = false;
    CpuFacts cpu;
    // Processors configured in the system; 0 when unknown.
    int32_t processorCount = 0;
    // The hardware addresses of every interface except loopback, in the kernel's
    // interface order; duplicates are kept.
    std::vector<std::vector<uint8_t>> hardwareAddresses;
    bool displayFound = false;
    DisplayAdapterFacts display;

    // Every fact of the running system.
    static MachineFacts Read();

    // MemTotal of a /proc/meminfo text in bytes; -1 when it is missing or not a number.
    static int64_t ParseTotalMemory(const std::string& memInfo);
    // The fields of the first processor's entry (up to the first empty line) of a
    // /proc/cpuinfo text; false when the text holds no "name : value" line at all.
    static bool ParseCpuInfo(const std::string& cpuInfo, CpuFacts& cpu);
    // The primary adapter below a folder laid out as /sys/class/drm: among the
    // "card<number>" entries the one whose device says boot_vga 1, else the one
    // with the lowest number. False when there is no card.
    static bool ReadDisplayAdapter(const std::string& drmFolder, DisplayAdapterFacts& display);
    // Reads a small text file whole; false when it cannot be opened or holds more
    // than maxBytes (files under /proc and /sys report no size, so the cap is
    // checked while reading).
    static bool ReadTextFile(const std::string& path, size_t maxBytes, std::string& text);
};

} // namespace Ro3
