#pragma once
// The plain value attributes (int, float, double, bool) and the text and object
// attributes. Each one's CanBind<M>() tells which member types it can present, so
// a class attribute declaration is checked when it is compiled.
#include "core/objects/Attribute.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace Ro3 {

class AttributeInt : public Attribute {
    RO3_DECLARE_RTTI
public:
    template <class M> static constexpr bool CanBind()
    {
        return sizeof(M) == 4 && (std::is_integral_v<M> || std::is_enum_v<M>);
    }
    AttributeInt();
    void CreateValue() override;
    int32_t GetValueDiskSize() const override;
    void LoadValue(Stream& stream, StreamLink& link) override;
    void SaveValue(Stream& stream) override;
    int32_t Get() const;
    void Set(int32_t value);
    static void RegisterScriptMethods();
};

class AttributeFloat : public Attribute {
    RO3_DECLARE_RTTI
public:
    template <class M> static constexpr bool CanBind() { return std::is_same_v<M, float>; }
    AttributeFloat();
    void CreateValue() override;
    int32_t GetValueDiskSize() const override;
    void LoadValue(Stream& stream, StreamLink& link) override;
    void SaveValue(Stream& stream) override;
    float Get() const;
    void Set(float value);
    static void RegisterScriptMethods();
};

class AttributeDouble : public Attribute {
    RO3_DECLARE_RTTI
public:
    template <class M> static constexpr bool CanBind() { return std::is_same_v<M, double>; }
    AttributeDouble();
    void CreateValue() override;
    int32_t GetValueDiskSize() const override;
    void LoadValue(Stream& stream, StreamLink& link) override;
    void SaveValue(Stream& stream) override;
    double Get() const;
    void Set(double value);
    static void RegisterScriptMethods();
};

class AttributeBool : public Attribute {
    RO3_DECLARE_RTTI
public:
    template <class M> static constexpr bool CanBind() { return std::is_same_v<M, bool>; }
    AttributeBool();
    void CreateValue() override;
    int32_t GetValueDiskSize() const override;
    void LoadValue(Stream& stream, StreamLink& link) override;
    void SaveValue(Stream& stream) override;
    bool Get() const;
    void Set(bool value);
    static void RegisterScriptMethods();
};

class AttributeString : public Attribute {
    RO3_DECLARE_RTTI
public:
    template <class M> static constexpr bool CanBind() { return std::is_same_v<M, String>; }
    AttributeString();
    ~AttributeString() override;
    void CreateValue() override;
    int32_t GetValueDiskSize() const override;
    void LoadValue(Stream& stream, StreamLink& link) override;
    void SaveValue(Stream& stream) override;
    void SetValue(const void* value) override;
    String Get() const;
    void Set(const String& value);
    static void RegisterScriptMethods();

protected:
    void ReleaseOwnedValue() override;
    bool IsEqualNonPlain(const Attribute& other) const override;
};

// Wide text, stored in object files as its UTF-8 form.
class AttributeWstring : public Attribute {
    RO3_DECLARE_RTTI
public:
    template <class M> static constexpr bool CanBind() { return std::is_same_v<M, std::wstring>; }
    AttributeWstring();
    ~AttributeWstring() override;
    void CreateValue() override;
    int32_t GetValueDiskSize() const override;
    void LoadValue(Stream& stream, StreamLink& link) override;
    void SaveValue(Stream& stream) override;
    void SetValue(const void* value) override;
    std::wstring Get() const;
    void Set(const std::wstring& value);

protected:
    void ReleaseOwnedValue() override;
    bool IsEqualNonPlain(const Attribute& other) const override;
};

// A counted object pointer. In an object file the value is the target's id; after
// loading, the id waits in the object's link record until linking resolves it, so
// the pointer itself never holds anything but an object or null.
class AttributeObject : public Attribute {
    RO3_DECLARE_RTTI
public:
    template <class M> static constexpr bool CanBind() { return std::is_base_of_v<PtrBase, M>; }
    AttributeObject();
    ~AttributeObject() override;
    int32_t GetMemoryUsed() const override;
    void CreateValue() override;
    int32_t GetValueDiskSize() const override;
    void RegisterValue(Stream& stream, Object* context, const char* referenceText) override;
    void LoadValue(Stream& stream, StreamLink& link) override;
    void SaveValue(Stream& stream) override;
    // The value is the object pointer itself (not its address).
    void SetValue(const void* value) override;

    Object* GetObject() const;
    // Counted assignment; an object whose type does not derive from the pointee
    // type is refused (logged) and null is stored instead.
    void SetObject(Object* object);
    // The type record the targets must derive from (null: any object).
    void SetPointeeType(const Rtti* type) { mPointeeType = type; }
    const Rtti* GetPointeeType() const { return mPointeeType; }
    static void RegisterScriptMethods();

protected:
    void ReleaseOwnedValue() override;
    bool IsEqualNonPlain(const Attribute& other) const override;

private:
    PtrBase* Slot() const { return static_cast<PtrBase*>(mValue); }

    Ptr<Object> mOwnSlot;
    const Rtti* mPointeeType;
};

} // namespace Ro3
