#pragma once
// Input devices without a machine behind them, scripted by tests and the fuzz
// target: the items each keyboard and the mouse hand out, whether creating,
// sizing or acquiring them works, focus loss and overflow, the joysticks'
// records and states, the cursor, the client size and the clock. Devices keep
// their script alive, so a script can be changed while the devices run.
#include "platform/window/InputSource.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

class FakeInputSource : public InputSource {
public:
    // What one keyboard or the mouse does, and what was done to it.
    struct DeviceScript {
        std::string name = "Fake Device";
        bool createFails = false;
        InputCapabilities capabilities{true, 0, 0};
        bool bufferSizeFails = false;
        // Acquire answers this (0 acquires the device).
        int32_t acquireResult = 0;
        // Items waiting for the next reads, oldest first.
        std::deque<InputItem> items;
        // The next read reports an overflow (after handing out the items).
        bool overflow = false;
        // The next reads fail with this code (0: none); each failure uses one.
        std::deque<int32_t> failures;

        // What was done to the device.
        int32_t created = 0;
        int32_t released = 0;
        int32_t acquires = 0;
        int32_t bufferSize = -1;
        bool acquired = false;
        bool lost = false;

        // The window lost the focus: an acquired device reads "lost" once, then
        // "not acquired"; the waiting items go.
        void LoseFocus()
        {
            if (acquired)
                lost = true;
            acquired = false;
            items.clear();
        }
        void Press(uint32_t offset, uint32_t timeStamp) { items.push_back({offset, kInputItemPressed, timeStamp}); }
        void Release(uint32_t offset, uint32_t timeStamp) { items.push_back({offset, 0, timeStamp}); }
    };

    FakeInputSource();

    bool Open() override { return !openFails; }
    int32_t GetKeyboardCount() override { return static_cast<int32_t>(keyboards.size()); }
    std::string GetKeyboardName(int32_t index) override;
    BufferedInputDevice* CreateKeyboard(int32_t index) override;
    BufferedInputDevice* CreateMouse() override;
    bool GetJoystickCapabilities(int32_t id, JoystickCapabilities& out) override;
    bool GetJoystickState(int32_t id, JoystickState& out) override;
    bool GetCursorPosition(int32_t& x, int32_t& y) override;
    bool GetClientSize(int32_t& width, int32_t& height) override;
    uint32_t GetMilliseconds() override { return milliseconds; }

    // One keyboard to begin with; tests add or remove.
    bool openFails = false;
    std::vector<std::shared_ptr<DeviceScript>> keyboards;
    std::shared_ptr<DeviceScript> mouse;
    std::map<int32_t, JoystickCapabilities> joysticks;
    // A joystick without a state here cannot be read.
    std::map<int32_t, JoystickState> joystickStates;
    int32_t cursorX = 0;
    int32_t cursorY = 0;
    int32_t clientWidth = 640;
    int32_t clientHeight = 480;
    uint32_t milliseconds = 0;
};

} // namespace Ro3
