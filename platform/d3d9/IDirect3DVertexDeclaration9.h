#pragma once
// A vertex declaration: the elements up to (not including) the end marker.
#include "platform/d3d9/D3d9Object.h"
#include "platform/d3d9/D3d9Types.h"

#include <vector>

namespace Ro3 {

class IDirect3DVertexDeclaration9 : public D3d9Object {
public:
    explicit IDirect3DVertexDeclaration9(std::vector<D3DVERTEXELEMENT9> elements)
        : mElements(std::move(elements))
    {
    }

    const std::vector<D3DVERTEXELEMENT9>& GetElements() const { return mElements; }
    // Bytes an element of that type takes; 0 for an unused or unknown type.
    static uint32_t SizeOfType(uint8_t type);

private:
    std::vector<D3DVERTEXELEMENT9> mElements;
};

} // namespace Ro3
