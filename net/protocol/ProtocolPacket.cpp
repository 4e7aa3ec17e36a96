/*
 * Keeps a packet's entries in two arrays that share an index and searches them from the front.
 */
#include "net/protocol/ProtocolPacket.h"

#include "core/text/TextConversion.h"

namespace Ro3 {

ProtocolPacket::ProtocolPacket() : mKeys(0, 8), mValues(0, 8) {}

ProtocolPacket::~ProtocolPacket() = default;

void ProtocolPacket::Assign(const ProtocolPacket& other)
{
    if (this == &other)
        return;
    mKeys.Assign(other.mKeys);
    mValues.Assign(other.mValues);
}

void ProtocolPacket::Set(const String& key, const std::wstring& value)
{
    // Both arrays grow together to keep their indexes equal. Setting a key again adds a second
    // entry, and GetValue still answers the first.
    mKeys.Append(key);
    mValues.Append(value);
}

void ProtocolPacket::SetNarrow(const String& key, const String& value)
{
    std::wstring wide;
    Latin1ToWide(wide, value.GetText());
    Set(key, wide);
}

bool ProtocolPacket::HasKey(const String& key) const
{
    for (int32_t i = 0; i < mKeys.GetQuantity(); ++i)
        if (mKeys[i] == key)
            return true;
    return false;
}

std::wstring ProtocolPacket::GetValue(const String& key) const
{
    // Both bounds are tested because there may be fewer values than keys; such a key reads as
    // empty although HasKey finds it.
    for (int32_t i = 0; i < mKeys.GetQuantity() && i < mValues.GetQuantity(); ++i)
        if (mKeys[i] == key)
            return mValues[i];
    return std::wstring();
}

void ProtocolPacket::Clear()
{
    mKeys.SetQuantity(0);
    mValues.SetQuantity(0);
}

} // namespace Ro3
