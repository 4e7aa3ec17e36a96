#pragma once
// Server properties as (name, value) pairs of narrow text, in answer order.
#include "core/containers/Array.h"
#include "core/text/String.h"

namespace Ro3 {

struct PropertyEntry {
    String name;
    String value;
};

class PropertyArray {
public:
    PropertyArray() : mEntries(0, 1) {}

    void Append(const PropertyEntry& entry) { mEntries.Append(entry); }
    void Clear() { mEntries.SetQuantity(0); }
    int32_t GetQuantity() const { return mEntries.GetQuantity(); }
    const PropertyEntry& operator[](int32_t index) const { return mEntries[index]; }
    // The value of the first entry of that name, or null.
    const String* Find(const String& name) const
    {
        for (int32_t i = 0; i < mEntries.GetQuantity(); ++i) {
            if (mEntries[i].name == name)
                return &mEntries[i].value;
        }
        return nullptr;
    }

private:
    Array<PropertyEntry> mEntries;
};

} // namespace Ro3
