#pragma once
// An effect compiled in the shader runtime from an effect file: its selected
// technique, its samplers with the textures they sample, its automatic
// parameters (filled by the renderer before each draw) and its texture
// parameters. Named after the shader definition that loaded it.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "render/shaders/CgBaseInterface.h"
#include "render/shaders/CgContext.h"
#include "render/shaders/CgParameter.h"

#include <cstdint>

namespace Ro3 {

class CgEffect : public CgBaseInterface {
    RO3_DECLARE_RTTI
public:
    // Wraps the runtime's effect; released through the context when deleted.
    CgEffect(CgContext* context, uint32_t handle);
    ~CgEffect() override;

    // Selects the technique (when none validates: logged, not valid), has the
    // context load the effect, builds the parameter lists; valid when the
    // renderer offers at least as many samplers as the effect has.
    void LoadResources() override;
    // Drops the technique and every parameter list but the texture parameters.
    void ReleaseResources() override;
    // ReleaseResources, then the released parameters and the effect forget
    // the context.
    void DetachContext() override;

    // The first technique the runtime validates, in file order; false when none.
    bool SelectTechnique();
    // A cached parameter of that name, else the runtime's (cached from then on);
    // none (logged) when the effect has no such parameter.
    CgParameter* GetParameter(const char* name);
    // Sorts every parameter into samplers, texture parameters and automatic
    // parameters, logging each.
    void BuildParameterLists();

    uint32_t GetHandle() const { return mHandle; }
    uint32_t GetTechnique() const { return mTechnique; }
    bool IsValid() const { return mValid; }
    int32_t GetSamplerCount() const { return mSamplers.GetQuantity(); }
    CgParameter* GetSampler(int32_t index) const;
    CgSamplerRecord* GetSamplerRecord(int32_t index);
    int32_t GetAutoParameterCount() const { return mAutoParameters.GetQuantity(); }
    CgParameter* GetAutoParameter(int32_t index) const;
    int32_t GetTextureParameterCount() const { return mTextureParameters.GetQuantity(); }
    const CgTextureParameterRecord* GetTextureParameter(int32_t index) const;

private:
    // Runs ReleaseResources, detaching each released parameter when asked.
    void Release(bool detach);

    uint32_t mTechnique;
    Array<Ptr<CgParameter>> mNamedParameters;
    uint32_t mHandle;
    bool mValid;
    Array<CgSamplerRecord> mSamplers;
    Array<Ptr<CgParameter>> mAutoParameters;
    Array<CgTextureParameterRecord> mTextureParameters;
};

} // namespace Ro3
