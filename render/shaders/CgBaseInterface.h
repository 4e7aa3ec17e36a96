#pragma once
// The base of the objects that live in a shader context: effects, programs and
// their parameters. Each knows its context until the context lets it go, and
// whether its runtime resources are loaded.
#include "core/objects/Object.h"

namespace Ro3 {

class CgContext;

class CgBaseInterface : public Object {
    RO3_DECLARE_RTTI
public:
    ~CgBaseInterface() override;

    virtual void LoadResources() = 0;
    virtual void ReleaseResources() = 0;
    virtual bool IsLoaded() const { return mLoaded; }
    // Forgets the context; the object no longer reaches the runtime.
    virtual void DetachContext() { mContext = nullptr; }

    CgContext* GetContext() const { return mContext; }

protected:
    explicit CgBaseInterface(CgContext* context);

    CgContext* mContext;
    bool mLoaded;
};

} // namespace Ro3
