// The input manager's queue, devices and listeners, with scripted devices and
// listeners that write what reaches them into one journal.
#include "media/input/InputManager.h"

#include "InputTestDoubles.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace InputManagerTestLocal {

using namespace Ro3Test;
using Journal = std::vector<std::string>;

// A manager over devices the test makes.
class TestManager : public Ro3::InputManager {
public:
    // Makes nothing and reports success: the tests fill the device lists through Add instead.
    bool CreateDevices() override { return true; }
    // Puts the device into the inherited list of its kind: 0 goes to the keyboards, 1 to the mice
    // and every other number to the joysticks. Being listed is not being enabled, so a test still
    // has to call EnableDevice or EnableDefaults. The pointer comes back for scripting the device;
    // the tests do not delete it.
    ScriptedDevice* Add(int32_t kind, const char* name = "scripted")
    {
        ScriptedDevice* device = new ScriptedDevice(kind, name);
        (kind == 0 ? mKeyboards : kind == 1 ? mMice : mJoysticks).Append(device);
        return device;
    }
};

// Keeps the list's order, because the tests compare it to show where enabling and disabling put a
// device.
std::vector<std::string> Names(const Ro3::Array<Ro3::InputDevice*>& devices)
{
    std::vector<std::string> names;
    for (Ro3::InputDevice* device : devices)
        names.push_back(device->GetName().GetText());
    return names;
}

TEST(InputManager, AnEmptyQueuePollsEveryDeviceAndCallsNoListener)
{
    TestManager manager;
    ScriptedDevice* keyboard = manager.Add(0);
    ScriptedDevice* mouse = manager.Add(1);
    manager.EnableDevice(keyboard);
    manager.EnableDevice(mouse);
    Journal journal;
    JournalListener listener(journal, "a");
    manager.AddListener(&listener);

    manager.Update();
    EXPECT_EQ(keyboard->polls, 1);
    EXPECT_EQ(mouse->polls, 1);
    EXPECT_TRUE(journal.empty());
    // An empty journal would also fit a listener called with an empty queue; the call count rules
    // that out.
    EXPECT_EQ(listener.calls, 0);

    // The script gives key, value and time, and the kind comes from the device: {1000, 1.0f, 0.5}
    // from a mouse is journaled as "1/1000/1" behind the listener's own "a:". The time does not
    // show in the text.
    mouse->next = {{1000, 1.0f, 0.5}};
    manager.Update();
    EXPECT_EQ(journal, (Journal{"a:1/1000/1"}));
    EXPECT_EQ(listener.calls, 1);
    // The queue went with the pass.
    journal.clear();
    manager.Update();
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(manager.GetQueuedEventCount(), 0);
}

TEST(InputManager, EveryListenerGetsTheWholeQueueInInsertionOrder)
{
    TestManager manager;
    ScriptedDevice* joystick = manager.Add(2);
    manager.EnableDevice(joystick);
    Journal journal;
    JournalListener first(journal, "a");
    JournalListener second(journal, "b");
    manager.AddListener(&first);
    manager.AddListener(&second);
    // The listener learns the device count when it is added, before a pass has run.
    EXPECT_EQ(first.deviceCounts, (std::vector<int32_t>{1}));

    // Inserted before the pass, then by the device during it.
    manager.InsertEvent(0, 30, 2.0, 1.0f);
    joystick->next = {{2001, 1.0f, 3.0}, {-2000, -0.5f, 3.0}};
    manager.Update();
    // The entries are grouped by listener, not by event: a gets all three before b gets its first.
    // The event inserted by hand leads each group, since it was queued before Update polled the
    // joystick.
    EXPECT_EQ(journal, (Journal{"a:0/30/1", "a:2/2001/1", "a:2/-2000/-0.5", "b:0/30/1", "b:2/2001/1",
                                "b:2/-2000/-0.5"}));
}

