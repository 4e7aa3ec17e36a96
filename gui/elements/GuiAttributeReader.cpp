/*
 * Reads attributes through the core reader and lets the owner dialog finish the ids.
 */
#include "gui/elements/GuiAttributeReader.h"

#include "gui/dialogs/GuiDialog.h"

namespace Ro3 {

GuiAttributeReader::GuiAttributeReader(const TiXmlElement* element, GuiDialog* owner)
    : XmlAttributeReader(element), mOwner(owner)
{
}

bool GuiAttributeReader::ReadString(String* out, const String& name, bool mandatory)
{
    const bool read = XmlAttributeReader::ReadString(out, name, mandatory);
    // Numbering needs a value that was read, an owner and a target.
    if (read && mOwner != nullptr && out != nullptr && name.EqualsNoCase("id"))
        mOwner->MakeUniqueId(*out);
    return read;
}

} // namespace Ro3
