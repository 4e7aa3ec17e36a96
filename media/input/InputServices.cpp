/*
 * Connects the input layer to the application and the modes, which reach it through function
 * pointers and an access object instead of its types. A static initializer fills those slots at
 * start-up; until it has run they do not hold these functions. The input manager has to exist
 * before the key-state table, whose factory takes it to register the table as a listener. Key
 * events cross the border as plain fields or as base events, which are cast back to their input
 * types here.
 */
#include "media/input/InputServices.h"

#include "app/application/EventTypes.h"
#include "app/application/ServiceFactories.h"
#include "app/modes/InputEventAccess.h"
#include "app/system/PlatformFactories.h"
#include "media/input/KeyEvent.h"
#include "media/input/KeyStateTable.h"
#include "media/input/MouseEvent.h"
#include "media/input/WinInputManager.h"

namespace Ro3 {

namespace {

// Scroll buttons belong to the GUI, which stands above this layer: they are
// told by their type's name.
constexpr const char* kScrollButtonEventType = "Ro3.GuiEventScrollButtonPressed";

// Holds no state. The getters cast the base event, and one of another type gives a neutral answer:
// position 0, 0, device -1 or a null pointer.
class InputEvents : public InputEventAccess {
public:
    bool IsMouseEvent(const Event& event) override { return event.IsDerived(MouseEvent::TYPE); }
    bool IsKeyEvent(const Event& event) override { return event.IsDerived(KeyEvent::TYPE); }
    bool IsScrollButtonEvent(const Event& event) override { return IsOfTypeName(&event, kScrollButtonEventType); }
    void GetMousePosition(const Event& mouseEvent, float& x, float& y) override
    {
        const MouseEvent* mouse = dynamic_cast<const MouseEvent*>(&mouseEvent);
        x = mouse != nullptr ? mouse->GetX() : 0.0f;
        y = mouse != nullptr ? mouse->GetY() : 0.0f;
    }
    int32_t GetKeyDevice(const Event& keyEvent) override
    {
        const KeyEvent* key = dynamic_cast<const KeyEvent*>(&keyEvent);
        return key != nullptr ? key->GetDevice() : -1;
    }
    Event* GetKeyMouseEvent(const Event& keyEvent) override
    {
        const KeyEvent* key = dynamic_cast<const KeyEvent*>(&keyEvent);
        return key != nullptr ? key->GetMouseEvent() : nullptr;
    }
    Ptr<Event> NewMouseEvent(float x, float y) override { return new MouseEvent(x, y); }
    // Takes device, key, character and pressed state from the source but attaches the given mouse
    // event instead of the source's own. A null mouseEvent, or one of another type, leaves the new
    // event without one.
    Ptr<Event> NewKeyEvent(const Event& keyEvent, Event* mouseEvent) override
    {
        const KeyEvent* source = dynamic_cast<const KeyEvent*>(&keyEvent);
        if (source == nullptr)
            return nullptr;
        Ptr<KeyEvent> key(new KeyEvent());
        key->Set(source->GetDevice(), source->GetKey(), source->GetValue(), source->IsPressed(),
                 dynamic_cast<MouseEvent*>(mouseEvent));
        return Ptr<Event>(key);
    }
};

// Built on first use, so it is ready when the installation runs during static initialization.
InputEvents& GetInputEvents()
{
    static InputEvents events;
    return events;
}

InputManagerAccess* CreateInputManager(SdlWindow* window)
{
    WinInputManager* manager = new WinInputManager(window, nullptr);
    manager->CreateDevices();
    manager->EnableDefaults();
    return manager;
}

KeyStateAccess* CreateKeyStateTable(InputManagerAccess* inputManager)
{
    KeyStateTable* table = new KeyStateTable();
    // If the cast fails the table is still returned, but nothing feeds it events.
    if (InputManager* manager = dynamic_cast<InputManager*>(inputManager))
        manager->AddListener(table);
    return table;
}

// State 0 means pressed and any other value a release, so a state of 5 reads back through
// ReadKeyEvent as 1. The mouse event at 0, 0 is held by the key event's counted pointer.
Event* CreateKeyEvent(const KeyEventFields& fields)
{
    KeyEvent* key = new KeyEvent();
    key->Set(fields.device, fields.key, fields.value, fields.state == 0, new MouseEvent(0.0f, 0.0f));
    return key;
}

// Leaves the fields untouched when it returns false.
bool ReadKeyEvent(const Event& event, KeyEventFields& fields)
{
    const KeyEvent* key = dynamic_cast<const KeyEvent*>(&event);
    if (key == nullptr)
        return false;
    fields.device = key->GetDevice();
    fields.key = key->GetKey();
    fields.value = key->GetValue();
    fields.state = key->GetState();
    return true;
}

} // namespace

void InstallInputServices()
{
    PlatformFactories& platform = GetPlatformFactories();
    platform.inputManager = &CreateInputManager;
    platform.keyStateTable = &CreateKeyStateTable;
    platform.keyEvent = &CreateKeyEvent;
    GetServiceFactories().keyEventReader = &ReadKeyEvent;
    SetInputEventAccess(&GetInputEvents());
}

namespace {

// The comma expression runs the installation and then yields true.
const bool gInputServicesInstalled = (InstallInputServices(), true);

} // namespace

} // namespace Ro3
