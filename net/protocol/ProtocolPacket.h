#pragma once
// The ordered key and value list of one request or one answer. Values run
// parallel to the keys for named entries; an answer may hold more values than
// keys (positional columns). Duplicate keys are kept; lookups find the first.
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class ProtocolPacket {
public:
    ProtocolPacket();
    virtual ~ProtocolPacket();
    ProtocolPacket(const ProtocolPacket&) = delete;
    ProtocolPacket& operator=(const ProtocolPacket&) = delete;

    // Copies both lists.
    virtual void Assign(const ProtocolPacket& other);
    // How many leading values are named rather than positional.
    virtual int32_t GetNamedCount() const = 0;
    // The packet's wire text, replacing the contents of out.
    virtual void Encode(std::vector<uint8_t>& out) const = 0;
    // Replaces the packet's contents with what the bytes hold.
    virtual bool Decode(const std::vector<uint8_t>& in) = 0;

    void Set(const String& key, const std::wstring& value);
    // The value widened by the Latin-1 rule (only the German letters above 127 keep their code).
    void SetNarrow(const String& key, const String& value);
    bool HasKey(const String& key) const;
    // The value of the first equal key; empty when there is none.
    std::wstring GetValue(const String& key) const;
    void Clear();

    int32_t GetKeyCount() const { return mKeys.GetQuantity(); }
    int32_t GetValueCount() const { return mValues.GetQuantity(); }
    const String& GetKey(int32_t index) const { return mKeys[index]; }
    const std::wstring& GetValueAt(int32_t index) const { return mValues[index]; }

protected:
    Array<String> mKeys;
    Array<std::wstring> mValues;
};

} // namespace Ro3
