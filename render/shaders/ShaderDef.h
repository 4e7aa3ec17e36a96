#pragma once
// The base of the shader definitions a lockable effect may carry: it names a
// parameter file and an identifier, and is loaded by the renderer's shader
// manager when its effect is bound. The identifier alone decides equality.
// The effect-file and program-pair kinds build on it; no factory of its own.
#include "core/objects/Object.h"
#include "core/text/String.h"

namespace Ro3 {

class Renderer;

class ShaderDef : public Object {
    RO3_DECLARE_RTTI
public:
    ~ShaderDef() override;

    // The renderer's shader manager registers and loads the definition; the
    // renderer is remembered. False when there is no manager or it refuses.
    virtual bool Bind(Renderer* renderer);
    // The current renderer's shader manager releases the definition.
    virtual void Unbind();
    // True when other exists and both identifiers are equal text.
    virtual bool IsEqual(const ShaderDef* other) const;
    virtual void SetRenderer(Renderer* renderer) { mRenderer = renderer; }
    Renderer* GetRenderer() const { return mRenderer; }

    bool GetFlag() const { return mFlag; }
    const String& GetParameterFileName() const { return mParameterFileName; }
    const String& GetIdentifier() const { return mIdentifier; }

protected:
    ShaderDef(const String& parameterFileName, bool flag, const String& identifier);

private:
    bool mFlag;
    String mParameterFileName;
    String mIdentifier;
    Renderer* mRenderer;
};

} // namespace Ro3
