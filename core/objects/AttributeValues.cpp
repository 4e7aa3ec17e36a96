/*
 * Presents numbers, text and object pointers as attributes that can be read, set, loaded, saved
 * and, except for wide text, called from script. Each attribute works through mValue, which points
 * either at a bound member or at storage it owns, with mOwnsStorage telling the two apart. Loading
 * and setting create storage only when mValue is null, so a bound attribute changes the member
 * itself. Object pointers load in two steps: the id is read first and the link record fills the
 * slot later.
 */
#include "core/objects/AttributeValues.h"

#include "core/objects/ObjectTrace.h"
#include "core/objects/ScriptMethod.h"
#include "core/objects/Stream.h"
#include "core/text/TextConversion.h"

#include <cstring>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(AttributeInt, "Ro3.AttributeInt", Attribute);
RO3_IMPLEMENT_RTTI(AttributeFloat, "Ro3.AttributeFloat", Attribute);
RO3_IMPLEMENT_RTTI(AttributeDouble, "Ro3.AttributeDouble", Attribute);
RO3_IMPLEMENT_RTTI(AttributeBool, "Ro3.AttributeBool", Attribute);
RO3_IMPLEMENT_RTTI(AttributeString, "Ro3.AttributeString", Attribute);
RO3_IMPLEMENT_RTTI(AttributeWstring, "Ro3.AttributeWstring", Attribute);
RO3_IMPLEMENT_RTTI(AttributeObject, "Ro3.AttributeObject", Attribute);

RO3_REGISTER_FACTORY(AttributeInt);
RO3_REGISTER_FACTORY(AttributeFloat);
RO3_REGISTER_FACTORY(AttributeDouble);
RO3_REGISTER_FACTORY(AttributeBool);
RO3_REGISTER_FACTORY(AttributeString);
RO3_REGISTER_FACTORY(AttributeWstring);
RO3_REGISTER_FACTORY(AttributeObject);

// AttributeWstring declares no script methods, so it has no entry among these.
RO3_REGISTER_INITIALIZER(&AttributeInt::RegisterScriptMethods, 2);
RO3_REGISTER_INITIALIZER(&AttributeFloat::RegisterScriptMethods, 2);
RO3_REGISTER_INITIALIZER(&AttributeDouble::RegisterScriptMethods, 2);
RO3_REGISTER_INITIALIZER(&AttributeBool::RegisterScriptMethods, 2);
RO3_REGISTER_INITIALIZER(&AttributeString::RegisterScriptMethods, 2);
RO3_REGISTER_INITIALIZER(&AttributeObject::RegisterScriptMethods, 2);

namespace {
// Reads a plain value of T from attribute storage (zero while there is none).
template <class T> T Read(const void* value)
{
    // Copying bytes instead of dereferencing a T pointer matters because AttributeInt may be bound
    // to any 4-byte integer or enum member.
    T result{};
    if (value != nullptr)
        std::memcpy(&result, value, sizeof(T));
    return result;
}

// A null address drops the content silently, which is why the setters and loaders call CreateValue
// first.
template <class T> void Write(void* value, T content)
{
    if (value != nullptr)
        std::memcpy(value, &content, sizeof(T));
}

// Free functions with the attribute as first argument, in the form RegisterMethod is given below;
// each forwards to the member function, so script and C++ share one path.
int32_t IntGet(AttributeInt* self) { return self->Get(); }
void IntSet(AttributeInt* self, int32_t value) { self->Set(value); }
float FloatGet(AttributeFloat* self) { return self->Get(); }
void FloatSet(AttributeFloat* self, float value) { self->Set(value); }
double DoubleGet(AttributeDouble* self) { return self->Get(); }
void DoubleSet(AttributeDouble* self, double value) { self->Set(value); }
bool BoolGet(AttributeBool* self) { return self->Get(); }
void BoolSet(AttributeBool* self, bool value) { self->Set(value); }

void StringGet(AttributeString* self, String* result)
{
    // Assigns to the caller's String, so result must point at a constructed one.
    if (result != nullptr)
        *result = self->Get();
}
void StringSet(AttributeString* self, const char* text) { self->Set(String(text)); }

void ObjectGet(AttributeObject* self, Object** result)
{
    if (result == nullptr)
        return;
    Object* object = self->GetObject();
    // The reference added here belongs to the receiver, which has to release it. Whatever *result
    // held before is overwritten without being released, so it must not carry a counted reference.
    if (object != nullptr)
        object->IncrementReferences();
    *result = object;
}
void ObjectSet(AttributeObject* self, Object* object) { self->SetObject(object); }
} // namespace

// ---- int

AttributeInt::AttributeInt()
{
    mValueTypeName = "int";
    mValueSize = 4;
}

