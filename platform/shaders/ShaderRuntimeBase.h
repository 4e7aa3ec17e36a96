#pragma once
// What every shader runtime keeps alike: each parameter's name, semantic,
// type, values, annotations and sampler texture; each effect's parameters and
// techniques, each technique's name and passes, each program's stage and
// parameters; and the error the calls leave for TakeError. A runtime finds its
// records its own way (UseRecord and its kin) and adds what only it needs to
// them.
#include "platform/shaders/ShaderRuntime.h"

#include <map>
#include <string>
#include <vector>

namespace Ro3 {

class ShaderRuntimeBase : public ShaderRuntime {
public:
    struct ParameterRecord {
        std::string name;
        std::string semantic;
        std::string typeName;
        ShaderValueType type = ShaderValueType::Other;
        ShaderParameterClass parameterClass = ShaderParameterClass::Value;
        std::vector<float> floats;
        std::vector<int32_t> ints;
        int32_t arraySize = 0;
        std::vector<Handle> elements;
        std::map<std::string, std::vector<float>> floatAnnotations;
        std::map<std::string, std::string> stringAnnotations;
        // The texture parameter of a sampler's "Texture" assignment.
        Handle samplerTexture = 0;
        uint32_t texture = 0;
        bool textureEnabled = false;
    };
    struct EffectRecord {
        std::vector<Handle> parameters;
        std::vector<Handle> techniques;
    };
    struct TechniqueRecord {
        std::string name;
        std::vector<Handle> passes;
        bool valid = false;
    };
    struct ProgramRecord {
        ShaderStage stage = ShaderStage::Unknown;
        std::vector<Handle> parameters;
        bool loaded = false;
    };

    bool TakeError(std::string& error, std::string& listing) override;

    ShaderValueType GetParameterType(Handle parameter) override;
    std::string GetParameterTypeName(Handle parameter) override;
    std::string GetParameterName(Handle parameter) override;
    std::string GetParameterSemantic(Handle parameter) override;
    ShaderParameterClass GetParameterClass(Handle parameter) override;
    bool GetAnnotationFloats(Handle parameter, const std::string& name, std::vector<float>& values) override;
    bool GetAnnotationString(Handle parameter, const std::string& name, std::string& value) override;
    Handle GetSamplerTexture(Handle sampler) override;
    void EnableTextureParameter(Handle sampler) override;
    void DisableTextureParameter(Handle sampler) override;
    // Sets the 16 values of the matrix as SetFloats does.
    void SetMatrixRowMajor(Handle parameter, const float* values) override;

    std::vector<Handle> GetEffectParameters(Handle effect) override;
    std::vector<Handle> GetTechniques(Handle effect) override;
    std::string GetTechniqueName(Handle technique) override;
    Handle GetFirstPass(Handle technique) override;
    std::vector<Handle> GetProgramParameters(Handle program) override;
    void LoadProgram(Handle program) override;
    void UnloadProgram(Handle program) override;

protected:
    // The live record, or null after leaving an error for the call.
    virtual ParameterRecord* UseRecord(Handle parameter) = 0;
    virtual EffectRecord* UseEffectRecord(Handle effect) = 0;
    virtual TechniqueRecord* UseTechniqueRecord(Handle technique) = 0;
    virtual ProgramRecord* UseProgramRecord(Handle program) = 0;
    // Leaves the error (and the compiler listing) for the next TakeError.
    void Fail(const std::string& error, const std::string& listing = "");

    std::string mError;
    std::string mListing;
};

} // namespace Ro3
