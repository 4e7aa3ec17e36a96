#pragma once
// Simulation objects and components are stored under the CRC-32 of their name's
// bytes (without terminator), so two names with the same CRC-32 are one name.
#include "core/codecs/Crc32.h"
#include "core/text/String.h"

#include <cstddef>
#include <cstdint>

namespace Ro3 {

inline uint32_t SimNameKey(const String& name)
{
    return Crc32::Update(0, name.GetText(), static_cast<size_t>(name.GetLength()));
}

} // namespace Ro3