void AttributeInt::CreateValue() { CreatePlainValue(); }

int32_t AttributeInt::GetValueDiskSize() const { return 4; }

void AttributeInt::LoadValue(Stream& stream, StreamLink& /*link*/)
{
    // A bound attribute skips this and loads straight into the object's member.
    if (mValue == nullptr)
        CreateValue();
    // Starting from zero keeps an indeterminate value out of the member even if the read leaves
    // the variable untouched.
    int32_t value = 0;
    stream.Read4(value);
    Write(mValue, value);
    RO3_OBJECT_TRACE("  AttributeInt loading, value=%d", value);
}

// Goes through Get, so an attribute without a value still writes a 0 and the record keeps its 4
// bytes.
void AttributeInt::SaveValue(Stream& stream) { stream.Write4(Get()); }

int32_t AttributeInt::Get() const { return Read<int32_t>(mValue); }

// Changes the bound member if there is one; otherwise the attribute gets storage of its own on
// first use.
void AttributeInt::Set(int32_t value)
{
    if (mValue == nullptr)
        CreateValue();
    Write(mValue, value);
}

void AttributeInt::RegisterScriptMethods()
{
    TYPE.RegisterMethod(&IntGet, "int get()");
    TYPE.RegisterMethod(&IntSet, "void set(int i)");
}

// ---- float

AttributeFloat::AttributeFloat()
{
    mValueTypeName = "float";
    mValueSize = 4;
}

void AttributeFloat::CreateValue() { CreatePlainValue(); }

int32_t AttributeFloat::GetValueDiskSize() const { return 4; }

void AttributeFloat::LoadValue(Stream& stream, StreamLink& /*link*/)
{
    if (mValue == nullptr)
        CreateValue();
    float value = 0.0f;
    stream.Read4(value);
    Write(mValue, value);
    RO3_OBJECT_TRACE("  AttributeFloat loading, value=%f", static_cast<double>(value));
}

void AttributeFloat::SaveValue(Stream& stream) { stream.Write4(Get()); }

float AttributeFloat::Get() const { return Read<float>(mValue); }

void AttributeFloat::Set(float value)
{
    if (mValue == nullptr)
        CreateValue();
    Write(mValue, value);
}

void AttributeFloat::RegisterScriptMethods()
{
    TYPE.RegisterMethod(&FloatGet, "float get()");
    TYPE.RegisterMethod(&FloatSet, "void set(float f)");
}

// ---- double

AttributeDouble::AttributeDouble()
{
    mValueTypeName = "double";
    // Must match sizeof(double), because Read and Write copy that many bytes to and from the
    // storage.
    mValueSize = 8;
}

void AttributeDouble::CreateValue() { CreatePlainValue(); }

int32_t AttributeDouble::GetValueDiskSize() const { return 8; }

void AttributeDouble::LoadValue(Stream& stream, StreamLink& /*link*/)
{
    if (mValue == nullptr)
        CreateValue();
    double value = 0.0;
    stream.Read8(value);
    Write(mValue, value);
    RO3_OBJECT_TRACE("  AttributeDouble loading, value=%f", value);
}

void AttributeDouble::SaveValue(Stream& stream) { stream.Write8(Get()); }

double AttributeDouble::Get() const { return Read<double>(mValue); }

void AttributeDouble::Set(double value)
{
    if (mValue == nullptr)
        CreateValue();
    Write(mValue, value);
}

void AttributeDouble::RegisterScriptMethods()
{
    TYPE.RegisterMethod(&DoubleGet, "double get()");
    TYPE.RegisterMethod(&DoubleSet, "void set(double d)");
}

// ---- bool

AttributeBool::AttributeBool()
{
    mValueTypeName = "bool";
    mValueSize = 1;
}

void AttributeBool::CreateValue() { CreatePlainValue(); }

int32_t AttributeBool::GetValueDiskSize() const { return 1; }

void AttributeBool::LoadValue(Stream& stream, StreamLink& /*link*/)
{
    if (mValue == nullptr)
        CreateValue();
    bool value = false;
    stream.ReadBool(value);
    Write(mValue, value);
    RO3_OBJECT_TRACE("  AttributeBool loading, value=%d", value ? 1 : 0);
}

void AttributeBool::SaveValue(Stream& stream) { stream.WriteBool(Get()); }

// Copying a byte other than 0 or 1 into a bool would be undefined, so the byte is read as a
// number: a stored 2 gives true.
bool AttributeBool::Get() const
{
    // Any nonzero byte is true, whatever a bound member was given.
    return Read<uint8_t>(mValue) != 0;
}

void AttributeBool::Set(bool value)
{
    if (mValue == nullptr)
        CreateValue();
    Write(mValue, value);
}

