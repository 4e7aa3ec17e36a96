#pragma once
// One per renderer: the shader runtime the renderer's effects, programs and
// parameters live in, the shader definitions that use it, and the error test
// that follows every runtime call. One context is current at a time.
#include "core/containers/Array.h"

#include <cstdint>

namespace Ro3 {

class Renderer;
class ShaderDef;
class ShaderRuntime;

class CgContext {
public:
    // The runtime is borrowed and must outlive the context.
    CgContext(Renderer* renderer, ShaderRuntime* runtime);
    CgContext(const CgContext&) = delete;
    CgContext& operator=(const CgContext&) = delete;
    virtual ~CgContext();

    // When the runtime reports an error: logs "<prefix>, CG error <text>" and
    // the compiler's last listing, and answers true.
    bool CheckError(const char* prefix);
    // Enters the definition once; its index in the list.
    int32_t AddDefinition(ShaderDef* definition);
    int32_t GetDefinitionCount() const { return mDefinitions.GetQuantity(); }

    Renderer* GetRenderer() const { return mRenderer; }
    ShaderRuntime* GetRuntime() const { return mRuntime; }

    static CgContext* GetCurrent();
    static void SetCurrent(CgContext* context);

private:
    Array<ShaderDef*> mDefinitions;
    Renderer* mRenderer;
    ShaderRuntime* mRuntime;
};

} // namespace Ro3
