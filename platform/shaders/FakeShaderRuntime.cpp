/*
 * Keeps declared parameters, effects, techniques, passes and programs in maps, under handles from
 * one shared counter, and answers the runtime's calls from those records. An effect or program is
 * first declared with its text, then created by passing the same text, and only then do UseEffect
 * and UseProgram accept its handle, until it is destroyed. Calls on parameters pass through Use,
 * which also delivers the failure queued by FailNextCall. State calls do no drawing work; they
 * append a line to mCalls, so its order is the order of the calls.
 */
#include "platform/shaders/FakeShaderRuntime.h"

namespace Ro3 {

namespace {

// Other has no name of its own and leaves the switch as "float2"; a parameter that should show a
// different type name needs an explicit typeName in AddParameter.
const char* TypeNameOf(ShaderValueType type)
{
    switch (type) {
    case ShaderValueType::Float: return "float";
    case ShaderValueType::Float3: return "float3";
    case ShaderValueType::Float4: return "float4";
    case ShaderValueType::Float4x4: return "float4x4";
    case ShaderValueType::Array: return "array";
    case ShaderValueType::Struct: return "struct";
    case ShaderValueType::Sampler1D: return "sampler1D";
    case ShaderValueType::Sampler2D: return "sampler2D";
    case ShaderValueType::Sampler3D: return "sampler3D";
    case ShaderValueType::SamplerCube: return "samplerCUBE";
    case ShaderValueType::Int: return "int";
    case ShaderValueType::Texture: return "texture";
    case ShaderValueType::Other: break;
    }
    return "float2";
}

// A texture is an Object while the samplers have a class of their own; numbers, vectors, matrices
// and Other fall to the default, Value.
ShaderParameterClass ClassOf(ShaderValueType type)
{
    switch (type) {
    case ShaderValueType::Struct: return ShaderParameterClass::Struct;
    case ShaderValueType::Array: return ShaderParameterClass::Array;
    case ShaderValueType::Sampler1D:
    case ShaderValueType::Sampler2D:
    case ShaderValueType::Sampler3D:
    case ShaderValueType::SamplerCube: return ShaderParameterClass::Sampler;
    case ShaderValueType::Texture: return ShaderParameterClass::Object;
    default: return ShaderParameterClass::Value;
    }
}

// A stage that is neither vertex nor fragment becomes "?", so EnableStage and DisableStage can
// still log it.
const char* StageText(ShaderStage stage)
{
    return stage == ShaderStage::Vertex ? "1" : stage == ShaderStage::Fragment ? "0" : "?";
}

} // namespace

// Handles start at 1, which leaves 0 free to mean "no parameter" in results and in connectedTo.
// For example, a Sampler2D without a typeName is stored with the name "sampler2D" and the class
// Sampler.
ShaderRuntime::Handle FakeShaderRuntime::AddParameter(const std::string& name, ShaderValueType type,
                                                      const std::string& semantic, const std::string& typeName)
{
    Parameter parameter;
    parameter.name = name;
    parameter.semantic = semantic;
    parameter.type = type;
    parameter.typeName = typeName.empty() ? TypeNameOf(type) : typeName;
    parameter.parameterClass = ClassOf(type);
    const Handle handle = mNextHandle++;
    mParameters[handle] = parameter;
    return handle;
}

// The array and its elements are separate parameters with handles of their own. In a new runtime,
// "bones" with 2 elements gives the array handle 1, "bones[0]" handle 2 and "bones[1]" handle 3. A
// count of zero or less gives an array without elements.
ShaderRuntime::Handle FakeShaderRuntime::AddArrayParameter(const std::string& name, ShaderValueType elementType,
                                                           int32_t elements, const std::string& semantic)
{
    const Handle array = AddParameter(name, ShaderValueType::Array, semantic);
    for (int32_t i = 0; i < elements; ++i) {
        const Handle element = AddParameter(name + "[" + std::to_string(i) + "]", elementType);
        mParameters[array].elements.push_back(element);
    }
    return array;
}

// Holds a single failure: a second call before delivery replaces the first, and an empty error
// cancels it, since Use takes an empty mPendingFailure as nothing queued. CreateEffect and
// CreateProgram do not go through Use and leave it waiting.
void FakeShaderRuntime::FailNextCall(const std::string& error, const std::string& listing)
{
    mPendingFailure = error;
    mPendingListing = listing;
}

// Unlike Use, this records no error, leaves a queued failure alone and also finds destroyed
// parameters, so a test can look at the destroyed flag.
const FakeShaderRuntime::Parameter* FakeShaderRuntime::Find(Handle parameter) const
{
    auto found = mParameters.find(parameter);
    return found == mParameters.end() ? nullptr : &found->second;
}

// Changes made through this pointer do not raise setCount. The pointer stays valid while
// parameters are added, because std::map does not move its entries.
FakeShaderRuntime::Parameter* FakeShaderRuntime::Edit(Handle parameter)
{
    auto found = mParameters.find(parameter);
    return found == mParameters.end() ? nullptr : &found->second;
}

FakeShaderRuntime::Parameter* FakeShaderRuntime::Use(Handle parameter)
{
    // The queued failure comes before the handle check, so it strikes even when the handle is bad.
    // Clearing it here makes exactly one use fail.
    if (!mPendingFailure.empty()) {
        mError = mPendingFailure;
        mListing = mPendingListing;
        mPendingFailure.clear();
        mPendingListing.clear();
        return nullptr;
    }
    auto found = mParameters.find(parameter);
    // Destroyed parameters stay in the map, so the flag must be tested too; both cases give the
    // same error.
    if (found == mParameters.end() || found->second.destroyed) {
        mError = "CG_INVALID_PARAM_HANDLE_ERROR";
        return nullptr;
    }
    return &found->second;
}

void FakeShaderRuntime::SetFloats(Handle parameter, const float* values, int32_t count)
{
    Parameter* found = Use(parameter);
    // Use has already run at this point, so a negative count still consumes a queued failure. A
    // count of 0 goes on: it stores an empty value and counts as a set.
    if (found == nullptr || count < 0)
        return;
    found->floats.assign(values, values + count);
    ++found->setCount;
}

void FakeShaderRuntime::SetInt(Handle parameter, int32_t value)
{
    Parameter* found = Use(parameter);
    if (found == nullptr)
        return;
    // Leaves exactly one integer, whatever was there before; floats set earlier are kept beside
    // it.
    found->ints.assign(1, value);
    ++found->setCount;
}

void FakeShaderRuntime::SetArraySize(Handle parameter, int32_t size)
{
    Parameter* found = Use(parameter);
    if (found == nullptr)
        return;
    // Only the number is recorded. The elements list does not grow or shrink, and GetArrayElement
    // goes by that list.
    found->arraySize = size;
    ++found->setCount;
}

ShaderRuntime::Handle FakeShaderRuntime::GetArrayElement(Handle parameter, int32_t index)
{
    Parameter* found = Use(parameter);
    // An index out of range gives 0 without an error. With 2 elements, index 1 gives the second
    // one, while 2 and -1 give 0.
    if (found == nullptr || index < 0 || index >= static_cast<int32_t>(found->elements.size()))
        return 0;
    return found->elements[static_cast<size_t>(index)];
}

void FakeShaderRuntime::ConnectParameter(Handle from, Handle to)
{
    Parameter* source = Use(from);
    // The source is checked first, so a queued failure is spent on it and the target is then not
    // looked at. The link is stored on the source alone, and connecting it again replaces the
    // earlier target.
    if (source == nullptr || Use(to) == nullptr)
        return;
    source->connectedTo = to;
}

// Takes the source end of the connection, as that is where ConnectParameter keeps the link.
void FakeShaderRuntime::DisconnectParameter(Handle parameter)
{
    Parameter* found = Use(parameter);
    if (found != nullptr)
        found->connectedTo = 0;
}

void FakeShaderRuntime::DestroyParameter(Handle parameter)
{
    Parameter* found = Use(parameter);
    // The record stays for Find, and parameters connected to this one keep its handle in
    // connectedTo. Destroying it a second time records an invalid handle error.
    if (found != nullptr)
        found->destroyed = true;
}

// ---- Effects and programs the tests declare

ShaderRuntime::Handle FakeShaderRuntime::AddEffect(const std::string& text)
{
    // The effect is only declared here and UseEffect refuses it until CreateEffect is called.
    // Declaring the same text again makes the text lead to the newer effect.
    const Handle handle = mNextHandle++;
    mEffects[handle] = Effect();
    mEffectTexts[text] = handle;
    return handle;
}

// The effect must come from AddEffect, because indexing the map with another handle would add an
// empty effect under it. Techniques keep the order in which they are added.
ShaderRuntime::Handle FakeShaderRuntime::AddTechnique(Handle effect, const std::string& name, bool valid)
{
    const Handle handle = mNextHandle++;
    Technique technique;
    technique.name = name;
    technique.valid = valid;
    mTechniques[handle] = technique;
    mEffects[effect].techniques.push_back(handle);
    return handle;
}

ShaderRuntime::Handle FakeShaderRuntime::AddPass(Handle technique)
{
    const Handle handle = mNextHandle++;
    // The pass is stored twice: mPasses leads GetNextPass from a pass to its technique, and the
    // technique's list holds the order of the passes.
    mPasses[handle] = technique;
    mTechniques[technique].passes.push_back(handle);
    return handle;
}

ShaderRuntime::Handle FakeShaderRuntime::AddEffectParameter(Handle effect, const std::string& name,
                                                            ShaderValueType type, const std::string& semantic,
                                                            const std::string& typeName)
{
    // The record lives with all other parameters in mParameters and the effect keeps just the
    // handle, so values can be set on it even before the effect is created.
    const Handle handle = AddParameter(name, type, semantic, typeName);
    mEffects[effect].parameters.push_back(handle);
    return handle;
}

void FakeShaderRuntime::SetAnnotation(Handle parameter, const std::string& name, const std::vector<float>& values)
{
    // Numbers and strings have separate maps, so one name can hold both kinds; setting the same
    // kind again replaces the value.
    mParameters[parameter].floatAnnotations[name] = values;
}

void FakeShaderRuntime::SetAnnotation(Handle parameter, const std::string& name, const std::string& value)
{
    mParameters[parameter].stringAnnotations[name] = value;
}

// The text is stored in both directions: CreateProgram goes from text to handle, GetProgramString
// from handle to text.
ShaderRuntime::Handle FakeShaderRuntime::AddProgram(const std::string& text, bool compiles)
{
    const Handle handle = mNextHandle++;
    Program program;
    program.compiles = compiles;
    mPrograms[handle] = program;
    mProgramTexts[handle] = text;
    mProgramsByText[text] = handle;
    return handle;
}

ShaderRuntime::Handle FakeShaderRuntime::AddProgramParameter(Handle program, const std::string& name,
                                                             ShaderValueType type, const std::string& semantic,
                                                             const std::string& typeName)
{
    const Handle handle = AddParameter(name, type, semantic, typeName);
    mPrograms[program].parameters.push_back(handle);
    return handle;
}

// Ignores the created and destroyed flags and records no error, so tests can inspect an effect in
// any state.
const FakeShaderRuntime::Effect* FakeShaderRuntime::FindEffect(Handle effect) const
{
    auto found = mEffects.find(effect);
    return found == mEffects.end() ? nullptr : &found->second;
}

const FakeShaderRuntime::Program* FakeShaderRuntime::FindProgram(Handle program) const
{
    auto found = mPrograms.find(program);
    return found == mPrograms.end() ? nullptr : &found->second;
}

FakeShaderRuntime::Program* FakeShaderRuntime::EditProgram(Handle program)
{
    auto found = mPrograms.find(program);
    return found == mPrograms.end() ? nullptr : &found->second;
}

bool FakeShaderRuntime::LoadSource(const std::string& name, std::string& text) const
{
    return mLoader && mLoader(name, text);
}

// ---- The runtime's calls

FakeShaderRuntime::Effect* FakeShaderRuntime::UseEffect(Handle effect)
{
    auto found = mEffects.find(effect);
    // An effect that is unknown, declared but not yet created, or destroyed gives the same error.
    if (found == mEffects.end() || found->second.destroyed || !found->second.created) {
        Fail("CG_INVALID_EFFECT_HANDLE_ERROR");
        return nullptr;
    }
    return &found->second;
}

FakeShaderRuntime::Program* FakeShaderRuntime::UseProgram(Handle program)
{
    auto found = mPrograms.find(program);
    if (found == mPrograms.end() || found->second.destroyed || !found->second.created) {
        Fail("CG_INVALID_PROGRAM_HANDLE_ERROR");
        return nullptr;
    }
    return &found->second;
}

// Techniques have no created or destroyed state, so their handles still work after the effect is
// destroyed.
FakeShaderRuntime::Technique* FakeShaderRuntime::UseTechnique(Handle technique)
{
    auto found = mTechniques.find(technique);
    if (found == mTechniques.end()) {
        Fail("CG_INVALID_TECHNIQUE_HANDLE_ERROR");
        return nullptr;
    }
    return &found->second;
}

ShaderParameterResource FakeShaderRuntime::GetParameterResource(Handle parameter)
{
    ShaderParameterResource resource;
    Parameter* found = Use(parameter);
    if (found != nullptr) {
        resource.resource = "fake";
        resource.name = found->name;
        // The handle serves as the index, which gives each parameter a different one. After a
        // failed Use the resource is returned with its default values.
        resource.index = static_cast<int32_t>(parameter);
        resource.baseResource = "fake";
    }
    return resource;
}

ShaderRuntime::Handle FakeShaderRuntime::CreateEffect(const std::string& text)
{
    if (!mAvailable) {
        Fail("shaders are not available");
        return 0;
    }
    auto found = mEffectTexts.find(text);
    if (found == mEffectTexts.end()) {
        Fail("CG_COMPILER_ERROR", "effect text not declared");
        return 0;
    }
    // No new record is made: the declared effect is marked live and its handle from AddEffect
    // returned. Creating, destroying and creating again thus gives the same handle, and after two
    // creations a single DestroyEffect ends it.
    mEffects[found->second].created = true;
    mEffects[found->second].destroyed = false;
    return found->second;
}

void FakeShaderRuntime::DestroyEffect(Handle effect)
{
    Effect* found = UseEffect(effect);
    if (found != nullptr)
        found->destroyed = true;
}

ShaderRuntime::Handle FakeShaderRuntime::GetNamedEffectParameter(Handle effect, const std::string& name)
{
    Effect* found = UseEffect(effect);
    if (found == nullptr)
        return 0;
    // The first match in order of declaration wins; a name that is not there gives 0 without an
    // error.
    for (Handle parameter : found->parameters)
        if (mParameters[parameter].name == name)
            return parameter;
    return 0;
}

bool FakeShaderRuntime::ValidateTechnique(Handle technique)
{
    Technique* found = UseTechnique(technique);
    // False can mean an unknown handle, which records an error, or a technique declared invalid,
    // which does not.
    return found != nullptr && found->valid;
}

ShaderRuntime::Handle FakeShaderRuntime::GetNextPass(Handle pass)
{
    auto owner = mPasses.find(pass);
    if (owner == mPasses.end()) {
        Fail("CG_INVALID_PASS_HANDLE_ERROR");
        return 0;
    }
    const std::vector<Handle>& passes = mTechniques[owner->second].passes;
    // Writing the bound as i + 1 keeps it right for an empty list, where size() - 1 would wrap
    // around. With passes 5, 6 and 7, pass 5 gives 6, and 7 gives 0 as the last.
    for (size_t i = 0; i + 1 < passes.size(); ++i)
        if (passes[i] == pass)
            return passes[i + 1];
    return 0;
}

void FakeShaderRuntime::SetPassState(Handle pass)
{
    // The handle is logged as given, without checking that the pass exists.
    mCalls.push_back("SetPassState " + std::to_string(pass));
}

void FakeShaderRuntime::ResetPassState(Handle pass)
{
    mCalls.push_back("ResetPassState " + std::to_string(pass));
}

ShaderRuntime::Handle FakeShaderRuntime::CreateProgram(int32_t format, ShaderStage stage, const std::string& text,
                                                       const std::string& entry)
{
    if (!mAvailable) {
        Fail("shaders are not available");
        return 0;
    }
    // Only source text with a known stage and the entry "main" is accepted; this is tested before
    // the text is looked up.
    if (format != FORMAT_SOURCE || stage == ShaderStage::Unknown || entry != "main") {
        Fail("CG_INVALID_PROFILE_ERROR");
        return 0;
    }
    auto found = mProgramsByText.find(text);
    // Unknown text and a program declared as not compiling end in the same error and listing.
    if (found == mProgramsByText.end() || !mPrograms[found->second].compiles) {
        Fail("CG_COMPILER_ERROR", "(1) : error: program text not declared");
        return 0;
    }
    Program& program = mPrograms[found->second];
    program.created = true;
    program.destroyed = false;
    // The stage comes from this call, not from AddProgram, so creating the program again for
    // another stage overwrites it.
    program.stage = stage;
    return found->second;
}

bool FakeShaderRuntime::CompileProgram(Handle program)
{
    Program* found = UseProgram(program);
    if (found == nullptr)
        return false;
    // CreateProgram already refuses such a program, so this needs compiles to be turned off later,
    // for instance through EditProgram.
    if (!found->compiles) {
        Fail("CG_COMPILER_ERROR");
        return false;
    }
    return true;
}

void FakeShaderRuntime::DestroyProgram(Handle program)
{
    Program* found = UseProgram(program);
    if (found != nullptr)
        found->destroyed = true;
}

std::string FakeShaderRuntime::GetProgramString(Handle program)
{
    Program* found = UseProgram(program);
    return found == nullptr ? std::string() : mProgramTexts[program];
}

void FakeShaderRuntime::LoadProgram(Handle program)
{
    ShaderRuntimeBase::LoadProgram(program);
    // Logged after the base class has done its part, without checking how that went.
    mCalls.push_back("LoadProgram " + std::to_string(program));
}

void FakeShaderRuntime::UnloadProgram(Handle program)
{
    ShaderRuntimeBase::UnloadProgram(program);
    mCalls.push_back("UnloadProgram " + std::to_string(program));
}

void FakeShaderRuntime::BindProgram(Handle program)
{
    // Called just for the error it records: binding a program that is not live leaves both an
    // error and a line in the log.
    UseProgram(program);
    mCalls.push_back("BindProgram " + std::to_string(program));
}

void FakeShaderRuntime::EnableStage(ShaderStage stage)
{
    mCalls.push_back(std::string("EnableStage ") + StageText(stage));
}

void FakeShaderRuntime::DisableStage(ShaderStage stage)
{
    mCalls.push_back(std::string("DisableStage ") + StageText(stage));
}

void FakeShaderRuntime::SetTextureParameter(Handle sampler, uint32_t texture)
{
    Parameter* found = Use(sampler);
    // Setting a texture does not raise setCount, unlike SetFloats, SetInt and SetArraySize.
    if (found != nullptr)
        found->texture = texture;
}

} // namespace Ro3
