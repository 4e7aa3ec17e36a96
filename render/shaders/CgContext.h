#pragma once
// One per renderer: the shader runtime the renderer's effects, programs and
// parameters live in, the shader definitions that use it, and the error test
// that follows every runtime call. One context is current at a time. The
// concrete renderers derive a context that binds programs and effects on
// their device; this base does nothing for those operations.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Ro3 {

class CgEffect;
class CgParameter;
class CgProgram;
class LockableEffect;
class LTexture;
class Renderer;
class ShaderDef;
class ShaderEffectDef;
class ShaderRuntime;
enum class ShaderStage;

// A sampler of an effect and the texture of the lockable effect it samples.
struct CgSamplerRecord {
    Ptr<CgParameter> parameter;
    // The texture's index in the lockable effect, -1 for none.
    int32_t textureIndex = -1;
    String name;
    Ptr<LTexture> texture;
};

// A texture parameter of an effect.
struct CgTextureParameterRecord {
    Ptr<CgParameter> parameter;
    int32_t index = -1;
    String name;
};

class CgContext {
public:
    // Reads an included file's text by name; false when it cannot.
    using ShaderLoader = std::function<bool(const char* name, std::string& text)>;

    // The runtime is borrowed and must outlive the context. The context
    // installs itself as the runtime's source loader.
    CgContext(Renderer* renderer, ShaderRuntime* runtime);
    CgContext(const CgContext&) = delete;
    CgContext& operator=(const CgContext&) = delete;

    // ---- The virtual operations, in slot order

    virtual void EnableProgram(CgProgram* program, LockableEffect* effect);
    virtual void DisableProgram(CgProgram* program, LockableEffect* effect);
    virtual void LoadProgram(CgProgram* program);
    virtual void UnloadProgram(CgProgram* program);
    virtual bool EnableEffect(CgEffect* effect, LockableEffect* lockableEffect);
    virtual void DisableEffect(CgEffect* effect, LockableEffect* lockableEffect);
    virtual void LoadEffect(CgEffect* effect);
    virtual void UnloadEffect(CgEffect* effect);
    // Steps to the effect's next pass of its selected technique (the first
    // when none is current), resetting the old pass's state and setting the
    // new one's while the apply flag is set; false when no pass is left.
    virtual bool NextPass(CgEffect* effect);
    virtual int32_t GetFirstProfile() { return mFirstProfile; }
    virtual int32_t GetSecondProfile() { return mSecondProfile; }
    // Destroys every effect, program and shared parameter still listed.
    virtual ~CgContext();
    // Binds one effect sampler to a texture of the lockable effect: the
    // texture the definition names like the sampler, else the texture named
    // like the sampler's "Texture" assignment, else one made from the texture
    // parameter's annotations (a file texture by "resourcename", or a render
    // target for the two target semantics).
    virtual void SetupSamplerParameter(CgSamplerRecord& sampler, LockableEffect* lockableEffect);
    // Fills an effect definition's sampler-to-texture table by name.
    virtual void AssignSamplers(CgEffect* effect, LockableEffect* lockableEffect);

    // ---- Effects, programs and parameters

    // None when the runtime cannot compile the text.
    CgEffect* CreateEffect(const char* text);
    // Format 0 source, 1 compiled object; stage 0 fragment, 1 vertex.
    CgProgram* CreateProgram(int32_t format, int32_t stage, const char* text);
    void ReleaseEffect(CgEffect* effect);
    void ReleaseProgram(CgProgram* program);
    void ReleaseGlobalParameter(CgParameter* parameter);
    // Releases and destroys every program, effect and shared parameter (device
    // loss or reset): each forgets the context and is made again on its next
    // load.
    void ReleaseAllResources();
    // A parameter of the context itself, listed until released.
    CgParameter* AddGlobalParameter(uint32_t handle);

