#pragma once
// Declarations of named attributes. A class attribute is declared once on a type
// record and bound to a member through a pointer to member, so asking an object
// for it gives an attribute that shows that member of that object. An instance
// attribute belongs to one object and holds a value attribute of its own.
#include "core/containers/Array.h"
#include "core/containers/ArraySet.h"
#include "core/containers/DoubleLinkedList.h"
#include "core/containers/HashTable.h"
#include "core/objects/Attribute.h"
#include "core/objects/Ptr.h"
#include "core/objects/Rtti.h"
#include "core/objects/ScriptTypes.h"
#include "core/text/String.h"

#include <cstdint>
#include <type_traits>

namespace Ro3 {

class AttributeDeclaration {
public:
    // An element type name of "null" means none is given.
    AttributeDeclaration(const String& name, const Rtti& attributeType, const char* elementTypeName);
    AttributeDeclaration(const AttributeDeclaration&) = delete;
    AttributeDeclaration& operator=(const AttributeDeclaration&) = delete;
    virtual ~AttributeDeclaration() = default;

    // The attribute that presents the declared value for the object (counted);
    // null when the attribute type is not an attribute class.
    virtual Ptr<Attribute> GetValue(Object& object) const = 0;

    const String& GetName() const { return mName; }
    const Rtti& GetAttributeType() const { return *mAttributeType; }
    // The type under which script code sees the value; null when it has none.
    const ScriptTypeRef* GetScriptType() const { return mHasScriptType ? &mScriptType : nullptr; }

protected:
    String mName;
    bool mHasScriptType;
    ScriptTypeRef mScriptType;
    const Rtti* mAttributeType;
};

class ClassAttributeDeclaration : public AttributeDeclaration {
public:
    ClassAttributeDeclaration(const String& name, const Rtti& attributeType, int32_t index, uint32_t flags,
                              const char* elementTypeName);

    int32_t GetIndex() const { return mIndex; }
    uint32_t GetFlags() const { return mFlags; }

    // A new attribute of the attribute type, named after the declaration and
    // bound to the member of the object.
    Ptr<Attribute> GetValue(Object& object) const override;
    // Points an attribute of the attribute type at the member of the object.
    void Bind(Attribute& attribute, Object& object) const;

    // The member's address inside the object (the object's class declares it).
    virtual void* GetMemberAddress(Object& object) const = 0;
    // For object pointer members: the type record a target must derive from.
    virtual const Rtti* GetPointeeType() const { return nullptr; }

private:
    int32_t mIndex;
    uint32_t mFlags;
};

// The address an attribute binds to for a member of type M: container and
// pointer attributes reach their member through its reflective base.
template <class M> void* MemberStorage(M& member)
{
    if constexpr (std::is_base_of_v<PtrBase, M>)
        return static_cast<PtrBase*>(&member);
    else if constexpr (std::is_base_of_v<ArrayBase, M>)
        return static_cast<ArrayBase*>(&member);
    else if constexpr (std::is_base_of_v<SetBase, M>)
        return static_cast<SetBase*>(&member);
    else if constexpr (std::is_base_of_v<DoubleLinkedListBase, M>)
        return static_cast<DoubleLinkedListBase*>(&member);
    else if constexpr (std::is_base_of_v<HashTableBase, M>)
        return static_cast<HashTableBase*>(&member);
    else
        return &member;
}

template <class C, class M> class MemberAttributeDeclaration : public ClassAttributeDeclaration {
public:
    MemberAttributeDeclaration(const String& name, const Rtti& attributeType, int32_t index, M C::*member,
                               uint32_t flags, const char* elementTypeName)
        : ClassAttributeDeclaration(name, attributeType, index, flags, elementTypeName), mMember(member)
    {
    }
    void* GetMemberAddress(Object& object) const override { return MemberStorage(static_cast<C&>(object).*mMember); }
    const Rtti* GetPointeeType() const override
    {
        if constexpr (std::is_base_of_v<PtrBase, M>)
            return ContainerTraits<M>::ObjectType();
        else
            return nullptr;
    }

private:
    M C::*mMember;
};

// Declares member `member` of class C as class attribute `name` of the record,
// presented by attribute class A (checked against the member's type when
// compiled). Classes call it from their phase-2 start-up callback, indices
// counting from 0. False (with an error line) when the record refuses it.
template <class A, class C, class M>
bool DeclareClassAttribute(Rtti& type, const char* name, int32_t index, M C::*member, uint32_t flags = 2,
                           const char* elementTypeName = "null")
{
    static_assert(std::is_base_of_v<Object, C>, "class attributes are members of objects");
    static_assert(A::template CanBind<M>(), "this attribute class cannot present a member of this type");
    return type.DeclareClassAttribute(
        new MemberAttributeDeclaration<C, M>(name, A::TYPE, index, member, flags, elementTypeName));
}

class InstanceAttributeDeclaration : public AttributeDeclaration {
public:
    // Creates the value attribute with storage of its own when the type is an
    // attribute class; otherwise there is none.
    InstanceAttributeDeclaration(const String& name, const Rtti& attributeType);

    // The declaration's own value attribute, whatever the object.
    Ptr<Attribute> GetValue(Object& object) const override;
    Attribute* GetValueAttribute() const { return mValue.Get(); }

private:
    Ptr<Attribute> mValue;
};

} // namespace Ro3
