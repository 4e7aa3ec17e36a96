#pragma once
// A caps source with adapters, capabilities and accepted devices set by the
// caller, so that device creation's fallbacks and the capability checks can
// be played for machines other than this one.
#include "platform/d3d9/D3d9CapsSource.h"

#include <string>
#include <vector>

namespace Ro3 {

class FakeD3d9CapsSource : public D3d9CapsSource {
public:
    struct Adapter {
        std::string description = "Fake adapter";
        D3DCAPS9 caps;
        // (type, behaviour) pairs that CreateDevice accepts; empty accepts all.
        std::vector<std::pair<D3DDEVTYPE, uint32_t>> accepted;
        bool refuseCaps = false;
    };

    // One adapter with generous capabilities.
    FakeD3d9CapsSource();

    uint32_t GetAdapterCount() const override { return static_cast<uint32_t>(adapters.size()); }
    HRESULT GetAdapterIdentifier(uint32_t adapter, D3DADAPTER_IDENTIFIER9& identifier) const override;
    HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9& caps) const override;
    bool AcceptsDevice(uint32_t adapter, D3DDEVTYPE type, uint32_t behaviour) const override;

    std::vector<Adapter> adapters;
};

} // namespace Ro3
