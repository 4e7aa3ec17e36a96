#pragma once
// What the input layer takes from the running application: its clock, which
// stamps input events, and its event handling, which receives the mouse and
// key events made from input.
namespace Ro3 {

class Event;

// The application's current time in seconds; 0 without a system or application.
double GetApplicationTime();
// Hands the event to the application's event handling; nothing without one.
void HandleApplicationEvent(Event* event);

} // namespace Ro3
