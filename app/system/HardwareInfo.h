#pragma once
// The description of the machine the program runs on: eleven named text items
// detected once per process, written as "NAME=value" pairs for the log, the crash
// report and (packed) the server's hardware identification. One process-wide
// description exists from DetectHardware on; the platform system takes it over.
#include "core/text/String.h"

#include <cstdint>

namespace Ro3 {

class HardwareInfo {
public:
    // The item numbers; each has a fixed upper-case name (GetItemName).
    enum Item {
        Platform = 0,
        Os = 1,
        OsName = 2,
        Model = 3,
        Bios = 4,
        Cpu = 5,
        CpuCount = 6,
        Video = 7,
        VideoMemSize = 8,
        Mac = 9,
        HardDisk = 10,
        ItemCount = 11
    };

    virtual ~HardwareInfo();

    // The item's text; the empty text for a number outside 0-10.
    virtual const String& GetItem(int32_t index) const;
    // "NAME=value" of every non-empty item except OS_NAME, in item order, joined by
    // the separator. Inside a value the separator and "=" are written with a
    // backslash before them. An empty MAC item logs "Could not detect all Hardware!".
    virtual String GetDescription(char separator) const;
    // The '&'-separated description packed into a compressed blob, as base64 text.
    virtual String GetPackedDescription() const;
    // Fills the items from the running system; true when it ran.
    virtual bool Detect() = 0;

    // "PLATFORM", "OS", ... for 0-10; the empty text otherwise.
    static const String& GetItemName(int32_t index);

    // Replaces an item's text; a number outside 0-10 is ignored.
    void SetItem(int32_t index, const String& value);

protected:
    HardwareInfo() = default;

private:
    String mItems[ItemCount];
};

// Total physical memory in MiB; 0 until detection has read it.
extern int32_t MainMemorySizeMB;

// Creates and detects the process-wide description unless one exists.
void DetectHardware();
// The process-wide description; null (and the error "HardwareInfo is NULL!"
// logged) when there is none.
HardwareInfo* GetHardwareInfo();
// Makes the description the process-wide one, deleting the one there was;
// DetectHardware then finds it present and leaves it alone.
void SetHardwareInfo(HardwareInfo* info);
// Deletes the process-wide description and clears the reference, as the
// platform system does when it goes.
void DestroyHardwareInfo();

} // namespace Ro3
