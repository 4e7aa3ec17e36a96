/*
 * Plays the part of keyboards, mouse, joysticks and cursor from plain data that a test fills in.
 * Creating a keyboard or mouse wraps its DeviceScript in a FakeDevice, which takes its answers
 * from the script and writes back what was done to it. Test and device share that script, so
 * changes on either side show at once on the other.
 */
#include "platform/window/FakeInputSource.h"

namespace Ro3 {

namespace {

// Holds no state besides the shared script, so two devices made from one script share its items,
// acquisition and counters.
class FakeDevice : public BufferedInputDevice {
public:
    explicit FakeDevice(std::shared_ptr<FakeInputSource::DeviceScript> script) : mScript(std::move(script))
    {
        ++mScript->created;
    }
    // Counting releases against creations lets a test see whether each device was deleted.
    ~FakeDevice() override
    {
        ++mScript->released;
        mScript->acquired = false;
    }

    bool GetCapabilities(InputCapabilities& out) override
    {
        out = mScript->capabilities;
        return true;
    }
    bool SetBufferSize(int32_t items) override
    {
        if (mScript->bufferSizeFails)
            return false;
        mScript->bufferSize = items;
        return true;
    }
    // Each attempt is counted, even a refused one. Success also drops a pending loss, so the next
    // read does not report Lost.
    int32_t Acquire() override
    {
        ++mScript->acquires;
        if (mScript->acquireResult == 0) {
            mScript->acquired = true;
            mScript->lost = false;
        }
        return mScript->acquireResult;
    }
    void Unacquire() override { mScript->acquired = false; }
    InputReadResult Read(InputItem* items, int32_t capacity, int32_t& count, int32_t& error) override
    {
        count = 0;
        error = 0;
        FakeInputSource::DeviceScript& script = *mScript;
        // Scripted failures come before the other states and leave the items, the loss and the
        // overflow flag for a later read.
        if (!script.failures.empty()) {
            error = script.failures.front();
            script.failures.pop_front();
            return InputReadResult::Failed;
        }
        // This must precede the acquired test: LoseFocus clears acquired too, so the other order
        // would report NotAcquired and hide the loss.
        if (script.lost) {
            script.lost = false;
            return InputReadResult::Lost;
        }
        if (!script.acquired)
            return InputReadResult::NotAcquired;
        while (count < capacity && !script.items.empty()) {
            items[count++] = script.items.front();
            script.items.pop_front();
        }
        // With five items waiting and a capacity of three, three are handed out, two are dropped
        // and the result is Overflow. The flag forces the same result when everything fitted.
        const bool overflowed = script.overflow || !script.items.empty();
        script.overflow = false;
        // What did not fit is lost, as in a full buffer.
        script.items.clear();
        return overflowed ? InputReadResult::Overflow : InputReadResult::Ok;
    }

private:
    std::shared_ptr<FakeInputSource::DeviceScript> mScript;
};

} // namespace

FakeInputSource::FakeInputSource()
    : keyboards{std::make_shared<DeviceScript>()}
    , mouse(std::make_shared<DeviceScript>())
{
    keyboards[0]->name = "Fake Keyboard";
    keyboards[0]->capabilities = {true, 0, 105};
    mouse->name = "Fake Mouse";
    mouse->capabilities = {true, 3, 4};
}

std::string FakeInputSource::GetKeyboardName(int32_t index)
{
    if (index < 0 || index >= GetKeyboardCount())
        return std::string();
    return keyboards[index]->name;
}

BufferedInputDevice* FakeInputSource::CreateKeyboard(int32_t index)
{
    // The range test comes first so that a bad index is not used on the vector.
    if (index < 0 || index >= GetKeyboardCount() || keyboards[index]->createFails)
        return nullptr;
    return new FakeDevice(keyboards[index]);
}

BufferedInputDevice* FakeInputSource::CreateMouse()
{
    if (mouse == nullptr || mouse->createFails)
        return nullptr;
    return new FakeDevice(mouse);
}

bool FakeInputSource::GetJoystickCapabilities(int32_t id, JoystickCapabilities& out)
{
    auto found = joysticks.find(id);
    if (found == joysticks.end())
        return false;
    out = found->second;
    return true;
}

bool FakeInputSource::GetJoystickState(int32_t id, JoystickState& out)
{
    auto found = joystickStates.find(id);
    if (found == joystickStates.end())
        return false;
    out = found->second;
    return true;
}

bool FakeInputSource::GetCursorPosition(int32_t& x, int32_t& y)
{
    x = cursorX;
    y = cursorY;
    return true;
}

bool FakeInputSource::GetClientSize(int32_t& width, int32_t& height)
{
    width = clientWidth;
    height = clientHeight;
    return true;
}

} // namespace Ro3
