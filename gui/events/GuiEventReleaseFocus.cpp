/*
 * Aims the event at the Ro3.GuiButton type, looked up by name on each construction.
 */
#include "gui/events/GuiEventReleaseFocus.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiEventReleaseFocus, "Ro3.GuiEventReleaseFocus", GuiEvent);

GuiEventReleaseFocus::GuiEventReleaseFocus() : GuiEvent(FindTargetType("Ro3.GuiButton")) {}

} // namespace Ro3
