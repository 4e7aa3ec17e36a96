/*
 * Collects input events in a pending list that serves three readers. Posting walks the list and
 * sends mouse and key events to the application but removes nothing; applying writes the values
 * into the per-device tables and drops what it walked. Posting therefore has to come before
 * applying in a pass, or mouse buttons would vanish unposted. State queries combine both, taking
 * the table's value and overlaying the pending events up to the time asked for.
 */
#include "media/input/KeyStateTable.h"

#include "core/objects/Ptr.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "media/input/InputHost.h"
#include "media/input/KeyEvent.h"
#include "media/input/MouseEvent.h"

#include <algorithm>

namespace Ro3 {

namespace {

// Mouse keys of the queue.
constexpr int32_t kMousePositionX = -1000;
constexpr int32_t kMousePositionY = -1001;
constexpr int32_t kMouseMotionX = -1003;
constexpr int32_t kMouseMotionY = -1004;
constexpr int32_t kMouseWheel = -1005;
constexpr int32_t kMouseButtonLeft = 1000;
constexpr int32_t kMouseButtonRight = 1001;
constexpr int32_t kMouseButtonMiddle = 1002;

// The engine's key codes of the mouse.
constexpr int32_t kKeyMouseLeft = 19;
constexpr int32_t kKeyMouseMiddle = 20;
constexpr int32_t kKeyMouseRight = 21;
constexpr int32_t kKeyWheelUp = 22;
constexpr int32_t kKeyWheelDown = 23;

// A reset clears the codes a keyboard's scan codes use.
constexpr int32_t kResetKeys = 256;

// Keeps an index inside the table: -5 becomes 0 and 5000 becomes 3999, so codes out of range share
// the end entries.
int32_t ClampKey(int32_t key)
{
    return std::clamp(key, 0, KeyStateTable::kKeysPerTable - 1);
}

// Sends the position before the key, so the application knows the pointer's place when the key
// arrives. Both events share one MouseEvent, and the counted pointers keep them alive while they
// are handled.
void Post(float x, float y, int32_t engineKey, bool pressed)
{
    Ptr<MouseEvent> mouse(new MouseEvent(x, y));
    HandleApplicationEvent(mouse.Get());
    Ptr<KeyEvent> key(new KeyEvent());
    key->Set(INPUT_MOUSE, engineKey, 0, pressed, mouse.Get());
    HandleApplicationEvent(key.Get());
}

} // namespace

KeyStateTable::KeyStateTable() : mMouseX(0.0f), mMouseY(0.0f), mMotionX(0.0f), mMotionY(0.0f) {}

KeyStateTable::~KeyStateTable()
{
    SetDeviceCount(0);
}

void KeyStateTable::OnInputEvents(Array<InputEvent>* queue)
{
    if (queue == nullptr)
        return;
    for (int32_t i = 0; i < queue->GetQuantity(); ++i) {
        InputEvent& event = (*queue)[i];
        // Overwrites the device's own stamp, because the pending events are later compared with
        // times of the application's clock.
        event.time = GetApplicationTime();
        mPending.Append(event);
    }
}

// Grows or shrinks to the clamped count; a count of 5 gives 3 tables. The array holds bare
// pointers, so surplus tables are deleted before it is shortened.
void KeyStateTable::SetDeviceCount(int32_t count)
{
    count = std::clamp(count, 0, kMaxDeviceKinds);
    for (int32_t i = count; i < mTables.GetQuantity(); ++i)
        delete mTables[i];
    const int32_t old = mTables.GetQuantity();
    if (count <= old) {
        mTables.SetQuantity(count);
        return;
    }
    for (int32_t i = old; i < count; ++i) {
        Array<float>* table = new Array<float>(kKeysPerTable);
        table->SetQuantity(kKeysPerTable);
        mTables.Append(table);
    }
}

void KeyStateTable::PostMouseEvents()
{
    bool positionChanged = false;
    bool keyPosted = false;
    for (int32_t i = 0; i < mPending.GetQuantity(); ++i) {
        const InputEvent event = mPending[i];
        if (event.device != INPUT_MOUSE)
            continue;
        // Stays -1 for events that post no key: positions, motion, resets and unknown keys.
        int32_t engineKey = -1;
        switch (event.key) {
        case kMousePositionX:
            mMouseX = event.value;
            positionChanged = true;
            break;
        case kMousePositionY:
            mMouseY = event.value;
            positionChanged = true;
            break;
        case kMouseMotionX:
            // Motion adds up until GetMouseDelta takes it, while a position simply replaces the
            // last one.
            mMotionX += event.value;
            break;
        case kMouseMotionY:
            mMotionY += event.value;
            break;
        case kMouseWheel:
            engineKey = event.value >= 0.0f ? kKeyWheelUp : kKeyWheelDown;
            break;
        case kMouseButtonLeft:
            engineKey = kKeyMouseLeft;
            break;
        case kMouseButtonRight:
            engineKey = kKeyMouseRight;
            break;
        case kMouseButtonMiddle:
            engineKey = kKeyMouseMiddle;
            break;
        case kInputResetKey:
            break;
        default:
            LogErrorTo(gLogInput, "unknown mouse key %d", event.key);
            break;
        }
        if (engineKey < 0)
            continue;
        // The position reached at this point of the walk: a click after a move carries the move.
        Post(mMouseX, mMouseY, engineKey, event.value > 0.0f);
        keyPosted = true;
    }
    // Moves without a key are merged: three moves in one pass send one mouse event with the last
    // position.
    if (!keyPosted && positionChanged) {
        Ptr<MouseEvent> mouse(new MouseEvent(mMouseX, mMouseY));
        HandleApplicationEvent(mouse.Get());
    }
}

void KeyStateTable::ApplyEventsUntil(double time)
{
    int32_t walked = 0;
    for (; walked < mPending.GetQuantity(); ++walked) {
        const InputEvent& event = mPending[walked];
        // Later events wait, and every event behind them with them.
        if (event.time > time)
            break;
        // A skipped event still counts as walked, so it leaves the list instead of blocking it.
        if (event.device < 0 || event.device >= kMaxDeviceKinds)
            continue;
        // The table must exist before it is indexed below.
        if (event.device >= mTables.GetQuantity())
            SetDeviceCount(event.device + 1);
        Array<float>& table = *mTables[event.device];
        if (event.key == kInputResetKey) {
            for (int32_t key = 0; key < kResetKeys; ++key)
                table[key] = event.value;
        } else if (event.key >= 0) {
            // Negative keys, such as the pointer's position and motion, are kept out by the test
            // above; clamping would write them into entry 0.
            table[ClampKey(event.key)] = event.value;
        }
    }
    if (walked == 0)
        return;
    const int32_t remaining = mPending.GetQuantity() - walked;
    for (int32_t i = 0; i < remaining; ++i)
        mPending[i] = mPending[walked + i];
    mPending.SetQuantity(remaining);
}

float KeyStateTable::GetKeyState(int32_t device, int32_t key, double time)
{
    if (device < 0 || device >= kMaxDeviceKinds)
        return 0.0f;
    if (device >= mTables.GetQuantity())
        SetDeviceCount(device + 1);
    float result = (*mTables[device])[ClampKey(key)];
    for (const InputEvent& event : mPending) {
        // Stopping here relies on the pending events standing in time order, which holds as they
        // are stamped on arrival and appended.
        if (event.time > time)
            break;
        if (event.device != device)
            continue;
        if (event.key == kInputResetKey)
            result = 0.0f;
        else if (event.key == key)
            result = event.value;
    }
    return result;
}

void KeyStateTable::GetMousePosition(float& x, float& y)
{
    x = mMouseX;
    y = mMouseY;
}

// Reading consumes the sums: a summed motion of 250 gives 0.25, and a second call straight after
// gives 0. Two callers would thus split the motion between them.
void KeyStateTable::GetMouseDelta(float& x, float& y)
{
    x = mMotionX / 1000.0f;
    y = mMotionY / 1000.0f;
    mMotionX = 0.0f;
    mMotionY = 0.0f;
}

} // namespace Ro3