void AttributeBool::RegisterScriptMethods()
{
    TYPE.RegisterMethod(&BoolGet, "bool get()");
    TYPE.RegisterMethod(&BoolSet, "void set(bool b)");
}

// ---- String

AttributeString::AttributeString()
{
    mValueTypeName = "String";
    // A String manages its own memory and can't be handled as raw bytes, so this class supplies
    // its own creation, release and comparison and sets no mValueSize.
    mNonPlain = true;
}

// A base class destructor can't reach this override any more, so the owned String has to be freed
// here, where its type is still known.
AttributeString::~AttributeString() { AttributeString::ReleaseOwnedValue(); }

// Frees only owned storage; a bound address stays in mValue. The flag is cleared last because both
// tests above need it, and once it is cleared a second call does nothing.
void AttributeString::ReleaseOwnedValue()
{
    if (mOwnsStorage)
        delete static_cast<String*>(mValue);
    if (mOwnsStorage)
        mValue = nullptr;
    mOwnsStorage = false;
}

void AttributeString::CreateValue()
{
    // Owned text is kept as it is. A bound attribute gets a new empty String instead, which ends
    // the binding and leaves the member's text alone.
    if (mOwnsStorage && mValue != nullptr)
        return;
    mValue = new String();
    mOwnsStorage = true;
}

int32_t AttributeString::GetValueDiskSize() const
{
    // Four bytes plus the text: "abc" takes 4 + 3 = 7, and a missing value takes 4, the same as
    // the empty string SaveValue writes for it.
    return 4 + (mValue != nullptr ? static_cast<const String*>(mValue)->GetLength() : 0);
}

void AttributeString::LoadValue(Stream& stream, StreamLink& /*link*/)
{
    if (mValue == nullptr)
        CreateValue();
    String* value = static_cast<String*>(mValue);
    stream.ReadString(*value);
    RO3_OBJECT_TRACE("  AttributeString loading, value=%s", value->GetText());
}

void AttributeString::SaveValue(Stream& stream)
{
    stream.WriteString(mValue != nullptr ? *static_cast<const String*>(mValue) : String());
}

// Copies the text, so the caller's String need not outlive the call. Null leaves the current text
// unchanged.
void AttributeString::SetValue(const void* value)
{
    if (value != nullptr)
        Set(*static_cast<const String*>(value));
}

String AttributeString::Get() const { return mValue != nullptr ? *static_cast<const String*>(mValue) : String(); }

void AttributeString::Set(const String& value)
{
    if (mValue == nullptr)
        CreateValue();
    *static_cast<String*>(mValue) = value;
}

bool AttributeString::IsEqualNonPlain(const Attribute& other) const
{
    // The cast is unchecked: the caller must make sure that other is an AttributeString.
    return Get() == static_cast<const AttributeString&>(other).Get();
}

void AttributeString::RegisterScriptMethods()
{
    TYPE.RegisterMethod(&StringGet, "String get()");
    TYPE.RegisterMethod(&StringSet, "void set(String str)");
}

// ---- wide string

AttributeWstring::AttributeWstring()
{
    mValueTypeName = "Wstring";
    mNonPlain = true;
}

AttributeWstring::~AttributeWstring() { AttributeWstring::ReleaseOwnedValue(); }

void AttributeWstring::ReleaseOwnedValue()
{
    if (mOwnsStorage)
        delete static_cast<std::wstring*>(mValue);
    if (mOwnsStorage)
        mValue = nullptr;
    mOwnsStorage = false;
}

void AttributeWstring::CreateValue()
{
    if (mOwnsStorage && mValue != nullptr)
        return;
    mValue = new std::wstring();
    mOwnsStorage = true;
}

int32_t AttributeWstring::GetValueDiskSize() const
{
    // The size depends on the encoded text, not on the count of wide characters, so the whole text
    // is converted: a single "é" takes two UTF-8 bytes and gives 4 + 2 = 6.
    String utf8;
    WideToUtf8String(utf8, Get());
    return 4 + utf8.GetLength();
}

void AttributeWstring::LoadValue(Stream& stream, StreamLink& /*link*/)
{
    if (mValue == nullptr)
        CreateValue();
    String utf8;
    stream.ReadString(utf8);
    std::wstring* value = static_cast<std::wstring*>(mValue);
    // Cleared first so that no earlier text can remain, whatever the conversion does with existing
    // content.
    value->clear();
    Utf8ToWide(*value, utf8.GetText());
}

// Must encode as GetValueDiskSize does, or the announced size would differ from the bytes written.
void AttributeWstring::SaveValue(Stream& stream)
{
    String utf8;
    WideToUtf8String(utf8, Get());
    stream.WriteString(utf8);
}

