/*
 * Turns input events into short strings that tests can compare whole. A scripted device's poll
 * hands its queued inserts to the manager, and the listeners get the resulting queue: one writes
 * it out at once, the other keeps the events until a test takes them.
 */
#include "InputTestDoubles.h"

#include "media/input/InputManager.h"
#include "media/input/KeyEvent.h"
#include "media/input/MouseEvent.h"

#include <cstdio>

namespace Ro3Test {

namespace {
// %g keeps six significant digits and drops trailing zeros, so 1.0f gives "1" and 0.3f gives "0.3"
// despite the widening to double.
std::string InputDoublesNumber(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}
} // namespace

std::string DescribeEvent(Ro3::Event* event)
{
    if (const Ro3::MouseEvent* mouse = dynamic_cast<const Ro3::MouseEvent*>(event))
        return "mouse " + InputDoublesNumber(mouse->GetX()) + " " + InputDoublesNumber(mouse->GetY());
    if (const Ro3::KeyEvent* key = dynamic_cast<const Ro3::KeyEvent*>(event)) {
        std::string text = "key " + std::to_string(key->GetDevice()) + " " + std::to_string(key->GetKey()) + " " +
                           std::to_string(key->GetState());
        if (const Ro3::MouseEvent* mouse = key->GetMouseEvent())
            return text + " " + InputDoublesNumber(mouse->GetX()) + " " + InputDoublesNumber(mouse->GetY());
        return text + " -";
    }
    return "other";
}

void ScriptedDevice::Poll(Ro3::InputManager* manager)
{
    ++polls;
    journal.push_back("poll");
    std::vector<Insert> inserts;
    // Swapping empties `next` before the first insert, so an entry goes in with one poll only.
    inserts.swap(next);
    for (const Insert& insert : inserts)
        manager->InsertEvent(this, insert.key, insert.time, insert.value);
}

void JournalListener::OnInputEvents(Ro3::Array<Ro3::InputEvent>* queue)
{
    ++calls;
    for (const Ro3::InputEvent& event : *queue) {
        journal.push_back(name + ":" + std::to_string(event.device) + "/" + std::to_string(event.key) + "/" +
                          InputDoublesNumber(event.value));
    }
    // Runs after the entries are written, so the callback finds them in the journal already.
    if (during)
        during();
}

void CollectingListener::OnInputEvents(Ro3::Array<Ro3::InputEvent>* queue)
{
    for (const Ro3::InputEvent& event : *queue)
        events.push_back(event);
}

std::vector<std::string> CollectingListener::Take()
{
    std::vector<std::string> described;
    for (const Ro3::InputEvent& event : events) {
        described.push_back(std::to_string(event.device) + "/" + std::to_string(event.key) + "/" +
                            InputDoublesNumber(event.value));
    }
    // Without clearing, the next call would return these events again.
    events.clear();
    return described;
}

} // namespace Ro3Test
