/*
 * Base behaviour of a value slot: mValue addresses storage that is either the attribute's own or
 * bound from elsewhere, and mOwnsStorage tells which. Plain values are runs of mValueSize bytes
 * and are set, copied and compared as such; non-plain ones are left to overrides. The stream
 * methods do nothing here and the disk size is 0, so a storable type overrides them together.
 */
#include "core/objects/Attribute.h"

#include <cstring>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Attribute, "Ro3.Attribute", Object);

Attribute::Attribute()
    : mValue(nullptr), mValueSize(0), mNonPlain(false), mOwnsStorage(false), mValueTypeName("")
{
}

Attribute::~Attribute() { Attribute::ReleaseOwnedValue(); }

void Attribute::ReleaseOwnedValue()
{
    // Non-plain storage was not allocated as bytes, so the class that created it must delete it.
    if (mOwnsStorage && !mNonPlain)
        delete[] static_cast<uint8_t*>(mValue);
    if (mOwnsStorage)
        mValue = nullptr;
    mOwnsStorage = false;
}

void Attribute::CreatePlainValue()
{
    if (mOwnsStorage && mValue != nullptr)
        return;
    mValue = new uint8_t[mValueSize > 0 ? mValueSize : 1]();
    mOwnsStorage = true;
}

void Attribute::CreateValue() { mOwnsStorage = true; }

int32_t Attribute::GetValueDiskSize() const { return 0; }

bool Attribute::IsReadOnly() const { return false; }

void* Attribute::GetValuePointer() const { return mValue; }

void Attribute::CopyValueFrom(const Attribute& other)
{
    if (mNonPlain || other.mNonPlain || mValueSize != other.mValueSize ||
        std::strcmp(mValueTypeName, other.mValueTypeName) != 0)
        return;
    if (mValue != nullptr && other.mValue != nullptr && mValue != other.mValue)
        std::memcpy(mValue, other.mValue, static_cast<size_t>(mValueSize));
}

void Attribute::RegisterValue(Stream& /*stream*/, Object* /*context*/, const char* /*referenceText*/) {}

void Attribute::LoadValue(Stream& /*stream*/, StreamLink& /*link*/) {}

void Attribute::SaveValue(Stream& /*stream*/) {}

void Attribute::LinkValue(Stream& /*stream*/, StreamLink& /*link*/) {}

void Attribute::SetValue(const void* value)
{
    if (mNonPlain || value == nullptr || mValueSize <= 0)
        return;
    if (mValue == nullptr)
        CreateValue();
    // The source may lie inside the value itself, hence memmove.
    std::memmove(mValue, value, static_cast<size_t>(mValueSize));
}

void Attribute::BindValue(void* address)
{
    // Owned storage goes first, since its address is lost with the next assignment.
    if (mOwnsStorage)
        ReleaseOwnedValue();
    mValue = address;
}

bool Attribute::IsEqualValue(const Attribute& other) const
{
    if (mValueSize != other.mValueSize || std::strcmp(mValueTypeName, other.mValueTypeName) != 0)
        return false;
    if (mNonPlain)
        return IsEqualNonPlain(other);
    // Values of size zero and attributes sharing one address are equal without a look at the
    // bytes.
    if (mValueSize == 0 || mValue == other.mValue)
        return true;
    if (mValue == nullptr || other.mValue == nullptr)
        return false;
    return std::memcmp(mValue, other.mValue, static_cast<size_t>(mValueSize)) == 0;
}

bool Attribute::IsEqualNonPlain(const Attribute& other) const { return mValue == other.mValue; }

} // namespace Ro3
