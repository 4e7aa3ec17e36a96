// The key-state table: key values per device kind, the look-ahead over
// pending events, the pointer and its motion, and the mouse and key events it
// hands to the application.
#include "media/input/KeyStateTable.h"

#include "InputTestDoubles.h"
#include "core/system/LogCategories.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KeyStateTableTestLocal {

using namespace Ro3Test;

// Kinds are 0 for the keyboard, 1 for the mouse and 2 for a joystick. Key -1 is a reset of its
// kind, keys from -1000 down are axes and motion, 1000 up are mouse buttons and 2000 up joystick
// buttons.
struct Input {
    int32_t device;
    int32_t key;
    float value;
};

// The events of one pass, handed over at the application's time; then the
// pass's mouse events are posted and the events up to that time applied,
// when asked for.
struct Pass {
    double time;
    std::vector<Input> events;
    bool post;
    bool apply;
};

// Asks for a key's value as of `time`: pending events stamped up to then count, though they have
// not been applied.
struct Query {
    int32_t device;
    int32_t key;
    double time;
    float expected;
};

// All passes run first, then all queries, so a query sees what the last pass left behind, even
// when it asks about an earlier time.
struct Case {
    const char* name;
    std::vector<Pass> passes;
    std::vector<Query> queries;
    // What the application was handed, in order.
    std::vector<std::string> posted;
    // Tables after the queries; 0 leaves it unchecked.
    int32_t tables;
};

void Feed(Ro3::KeyStateTable& table, JournalApplication& application, const Pass& pass)
{
    application.time = pass.time;
    // The queue ends with this call, while later passes and queries still see its events, so the
    // table has to keep its own copies.
    Ro3::Array<Ro3::InputEvent> queue;
    for (const Input& input : pass.events) {
        Ro3::InputEvent event;
        event.device = input.device;
        event.key = input.key;
        event.value = input.value;
        // The table stamps events with the application's time, not the device's.
        event.time = -100.0;
        queue.Append(event);
    }
    table.OnInputEvents(&queue);
    // The table writes its stamp into the caller's queue, which is why the check can read the same
    // events again.
    for (const Ro3::InputEvent& event : queue)
        EXPECT_EQ(event.time, pass.time);
    // Posting comes before applying, so the pass's mouse events are still pending when they are
    // turned into application events. With `post` false they wait for a later pass that posts.
    if (pass.post)
        table.PostMouseEvents();
    if (pass.apply)
        table.ApplyEventsUntil(pass.time);
}

