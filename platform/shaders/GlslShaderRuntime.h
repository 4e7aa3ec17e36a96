#pragma once
// The shader runtime over OpenGL 2.0's GLSL on the current context. Programs
// are one GLSL source per stage (entry `main`); the current vertex and fragment
// programs are linked as a pair when first bound together and the pair is kept.
// Effects are XML files of our own:
//
//   <effect>
//     <parameter uniform="worldViewProj" semantic="WORLDVIEWPROJECTION"/>
//     <texture name="diffuse" resourcename="snow.png" dimensions="256 256" format="A8R8G8B8"/>
//     <sampler name="diffuseSampler" texture="diffuse"/>
//     <technique name="main"><pass vertex="demo.vert" fragment="demo.frag"/></technique>
//   </effect>
//
// A technique is valid when every pass compiles and links. Uniforms are read
// back from the linked programs (an effect's take their semantics from its
// parameter elements, a program's answer their own names as semantics); values wait here until the program or pass
// that uses them is bound. `#include "name"` lines and pass sources are read
// through the source loader.
#include "platform/gl/GlEntryPoints.h"
#include "platform/shaders/ShaderRuntimeBase.h"

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace Ro3 {

class GlslShaderRuntime : public ShaderRuntimeBase {
public:
    // Includes nest at most this deep.
    static constexpr int32_t kMaxIncludeDepth = 8;
    // A source with its includes expanded may grow to at most this size.
    static constexpr int64_t kMaxExpandedBytes = 4 * kMaxShaderSourceBytes;
    // An effect file declares at most this many techniques, each with at most
    // this many passes: every pass compiles two programs on the main thread.
    static constexpr int32_t kMaxTechniques = 256;
    static constexpr int32_t kMaxPassesPerTechnique = 16;

    // Uses the table (the process's shared one when null) and the current
    // context; without the table's entry points nothing compiles.
    explicit GlslShaderRuntime(GlEntryPoints* entryPoints = nullptr);
    // Deletes the shader and program objects it made: the context must still
    // be current.
    ~GlslShaderRuntime() override;
    GlslShaderRuntime(const GlslShaderRuntime&) = delete;
    GlslShaderRuntime& operator=(const GlslShaderRuntime&) = delete;

    // The generic attribute slots bound by name before every link.
    struct AttributeSlot {
        const char* name;
        uint32_t index;
    };
    static const std::vector<AttributeSlot>& GetAttributeSlots();
    // The slot of the named attribute, -1 for a name without one.
    static int32_t FindAttributeSlot(const char* name);

    // An effect file as read, before anything is compiled.
    struct EffectFile {
        struct Parameter {
            std::string uniform;
            std::string semantic;
        };
        struct Texture {
            std::string name;
            std::string semantic;
            std::string resourceName;
            std::string format;
            bool hasResourceName = false;
            bool hasFormat = false;
            bool hasDimensions = false;
            int32_t width = 0;
            int32_t height = 0;
        };
        struct Sampler {
            std::string name;
            std::string texture;
        };
        struct Pass {
            std::string name;
            std::string vertex;
            std::string fragment;
        };
        struct Technique {
            std::string name;
            std::vector<Pass> passes;
        };
        std::vector<Parameter> parameters;
        std::vector<Texture> textures;
        std::vector<Sampler> samplers;
        std::vector<Technique> techniques;
    };
    // Reads an effect file: false with the reason for text that is not XML,
    // an unknown element or attribute, a missing or repeated name, a sampler
    // naming no texture, or "dimensions" that are not two sizes from 1 to
    // maxTextureSize.
    static bool ParseEffectFile(const std::string& text, int32_t maxTextureSize, EffectFile& file,
                                std::string& reason);

    // Expands `#include "name"` lines of the text through the loader: false
    // with the reason when a file cannot be read, is already being included
    // (a cycle), nests too deep or makes the result too large. Each included
    // text is followed by a #line line, so compiler lines keep their numbers.
    static bool ExpandIncludes(const std::string& text, const SourceLoader& loader, std::string& expanded,
                               std::string& reason);
    // The same for a text read from the named file, which is then the first
    // file of the include chain.
    static bool ExpandIncludes(const std::string& text, const std::string& fileName, const SourceLoader& loader,
                               std::string& expanded, std::string& reason);

    bool IsAvailable() override;
    void SetSourceLoader(SourceLoader loader) override { mLoader = std::move(loader); }

    void SetFloats(Handle parameter, const float* values, int32_t count) override;
    void SetInt(Handle parameter, int32_t value) override;
    void SetArraySize(Handle parameter, int32_t size) override;
    Handle GetArrayElement(Handle parameter, int32_t index) override;
    void ConnectParameter(Handle from, Handle to) override;
    void DisconnectParameter(Handle parameter) override;
    void DestroyParameter(Handle parameter) override;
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
    void BindProgram(Handle program) override;
    void EnableStage(ShaderStage stage) override;
    void DisableStage(ShaderStage stage) override;
    void SetTextureParameter(Handle sampler, uint32_t texture) override;

    // The OpenGL program object of the pair now in use (0 for none), for tests
    // and the renderer's attribute set-up.
    uint32_t GetCurrentGlProgram() const { return mCurrentGlProgram; }
    int32_t GetMaxTextureSize() const { return mMaxTextureSize; }

private:
    struct Parameter;
    struct Program;
    struct Pass;
    struct Technique;
    struct Effect;
    struct Linked;
    struct Gl11;
    struct UniformInfo;

    // The live object, or null after recording an error.
    Parameter* UseParameter(Handle parameter);
    ParameterRecord* UseRecord(Handle parameter) override;
    EffectRecord* UseEffectRecord(Handle effect) override;
    TechniqueRecord* UseTechniqueRecord(Handle technique) override;
    ProgramRecord* UseProgramRecord(Handle program) override;
    Program* UseProgram(Handle program);
    Effect* UseEffect(Handle effect);
    Technique* UseTechnique(Handle technique);
    Pass* UsePass(Handle pass);

    // Compiles a stage's source into a program record; 0 with the error set.
    Handle MakeProgram(ShaderStage stage, const std::string& text);
    // The pair's program object, linked on first use; null (error set) when
    // it does not link.
    Linked* GetLinked(Handle vertex, Handle fragment);
    // The active uniforms of a linked program, the context's own left out.
    void ReadUniforms(const Linked& linked, std::vector<UniformInfo>& uniforms);
    // A parameter for the uniform (an array with one parameter per element).
    Handle MakeUniformParameter(Handle owner, const Linked& linked, const UniformInfo& uniform,
                                const std::string& semantic);
    Handle NewParameter(Handle owner, const std::string& name, ShaderValueType type, const std::string& typeName,
                        ShaderParameterClass parameterClass);
    // Reads, expands and compiles a pass's source file; 0 with the reason.
    Handle MakePassProgram(ShaderStage stage, const std::string& name, std::string& reason, std::string& listing);
    // Sets the values waiting in the parameters on the linked program in use,
    // and gives samplers with a texture the next texture units.
    void PushValues(Linked& linked, const std::vector<Handle>& parameters, int32_t& nextUnit, bool needEnabled);
    void PushValue(Linked& linked, Handle parameter);
    // Uses the pair of the enabled stages' bound programs.
    void Activate();
    void CheckGlError(const char* operation);
    void DestroyParameterTree(Handle parameter);

    GlEntryPoints* mGl;
    std::unique_ptr<Gl11> mGl11;
    SourceLoader mLoader;
    int32_t mMaxTextureSize = 0;
    int32_t mTextureUnits = 0;

    std::map<Handle, std::unique_ptr<Parameter>> mParameters;
    std::map<Handle, std::unique_ptr<Program>> mPrograms;
    std::map<Handle, std::unique_ptr<Effect>> mEffects;
    std::map<Handle, std::unique_ptr<Technique>> mTechniques;
    std::map<Handle, std::unique_ptr<Pass>> mPasses;
    std::map<std::pair<Handle, Handle>, std::unique_ptr<Linked>> mLinked;
    Handle mNextHandle = 1;

    Handle mBound[2] = {0, 0};
    bool mStageEnabled[2] = {false, false};
    uint32_t mCurrentGlProgram = 0;

};

} // namespace Ro3
