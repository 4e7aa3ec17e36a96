/*
 * Links vertex and fragment shaders into program objects, reads back the uniforms they use, and
 * sends waiting parameter values to them. GetLinked keeps one result per pair of handles, and the
 * other methods work on what it returns. ReadUniforms and MakeUniformParameter turn a linked
 * program into parameters, while PushValues and PushValue later send values by uniform name, so
 * one parameter can serve several programs. The program must be in use on the context when values
 * are pushed.
 */
#include "platform/shaders/GlslShaderRuntime.h"

#include "platform/shaders/GlslShaderRuntimeRecords.h"
#include "platform/shaders/GlslTypes.h"

#include <algorithm>

namespace Ro3 {

namespace {

constexpr uint32_t kGlLinkStatus = 0x8B82;
constexpr uint32_t kGlActiveUniforms = 0x8B86;
constexpr uint32_t kGlMaxVertexAttribs = 0x8869;
// Texture units are numbered on from this value, so unit 2 is kGlTexture0 + 2.
constexpr uint32_t kGlTexture0 = 0x84C0;
constexpr uint32_t kGlTrue = 1;

// Uniform names longer than this are cut.
constexpr int32_t kMaxUniformName = 256;
// Connections are followed this far, so a ring of them ends.
constexpr int32_t kMaxConnectionHops = 16;

} // namespace

// ---- Linking and reflection

GlslShaderRuntime::Linked* GlslShaderRuntime::GetLinked(Handle vertex, Handle fragment)
{
    // The order matters: (vertex, fragment) is the key, and 0 in either place stands for a stage
    // left out, which then attaches no shader.
    const auto key = std::make_pair(vertex, fragment);
    auto found = mLinked.find(key);
    if (found == mLinked.end()) {
        auto linked = std::make_unique<Linked>();
        linked->program = mGl->CreateProgram();
        for (Handle part : {vertex, fragment}) {
            if (part == 0)
                continue;
            Program* program = UseProgram(part);
            if (program != nullptr && program->shader != 0)
                mGl->AttachShader(linked->program, program->shader);
        }
        int attributes = 0;
        mGl11->GetIntegerv(kGlMaxVertexAttribs, &attributes);
        // Attribute locations take effect at the next link, so they must be bound before
        // LinkProgram. Slots at or above the context's limit are passed over, as OpenGL raises an
        // error for them.
        for (const AttributeSlot& slot : GetAttributeSlots())
            if (static_cast<int>(slot.index) < attributes)
                mGl->BindAttribLocation(linked->program, slot.index, slot.name);
        mGl->LinkProgram(linked->program);
        int status = 0;
        mGl->GetProgramiv(linked->program, kGlLinkStatus, &status);
        linked->linked = status != 0;
        int length = 0;
        mGl->GetProgramiv(linked->program, kGlInfoLogLength, &length);
        // OpenGL counts the terminating zero in the length, so 1 means an empty log. The log is
        // read after a successful link too, since it may hold warnings.
        if (length > 1) {
            std::string log(static_cast<size_t>(std::min(length, kMaxInfoLog)), '\0');
            int written = 0;
            mGl->GetProgramInfoLog(linked->program, static_cast<int>(log.size()), &written, log.data());
            log.resize(static_cast<size_t>(std::clamp(written, 0, static_cast<int>(log.size()))));
            linked->log = log;
        }
        // A failed link is stored as well, so asking for the same pair again repeats the error and
        // log without linking again.
        found = mLinked.emplace(key, std::move(linked)).first;
    }
    if (!found->second->linked) {
        Fail("The program could not link.", found->second->log);
        return nullptr;
    }
    return found->second.get();
}

// Appends to the list without clearing it. Names starting with "gl_" are OpenGL's built-in state
// and get no parameter.
void GlslShaderRuntime::ReadUniforms(const Linked& linked, std::vector<UniformInfo>& uniforms)
{
    int count = 0;
    mGl->GetProgramiv(linked.program, kGlActiveUniforms, &count);
    for (int i = 0; i < count; ++i) {
        char name[kMaxUniformName] = {};
        int length = 0;
        int size = 0;
        uint32_t glType = 0;
        mGl->GetActiveUniform(linked.program, static_cast<uint32_t>(i), kMaxUniformName, &length, &size, &glType,
                              name);
        UniformInfo uniform;
        uniform.name.assign(name, static_cast<size_t>(std::clamp(length, 0, kMaxUniformName - 1)));
        if (uniform.name.empty() || uniform.name.compare(0, 3, "gl_") == 0)
            continue;
        uniform.glType = glType;
        // Bounds the number of element parameters MakeUniformParameter makes for one array.
        uniform.size = std::clamp(size, 1, 4096);
        // An array may be reported as `lights[0]`: 9 characters, so the bracket is at 6 and the
        // name becomes `lights`. The suffix marks an array even at size 1, and a size above 1
        // marks one reported without the suffix. `lights[0].color` does not end in "[0]" and keeps
        // its full name.
        const size_t bracket = uniform.name.size() >= 3 ? uniform.name.size() - 3 : std::string::npos;
        if (bracket != std::string::npos && uniform.name.compare(bracket, 3, "[0]") == 0) {
            uniform.name.resize(bracket);
            uniform.array = true;
        }
        uniform.array = uniform.array || uniform.size > 1;
        uniforms.push_back(uniform);
    }
}

ShaderRuntime::Handle GlslShaderRuntime::MakeUniformParameter(Handle owner, const Linked& linked,
                                                              const UniformInfo& uniform, const std::string& semantic)
{
    const ShaderValueType type = GlslTypes::ValueType(uniform.glType);
    const std::string typeName = GlslTypes::Text(uniform.glType);
    if (!uniform.array) {
        const ShaderParameterClass parameterClass =
            GlslTypes::IsSampler(type) ? ShaderParameterClass::Sampler : ShaderParameterClass::Value;
        const Handle handle = NewParameter(owner, uniform.name, type, typeName, parameterClass);
        mParameters[handle]->semantic = semantic;
        mParameters[handle]->location = mGl->GetUniformLocation(linked.program, uniform.name.c_str());
        return handle;
    }
    const Handle array = NewParameter(owner, uniform.name, ShaderValueType::Array,
                                      typeName + "[" + std::to_string(uniform.size) + "]",
                                      ShaderParameterClass::Array);
    mParameters[array]->semantic = semantic;
    mParameters[array]->arraySize = uniform.size;
    mParameters[array]->location = mGl->GetUniformLocation(linked.program, (uniform.name + "[0]").c_str());
    // OpenGL 2.0 does not promise consecutive locations for array elements, so each one is asked
    // for by name.
    for (int32_t i = 0; i < uniform.size; ++i) {
        const std::string elementName = uniform.name + "[" + std::to_string(i) + "]";
        const Handle element = NewParameter(owner, elementName, type, typeName,
                                            GlslTypes::IsSampler(type) ? ShaderParameterClass::Sampler
                                                                : ShaderParameterClass::Value);
        mParameters[element]->location = mGl->GetUniformLocation(linked.program, elementName.c_str());
        mParameters[array]->elements.push_back(element);
    }
    return array;
}

void GlslShaderRuntime::PushValue(Linked& linked, Handle parameter)
{
    auto found = mParameters.find(parameter);
    if (found == mParameters.end())
        return;
    const Parameter& target = *found->second;
    if (target.parameterClass == ShaderParameterClass::Array) {
        for (Handle element : target.elements)
            PushValue(linked, element);
        return;
    }
    if (target.parameterClass != ShaderParameterClass::Value)
        return;
    // Follows the connections to the parameter that supplies the value, while the target still
    // decides the uniform's name and type. If a source no longer exists, the last live parameter
    // on the way is used. When the one reached has no value, nothing is sent, even if the target
    // has its own.
    const Parameter* value = &target;
    for (int32_t hops = 0; value->source != 0 && hops < kMaxConnectionHops; ++hops) {
        auto source = mParameters.find(value->source);
        if (source == mParameters.end())
            break;
        value = source->second.get();
    }
    if (!value->hasValue)
        return;
    // Locations differ between programs, so they are cached by name in the linked pair and not
    // taken from the parameter's own location. A -1 for a uniform this program lacks is cached
    // too, which saves asking again.
    auto location = linked.locations.find(target.name);
    if (location == linked.locations.end())
        location = linked.locations.emplace(target.name, mGl->GetUniformLocation(linked.program, target.name.c_str()))
                       .first;
    const int32_t at = location->second;
    if (at < 0)
        return;
    const size_t floats = value->floats.size();
    // Each case checks that enough floats are present, because OpenGL reads that many from the
    // pointer. A Float4 holding three values is skipped and the uniform keeps what it had.
    switch (target.type) {
    case ShaderValueType::Float:
        if (floats >= 1)
            mGl->Uniform1fv(at, 1, value->floats.data());
        break;
    case ShaderValueType::Float3:
        if (floats >= 3)
            mGl->Uniform3fv(at, 1, value->floats.data());
        break;
    case ShaderValueType::Float4:
        if (floats >= 4)
            mGl->Uniform4fv(at, 1, value->floats.data());
        break;
    case ShaderValueType::Float4x4:
        // Values arrive row after row; OpenGL turns them into its columns.
        if (floats >= 16)
            mGl->UniformMatrix4fv(at, 1, kGlTrue, value->floats.data());
        break;
    case ShaderValueType::Int:
        // Floats serve when no integer was set, cut toward zero: 2.7 becomes 2.
        if (!value->ints.empty())
            mGl->Uniform1i(at, value->ints[0]);
        else if (floats >= 1)
            mGl->Uniform1i(at, static_cast<int32_t>(value->floats[0]));
        break;
    default:
        break;
    }
}

// nextUnit belongs to the caller, so a second call with another list goes on at the next free unit
// instead of reusing one.
void GlslShaderRuntime::PushValues(Linked& linked, const std::vector<Handle>& parameters, int32_t& nextUnit,
                                   bool needEnabled)
{
    for (Handle handle : parameters) {
        auto found = mParameters.find(handle);
        if (found == mParameters.end())
            continue;
        const Parameter& parameter = *found->second;
        if (parameter.parameterClass != ShaderParameterClass::Sampler) {
            PushValue(linked, handle);
            continue;
        }
        if (parameter.texture == 0 || (needEnabled && !parameter.textureEnabled) || nextUnit >= mTextureUnits)
            continue;
        // A sampler this program does not use takes no unit: if the second of three is unused, the
        // first gets unit 0 and the third unit 1.
        const int32_t location = mGl->GetUniformLocation(linked.program, parameter.name.c_str());
        if (location < 0)
            continue;
        mGl->ActiveTexture(kGlTexture0 + static_cast<uint32_t>(nextUnit));
        mGl11->BindTexture(GlslTypes::TextureTarget(parameter.type), parameter.texture);
        mGl->Uniform1i(location, nextUnit);
        ++nextUnit;
    }
    // Makes unit 0 active again, so later texture calls elsewhere do not change the last sampler's
    // unit.
    if (nextUnit > 0)
        mGl->ActiveTexture(kGlTexture0);
}

} // namespace Ro3