    // When the runtime reports an error: logs "<prefix>, CG error <text>" and
    // the compiler's last listing, and answers true.
    bool CheckError(const char* prefix);
    // Enters the definition once; its index in the list.
    int32_t AddDefinition(ShaderDef* definition);
    int32_t GetDefinitionCount() const { return mDefinitions.GetQuantity(); }
    int32_t GetEffectCount() const { return mEffects.GetQuantity(); }
    int32_t GetProgramCount() const { return mPrograms.GetQuantity(); }
    int32_t GetGlobalParameterCount() const { return mParameters.GetQuantity(); }

    // Where included files are read from (the shader manager's loading);
    // without one an include fails.
    void SetShaderLoader(ShaderLoader loader) { mShaderLoader = std::move(loader); }
    bool LoadShaderText(const char* name, std::string& text);

    // While cleared, NextPass walks the passes without touching their state.
    void SetApplyPassState(bool apply) { mApplyPassState = apply; }
    bool GetApplyPassState() const { return mApplyPassState; }
    uint32_t GetCurrentPass() const { return mCurrentPass; }

    Renderer* GetRenderer() const { return mRenderer; }
    ShaderRuntime* GetRuntime() const { return mRuntime; }

    static CgContext* GetCurrent();
    static void SetCurrent(CgContext* context);
    // Deletes the current context and clears the slot.
    static void DestroyCgContext();

protected:
    // Enabling an effect starts its passes again from the first.
    void ResetCurrentPass() { mCurrentPass = 0; }
    // The effect's first texture named as the sampler; null when none is, in
    // which case the sampler keeps whatever texture it had.
    static LTexture* FindSamplerTexture(LockableEffect* effect, CgParameter* sampler);

    // ---- What the back ends' contexts share; operation names the caller
    // ("OpenGLCgContext::EnableProgram") in what they log.

    // The runtime's stage of a program: stage 1 vertex, any other fragment.
    static ShaderStage ProgramStage(const CgProgram* program);
    // Loads the program's resources on first use and enables its stage;
    // false (logged) for a null pointer or a program that did not compile.
    bool PrepareProgram(const char* operation, CgProgram* program, LockableEffect* effect);
    // Hands the program's or effect's automatic parameters to the renderer.
    void SetAutoParameters(CgProgram* program);
    void SetAutoParameters(CgEffect* effect);
    // Loads the effect's resources on first use and assigns its samplers;
    // the lockable effect's effect definition, null (the effect cannot be
    // enabled) when the effect is not valid or there is no such definition.
    ShaderEffectDef* PrepareEffect(const char* operation, CgEffect* effect, LockableEffect* lockableEffect);
    // The texture the definition gives the effect's sampler i and its index
    // in the lockable effect's list (an index past the list takes its last
    // texture), with the sampler; null for a sampler the table leaves
    // unassigned. A texture not yet resident is logged and loaded at once.
    LTexture* EffectSamplerTexture(const char* operation, ShaderEffectDef* definition, LockableEffect* lockableEffect,
                                   CgEffect* effect, int32_t i, int32_t& index, CgParameter*& sampler);

    int32_t mFirstProfile = 0;
    int32_t mSecondProfile = 0;
    std::string mFirstOptions;
    std::string mSecondOptions;

private:
    // Takes the texture of the lockable effect at index for the sampler.
    static void TakeTexture(CgSamplerRecord& sampler, LockableEffect* lockableEffect, int32_t index);

    Array<ShaderDef*> mDefinitions;
    Array<CgEffect*> mEffects;
    // Kept for its place among the lists; nothing fills it.
    Array<CgEffect*> mUnused;
    Array<CgProgram*> mPrograms;
    Array<CgParameter*> mParameters;
    Renderer* mRenderer;
    ShaderRuntime* mRuntime;
    uint32_t mCurrentPass = 0;
    bool mApplyPassState = true;
    ShaderLoader mShaderLoader;
};

} // namespace Ro3
