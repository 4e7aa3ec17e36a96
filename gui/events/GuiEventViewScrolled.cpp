#include "gui/events/GuiEventViewScrolled.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiEventViewScrolled, "Ro3.GuiEventViewScrolled", GuiEvent);

} // namespace Ro3
