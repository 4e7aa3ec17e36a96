#pragma once
// The bucket rule shared by HashTable and HashSet: multiplication by the golden
// ratio's fraction. A numeric or pointer key contributes its 32-bit value; a
// String key contributes only its LENGTH, so Strings of one length share a bucket
// unless the table's owner installs a hash function of its own.
#include "core/String.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace Ro3 {

template <class K> struct HashKey {
    static uint32_t Value(const K& key)
    {
        if constexpr (std::is_pointer_v<K>)
            return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key));
        else
            return static_cast<uint32_t>(key);
    }
};

template <> struct HashKey<String> {
    static uint32_t Value(const String& key) { return static_cast<uint32_t>(key.GetLength()); }
};

inline int32_t GoldenRatioBucket(uint32_t keyValue, uint32_t bucketCount)
{
    static const double golden = (std::sqrt(5.0) - 1.0) / 2.0;
    const double scaled = golden * static_cast<double>(keyValue % bucketCount);
    const double fraction = scaled - std::floor(scaled);
    return static_cast<int32_t>(std::floor(static_cast<double>(bucketCount) * fraction));
}

} // namespace Ro3
