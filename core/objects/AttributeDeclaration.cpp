/*
 * Resolves the script type of a named attribute when it is declared and later turns the
 * declaration into an attribute for a given object. A class declaration builds a new attribute on
 * each request and binds it to the object's member, so reads and writes go straight to that
 * member. An instance declaration builds its one value attribute in the constructor and hands out
 * that same attribute each time.
 */
#include "core/objects/AttributeDeclaration.h"

#include "core/objects/AttributeValues.h"
#include "core/system/Log.h"

#include <cstring>

namespace Ro3 {

AttributeDeclaration::AttributeDeclaration(const String& name, const Rtti& attributeType, const char* elementTypeName)
    : mName(name), mHasScriptType(false), mAttributeType(&attributeType)
{
    const bool elementTypeGiven = elementTypeName != nullptr && std::strcmp(elementTypeName, "null") != 0;
    const ScriptType* scriptType = ScriptTypeTable::FindByAttributeType(attributeType);
    if (scriptType != nullptr) {
        mHasScriptType = true;
        // A given element type replaces the attribute class's own script type; otherwise the
        // table's index is used with alias -1.
        if (elementTypeGiven) {
            mScriptType = ScriptTypeTable::FindByName(elementTypeName);
        } else {
            mScriptType.index = scriptType->index;
            mScriptType.alias = -1;
        }
    } else if (elementTypeGiven) {
        LogError("AttributeDeclaration::AttributeDeclaration, subTypeName not supported typeless attributes");
    }
}

ClassAttributeDeclaration::ClassAttributeDeclaration(const String& name, const Rtti& attributeType, int32_t index,
                                                     uint32_t flags, const char* elementTypeName)
    : AttributeDeclaration(name, attributeType, elementTypeName), mIndex(index), mFlags(flags)
{
}

Ptr<Attribute> ClassAttributeDeclaration::GetValue(Object& object) const
{
    if (!mAttributeType->IsDerived(Attribute::TYPE))
        return nullptr;
    Object* created = Object::NewFromRtti(*mAttributeType);
    if (created == nullptr || !created->IsDerived(Attribute::TYPE)) {
        // The local Ptr disposes of an object of the wrong type on return; the cast below relies
        // on this check.
        Ptr<Object> discard(created);
        return nullptr;
    }
    Ptr<Attribute> attribute(static_cast<Attribute*>(created));
    attribute->SetName(mName);
    Bind(*attribute, object);
    return attribute;
}

void ClassAttributeDeclaration::Bind(Attribute& attribute, Object& object) const
{
    attribute.BindValue(GetMemberAddress(object));
    // The pointee type must be set before loading or assigning, since AttributeObject checks
    // targets against it.
    if (attribute.IsExactly(AttributeObject::TYPE) || attribute.IsDerived(AttributeObject::TYPE))
        static_cast<AttributeObject&>(attribute).SetPointeeType(GetPointeeType());
}

InstanceAttributeDeclaration::InstanceAttributeDeclaration(const String& name, const Rtti& attributeType)
    : AttributeDeclaration(name, attributeType, "null")
{
    if (!attributeType.IsDerived(Attribute::TYPE))
        return;
    Object* created = Object::NewFromRtti(attributeType);
    // On failure mValue stays null, and GetValue then returns null.
    if (created == nullptr || !created->IsDerived(Attribute::TYPE)) {
        Ptr<Object> discard(created);
        return;
    }
    mValue = static_cast<Attribute*>(created);
    mValue->SetName(name);
    mValue->CreateValue();
}

Ptr<Attribute> InstanceAttributeDeclaration::GetValue(Object& /*object*/) const { return mValue; }

} // namespace Ro3