TEST(InputManager, ARemovedListenerGetsNothingAndTheOthersKeepTheirOrder)
{
    TestManager manager;
    Journal journal;
    JournalListener a(journal, "a");
    JournalListener b(journal, "b");
    JournalListener c(journal, "c");
    manager.AddListener(&a);
    manager.AddListener(&b);
    manager.AddListener(&c);
    manager.RemoveListener(&b);
    manager.InsertEvent(1, 1001, 1.0f);
    manager.Update();
    EXPECT_EQ(journal, (Journal{"a:1/1001/1", "c:1/1001/1"}));

    // One listener removes the next and adds another during the pass: the
    // list is walked by index, so the removed one is skipped and the new one
    // is reached in the same pass.
    journal.clear();
    JournalListener d(journal, "d");
    // Runs while a is being handed the queue. The list is a, c at that point; with c gone and d
    // appended it is a, d, so the walk's next index finds d.
    a.during = [&]() {
        manager.RemoveListener(&c);
        manager.AddListener(&d);
    };
    manager.InsertEvent(1, 1002, 0.0f);
    manager.Update();
    EXPECT_EQ(journal, (Journal{"a:1/1002/0", "d:1/1002/0"}));
}

TEST(InputManager, EnablingTwiceListsTheDeviceOnceAndDisablingMovesTheLastIntoTheGap)
{
    TestManager manager;
    ScriptedDevice* first = manager.Add(0, "first");
    ScriptedDevice* second = manager.Add(1, "second");
    ScriptedDevice* third = manager.Add(2, "third");
    manager.EnableDevice(first);
    manager.EnableDevice(first);
    EXPECT_EQ(Names(manager.GetEnabledDevices()), (std::vector<std::string>{"first"}));
    // Each EnableDevice disables first and then enables, which is why the second call leaves one
    // entry and not two.
    EXPECT_EQ(first->journal, (Journal{"disable", "enable", "disable", "enable"}));

    manager.EnableDevice(second);
    manager.EnableDevice(third);
    // The list is first, second, third here. Index 0 falls free and third moves into it, so the
    // order of enabling does not survive a disable.
    manager.DisableDevice(first);
    EXPECT_EQ(Names(manager.GetEnabledDevices()), (std::vector<std::string>{"third", "second"}));
    EXPECT_FALSE(manager.IsDeviceEnabled(first));
    EXPECT_TRUE(manager.IsDeviceEnabled(second));

    // A device whose Enable fails is listed all the same.
    first->enables = false;
    manager.EnableDevice(first);
    EXPECT_TRUE(manager.IsDeviceEnabled(first));
    // Null devices and listeners change nothing.
    manager.EnableDevice(nullptr);
    manager.DisableDevice(nullptr);
    manager.AddListener(nullptr);
    EXPECT_EQ(manager.GetEnabledDevices().GetQuantity(), 3);
}

TEST(InputManager, AResetIsTheKindWithKeyMinusOneValueZeroAtTheApplicationsTime)
{
    RunningApplication running;
    running.application.time = 12.5;
    TestManager manager;
    ScriptedDevice* mouse = manager.Add(1);
    Journal journal;
    struct TimeListener : Ro3::InputListener {
        void OnInputEvents(Ro3::Array<Ro3::InputEvent>* queue) override
        {
            // The events are copied whole, because the journal's text leaves out the time that is
            // checked below.
            for (const Ro3::InputEvent& event : *queue)
                events.push_back(event);
        }
        std::vector<Ro3::InputEvent> events;
    } listener;
    manager.AddListener(&listener);
    manager.ResetDevice(mouse);
    // A reset can name a kind by number as well as a device. No joystick was added here, and the
    // event for kind 2 is queued all the same.
    manager.ResetDevice(2);
    // The forms without a time take the application's as well.
    manager.InsertEvent(mouse, -1003, 4.0f);
    manager.Update();
    ASSERT_EQ(listener.events.size(), 3u);
    const struct {
        int32_t device, key;
        float value;
    } expected[] = {{1, -1, 0.0f}, {2, -1, 0.0f}, {1, -1003, 4.0f}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(listener.events[i].device, expected[i].device) << i;
        EXPECT_EQ(listener.events[i].key, expected[i].key) << i;
        EXPECT_EQ(listener.events[i].value, expected[i].value) << i;
        EXPECT_EQ(listener.events[i].time, 12.5) << i;
    }
}

