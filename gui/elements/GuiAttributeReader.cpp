#include "gui/elements/GuiAttributeReader.h"

namespace Ro3 {

GuiAttributeReader::GuiAttributeReader(const TiXmlElement* element, GuiDialog* owner)
    : XmlAttributeReader(element), mOwner(owner)
{
}

} // namespace Ro3
