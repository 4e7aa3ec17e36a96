#include "race/records/RecordAppearance.h"

#include "core/objects/AttributeValues.h"

namespace Ro3::RecordAppearance {

namespace {
const Rtti* SettingsType() { return Rtti::Find("AppearanceSettings"); }
} // namespace

bool IsAppearanceSettings(const Object* object)
{
    const Rtti* type = SettingsType();
    return object != nullptr && type != nullptr && object->IsDerived(*type);
}

Ptr<Object> NewAppearanceSettings()
{
    const Rtti* type = SettingsType();
    return type != nullptr ? Ptr<Object>(Object::NewFromRtti(*type)) : Ptr<Object>();
}

Ptr<Object> GetSkierAppearance(Object* appearanceSettings)
{
    if (!IsAppearanceSettings(appearanceSettings))
        return Ptr<Object>();
    Ptr<Attribute> attribute = appearanceSettings->GetAttribute("SkierAppearance");
    if (!attribute || !attribute->IsDerived(AttributeObject::TYPE))
        return Ptr<Object>();
    AttributeObject* value = static_cast<AttributeObject*>(attribute.Get());
    if (value->GetObject() == nullptr)
        value->SetObject(Object::New("SkierAppearance"));
    return Ptr<Object>(value->GetObject());
}

Ptr<Object> GetSkiSettings(Object* /*appearanceSettings*/, int32_t /*trackId*/, int32_t /*weatherId*/)
{
    return Ptr<Object>();
}

} // namespace Ro3::RecordAppearance
