/*
 * Opens the input source, builds a device object for the joysticks, keyboards and mouse it offers,
 * and relates the source's millisecond clock to the application's time. The devices keep a pointer
 * to the source, which the manager owns and deletes after them. The offset computed by the
 * synchronization is what the devices later pass to the stamp conversion.
 */
#include "media/input/WinInputManager.h"

#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "media/input/InputHost.h"
#include "media/input/WinJoystickInput.h"
#include "media/input/WinKeyboardInput.h"
#include "media/input/WinMouseInput.h"
#include "platform/window/InputSource.h"
#include "platform/window/SdlInputSource.h"

#include <cmath>

namespace Ro3 {

namespace {
constexpr size_t kLongestDeviceName = 255;
} // namespace

// With an offset of -296, which is 4294967000 unsigned, stamp 4294967200 gives 0.2 seconds and
// stamp 100, taken after the clock wrapped, gives 0.396.
double InputStampToSeconds(uint32_t timeStamp, int32_t timeOffset)
{
    const uint32_t milliseconds = timeStamp - static_cast<uint32_t>(timeOffset);
    return static_cast<double>(milliseconds) * 0.001;
}

String InputDeviceName(const std::string& bytes)
{
    std::wstring wide;
    Utf8ToWide(wide, bytes.c_str());
    if (wide.size() > kLongestDeviceName)
        wide.resize(kLongestDeviceName);
    return Utf8StringFromWide(wide);
}

WinInputManager::WinInputManager(SdlWindow* window, void* instance)
    : mSource(new SdlInputSource(window)), mWindow(window), mInstance(instance)
{
}

WinInputManager::WinInputManager(InputSource* source) : mSource(source), mWindow(nullptr), mInstance(nullptr) {}

WinInputManager::~WinInputManager()
{
    // The devices read from the source: they go first.
    DeleteDevices();
    delete mSource;
    mSource = nullptr;
}

bool WinInputManager::CreateDevices()
{
    // Nothing may be asked of the source until it has opened.
    if (mSource == nullptr || !mSource->Open())
        return false;
    for (int32_t id = 0; id < kJoystickIds; ++id) {
        JoystickCapabilities capabilities;
        // Ids that report no capabilities are passed over, so a joystick's place in the array can
        // differ from its id.
        if (mSource->GetJoystickCapabilities(id, capabilities))
            mJoysticks.Append(new WinJoystickInput(mSource, id, capabilities));
    }
    const int32_t keyboards = mSource->GetKeyboardCount();
    for (int32_t index = 0; index < keyboards; ++index)
        mKeyboards.Append(new WinKeyboardInput(mSource, index));
    mMice.Append(new WinMouseInput(mSource));
    LogInfo("WinInputManager::CreateDevices: found %d keyboards, %d mice, %d joysticks", mKeyboards.GetQuantity(),
            mMice.GetQuantity(), mJoysticks.GetQuantity());
    return true;
}

void WinInputManager::SynchronizeTime()
{
    if (mSource == nullptr)
        return;
    // Whole milliseconds toward zero, kept in 32 bits as the clock is.
    const double applicationMs = std::trunc(GetApplicationTime() * 1000.0);
    // The remainder brings the value into range before the integer casts, since converting a
    // double too large for the integer type is undefined. An infinite time or NaN counts as 0.
    const uint32_t application =
        std::isfinite(applicationMs) ? static_cast<uint32_t>(static_cast<int64_t>(std::fmod(applicationMs, 4294967296.0)))
                                     : 0u;
    const uint32_t timer = mSource->GetMilliseconds();
    // Unsigned subtraction wraps cleanly. A timer of 5000 and an application time of 2000 give
    // 3000, so a stamp of 5250 becomes 2.25 seconds.
    mTimeOffset = static_cast<int32_t>(timer - application);
}

} // namespace Ro3
