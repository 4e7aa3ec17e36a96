#pragma once
// The base of the shader definitions a lockable effect may carry: it names a
// parameter file and an identifier, and is loaded by the renderer's shader
// manager when its effect is bound. The identifier alone decides equality.
// The effect-file and program-pair kinds build on it; no factory of its own.
#include "core/objects/Object.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"

namespace Ro3 {

class CgParamSet;
class Renderer;
class ShaderManager;

class ShaderDef : public Object {
    RO3_DECLARE_RTTI
public:
    ShaderDef(const String& parameterFileName, bool flag, const String& identifier);
    ~ShaderDef() override;

    // The renderer's shader manager registers and loads the definition; the
    // renderer is remembered. False when there is no manager or it refuses.
    virtual bool Bind(Renderer* renderer);
    // The manager that lists the definition releases it (the current
    // renderer's when none lists it).
    virtual void Unbind();
    // True when other exists and both identifiers are equal text.
    virtual bool IsEqual(const ShaderDef* other) const;
    // A new definition with the same parameter file, flag and identifier.
    virtual ShaderDef* Clone() const;
    virtual void SetRenderer(Renderer* renderer) { mRenderer = renderer; }
    Renderer* GetRenderer() const { return mRenderer; }
    // The manager whose list holds the definition (null while none does); the
    // manager keeps it, so a definition destroyed while another renderer, or
    // none, is current still leaves the right list.
    ShaderManager* GetManager() const { return mManager; }
    void SetManager(ShaderManager* manager) { mManager = manager; }

    bool GetFlag() const { return mFlag; }
    const String& GetParameterFileName() const { return mParameterFileName; }
    const String& GetIdentifier() const { return mIdentifier; }
    // Parameter text that stands in for the parameter file's content (a
    // shader replacement sets it); empty: the file is read. Not stored.
    const String& GetParameterText() const { return mParameterText; }
    void SetParameterText(const String& text) { mParameterText = text; }
    // The values read from the parameter file while bound; null otherwise.
    CgParamSet* GetParamSet() const;
    void SetParamSet(CgParamSet* parameters);

    // Record: the object's, then the parameter file name, the flag and the identifier.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

protected:
    // The object part alone, for kinds whose record leaves out the base's fields.
    void LoadObjectPart(Stream& stream, StreamLink& link) { Object::Load(stream, link); }
    void SaveObjectPart(Stream& stream) { Object::Save(stream); }
    int32_t GetObjectPartDiskUsed(const Stream& stream) const { return Object::GetDiskUsed(stream); }

private:
    bool mFlag;
    String mParameterFileName;
    String mIdentifier;
    String mParameterText;
    Renderer* mRenderer;
    ShaderManager* mManager;
    Ptr<CgParamSet> mParamSet;
};

} // namespace Ro3
