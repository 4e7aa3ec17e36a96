#pragma once
// One stage's program compiled in the shader runtime, with its sampler
// parameters and its automatic parameters (those named like an automatic
// semantic).
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "render/shaders/CgBaseInterface.h"
#include "render/shaders/CgParameter.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class CgProgram : public CgBaseInterface {
    RO3_DECLARE_RTTI
public:
    // Stage 0 fragment, 1 vertex, as given to CgContext::CreateProgram.
    CgProgram(CgContext* context, uint32_t handle, int32_t stage);
    // Released through the context while it has one.
    ~CgProgram() override;

    // Compiles, builds the parameter lists and has the context load it.
    void LoadResources() override;
    // Empties the parameter lists and has the context unload it.
    void ReleaseResources() override;
    // False (logged) when the program does not compile.
    virtual bool Compile();

    void BuildParameterLists();

    uint32_t GetHandle() const { return mHandle; }
    int32_t GetStage() const { return mStage; }
    bool IsCompiled() const { return mCompiled; }
    int32_t GetSamplerCount() const { return mSamplers.GetQuantity(); }
    CgParameter* GetSampler(int32_t index) const;
    int32_t GetAutoParameterCount() const { return mAutoParameters.GetQuantity(); }
    CgParameter* GetAutoParameter(int32_t index) const;
    // The program as the runtime compiled it.
    std::string GetCompiledText();

private:
    uint32_t mHandle;
    bool mCompiled;
    int32_t mStage;
    // Kept for its place among the lists; nothing fills it.
    Array<Ptr<CgParameter>> mSpare;
    Array<Ptr<CgParameter>> mSamplers;
    Array<Ptr<CgParameter>> mAutoParameters;
};

} // namespace Ro3
