#pragma once
// An occlusion query: the samples that passed between its begin and end,
// answered once OpenGL has them.
#include "platform/d3d9/D3d9GlCalls.h"
#include "platform/d3d9/D3d9Object.h"
#include "platform/d3d9/D3d9Types.h"

namespace Ro3 {

class IDirect3DQuery9 : public D3d9Object {
public:
    // The context must be current while the query lives.
    explicit IDirect3DQuery9(const D3d9GlCalls& calls);
    ~IDirect3DQuery9() override;

    D3DQUERYTYPE GetType() const { return D3DQUERYTYPE_OCCLUSION; }
    uint32_t GetDataSize() const { return 4; }
    // D3DISSUE_BEGIN starts counting, D3DISSUE_END stops; an end without a
    // begin, or a second begin, is refused.
    HRESULT Issue(uint32_t flags);
    // D3D_OK with the 32-bit count written when it is there, S_FALSE while
    // it is not; refused before an end or with less than 4 bytes of room.
    HRESULT GetData(void* data, uint32_t size, uint32_t flags);

private:
    D3d9GlCalls mGl;
    uint32_t mName = 0;
    bool mCounting = false;
    bool mEnded = false;
};

} // namespace Ro3
