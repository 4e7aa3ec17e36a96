#pragma once
// The platform's hardware description, filled from what the Linux kernel tells
// (uname, /proc, getifaddrs, /sys/class/drm) through an exchangeable source of
// machine facts, so the description can also be built from fixed facts.
#include "app/system/HardwareInfo.h"
#include "platform/process/MachineFacts.h"

#include <functional>

namespace Ro3 {

class WinHardwareInfo : public HardwareInfo {
public:
    using FactsSource = std::function<MachineFacts()>;

    // Detects from the running system.
    WinHardwareInfo();
    explicit WinHardwareInfo(FactsSource source);
    ~WinHardwareInfo() override;

    // PLATFORM "Linux"; OS "Linux." and the kernel release, so that the OS item
    // never reads as a Windows major version; OS_NAME "Linux"; CPU vendor "/"
    // identifier "/" clock in MHz; CPU_COUNT; VIDEO the primary display adapter or
    // "unknown"; VIDEO_MEMSIZE its memory in MiB or -1; MAC the interfaces'
    // hardware addresses joined by "/", each once. Also sets MainMemorySizeMB when
    // the memory is known. MODEL, BIOS and HARDDISK stay empty. Always true.
    bool Detect() override;

    // True only for Windows versions before XP, which this platform never is.
    bool IsOldSystem() const { return isOldSystem; }

    // "aa:bb:cc:dd:ee:ff" of every address, duplicates once, joined by "/" in the
    // order of a 128-bucket String set keyed by the text's hash.
    static String JoinHardwareAddresses(const std::vector<std::vector<uint8_t>>& addresses);

private:
    FactsSource mSource;
    bool isOldSystem;
};

} // namespace Ro3