TEST(KeyStateTable, KeysPointerAndPostedEventsFollowTheRules)
{
    // The stopping rule of the look-ahead, in numbers: key 5 gets 1 at 1.0, 0 at 3.0 and 0.25 at
    // 2.0, in that queue order. Applying up to 2.5 takes the first and stops at the second, so the
    // event of 2.0 behind it stays unseen and the key reads 1. Asked at 3.0, all of them count and
    // the last one in the queue wins, giving 0.25.
    const Case cases[] = {
        {"press and release in one pass end released",
         {{1.0, {{0, 30, 1.0f}, {0, 30, 0.0f}}, false, false}},
         {{0, 30, 1.0, 0.0f}},
         {},
         1},
        {"the look-ahead sees a pending press before it is applied",
         {{1.0, {{0, 57, 1.0f}}, false, false}},
         {{0, 57, 1.0, 1.0f}, {0, 57, 0.5, 0.0f}},
         {},
         1},
        {"a mouse reset clears keys below 256 and keeps the buttons",
         {{1.0, {{1, 1000, 1.0f}, {1, 1003, 1.0f}, {1, 200, 1.0f}}, false, true},
          {2.0, {{1, -1, 0.0f}}, false, true}},
         {{1, 1000, 2.0, 1.0f}, {1, 1003, 2.0, 1.0f}, {1, 200, 2.0, 0.0f}},
         {},
         2},
        {"a pending reset reads as 0 for every key of its kind",
         {{1.0, {{0, 1000, 1.0f}}, false, true}, {2.0, {{0, -1, 0.0f}}, false, false}},
         {{0, 1000, 2.0, 0.0f}, {0, 1000, 1.5, 1.0f}},
         {},
         1},
        {"asking for a joystick key makes the mouse and joystick tables",
         {},
         {{2, 2005, 0.0, 0.0f}},
         {},
         3},
        {"no table for a kind beyond the joystick, nor for a negative kind",
         {{1.0, {{7, 5, 1.0f}, {-3, 5, 1.0f}}, false, true}},
         {{7, 5, 1.0, 0.0f}, {-3, 5, 1.0, 0.0f}, {0, 5, 1.0, 0.0f}},
         {},
         1},
        {"keys from 4000 up write and read the last entry; negative keys read the first",
         {{1.0, {{0, 4000, 1.0f}, {0, 0, 0.5f}}, false, true}},
         {{0, 3999, 1.0, 1.0f}, {0, 123456, 1.0, 1.0f}, {0, -7, 1.0, 0.5f}},
         {},
         1},
        {"the look-ahead stops at the first later event, even before earlier ones",
         {{1.0, {{0, 5, 1.0f}}, false, false}, {3.0, {{0, 5, 0.0f}}, false, false},
          {2.0, {{0, 5, 0.25f}}, false, false}, {2.5, {}, false, true}},
         {{0, 5, 2.5, 1.0f}, {0, 5, 3.0, 0.25f}},
         {},
         1},
        {"joystick axes change no table, its buttons do",
         {{1.0, {{2, -2000, 1.0f}, {2, 2001, 1.0f}}, false, true}},
         {{2, 0, 1.0, 0.0f}, {2, 3999, 1.0, 0.0f}, {2, 2001, 1.0, 1.0f}},
         {},
         3},
        {"moves alone post one mouse event at the last position",
         {{1.0, {{1, -1000, 0.1f}, {1, -1001, 0.2f}, {1, -1000, 0.3f}, {1, -1003, 5.0f}}, true, true}},
         {},
         {"mouse 0.3 0.2"},
         2},
        {"a click after a move carries the move; press and release have the keyboard's state bytes",
         {{1.0, {{1, -1000, 0.25f}, {1, -1001, 0.5f}, {1, 1000, 1.0f}, {1, -1000, 0.75f}, {1, 1000, 0.0f}},
           true, true}},
         {{1, 1000, 1.0, 0.0f}},
         {"mouse 0.25 0.5", "key 1 19 0 0.25 0.5", "mouse 0.75 0.5", "key 1 19 1 0.75 0.5"},
         2},
        {"the buttons and the wheel become engine keys; the wheel presses only forward",
         {{1.0, {{1, 1001, 1.0f}, {1, 1002, 1.0f}, {1, -1005, -1.0f}, {1, -1005, 1.0f}, {1, -1005, 0.0f}},
           true, false}},
         {},
         {"mouse 0 0", "key 1 21 0 0 0", "mouse 0 0", "key 1 20 0 0 0", "mouse 0 0", "key 1 23 1 0 0",
          "mouse 0 0", "key 1 22 0 0 0", "mouse 0 0", "key 1 22 1 0 0"},
         1},
        {"events of the pass before posting come in the next pass",
         {{1.0, {}, true, true}, {1.0, {{1, 1000, 1.0f}}, false, false}, {2.0, {}, true, true}},
         {},
         {"mouse 0 0", "key 1 19 0 0 0"},
         2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Declared before the table so that it outlives it; the table takes its time from the
        // running application and posts its events there.
        RunningApplication running;
        Ro3::KeyStateTable table;
        // Starts with the keyboard's table alone, so a higher count at the end shows tables made
        // on demand. Applying a mouse event gives 2 and touching a joystick key gives 3, while
        // posting without applying leaves 1.
        table.SetDeviceCount(1);
        for (const Pass& pass : test.passes)
            Feed(table, running.application, pass);
        for (const Query& query : test.queries) {
            EXPECT_EQ(table.GetKeyState(query.device, query.key, query.time), query.expected)
                << query.device << "/" << query.key << " at " << query.time;
        }
        EXPECT_EQ(running.application.events, test.posted);
        if (test.tables != 0) {
            // Checked after the queries because asking for a key can itself make tables: the
            // joystick case has no passes and still ends with 3.
            EXPECT_EQ(table.GetDeviceCount(), test.tables);
        }
    }
}

TEST(KeyStateTable, MotionIsSummedAndTakenOnceDividedByAThousand)
{
    RunningApplication running;
    Ro3::KeyStateTable table;
    // Horizontal motion adds up to 30 + 20 = 50, read as 0.05, and vertical -10 reads as -0.01.
    // The 99 has the keyboard's kind and must not count.
    Feed(table, running.application,
         {1.0, {{1, -1003, 30.0f}, {1, -1004, -10.0f}, {1, -1003, 20.0f}, {0, -1003, 99.0f}}, true, true});
    float x = 0.0f;
    float y = 0.0f;
    table.GetMouseDelta(x, y);
    EXPECT_FLOAT_EQ(x, 0.05f);
    EXPECT_FLOAT_EQ(y, -0.01f);
    // Taking the motion sets the sums back to zero, so a second call in the same pass finds
    // nothing.
    table.GetMouseDelta(x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    // The platform system's names for the same.
    Feed(table, running.application, {2.0, {{1, -1003, 4.0f}, {1, -1000, 0.5f}, {1, -1001, 0.125f}}, false, false});
    // The single entry expected at the end also shows that the first pass, which had motion but no
    // move of the pointer, posted nothing.
    table.DispatchMouseEvents();
    table.TakeMouseMovement(x, y);
    // Only the 4 of the second pass is left, as the earlier 50 was taken already.
    EXPECT_FLOAT_EQ(x, 0.004f);
    table.GetMousePosition(x, y);
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, 0.125f);
    EXPECT_EQ(running.application.events, (std::vector<std::string>{"mouse 0.5 0.125"}));
}

TEST(KeyStateTable, AnUnknownMouseKeyIsLoggedAndPostsNothing)
{
    RunningApplication running;
    Ro3::KeyStateTable table;
    // The capture has to exist before the events are fed, since posting is what logs the keys.
    LogCapture log(Ro3::gLogInput, Ro3::LOG_ERROR);
    // Key 1003 can be held in the table, as the reset case above shows, but has no engine key to
    // post. The reset is no button either and posts nothing.
    Feed(table, running.application, {1.0, {{1, 1003, 1.0f}, {1, -1002, 1.0f}, {1, -1, 0.0f}}, true, true});
    EXPECT_TRUE(log.Contains("unknown mouse key 1003"));
    EXPECT_TRUE(log.Contains("unknown mouse key -1002"));
    EXPECT_TRUE(running.application.events.empty());
}

TEST(KeyStateTable, NewTablesStartAtZeroAndOldOnesKeepTheirValues)
{
    RunningApplication running;
    Ro3::KeyStateTable table;
    table.SetDeviceCount(1);
    Feed(table, running.application, {1.0, {{0, 10, 1.0f}}, false, true});
    // Growing from one table to three must carry over the value of key 10 in the first, while the
    // added tables read 0.
    table.SetDeviceCount(3);
    EXPECT_EQ(table.GetKeyState(0, 10, 1.0), 1.0f);
    EXPECT_EQ(table.GetKeyState(2, 10, 1.0), 0.0f);
    table.SetDeviceCount(1);
    EXPECT_EQ(table.GetDeviceCount(), 1);
    EXPECT_EQ(table.GetKeyState(0, 10, 1.0), 1.0f);
    // A huge count is held to the three kinds.
    table.SetDeviceCount(1 << 30);
    EXPECT_EQ(table.GetDeviceCount(), 3);
}

} // namespace KeyStateTableTestLocal
