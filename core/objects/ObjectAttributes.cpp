// Object's attribute operations and its script methods.
#include "core/objects/Object.h"

#include "core/objects/AttributeCollections.h"
#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeValues.h"
#include "core/objects/ObjectTrace.h"
#include "core/objects/ScriptMethod.h"
#include "core/objects/Stream.h"
#include "core/system/Log.h"

#include <vector>

namespace Ro3 {

namespace {
// "void logInfo(String s)": the text is a message, never a format.
void LogInfoFromScript(const char* text) { LogInfo("%s", text); }

// "Ro3.Attribute getAttributeById(int id)": the first declaration with that
// index on the object's record, then its bases; the caller releases the result.
void GetAttributeByIdFromScript(Object* self, Object** result, int32_t id)
{
    if (result == nullptr)
        return;
    *result = nullptr;
    for (const Rtti* record = &self->GetType(); record != nullptr; record = record->GetBase()) {
        for (int32_t i = 0; i < record->GetClassAttributeQuantity(); ++i) {
            const ClassAttributeDeclaration* declaration = record->GetClassAttribute(i);
            if (declaration->GetIndex() != id)
                continue;
            Ptr<Attribute> attribute = declaration->GetValue(*self);
            if (attribute) {
                attribute->IncrementReferences();
                *result = attribute.Get();
            }
            return;
        }
    }
}

// Only object pointers and containers can reference other objects.
bool MayReferenceObjects(const Rtti& attributeType)
{
    return attributeType.IsDerived(AttributeObject::TYPE) || attributeType.IsDerived(AttributeCollection::TYPE);
}
} // namespace

void Object::RegisterScriptMethods()
{
    TYPE.RegisterStaticMethod(&LogInfoFromScript, "void logInfo(String s)");
    TYPE.RegisterMethod(&GetAttributeByIdFromScript, "Ro3.Attribute getAttributeById(int id)");
}

Ptr<Attribute> Object::GetAttribute(const String& name)
{
    if (const InstanceAttributeDeclaration* instance = FindInstanceAttribute(name))
        return instance->GetValue(*this);
    if (const ClassAttributeDeclaration* declaration = GetType().FindClassAttribute(name))
        return declaration->GetValue(*this);
    return nullptr;
}

InstanceAttributeDeclaration* Object::FindInstanceAttribute(const String& name) const
{
    if (!mExtras)
        return nullptr;
    for (InstanceAttributeDeclaration* declaration : mExtras->instanceAttributes)
        if (declaration->GetName() == name)
            return declaration;
    return nullptr;
}

InstanceAttributeDeclaration* Object::AddInstanceAttribute(const String& name, const Rtti& attributeType)
{
    InstanceAttributeDeclaration* declaration = new InstanceAttributeDeclaration(name, attributeType);
    GetExtras().instanceAttributes.Append(declaration);
    return declaration;
}

Array<String> Object::GetInstanceAttributeNames() const
{
    Array<String> names(0, 1);
    if (!mExtras)
        return names;
    for (const InstanceAttributeDeclaration* declaration : mExtras->instanceAttributes)
        names.Append(declaration->GetName());
    return names;
}

InstanceAttributeDeclaration* Object::GetInstanceAttribute(int32_t index) const
{
    if (!mExtras)
        return nullptr;
    InstanceAttributeDeclaration* const* declaration = mExtras->instanceAttributes.At(index);
    return declaration != nullptr ? *declaration : nullptr;
}

void Object::RegisterAttributes(Stream& stream, Object* context, const char* referenceText)
{
    // Class attributes in the order of GetAllClassAttributeNames: bases first.
    std::vector<const Rtti*> chain;
    for (const Rtti* record = &GetType(); record != nullptr; record = record->GetBase())
        chain.push_back(record);
    int32_t position = 0;
    for (auto record = chain.rbegin(); record != chain.rend(); ++record) {
        for (int32_t i = 0; i < (*record)->GetClassAttributeQuantity(); ++i, ++position) {
            const ClassAttributeDeclaration* declaration = (*record)->GetClassAttribute(i);
            if (!MayReferenceObjects(declaration->GetAttributeType()))
                continue;
            // A fresh attribute each time: registering its targets registers
            // further objects, which use declarations of their own meanwhile.
            Ptr<Attribute> value = declaration->GetValue(*this);
            if (!value)
                continue;
            if (value->IsDerived(AttributeObject::TYPE))
                RO3_OBJECT_TRACE(" object %s, registering CA %d: %s", mName.GetText(), position,
                                 declaration->GetName().GetText());
            value->RegisterValue(stream, context, referenceText);
        }
    }
    for (int32_t i = 0; i < GetInstanceAttributeQuantity(); ++i) {
        InstanceAttributeDeclaration* declaration = mExtras->instanceAttributes[i];
        Ptr<Attribute> value = declaration->GetValue(*this);
        if (!value)
            continue;
        RO3_OBJECT_TRACE(" object, registering IA %s", declaration->GetName().GetText());
        value->RegisterValue(stream, context, referenceText);
    }
}

void Object::LinkClassAttributes(Stream& stream, StreamLink& link)
{
    // Loading left every object-valued slot (class and instance attributes and
    // container elements alike) empty, with its stored id in the link record.
    link.ResolvePendingSlots(stream);
}

} // namespace Ro3
