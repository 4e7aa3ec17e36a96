#pragma once
// The attribute reader of GUI elements: the core's checked reader, bound to
// the element's template and to its owner dialog, which numbers the ids that
// hold "#" (row# becomes row0, row1, ... within one dialog).
#include "core/xml/XmlAttributeReader.h"

namespace Ro3 {

class GuiDialog;

class GuiAttributeReader : public XmlAttributeReader {
public:
    GuiAttributeReader(const TiXmlElement* element, GuiDialog* owner);

    // After reading the attribute "id", the owner dialog numbers a "#" in it.
    bool ReadString(String* out, const String& name, bool mandatory) override;

    GuiDialog* GetOwner() const { return mOwner; }

private:
    GuiDialog* mOwner;
};

} // namespace Ro3