void AttributeWstring::SetValue(const void* value)
{
    if (value != nullptr)
        Set(*static_cast<const std::wstring*>(value));
}

std::wstring AttributeWstring::Get() const
{
    return mValue != nullptr ? *static_cast<const std::wstring*>(mValue) : std::wstring();
}

void AttributeWstring::Set(const std::wstring& value)
{
    if (mValue == nullptr)
        CreateValue();
    *static_cast<std::wstring*>(mValue) = value;
}

bool AttributeWstring::IsEqualNonPlain(const Attribute& other) const
{
    return Get() == static_cast<const AttributeWstring&>(other).Get();
}

// ---- object pointer

AttributeObject::AttributeObject() : mPointeeType(nullptr)
{
    mValueTypeName = "Object";
    mNonPlain = true;
}

AttributeObject::~AttributeObject() { AttributeObject::ReleaseOwnedValue(); }

// Emptying mOwnSlot drops the counted reference to the target. The slot is a member, so nothing is
// deleted, and a bound pointer keeps its target.
void AttributeObject::ReleaseOwnedValue()
{
    if (mOwnsStorage) {
        mOwnSlot = nullptr;
        mValue = nullptr;
    }
    mOwnsStorage = false;
}

int32_t AttributeObject::GetMemoryUsed() const { return Attribute::GetMemoryUsed() + 4; }

void AttributeObject::CreateValue()
{
    // The address has to be stored as a PtrBase*, because Slot() casts the void* back to exactly
    // that type; MemberStorage does the same for bound members. Calling this again keeps the
    // target already in mOwnSlot.
    mValue = static_cast<PtrBase*>(&mOwnSlot);
    mOwnsStorage = true;
}

int32_t AttributeObject::GetValueDiskSize() const { return 4; }

void AttributeObject::RegisterValue(Stream& stream, Object* context, const char* referenceText)
{
    // A null pointer has no target to register; SaveValue still writes its pointer field.
    Object* object = GetObject();
    if (object == nullptr)
        return;
    RO3_OBJECT_TRACE("AttributeObject %s, registering", object->GetName().GetText());
    stream.RegisterReference(object, context, referenceText);
}

void AttributeObject::LoadValue(Stream& stream, StreamLink& link)
{
    if (mValue == nullptr)
        CreateValue();
    // Releases the old target at once, so the slot reads as null, not as a stale object, while the
    // id waits to be resolved.
    Slot()->SetObject(nullptr);
    uint32_t id = 0;
    stream.Read4(id);
    // Id 0 stands for a null pointer and needs no linking.
    if (id == 0) {
        RO3_OBJECT_TRACE("  AttributeObject (pointer to object) loading, pointer is NULL");
        return;
    }
    RO3_OBJECT_TRACE("  AttributeObject (pointer to object) loading, hash = %X", id);
    // Hands over the slot's address, so the slot must stay alive until linking is done. For a
    // bound attribute that is the object's member; for an unbound one it is mOwnSlot, and the
    // attribute itself must live that long.
    link.AddPendingSlot(Slot(), id, mPointeeType);
}

void AttributeObject::SaveValue(Stream& stream)
{
    // The local Ptr holds a reference so the target can't go away while it is being written.
    Ptr<Object> held(GetObject());
    stream.WritePointer(held.Get());
}

void AttributeObject::SetValue(const void* value) { SetObject(static_cast<Object*>(const_cast<void*>(value))); }

Object* AttributeObject::GetObject() const { return mValue != nullptr ? Slot()->GetObject() : nullptr; }

void AttributeObject::SetObject(Object* object)
{
    if (mValue == nullptr)
        CreateValue();
    // Without a pointee type any object is accepted. A refused object becomes null and is still
    // assigned below, so the previous target is lost as well.
    if (object != nullptr && mPointeeType != nullptr && !object->IsDerived(*mPointeeType)) {
        LogError("AttributeObject::SetObject: '%s' is a %s, not a %s; %s stays empty", object->GetName().GetText(),
                 object->GetType().GetName(), mPointeeType->GetName(), mName.GetText());
        object = nullptr;
    }
    Slot()->SetObject(object);
}

bool AttributeObject::IsEqualNonPlain(const Attribute& other) const
{
    // Compares identity: two separate objects with equal content are different values, and two
    // null pointers are equal.
    return GetObject() == static_cast<const AttributeObject&>(other).GetObject();
}

void AttributeObject::RegisterScriptMethods()
{
    TYPE.RegisterMethod(&ObjectGet, "Ro3.Object get()");
    TYPE.RegisterMethod(&ObjectSet, "void set(Ro3.Object str)");
}

} // namespace Ro3
