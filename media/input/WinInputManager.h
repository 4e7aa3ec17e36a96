#pragma once
// The desktop's input manager: keyboards, the system mouse and up to fifteen
// joysticks read through the platform's input layer (SDL2 for the game window,
// or a source a test scripts), and the alignment of the devices' millisecond
// clock with the application's.
#include "core/text/String.h"
#include "media/input/InputManager.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class InputSource;
class SdlWindow;

class WinInputManager : public InputManager {
public:
    // Reads the window's input; a null window (the window-less system) gives
    // a keyboard and a mouse that read nothing.
    WinInputManager(SdlWindow* window, void* instance);
    // Reads the given source, which it deletes.
    explicit WinInputManager(InputSource* source);
    ~WinInputManager() override;

    // False, with no device, when the source cannot be opened.
    bool CreateDevices() override;
    // The offset becomes the devices' clock minus the application's time in
    // whole milliseconds.
    void SynchronizeTime() override;
    const char* GetName() const override { return "WinInputManager"; }

    InputSource* GetSource() const { return mSource; }
    SdlWindow* GetWindow() const { return mWindow; }

private:
    InputSource* mSource;
    SdlWindow* mWindow;
    void* mInstance;
};

// A device's time stamp in the application's seconds: the difference to the
// offset taken as an unsigned 32-bit number, so stamps on either side of the
// clock's wrap stay in order.
double InputStampToSeconds(uint32_t timeStamp, int32_t timeOffset);

// A device name given as UTF-8 bytes (any bytes), as the engine's text: at most
// 255 characters, broken sequences replaced.
String InputDeviceName(const std::string& bytes);

// The most items a device reads in one poll, and the size of its buffer.
inline constexpr int32_t kInputDeviceBufferItems = 100;

} // namespace Ro3
