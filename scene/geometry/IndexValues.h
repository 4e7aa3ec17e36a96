#pragma once
// Index accesses hand out 16-bit or 32-bit slots by the buffer behind them
// (the access's type says which); these read and write one index either way.
#include "render/buffers/VertexAccess.h"
#include "scene/geometry/VertexDeclaration.h"

#include <cstdint>

namespace Ro3 {

// A 16-bit slot keeps the low 16 bits of the value.
inline void WriteIndexValue(const VertexAccess& access, int32_t i, uint32_t value)
{
    if (access.GetType() == VertexDeclaration::TYPE_SHORT1)
        *access.Get<uint16_t>(i) = static_cast<uint16_t>(value);
    else
        *access.Get<uint32_t>(i) = value;
}

inline uint32_t ReadIndexValue(const VertexAccess& access, int32_t i)
{
    if (access.GetType() == VertexDeclaration::TYPE_SHORT1)
        return *access.Get<uint16_t>(i);
    return *access.Get<uint32_t>(i);
}

} // namespace Ro3