TEST(InputManager, DefaultsNeedAKeyboardAndTakeTheFirstOfEachKind)
{
    {
        TestManager manager;
        manager.Add(1);
        LogCapture log;
        EXPECT_FALSE(manager.EnableDefaults());
        EXPECT_TRUE(log.Contains("InputManager::EnableDefaults: no keyboard found"));
        // Without a keyboard nothing is enabled, not even the mouse that is there.
        EXPECT_EQ(manager.GetEnabledDevices().GetQuantity(), 0);
    }
    {
        TestManager manager;
        manager.Add(0, "keyboard");
        manager.Add(0, "second keyboard");
        manager.Add(1, "mouse");
        LogCapture log;
        EXPECT_TRUE(manager.EnableDefaults());
        EXPECT_EQ(Names(manager.GetEnabledDevices()), (std::vector<std::string>{"keyboard", "mouse"}));
        EXPECT_TRUE(log.Contains("Enabling inputdevice 'keyboard', type=0, keys=0, axes=0"));
    }
    {
        TestManager manager;
        // The stick is added first yet enabled last: the order follows the kinds, not the adding.
        // A missing mouse is no failure.
        manager.Add(2, "stick");
        manager.Add(0, "keyboard");
        EXPECT_TRUE(manager.EnableDefaults());
        EXPECT_EQ(Names(manager.GetEnabledDevices()), (std::vector<std::string>{"keyboard", "stick"}));
    }
}

// Raising the input category must not write out what was typed.
TEST(InputManager, KeyboardEventsAreNotLoggedWhileMouseAndJoystickEventsAre)
{
    TestManager manager;
    LogCapture log(Ro3::gLogInput, Ro3::LOG_DEBUG);
    manager.InsertEvent(0, 30, 1.0, 1.0f);
    manager.InsertEvent(1, 1000, 1.0, 1.0f);
    manager.InsertEvent(2, 2003, 1.0, 0.0f);
    EXPECT_FALSE(log.Contains("for device 0"));
    EXPECT_FALSE(log.Contains("key 30"));
    EXPECT_TRUE(log.Contains("Input: Inserted event for device 1, key 1000, pressed 1.000000"));
    EXPECT_TRUE(log.Contains("Input: Inserted event for device 2, key 2003, pressed 0.000000"));
    // The keyboard's event is queued like the others; just its log line is left out.
    EXPECT_EQ(manager.GetQueuedEventCount(), 3);
}

// Another thread inserts while the passes run: nothing is lost or doubled.
TEST(InputManager, EventsInsertedFromAnotherThreadEachArriveOnce)
{
    TestManager manager;
    struct Counter : Ro3::InputListener {
        void OnInputEvents(Ro3::Array<Ro3::InputEvent>* queue) override
        {
            for (const Ro3::InputEvent& event : *queue)
                keys.push_back(event.key);
        }
        std::vector<int32_t> keys;
    } counter;
    manager.AddListener(&counter);
    constexpr int32_t kEvents = 2000;
    std::atomic<bool> done(false);
    std::thread inserter([&]() {
        for (int32_t key = 0; key < kEvents; ++key)
            manager.InsertEvent(0, key, 0.0, 1.0f);
        done = true;
    });
    // The passes run on this thread, so the listener's vector is touched by this thread alone and
    // needs no lock.
    while (!done)
        manager.Update();
    inserter.join();
    // Events inserted after the loop's last pass but before the flag was set are still queued.
    // With the inserter joined, this pass collects them.
    manager.Update();
    ASSERT_EQ(counter.keys.size(), static_cast<size_t>(kEvents));
    // Keys were inserted counting up from 0, so a key equal to its index proves the order as well
    // as the number.
    for (int32_t key = 0; key < kEvents; ++key)
        ASSERT_EQ(counter.keys[key], key);
}

} // namespace InputManagerTestLocal
