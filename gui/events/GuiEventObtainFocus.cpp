/*
 * Aims the event at the type registered as Ro3.GuiButton, looked up on construction.
 */
#include "gui/events/GuiEventObtainFocus.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiEventObtainFocus, "Ro3.GuiEventObtainFocus", GuiEvent);

GuiEventObtainFocus::GuiEventObtainFocus() : GuiEvent(FindTargetType("Ro3.GuiButton")) {}

} // namespace Ro3
