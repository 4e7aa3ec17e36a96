#pragma once
// The bucket rule shared by HashTable and HashSet: multiplication by the golden
// ratio's fraction. A numeric or pointer key contributes its 32-bit value; other
// key types specialise HashKey beside their own class (String does, in
// core/text/String.h).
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

inline int32_t GoldenRatioBucket(uint32_t keyValue, uint32_t bucketCount)
{
    static const double golden = (std::sqrt(5.0) - 1.0) / 2.0;
    const double scaled = golden * static_cast<double>(keyValue % bucketCount);
    const double fraction = scaled - std::floor(scaled);
    return static_cast<int32_t>(std::floor(static_cast<double>(bucketCount) * fraction));
}

} // namespace Ro3
