#pragma once
// Input event scripts: bytes read as records of 13 bytes (an operation byte
// and three little-endian 32-bit words a, b, c) played against the desktop's
// input manager over a scripted source, with the key-state table and a
// collecting listener as its listeners. The fuzz target plays any bytes; the
// seed test writes the input tests' scenarios in this form and plays them.
//
// Operations (anything else is skipped):
//   0 keyboard item: offset a, data b, stamp c     1 mouse item, the same
//   2 joystick: axis a % 6 at b, button mask c      3 cursor (a, b), client size
//                                                     (low and high 16 bits of c, signed)
//   4 the manager's pass                            5 the table posts its mouse events
//   6 apply events until c / 1000 s (signed)        7 key state of device a, key b at c / 1000 s
//   8 insert kind a, key b, value (bits of c)      9 focus lost (a & 1: the mouse); b & 1 an
//                                                     overflow, b & 2 a failing read; c & 1 refuses
//                                                     acquiring
//  10 reset of kind a                              11 the mouse's position and motion are read
//  12 the clock reads c and is synchronised
#include "media/input/InputListener.h"
#include "media/input/KeyStateTable.h"
#include "media/input/WinInputManager.h"
#include "platform/window/FakeInputSource.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Ro3Fuzz {

inline constexpr size_t kInputRecordSize = 13;

struct InputRecord {
    uint8_t operation = 0;
    int32_t a = 0;
    uint32_t b = 0;
    uint32_t c = 0;
};

inline void AppendInputRecord(std::vector<uint8_t>& bytes, const InputRecord& record)
{
    bytes.push_back(record.operation);
    for (uint32_t word : {static_cast<uint32_t>(record.a), record.b, record.c}) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(word >> shift));
    }
}

inline uint32_t ReadInputWord(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

class InputScriptPlayer {
public:
    InputScriptPlayer() : mSource(new Ro3::FakeInputSource()), mManager(mSource)
    {
        Ro3::JoystickCapabilities stick;
        stick.name = "Script Stick";
        stick.axes = Ro3::kJoystickAxisSlots;
        stick.buttons = 32;
        for (int32_t axis = 0; axis < Ro3::kJoystickAxisSlots; ++axis)
            stick.axisMaximum[axis] = 65535;
        mSource->joysticks[0] = stick;
        // Centred: a joystick at rest says nothing.
        Ro3::JoystickState centred;
        for (uint32_t& axis : centred.axes)
            axis = 32768;
        mSource->joystickStates[0] = centred;
        mManager.CreateDevices();
        mManager.EnableDefaults();
        mManager.AddListener(&mTable);
        mManager.AddListener(&mCollector);
    }

    // Plays the whole records; false when an invariant broke: a key-state
    // table for a kind that does not exist, or an event the manager never queued.
    bool Play(const uint8_t* data, size_t size)
    {
        for (size_t at = 0; at + kInputRecordSize <= size; at += kInputRecordSize) {
            InputRecord record;
            record.operation = data[at];
            record.a = static_cast<int32_t>(ReadInputWord(data + at + 1));
            record.b = ReadInputWord(data + at + 5);
            record.c = ReadInputWord(data + at + 9);
            if (!Step(record))
                return false;
        }
        return true;
    }

    // "device/key/value" of what the listener after the table received, with
    // the key states read (operation 7) as "state d/k=v".
    const std::vector<std::string>& GetJournal() const { return mJournal; }
    Ro3::KeyStateTable& GetTable() { return mTable; }

private:
    class Collector : public Ro3::InputListener {
    public:
        explicit Collector(std::vector<std::string>& journal) : journal(journal) {}
        void OnInputEvents(Ro3::Array<Ro3::InputEvent>* queue) override
        {
            for (const Ro3::InputEvent& event : *queue) {
                journal.push_back(std::to_string(event.device) + "/" + std::to_string(event.key) + "/" +
                                  Number(event.value));
            }
            received += queue->GetQuantity();
        }
        std::vector<std::string>& journal;
        int64_t received = 0;
    };

    static std::string Number(float value)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
        return text;
    }

    static double Seconds(uint32_t word) { return static_cast<double>(static_cast<int32_t>(word)) / 1000.0; }

    bool Step(const InputRecord& record)
    {
        switch (record.operation) {
        case 0:
        case 1: {
            Ro3::FakeInputSource::DeviceScript& device = record.operation == 0 ? *mSource->keyboards[0] : *mSource->mouse;
            device.items.push_back({static_cast<uint32_t>(record.a), record.b, record.c});
            ++mItems;
            break;
        }
        case 2: {
            Ro3::JoystickState& state = mSource->joystickStates[0];
            state.axes[static_cast<uint32_t>(record.a) % Ro3::kJoystickAxisSlots] = record.b;
            state.buttons = record.c;
            break;
        }
        case 3:
            mSource->cursorX = record.a;
            mSource->cursorY = static_cast<int32_t>(record.b);
            mSource->clientWidth = static_cast<int16_t>(record.c & 0xFFFF);
            mSource->clientHeight = static_cast<int16_t>(record.c >> 16);
            break;
        case 4:
            mManager.Update();
            ++mPasses;
            break;
        case 5:
            mTable.PostMouseEvents();
            break;
        case 6:
            mTable.ApplyEventsUntil(Seconds(record.c));
            break;
        case 7: {
            const float value = mTable.GetKeyState(record.a, static_cast<int32_t>(record.b), Seconds(record.c));
            mJournal.push_back("state " + std::to_string(record.a) + "/" +
                               std::to_string(static_cast<int32_t>(record.b)) + "=" + Number(value));
            break;
        }
        case 8: {
            float value = 0.0f;
            std::memcpy(&value, &record.c, sizeof(value));
            mManager.InsertEvent(record.a, static_cast<int32_t>(record.b), value);
            ++mItems;
            break;
        }
        case 9: {
            Ro3::FakeInputSource::DeviceScript& device = (record.a & 1) != 0 ? *mSource->mouse : *mSource->keyboards[0];
            device.LoseFocus();
            device.overflow = (record.b & 1) != 0;
            if ((record.b & 2) != 0)
                device.failures.push_back(static_cast<int32_t>(record.c));
            device.acquireResult = (record.c & 1) != 0 ? -1 : 0;
            break;
        }
        case 10:
            mManager.ResetDevice(record.a);
            ++mItems;
            break;
        case 11: {
            float x = 0.0f;
            float y = 0.0f;
            mTable.GetMousePosition(x, y);
            mTable.GetMouseDelta(x, y);
            break;
        }
        case 12:
            mSource->milliseconds = record.c;
            mManager.SynchronizeTime();
            break;
        default:
            break;
        }
        if (mTable.GetDeviceCount() > Ro3::KeyStateTable::kMaxDeviceKinds)
            return false;
        // Every item can give at most a handful of events (a mouse poll adds
        // positions and buttons, a joystick poll its axes and buttons).
        const int64_t bound = (mItems + 1) * 8 + mPasses * 64;
        return mCollector.received <= bound && mTable.GetPending().GetQuantity() <= bound;
    }

    Ro3::FakeInputSource* mSource;
    Ro3::WinInputManager mManager;
    Ro3::KeyStateTable mTable;
    std::vector<std::string> mJournal;
    Collector mCollector{mJournal};
    int64_t mItems = 0;
    int64_t mPasses = 0;
};

} // namespace Ro3Fuzz
