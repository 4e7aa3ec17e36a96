/*
 * Keeps the one process-wide machine description and turns its items into text. DetectHardware
 * creates and fills it once, GetHardwareInfo lends it out, and SetHardwareInfo replaces and
 * deletes it, so a borrowed pointer is good only until then. GetPackedDescription builds on
 * GetDescription, which reads the items directly and skips the empty ones.
 */
#include "app/system/HardwareInfo.h"

#include "app/system/WinHardwareInfo.h"
#include "core/codecs/Base64.h"
#include "core/codecs/CompressedBlob.h"
#include "core/system/Log.h"

namespace Ro3 {

int32_t MainMemorySizeMB = 0;

namespace {

HardwareInfo* gHardwareInfo = nullptr;

// Callers get a reference, so the empty text has to outlive the call.
const String& EmptyText()
{
    static const String empty;
    return empty;
}

} // namespace

HardwareInfo::~HardwareInfo() = default;

const String& HardwareInfo::GetItemName(int32_t index)
{
    // The order must follow the Item enum, because the item number is the index.
    static const String names[ItemCount] = {"PLATFORM", "OS",  "OS_NAME",       "MODEL", "BIOS",    "CPU",
                                            "CPU_COUNT", "VIDEO", "VIDEO_MEMSIZE", "MAC",   "HARDDISK"};
    if (index < 0 || index >= ItemCount)
        return EmptyText();
    return names[index];
}

const String& HardwareInfo::GetItem(int32_t index) const
{
    if (index < 0 || index >= ItemCount)
        return EmptyText();
    return mItems[index];
}

void HardwareInfo::SetItem(int32_t index, const String& value)
{
    if (index >= 0 && index < ItemCount)
        mItems[index] = value;
}

String HardwareInfo::GetDescription(char separator) const
{
    const char separatorText[2] = {separator, 0};
    const String plainSeparator(separatorText);
    const String escapedSeparator = String("\\") + plainSeparator;
    String result;
    for (int32_t index = 0; index < ItemCount; ++index) {
        if (index == Mac && mItems[index].IsEmpty())
            LogError("Could not detect all Hardware!");
        // The OS name only repeats what the OS version says.
        if (index == OsName || mItems[index].IsEmpty())
            continue;
        if (!result.IsEmpty())
            result += plainSeparator;
        String value = mItems[index];
        // Escaping keeps a value from looking like a new pair: with '&' as separator, "A&B=C" in
        // MODEL is written as MODEL=A\&B\=C.
        value.ReplaceAll(plainSeparator, escapedSeparator);
        value.ReplaceAll("=", "\\=");
        result += GetItemName(index);
        result += "=";
        result += value;
    }
    return result;
}

String HardwareInfo::GetPackedDescription() const
{
    return Base64EncodeArray(PackBlob(GetDescription('&')));
}

void DetectHardware()
{
    if (gHardwareInfo != nullptr)
        return;
    // Stored before Detect runs, so code called during detection already finds the description.
    gHardwareInfo = new WinHardwareInfo();
    gHardwareInfo->Detect();
}

HardwareInfo* GetHardwareInfo()
{
    if (gHardwareInfo == nullptr)
        LogError("HardwareInfo is NULL!");
    return gHardwareInfo;
}

void SetHardwareInfo(HardwareInfo* info)
{
    // Setting the present description again must not delete it.
    if (info == gHardwareInfo)
        return;
    delete gHardwareInfo;
    gHardwareInfo = info;
}

void DestroyHardwareInfo()
{
    SetHardwareInfo(nullptr);
}

} // namespace Ro3
