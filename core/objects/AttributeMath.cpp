/*
 * Loads and saves small vectors, quaternions and matrices as runs of 4-byte floats through one
 * shared base class. Each subclass supplies its component count, and StoredComponent maps a file
 * position to a component in memory, which only the quaternion reorders. Values live either in
 * storage the attribute creates or at an address bound from outside, and loading writes to
 * whichever is current.
 */
#include "core/objects/AttributeMath.h"

#include "core/objects/ScriptTypes.h"
#include "core/objects/Stream.h"

#include <cstring>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(AttributeVector2f, "Ro3.AttributeVector2f", Attribute);
RO3_IMPLEMENT_RTTI(AttributeVector3f, "Ro3.AttributeVector3f", Attribute);
RO3_IMPLEMENT_RTTI(AttributeQuaternionf, "Ro3.AttributeQuaternionf", Attribute);
RO3_IMPLEMENT_RTTI(AttributeMatrix3f, "Ro3.AttributeMatrix3f", Attribute);

RO3_REGISTER_FACTORY(AttributeVector2f);
RO3_REGISTER_FACTORY(AttributeVector3f);
RO3_REGISTER_FACTORY(AttributeQuaternionf);
RO3_REGISTER_FACTORY(AttributeMatrix3f);
// Object's start-up registration (made by including its header) put the table's
// fill into phase 0 first, so this entry follows the built-in types.
RO3_REGISTER_INITIALIZER(&AttributeVector3f::RegisterScriptType, 0);

// Values are copied as 4 bytes per component, so padding in one of these types would break loading
// and saving; Matrix3f, for example, must be 9 * 4 = 36 bytes.
static_assert(sizeof(Vector2f) == 8 && sizeof(Vector3f) == 12 && sizeof(Quaternionf) == 16 &&
              sizeof(Matrix3f) == 36);

AttributeMathValue::AttributeMathValue(const char* valueTypeName, int32_t components) : mComponents(components)
{
    mValueTypeName = valueTypeName;
    mValueSize = 4 * components;
}

void AttributeMathValue::CreateValue() { CreatePlainValue(); }

int32_t AttributeMathValue::GetValueDiskSize() const { return mValueSize; }

void AttributeMathValue::LoadValue(Stream& stream, StreamLink& /*link*/)
{
    if (mValue == nullptr)
        CreateValue();
    // Nine floats hold the largest value, the matrix; a type with more components needs larger
    // buffers here and in SaveValue.
    float stored[9] = {};
    stream.Read4Array(mComponents, stored);
    float kept[9] = {};
    // For a quaternion, position 0 (x) goes to component (0 + 1) % 4 = 1 and position 3 (w) to
    // component 0.
    for (int32_t position = 0; position < mComponents; ++position)
        kept[StoredComponent(position)] = stored[position];
    std::memcpy(mValue, kept, static_cast<size_t>(mValueSize));
}

// Applies the same mapping as LoadValue in the opposite direction, so the two must change
// together. Without a value it writes zeros and keeps the record's size.
void AttributeMathValue::SaveValue(Stream& stream)
{
    float kept[9] = {};
    if (mValue != nullptr)
        std::memcpy(kept, mValue, static_cast<size_t>(mValueSize));
    float stored[9] = {};
    for (int32_t position = 0; position < mComponents; ++position)
        stored[position] = kept[StoredComponent(position)];
    stream.Write4Array(mComponents, stored);
}

AttributeVector2f::AttributeVector2f() : AttributeMathValue("Vector2f", 2) {}

AttributeVector3f::AttributeVector3f() : AttributeMathValue("Vector3f", 3) {}

void AttributeVector3f::RegisterScriptType()
{
    // The flag keeps a repeated call from adding a second table entry.
    static bool added = false;
    if (added)
        return;
    added = true;
    ScriptTypeTable::Add("Ro3.Vector3f", 1, SCRIPT_KIND_REFERENCE, &AttributeVector3f::TYPE);
}

AttributeQuaternionf::AttributeQuaternionf() : AttributeMathValue("Quaternionf", 4) {}

void AttributeQuaternionf::SetValue(const void* value)
{
    // The attribute now shows the caller's quaternion; storage it owned is freed
    // now, not later as if the new address were its own.
    BindValue(const_cast<void*>(value));
}

AttributeMatrix3f::AttributeMatrix3f() : AttributeMathValue("Matrix3f", 9) {}

// The caller's matrix must stay alive and writable while bound, because LoadValue writes through
// this address.
void AttributeMatrix3f::SetValue(const void* value) { BindValue(const_cast<void*>(value)); }

} // namespace Ro3
