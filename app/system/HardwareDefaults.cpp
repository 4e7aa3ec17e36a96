/*
 * Fits graphics options to the memory the machine has. RunConfigurationDefaults logs both memory
 * sizes, then hands five options in turn to ApplyHardwareDefault, which walks an option's values
 * upwards and writes the chosen value's id back into the configuration. The sizes come from the
 * hardware description and MainMemorySizeMB, so detection has to run first; until then both read
 * as 0.
 */
#include "app/system/HardwareDefaults.h"

#include "app/config/SystemConfig.h"
#include "app/system/HardwareInfo.h"
#include "core/system/Log.h"

#include <cstdlib>

namespace Ro3 {

namespace {

// The description's video memory; an empty or missing item reads as 0.
int32_t VideoMemoryMB()
{
    const HardwareInfo* info = GetHardwareInfo();
    return info != nullptr ? std::atoi(info->GetItem(HardwareInfo::VideoMemSize).GetText()) : 0;
}

} // namespace

bool ApplyHardwareDefault(SystemConfig* configuration, const String& option)
{
    if (configuration == nullptr) {
        LogError("ApplyHardwareDefault: system configuration is null");
        return false;
    }
    const int32_t videoMemory = VideoMemoryMB();
    const int32_t mainMemory = MainMemorySizeMB;
    const int32_t count = configuration->GetOptionCount(option);
    if (count <= 0)
        return true;

    const int32_t selected = configuration->GetSelectedOptionIntOrNone(option);
    bool changed = false;
    int32_t graphicsNeeded = -1;
    int32_t memoryNeeded = -1;
    // Stands when the scan ends without a break: every value's needs were met, so the last one is
    // taken.
    int32_t chosen = count - 1;
    for (int32_t index = 0; index < count; ++index) {
        graphicsNeeded = configuration->GetOptionValueInt(index, option, "mingfxmem");
        memoryNeeded = configuration->GetOptionValueInt(index, option, "minmem");
        const int32_t id = configuration->GetOptionValueInt(index, option, "id");
        // The present choice is as far as the scan goes: defaults never raise it.
        if (id != -1 && id == selected) {
            chosen = index;
            break;
        }
        // -1 means that no requirement is given. It passes the test below by itself, since no
        // memory size is smaller.
        if (graphicsNeeded != -1 || memoryNeeded != -1)
            changed = true;
        if (videoMemory < graphicsNeeded || mainMemory < memoryNeeded) {
            // One below the first value that asks too much: with needs of 0, 128, 512 and 1024 MB,
            // 256 MB of video memory and the last value selected, index 2 fails and 1 is chosen. A
            // failure at index 0 gives -1, which is caught after the loop.
            chosen = index - 1;
            break;
        }
    }

    bool result = true;
    if (chosen < 0) {
        chosen = 0;
        result = false;
    }
    if (changed) {
        const int32_t id = configuration->GetOptionValueInt(chosen, option, "id");
        if (id >= 0)
            configuration->SetSelectedOptionInt(option, id);
        LogInfo("Setting default option '%s' to: %d (requiring min graphics mem: %d MB, min main mem: %d MB",
                option.GetText(), chosen, graphicsNeeded, memoryNeeded);
    }
    return result;
}

bool RunConfigurationDefaults(SystemConfig* configuration)
{
    LogInfo("Total physical memory: %d MB", MainMemorySizeMB);
    LogInfo("Available video memory: %d MB", VideoMemoryMB());
    bool result = true;
    // The call stands left of &&, so an earlier false does not skip the remaining options.
    for (const char* option : {"viewdist", "shadow", "scenery", "particles", "texturequality"})
        result = ApplyHardwareDefault(configuration, option) && result;
    return result;
}

} // namespace Ro3
