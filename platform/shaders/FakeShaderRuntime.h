#pragma once
// A shader runtime without a graphics device: tests declare parameters,
// effects (techniques, passes, parameters) and programs, and the fake records
// every value set, connection made, error asked for and pass or program bound.
#include "platform/shaders/ShaderRuntimeBase.h"

#include <map>
#include <utility>
#include <vector>

namespace Ro3 {

class FakeShaderRuntime : public ShaderRuntimeBase {
public:
    struct Parameter : ParameterRecord {
        Handle connectedTo = 0;
        int32_t setCount = 0;
        bool destroyed = false;
    };
    struct Effect : EffectRecord {
        bool created = false;
        bool destroyed = false;
    };
    struct Technique : TechniqueRecord {
        Technique() { valid = true; }
    };
    struct Program : ProgramRecord {
        bool compiles = true;
        bool created = false;
        bool destroyed = false;
    };

    // A new parameter; typeName defaults to a name derived from the type.
    Handle AddParameter(const std::string& name, ShaderValueType type, const std::string& semantic = "",
                        const std::string& typeName = "");
    // An array parameter whose elements are new parameters of elementType.
    Handle AddArrayParameter(const std::string& name, ShaderValueType elementType, int32_t elements,
                             const std::string& semantic = "");
    // The next call that sets, reads or connects a parameter fails with this error.
    void FailNextCall(const std::string& error, const std::string& listing = "");
    // Null for an unknown handle.
    const Parameter* Find(Handle parameter) const;
    Parameter* Edit(Handle parameter);

    // An effect that CreateEffect hands out for exactly this text; any other
    // text fails to compile.
    Handle AddEffect(const std::string& text);
    Handle AddTechnique(Handle effect, const std::string& name, bool valid = true);
    Handle AddPass(Handle technique);
    // A parameter of the effect; its class follows from the type (samplers,
    // structs, arrays, textures as objects, values otherwise).
    Handle AddEffectParameter(Handle effect, const std::string& name, ShaderValueType type,
                              const std::string& semantic = "", const std::string& typeName = "");
    void SetAnnotation(Handle parameter, const std::string& name, const std::vector<float>& values);
    void SetAnnotation(Handle parameter, const std::string& name, const std::string& value);
    // A program that CreateProgram hands out for exactly this text.
    Handle AddProgram(const std::string& text, bool compiles = true);
    Handle AddProgramParameter(Handle program, const std::string& name, ShaderValueType type,
                               const std::string& semantic = "", const std::string& typeName = "");
    const Effect* FindEffect(Handle effect) const;
    const Program* FindProgram(Handle program) const;
    Program* EditProgram(Handle program);
    void SetAvailable(bool available) { mAvailable = available; }
    // Reads through the loader the runtime was given; false without one.
    bool LoadSource(const std::string& name, std::string& text) const;
    // The state calls in order: "SetPassState <pass>", "ResetPassState <pass>",
    // "BindProgram <program>", "EnableStage <0|1>", "DisableStage <0|1>",
    // "LoadProgram <program>", "UnloadProgram <program>".
    const std::vector<std::string>& GetCalls() const { return mCalls; }
    void ClearCalls() { mCalls.clear(); }

    void SetFloats(Handle parameter, const float* values, int32_t count) override;
    void SetInt(Handle parameter, int32_t value) override;
    void SetArraySize(Handle parameter, int32_t size) override;
    Handle GetArrayElement(Handle parameter, int32_t index) override;
    void ConnectParameter(Handle from, Handle to) override;
    void DisconnectParameter(Handle parameter) override;
    void DestroyParameter(Handle parameter) override;
    bool IsAvailable() override { return mAvailable; }
    void SetSourceLoader(SourceLoader loader) override { mLoader = std::move(loader); }
    ShaderParameterResource GetParameterResource(Handle parameter) override;
    Handle CreateEffect(const std::string& text) override;
    void DestroyEffect(Handle effect) override;
    Handle GetNamedEffectParameter(Handle effect, const std::string& name) override;
    bool ValidateTechnique(Handle technique) override;
    Handle GetNextPass(Handle pass) override;
    void SetPassState(Handle pass) override;
    void ResetPassState(Handle pass) override;
    Handle CreateProgram(int32_t format, ShaderStage stage, const std::string& text,
                         const std::string& entry) override;
    bool CompileProgram(Handle program) override;
    void DestroyProgram(Handle program) override;
    std::string GetProgramString(Handle program) override;
    void LoadProgram(Handle program) override;
    void UnloadProgram(Handle program) override;
    void BindProgram(Handle program) override;
    void EnableStage(ShaderStage stage) override;
    void DisableStage(ShaderStage stage) override;
    void SetTextureParameter(Handle sampler, uint32_t texture) override;

private:
    // The live effect or program, or null after recording an error.
    Effect* UseEffect(Handle effect);
    Program* UseProgram(Handle program);
    Technique* UseTechnique(Handle technique);

    // The live parameter, or null after recording an error for the call.
    Parameter* Use(Handle parameter);
    ParameterRecord* UseRecord(Handle parameter) override { return Use(parameter); }
    EffectRecord* UseEffectRecord(Handle effect) override { return UseEffect(effect); }
    TechniqueRecord* UseTechniqueRecord(Handle technique) override { return UseTechnique(technique); }
    ProgramRecord* UseProgramRecord(Handle program) override { return UseProgram(program); }

    std::map<Handle, Parameter> mParameters;
    std::map<Handle, Effect> mEffects;
    std::map<std::string, Handle> mEffectTexts;
    std::map<Handle, Technique> mTechniques;
    // Each pass's technique.
    std::map<Handle, Handle> mPasses;
    std::map<Handle, Program> mPrograms;
    std::map<Handle, std::string> mProgramTexts;
    std::map<std::string, Handle> mProgramsByText;
    std::vector<std::string> mCalls;
    SourceLoader mLoader;
    bool mAvailable = true;
    Handle mNextHandle = 1;
    std::string mPendingFailure;
    std::string mPendingListing;
};

} // namespace Ro3
