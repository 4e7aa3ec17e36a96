#include "platform/shaders/GlslShaderRuntime.h"

#include "core/system/Log.h"
#include "core/xml/XmlParse.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace Ro3 {

namespace {

constexpr uint32_t kGlFragmentShader = 0x8B30;
constexpr uint32_t kGlVertexShader = 0x8B31;
constexpr uint32_t kGlCompileStatus = 0x8B81;
constexpr uint32_t kGlLinkStatus = 0x8B82;
constexpr uint32_t kGlInfoLogLength = 0x8B84;
constexpr uint32_t kGlActiveUniforms = 0x8B86;
constexpr uint32_t kGlMaxTextureSize = 0x0D33;
constexpr uint32_t kGlMaxTextureImageUnits = 0x8872;
constexpr uint32_t kGlMaxVertexAttribs = 0x8869;
constexpr uint32_t kGlTexture0 = 0x84C0;
constexpr uint32_t kGlTexture1d = 0x0DE0;
constexpr uint32_t kGlTexture2d = 0x0DE1;
constexpr uint32_t kGlTexture3d = 0x806F;
constexpr uint32_t kGlTextureCubeMap = 0x8513;
constexpr uint32_t kGlTrue = 1;

constexpr uint32_t kGlFloat = 0x1406;
constexpr uint32_t kGlInt = 0x1404;
constexpr uint32_t kGlFloatVec3 = 0x8B51;
constexpr uint32_t kGlFloatVec4 = 0x8B52;
constexpr uint32_t kGlFloatMat4 = 0x8B5C;
constexpr uint32_t kGlSampler1d = 0x8B5D;
constexpr uint32_t kGlSampler2d = 0x8B5E;
constexpr uint32_t kGlSampler3d = 0x8B5F;
constexpr uint32_t kGlSamplerCube = 0x8B60;

// Info logs and uniform names longer than these are cut.
constexpr int32_t kMaxInfoLog = 64 * 1024;
constexpr int32_t kMaxUniformName = 256;
// Including stops after this many files, so that many small files included
// over and over cannot keep the loader busy.
constexpr int32_t kMaxIncludes = 256;
// Connections are followed this far, so a ring of them ends.
constexpr int32_t kMaxConnectionHops = 16;

struct GlTypeName {
    uint32_t glType;
    const char* name;
    ShaderValueType type;
};

const GlTypeName kGlTypes[] = {
    {kGlFloat, "float", ShaderValueType::Float},
    {0x8B50, "vec2", ShaderValueType::Other},
    {kGlFloatVec3, "vec3", ShaderValueType::Float3},
    {kGlFloatVec4, "vec4", ShaderValueType::Float4},
    {kGlInt, "int", ShaderValueType::Int},
    {0x8B53, "ivec2", ShaderValueType::Other},
    {0x8B54, "ivec3", ShaderValueType::Other},
    {0x8B55, "ivec4", ShaderValueType::Other},
    {0x8B56, "bool", ShaderValueType::Other},
    {0x8B57, "bvec2", ShaderValueType::Other},
    {0x8B58, "bvec3", ShaderValueType::Other},
    {0x8B59, "bvec4", ShaderValueType::Other},
    {0x8B5A, "mat2", ShaderValueType::Other},
    {0x8B5B, "mat3", ShaderValueType::Other},
    {kGlFloatMat4, "mat4", ShaderValueType::Float4x4},
    {kGlSampler1d, "sampler1D", ShaderValueType::Sampler1D},
    {kGlSampler2d, "sampler2D", ShaderValueType::Sampler2D},
    {kGlSampler3d, "sampler3D", ShaderValueType::Sampler3D},
    {kGlSamplerCube, "samplerCube", ShaderValueType::SamplerCube},
    {0x8B61, "sampler1DShadow", ShaderValueType::Other},
    {0x8B62, "sampler2DShadow", ShaderValueType::Other},
};

const GlTypeName* FindGlType(uint32_t glType)
{
    for (const GlTypeName& entry : kGlTypes)
        if (entry.glType == glType)
            return &entry;
    return nullptr;
}

std::string GlTypeText(uint32_t glType)
{
    const GlTypeName* known = FindGlType(glType);
    if (known != nullptr)
        return known->name;
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", glType);
    return text;
}

ShaderValueType GlValueType(uint32_t glType)
{
    const GlTypeName* known = FindGlType(glType);
    return known == nullptr ? ShaderValueType::Other : known->type;
}

bool IsSamplerType(ShaderValueType type)
{
    return type == ShaderValueType::Sampler1D || type == ShaderValueType::Sampler2D ||
           type == ShaderValueType::Sampler3D || type == ShaderValueType::SamplerCube;
}

uint32_t TextureTarget(ShaderValueType type)
{
    switch (type) {
    case ShaderValueType::Sampler1D: return kGlTexture1d;
    case ShaderValueType::Sampler3D: return kGlTexture3d;
    case ShaderValueType::SamplerCube: return kGlTextureCubeMap;
    default: return kGlTexture2d;
    }
}

int StageIndex(ShaderStage stage)
{
    return stage == ShaderStage::Vertex ? 1 : 0;
}

const char* StageName(ShaderStage stage)
{
    return stage == ShaderStage::Vertex ? "vertex" : "fragment";
}

// ---- Include lines

// True when the line is `#include "name"` (blanks allowed around '#'); the name.
bool ParseIncludeLine(const char* line, size_t length, std::string& name)
{
    size_t at = 0;
    auto skipBlanks = [&] {
        while (at < length && (line[at] == ' ' || line[at] == '\t'))
            ++at;
    };
    skipBlanks();
    if (at >= length || line[at] != '#')
        return false;
    ++at;
    skipBlanks();
    static const char kWord[] = "include";
    const size_t wordLength = sizeof kWord - 1;
    if (length - at < wordLength || std::strncmp(line + at, kWord, wordLength) != 0)
        return false;
    at += wordLength;
    skipBlanks();
    if (at >= length || line[at] != '"')
        return false;
    const size_t start = ++at;
    while (at < length && line[at] != '"')
        ++at;
    if (at >= length || at == start)
        return false;
    name.assign(line + start, at - start);
    return true;
}

struct IncludeState {
    const ShaderRuntime::SourceLoader* loader;
    std::vector<std::string> chain;
    int32_t includes = 0;
    // The source-string number the next included file gets in #line lines.
    int32_t nextFileNumber = 1;
    // Before GLSL 3.30 a #line line names the number of the line before the
    // next one, from 3.30 on the next one's own.
    int32_t lineOffset = -1;
};

// The number of the text's #version line, 110 without one.
int32_t SourceVersion(const std::string& text)
{
    const size_t at = text.find("#version");
    if (at == std::string::npos)
        return 110;
    return std::atoi(text.c_str() + at + 8);
}

// Whether `extra` more bytes keep the expanded source within its cap; the
// check comes before the append, so the text never grows past the cap.
bool RoomFor(const std::string& out, size_t extra, std::string& reason)
{
    if (static_cast<int64_t>(out.size() + extra) <= GlslShaderRuntime::kMaxExpandedBytes)
        return true;
    reason = "the source grows above " + std::to_string(GlslShaderRuntime::kMaxExpandedBytes) +
             " bytes with its includes";
    return false;
}

bool ExpandText(const std::string& text, int32_t fileNumber, IncludeState& state, std::string& out,
                std::string& reason)
{
    size_t at = 0;
    int32_t lineNumber = 0;
    while (true) {
        size_t end = text.find('\n', at);
        const bool last = end == std::string::npos;
        if (last)
            end = text.size();
        ++lineNumber;
        size_t length = end - at;
        if (length > 0 && text[at + length - 1] == '\r')
            --length;
        std::string name;
        if (ParseIncludeLine(text.data() + at, length, name)) {
            if (std::find(state.chain.begin(), state.chain.end(), name) != state.chain.end()) {
                reason = "include cycle: ";
                for (const std::string& file : state.chain)
                    reason += "'" + file + "' -> ";
                reason += "'" + name + "'";
                return false;
            }
            if (static_cast<int32_t>(state.chain.size()) >= GlslShaderRuntime::kMaxIncludeDepth) {
                reason = "includes nest deeper than " + std::to_string(GlslShaderRuntime::kMaxIncludeDepth) +
                         " files at '" + name + "'";
                return false;
            }
            if (++state.includes > kMaxIncludes) {
                reason = "more than " + std::to_string(kMaxIncludes) + " includes at '" + name + "'";
                return false;
            }
            std::string included;
            if (!*state.loader || !(*state.loader)(name, included)) {
                reason = "could not read include '" + name + "'";
                return false;
            }
            if (static_cast<int64_t>(included.size()) > kMaxShaderSourceBytes) {
                reason = "include '" + name + "' is larger than " + std::to_string(kMaxShaderSourceBytes) + " bytes";
                return false;
            }
            const int32_t number = state.nextFileNumber++;
            const std::string opening = "#line " + std::to_string(1 + state.lineOffset) + " " + std::to_string(number) + "\n";
            if (!RoomFor(out, opening.size(), reason))
                return false;
            out += opening;
            state.chain.push_back(name);
            if (!ExpandText(included, number, state, out, reason))
                return false;
            state.chain.pop_back();
            // The including file goes on with its next line.
            std::string resume;
            if (!out.empty() && out.back() != '\n')
                resume += '\n';
            resume += "#line " + std::to_string(lineNumber + 1 + state.lineOffset) + " " + std::to_string(fileNumber);
            if (!last)
                resume += '\n';
            if (!RoomFor(out, resume.size(), reason))
                return false;
            out += resume;
        } else {
            if (!RoomFor(out, end - at + (last ? 0 : 1), reason))
                return false;
            out.append(text, at, end - at);
            if (!last)
                out += '\n';
        }
        if (last)
            return true;
        at = end + 1;
    }
}

// ---- Reflection of a vertex program

// The text without its comments.
std::string WithoutComments(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        if (text.compare(at, 2, "//") == 0) {
            at = text.find('\n', at);
            if (at == std::string::npos)
                break;
        } else if (text.compare(at, 2, "/*") == 0) {
            const size_t end = text.find("*/", at + 2);
            if (end == std::string::npos)
                break;
            out += ' ';
            at = end + 2;
        } else {
            out += text[at++];
        }
    }
    return out;
}

// The expression turning a varying of the type into a vec4, or empty.
std::string AsVec4(const std::string& type, const std::string& name)
{
    if (type == "float")
        return "vec4(" + name + ")";
    if (type == "vec2")
        return "vec4(" + name + ", 0.0, 0.0)";
    if (type == "vec3")
        return "vec4(" + name + ", 0.0)";
    if (type == "vec4")
        return name;
    if (type == "mat2")
        return "vec4(" + name + "[0], " + name + "[1])";
    if (type == "mat3")
        return "vec4(" + name + "[0] + " + name + "[1] + " + name + "[2], 0.0)";
    if (type == "mat4")
        return name + "[0] + " + name + "[1] + " + name + "[2] + " + name + "[3]";
    return "";
}

// A fragment program that reads every varying the vertex program declares
// and the built-in colours, so that linking the two keeps every uniform the
// vertex program's outputs depend on; alone, a vertex program would lose
// those that only feed its own varyings.
std::string MakeVaryingSink(const std::string& vertexText)
{
    const std::string text = WithoutComments(vertexText);
    std::string declarations;
    std::string sum;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(";{}", start);
        if (end == std::string::npos)
            end = text.size();
        std::vector<std::string> words;
        std::string word;
        // One more round than characters, to end the last word.
        for (size_t i = start; i <= end; ++i) {
            const char c = i < end ? text[i] : ' ';
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',') {
                if (!word.empty())
                    words.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        size_t at = 0;
        while (at < words.size() && (words[at] == "invariant" || words[at] == "centroid"))
            ++at;
        if (at < words.size() && words[at] == "varying") {
            ++at;
            while (at < words.size() && (words[at] == "lowp" || words[at] == "mediump" || words[at] == "highp"))
                ++at;
            if (at < words.size()) {
                const std::string type = words[at++];
                for (; at < words.size(); ++at) {
                    const std::string& name = words[at];
                    const std::string value = AsVec4(type, name);
                    if (value.empty() || name.find('[') != std::string::npos)
                        continue;
                    declarations += "varying " + type + " " + name + ";\n";
                    sum += "    sum += " + value + ";\n";
                }
            }
        }
        start = end + 1;
    }
    return "#version 110\n" + declarations +
           "void main()\n{\n    vec4 sum = gl_Color + gl_SecondaryColor + vec4(gl_FogFragCoord);\n" + sum +
           "    gl_FragColor = sum;\n}\n";
}

// ---- Effect files

bool HasOnlyAttributes(const TiXmlElement& element, std::initializer_list<const char*> allowed, std::string& reason)
{
    for (const TiXmlAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
        bool known = false;
        for (const char* name : allowed)
            known = known || std::strcmp(attribute->Name(), name) == 0;
        if (!known) {
            reason = "unknown attribute '" + std::string(attribute->Name()) + "' of <" + element.ValueStr() + ">";
            return false;
        }
    }
    return true;
}

bool RequiredAttribute(const TiXmlElement& element, const char* name, std::string& value, std::string& reason)
{
    const char* text = element.Attribute(name);
    if (text == nullptr || *text == '\0') {
        reason = "<" + element.ValueStr() + "> without " + name;
        return false;
    }
    value = text;
    return true;
}

bool OptionalAttribute(const TiXmlElement& element, const char* name, std::string& value)
{
    const char* text = element.Attribute(name);
    if (text == nullptr)
        return false;
    value = text;
    return true;
}

// Comments are skipped; any other node than an element, and text that is not
// blank, is refused.
bool IsSkippable(const TiXmlNode& node, std::string& reason)
{
    if (node.Type() == TiXmlNode::TINYXML_COMMENT || node.Type() == TiXmlNode::TINYXML_DECLARATION)
        return true;
    if (node.Type() == TiXmlNode::TINYXML_TEXT) {
        for (char c : node.ValueStr())
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                reason = "unexpected text '" + node.ValueStr().substr(0, 40) + "'";
                return false;
            }
        return true;
    }
    if (node.Type() == TiXmlNode::TINYXML_ELEMENT)
        return false;
    reason = "unexpected node '" + node.ValueStr().substr(0, 40) + "'";
    return false;
}

// Two whole numbers separated by blanks or a comma, each from 1 to the maximum.
bool ParseDimensions(const std::string& text, int32_t maxSize, int32_t& width, int32_t& height)
{
    int32_t values[2] = {0, 0};
    size_t at = 0;
    for (int i = 0; i < 2; ++i) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || (i == 1 && text[at] == ',')))
            ++at;
        if (at >= text.size() || text[at] < '0' || text[at] > '9')
            return false;
        int64_t value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + (text[at] - '0');
            if (value > maxSize)
                return false;
            ++at;
        }
        if (value < 1)
            return false;
        values[i] = static_cast<int32_t>(value);
    }
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    if (at != text.size())
        return false;
    width = values[0];
    height = values[1];
    return true;
}

bool ParsePass(const TiXmlElement& element, GlslShaderRuntime::EffectFile::Pass& pass, std::string& reason)
{
    if (!HasOnlyAttributes(element, {"name", "vertex", "fragment"}, reason))
        return false;
    OptionalAttribute(element, "name", pass.name);
    if (!RequiredAttribute(element, "vertex", pass.vertex, reason) ||
        !RequiredAttribute(element, "fragment", pass.fragment, reason))
        return false;
    for (const TiXmlNode* child = element.FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (!IsSkippable(*child, reason)) {
            if (reason.empty())
                reason = "unknown element <" + child->ValueStr() + "> in <pass>";
            return false;
        }
    }
    return true;
}

bool ParseTechnique(const TiXmlElement& element, GlslShaderRuntime::EffectFile::Technique& technique,
                    std::string& reason)
{
    if (!HasOnlyAttributes(element, {"name"}, reason) || !RequiredAttribute(element, "name", technique.name, reason))
        return false;
    for (const TiXmlNode* child = element.FirstChild(); child != nullptr; child = child->NextSibling()) {
        if (IsSkippable(*child, reason))
            continue;
        if (!reason.empty())
            return false;
        if (child->ValueStr() != "pass") {
            reason = "unknown element <" + child->ValueStr() + "> in technique '" + technique.name + "'";
            return false;
        }
        if (technique.passes.size() >= static_cast<size_t>(GlslShaderRuntime::kMaxPassesPerTechnique)) {
            reason = "technique '" + technique.name + "' has more than " +
                     std::to_string(GlslShaderRuntime::kMaxPassesPerTechnique) + " passes";
            return false;
        }
        GlslShaderRuntime::EffectFile::Pass pass;
        if (!ParsePass(*child->ToElement(), pass, reason))
            return false;
        technique.passes.push_back(pass);
    }
    if (technique.passes.empty()) {
        reason = "technique '" + technique.name + "' has no pass";
        return false;
    }
    return true;
}

} // namespace

// ---- The records

struct GlslShaderRuntime::Parameter : ShaderRuntimeBase::ParameterRecord {
    Handle owner = 0;
    int32_t location = -1;
    bool hasValue = false;
    Handle source = 0;
};

struct GlslShaderRuntime::Program : ShaderRuntimeBase::ProgramRecord {
    std::string expanded;
    uint32_t shader = 0;
};

struct GlslShaderRuntime::Pass {
    Handle technique = 0;
    Handle effect = 0;
    Handle vertex = 0;
    Handle fragment = 0;
};

struct GlslShaderRuntime::Technique : ShaderRuntimeBase::TechniqueRecord {};

struct GlslShaderRuntime::Effect : ShaderRuntimeBase::EffectRecord {
    // The programs of the passes, made for this effect alone.
    std::vector<Handle> programs;
};

struct GlslShaderRuntime::Linked {
    uint32_t program = 0;
    bool linked = false;
    std::string log;
    std::map<std::string, int32_t> locations;
};

struct GlslShaderRuntime::UniformInfo {
    std::string name;
    uint32_t glType = 0;
    int32_t size = 1;
    bool array = false;
};

// The OpenGL 1.1 functions every context has.
struct GlslShaderRuntime::Gl11 {
    uint32_t (*GetError)() = nullptr;
    void (*BindTexture)(uint32_t target, uint32_t texture) = nullptr;
    void (*GetIntegerv)(uint32_t name, int* value) = nullptr;
};

// ---- Construction

GlslShaderRuntime::GlslShaderRuntime(GlEntryPoints* entryPoints)
    : mGl(entryPoints != nullptr ? entryPoints : &GlEntryPoints::Shared()), mGl11(new Gl11)
{
    if (SDL_GL_GetCurrentContext() == nullptr)
        return;
    mGl11->GetError = reinterpret_cast<uint32_t (*)()>(SDL_GL_GetProcAddress("glGetError"));
    mGl11->BindTexture = reinterpret_cast<void (*)(uint32_t, uint32_t)>(SDL_GL_GetProcAddress("glBindTexture"));
    mGl11->GetIntegerv = reinterpret_cast<void (*)(uint32_t, int*)>(SDL_GL_GetProcAddress("glGetIntegerv"));
    if (mGl11->GetIntegerv == nullptr || mGl11->GetError == nullptr || mGl11->BindTexture == nullptr) {
        *mGl11 = Gl11();
        return;
    }
    int value = 0;
    mGl11->GetIntegerv(kGlMaxTextureSize, &value);
    mMaxTextureSize = value;
    if (mGl->IsPresent()) {
        value = 0;
        mGl11->GetIntegerv(kGlMaxTextureImageUnits, &value);
        mTextureUnits = value;
    }
    while (mGl11->GetError() != 0) {
    }
}

GlslShaderRuntime::~GlslShaderRuntime()
{
    if (!IsAvailable() || SDL_GL_GetCurrentContext() == nullptr)
        return;
    if (mCurrentGlProgram != 0)
        mGl->UseProgram(0);
    for (auto& [key, linked] : mLinked)
        if (linked->program != 0)
            mGl->DeleteProgram(linked->program);
    for (auto& [handle, program] : mPrograms)
        if (program->shader != 0)
            mGl->DeleteShader(program->shader);
}

const std::vector<GlslShaderRuntime::AttributeSlot>& GlslShaderRuntime::GetAttributeSlots()
{
    // Slot 4 is where the fixed-function secondary colour sits among the
    // conventional attributes; slot 0 would stand for the position.
    static const std::vector<AttributeSlot> slots = {
        {"blendWeight", 1}, {"secondaryColor", 4}, {"blendIndices", 7}, {"tangent", 14}, {"binormal", 15}};
    return slots;
}

int32_t GlslShaderRuntime::FindAttributeSlot(const char* name)
{
    if (name == nullptr)
        return -1;
    for (const AttributeSlot& slot : GetAttributeSlots())
        if (std::strcmp(slot.name, name) == 0)
            return static_cast<int32_t>(slot.index);
    return -1;
}

bool GlslShaderRuntime::IsAvailable()
{
    return mGl->IsPresent() && mGl11->GetError != nullptr;
}

// ---- Errors

void GlslShaderRuntime::CheckGlError(const char* operation)
{
    if (mGl11->GetError == nullptr)
        return;
    const uint32_t error = mGl11->GetError();
    if (error == 0)
        return;
    while (mGl11->GetError() != 0) {
    }
    char text[96];
    std::snprintf(text, sizeof text, "GL error 0x%04x in %s", error, operation);
    Fail(text);
}

GlslShaderRuntime::Parameter* GlslShaderRuntime::UseParameter(Handle parameter)
{
    auto found = mParameters.find(parameter);
    if (found == mParameters.end()) {
        Fail("invalid parameter handle");
        return nullptr;
    }
    return found->second.get();
}

ShaderRuntimeBase::ParameterRecord* GlslShaderRuntime::UseRecord(Handle parameter)
{
    return UseParameter(parameter);
}

ShaderRuntimeBase::EffectRecord* GlslShaderRuntime::UseEffectRecord(Handle effect) { return UseEffect(effect); }

ShaderRuntimeBase::TechniqueRecord* GlslShaderRuntime::UseTechniqueRecord(Handle technique)
{
    return UseTechnique(technique);
}

ShaderRuntimeBase::ProgramRecord* GlslShaderRuntime::UseProgramRecord(Handle program)
{
    return UseProgram(program);
}

GlslShaderRuntime::Program* GlslShaderRuntime::UseProgram(Handle program)
{
    auto found = mPrograms.find(program);
    if (found == mPrograms.end()) {
        Fail("invalid program handle");
        return nullptr;
    }
    return found->second.get();
}

GlslShaderRuntime::Effect* GlslShaderRuntime::UseEffect(Handle effect)
{
    auto found = mEffects.find(effect);
    if (found == mEffects.end()) {
        Fail("invalid effect handle");
        return nullptr;
    }
    return found->second.get();
}

GlslShaderRuntime::Technique* GlslShaderRuntime::UseTechnique(Handle technique)
{
    auto found = mTechniques.find(technique);
    if (found == mTechniques.end()) {
        Fail("invalid technique handle");
        return nullptr;
    }
    return found->second.get();
}

GlslShaderRuntime::Pass* GlslShaderRuntime::UsePass(Handle pass)
{
    auto found = mPasses.find(pass);
    if (found == mPasses.end()) {
        Fail("invalid pass handle");
        return nullptr;
    }
    return found->second.get();
}

// ---- Includes

bool GlslShaderRuntime::ExpandIncludes(const std::string& text, const SourceLoader& loader, std::string& expanded,
                                       std::string& reason)
{
    IncludeState state;
    state.loader = &loader;
    state.lineOffset = SourceVersion(text) >= 330 ? 0 : -1;
    expanded.clear();
    return ExpandText(text, 0, state, expanded, reason);
}

bool GlslShaderRuntime::ExpandIncludes(const std::string& text, const std::string& fileName,
                                       const SourceLoader& loader, std::string& expanded, std::string& reason)
{
    IncludeState state;
    state.loader = &loader;
    state.lineOffset = SourceVersion(text) >= 330 ? 0 : -1;
    state.chain.push_back(fileName);
    expanded.clear();
    return ExpandText(text, 0, state, expanded, reason);
}

// ---- Parameters

ShaderRuntime::Handle GlslShaderRuntime::NewParameter(Handle owner, const std::string& name, ShaderValueType type,
                                                      const std::string& typeName,
                                                      ShaderParameterClass parameterClass)
{
    const Handle handle = mNextHandle++;
    auto parameter = std::make_unique<Parameter>();
    parameter->owner = owner;
    parameter->name = name;
    parameter->type = type;
    parameter->typeName = typeName;
    parameter->parameterClass = parameterClass;
    mParameters[handle] = std::move(parameter);
    return handle;
}

ShaderParameterResource GlslShaderRuntime::GetParameterResource(Handle parameter)
{
    ShaderParameterResource resource;
    Parameter* found = UseParameter(parameter);
    if (found == nullptr)
        return resource;
    const bool sampler = found->parameterClass == ShaderParameterClass::Sampler;
    resource.resource = sampler ? "texunit" : found->parameterClass == ShaderParameterClass::Object ? "none" : "uniform";
    resource.name = found->name;
    resource.index = found->location;
    resource.baseResource = resource.resource;
    return resource;
}

void GlslShaderRuntime::SetFloats(Handle parameter, const float* values, int32_t count)
{
    Parameter* found = UseParameter(parameter);
    if (found == nullptr)
        return;
    if (count < 0 || (count > 0 && values == nullptr) || count > 16) {
        Fail("invalid value count " + std::to_string(count) + " for '" + found->name + "'");
        return;
    }
    found->floats.assign(values, values + count);
    found->hasValue = true;
}

void GlslShaderRuntime::SetInt(Handle parameter, int32_t value)
{
    Parameter* found = UseParameter(parameter);
    if (found == nullptr)
        return;
    found->ints.assign(1, value);
    found->hasValue = true;
}

void GlslShaderRuntime::SetArraySize(Handle parameter, int32_t size)
{
    Parameter* found = UseParameter(parameter);
    if (found == nullptr)
        return;
    if (found->parameterClass != ShaderParameterClass::Array) {
        Fail("'" + found->name + "' is not an array");
        return;
    }
    // Arrays of GLSL have the size the program declares; a smaller size only
    // leaves the last elements unused.
    if (size < 0 || size > static_cast<int32_t>(found->elements.size())) {
        Fail("array size " + std::to_string(size) + " is above the " + std::to_string(found->elements.size()) +
             " elements of '" + found->name + "'");
        return;
    }
    found->arraySize = size;
}

ShaderRuntime::Handle GlslShaderRuntime::GetArrayElement(Handle parameter, int32_t index)
{
    Parameter* found = UseParameter(parameter);
    if (found == nullptr)
        return 0;
    if (index < 0 || index >= static_cast<int32_t>(found->elements.size())) {
        Fail("index " + std::to_string(index) + " is outside the array '" + found->name + "'");
        return 0;
    }
    return found->elements[static_cast<size_t>(index)];
}

void GlslShaderRuntime::ConnectParameter(Handle from, Handle to)
{
    Parameter* source = UseParameter(from);
    Parameter* target = source == nullptr ? nullptr : UseParameter(to);
    if (target == nullptr)
        return;
    if (from == to) {
        Fail("a parameter cannot be connected to itself");
        return;
    }
    target->source = from;
}

void GlslShaderRuntime::DisconnectParameter(Handle parameter)
{
    Parameter* found = UseParameter(parameter);
    if (found != nullptr)
        found->source = 0;
}

void GlslShaderRuntime::DestroyParameterTree(Handle parameter)
{
    auto found = mParameters.find(parameter);
    if (found == mParameters.end())
        return;
    const std::vector<Handle> elements = found->second->elements;
    mParameters.erase(found);
    for (Handle element : elements)
        DestroyParameterTree(element);
    for (auto& [handle, other] : mParameters)
        if (other->source == parameter)
            other->source = 0;
}

void GlslShaderRuntime::DestroyParameter(Handle parameter)
{
    Parameter* found = UseParameter(parameter);
    if (found == nullptr)
        return;
    // Parameters of programs and effects go with them.
    if (found->owner != 0) {
        Fail("'" + found->name + "' belongs to a program or effect");
        return;
    }
    DestroyParameterTree(parameter);
}

// ---- Linking and reflection

GlslShaderRuntime::Linked* GlslShaderRuntime::GetLinked(Handle vertex, Handle fragment)
{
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
        for (const AttributeSlot& slot : GetAttributeSlots())
            if (static_cast<int>(slot.index) < attributes)
                mGl->BindAttribLocation(linked->program, slot.index, slot.name);
        mGl->LinkProgram(linked->program);
        int status = 0;
        mGl->GetProgramiv(linked->program, kGlLinkStatus, &status);
        linked->linked = status != 0;
        int length = 0;
        mGl->GetProgramiv(linked->program, kGlInfoLogLength, &length);
        if (length > 1) {
            std::string log(static_cast<size_t>(std::min(length, kMaxInfoLog)), '\0');
            int written = 0;
            mGl->GetProgramInfoLog(linked->program, static_cast<int>(log.size()), &written, log.data());
            log.resize(static_cast<size_t>(std::clamp(written, 0, static_cast<int>(log.size()))));
            linked->log = log;
        }
        found = mLinked.emplace(key, std::move(linked)).first;
    }
    if (!found->second->linked) {
        Fail("The program could not link.", found->second->log);
        return nullptr;
    }
    return found->second.get();
}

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
        uniform.size = std::clamp(size, 1, 4096);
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
    const ShaderValueType type = GlValueType(uniform.glType);
    const std::string typeName = GlTypeText(uniform.glType);
    if (!uniform.array) {
        const ShaderParameterClass parameterClass =
            IsSamplerType(type) ? ShaderParameterClass::Sampler : ShaderParameterClass::Value;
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
    for (int32_t i = 0; i < uniform.size; ++i) {
        const std::string elementName = uniform.name + "[" + std::to_string(i) + "]";
        const Handle element = NewParameter(owner, elementName, type, typeName,
                                            IsSamplerType(type) ? ShaderParameterClass::Sampler
                                                                : ShaderParameterClass::Value);
        mParameters[element]->location = mGl->GetUniformLocation(linked.program, elementName.c_str());
        mParameters[array]->elements.push_back(element);
    }
    return array;
}

// ---- Programs

ShaderRuntime::Handle GlslShaderRuntime::MakeProgram(ShaderStage stage, const std::string& text)
{
    const uint32_t shader = mGl->CreateShader(stage == ShaderStage::Vertex ? kGlVertexShader : kGlFragmentShader);
    if (shader == 0) {
        CheckGlError("CreateShader");
        if (mError.empty())
            Fail("no shader object could be made");
        return 0;
    }
    const char* source = text.c_str();
    const int length = static_cast<int>(text.size());
    mGl->ShaderSource(shader, 1, &source, &length);
    mGl->CompileShader(shader);
    int status = 0;
    mGl->GetShaderiv(shader, kGlCompileStatus, &status);
    if (status == 0) {
        int logLength = 0;
        mGl->GetShaderiv(shader, kGlInfoLogLength, &logLength);
        std::string log(static_cast<size_t>(std::clamp(logLength, 1, kMaxInfoLog)), '\0');
        int written = 0;
        mGl->GetShaderInfoLog(shader, static_cast<int>(log.size()), &written, log.data());
        log.resize(static_cast<size_t>(std::clamp(written, 0, static_cast<int>(log.size()))));
        mGl->DeleteShader(shader);
        Fail(std::string("The ") + StageName(stage) + " program did not compile.", log);
        return 0;
    }
    const Handle handle = mNextHandle++;
    auto program = std::make_unique<Program>();
    program->stage = stage;
    program->expanded = text;
    program->shader = shader;
    mPrograms[handle] = std::move(program);
    return handle;
}

ShaderRuntime::Handle GlslShaderRuntime::CreateProgram(int32_t format, ShaderStage stage, const std::string& text,
                                                       const std::string& entry)
{
    if (!IsAvailable()) {
        Fail("shaders are not available: the context is older than OpenGL 2.0");
        return 0;
    }
    if (format == FORMAT_OBJECT) {
        Fail("compiled programs are not supported, only source text");
        return 0;
    }
    if (format != FORMAT_SOURCE) {
        Fail("unknown program format " + std::to_string(format));
        return 0;
    }
    if (stage == ShaderStage::Unknown) {
        Fail("the profile is not supported");
        return 0;
    }
    if (entry != "main") {
        Fail("the entry point must be main, not '" + entry + "'");
        return 0;
    }
    if (static_cast<int64_t>(text.size()) > kMaxShaderSourceBytes) {
        Fail("a program of " + std::to_string(text.size()) + " bytes is larger than " +
             std::to_string(kMaxShaderSourceBytes) + " bytes");
        return 0;
    }
    std::string expanded;
    std::string reason;
    if (!ExpandIncludes(text, mLoader, expanded, reason)) {
        Fail(reason);
        return 0;
    }
    const Handle handle = MakeProgram(stage, expanded);
    if (handle == 0)
        return 0;
    // A vertex program is read through a link with a fragment program that
    // reads all its outputs; should that fail, it is read alone.
    std::vector<UniformInfo> uniforms;
    Linked* linked = nullptr;
    if (stage == ShaderStage::Vertex) {
        const Handle sink = MakeProgram(ShaderStage::Fragment, MakeVaryingSink(expanded));
        Linked* withSink = sink != 0 ? GetLinked(handle, sink) : nullptr;
        if (withSink != nullptr)
            ReadUniforms(*withSink, uniforms);
        if (sink != 0)
            DestroyProgram(sink);
        mError.clear();
        mListing.clear();
        linked = GetLinked(handle, 0);
        if (linked != nullptr && withSink == nullptr)
            ReadUniforms(*linked, uniforms);
    } else {
        linked = GetLinked(0, handle);
        if (linked != nullptr)
            ReadUniforms(*linked, uniforms);
    }
    if (linked == nullptr) {
        DestroyProgram(handle);
        return 0;
    }
    // GLSL has no semantics: a program's uniform answers its own name as its
    // semantic, so a uniform named like an automatic semantic is filled as one.
    for (const UniformInfo& uniform : uniforms)
        mPrograms[handle]->parameters.push_back(MakeUniformParameter(handle, *linked, uniform, uniform.name));
    CheckGlError("CreateProgram");
    return handle;
}

bool GlslShaderRuntime::CompileProgram(Handle program)
{
    // Programs compile when they are made; one that did not was never made.
    return UseProgram(program) != nullptr;
}

void GlslShaderRuntime::DestroyProgram(Handle program)
{
    Program* found = UseProgram(program);
    if (found == nullptr)
        return;
    for (auto linked = mLinked.begin(); linked != mLinked.end();) {
        if (linked->first.first == program || linked->first.second == program) {
            if (linked->second->program == mCurrentGlProgram && mCurrentGlProgram != 0) {
                mGl->UseProgram(0);
                mCurrentGlProgram = 0;
            }
            mGl->DeleteProgram(linked->second->program);
            linked = mLinked.erase(linked);
        } else {
            ++linked;
        }
    }
    for (Handle parameter : found->parameters)
        DestroyParameterTree(parameter);
    if (found->shader != 0)
        mGl->DeleteShader(found->shader);
    for (Handle& bound : mBound)
        if (bound == program)
            bound = 0;
    mPrograms.erase(program);
}

std::string GlslShaderRuntime::GetProgramString(Handle program)
{
    Program* found = UseProgram(program);
    return found == nullptr ? std::string() : found->expanded;
}

void GlslShaderRuntime::BindProgram(Handle program)
{
    Program* found = UseProgram(program);
    if (found == nullptr)
        return;
    mBound[StageIndex(found->stage)] = program;
    Activate();
}

void GlslShaderRuntime::EnableStage(ShaderStage stage)
{
    if (stage == ShaderStage::Unknown) {
        Fail("the profile is not supported");
        return;
    }
    mStageEnabled[StageIndex(stage)] = true;
}

void GlslShaderRuntime::DisableStage(ShaderStage stage)
{
    if (stage == ShaderStage::Unknown) {
        Fail("the profile is not supported");
        return;
    }
    // The stage's program is let go too, so that the next bind of the other
    // stage does not link it with a program of an earlier draw.
    mStageEnabled[StageIndex(stage)] = false;
    mBound[StageIndex(stage)] = 0;
    Activate();
}

void GlslShaderRuntime::SetTextureParameter(Handle sampler, uint32_t texture)
{
    Parameter* found = UseParameter(sampler);
    if (found == nullptr)
        return;
    if (found->parameterClass != ShaderParameterClass::Sampler) {
        Fail("'" + found->name + "' is not a sampler");
        return;
    }
    found->texture = texture;
}

void GlslShaderRuntime::Activate()
{
    if (!IsAvailable())
        return;
    const Handle vertex = mStageEnabled[1] ? mBound[1] : 0;
    const Handle fragment = mStageEnabled[0] ? mBound[0] : 0;
    Linked* linked = vertex == 0 && fragment == 0 ? nullptr : GetLinked(vertex, fragment);
    if (linked == nullptr) {
        if (mCurrentGlProgram != 0)
            mGl->UseProgram(0);
        mCurrentGlProgram = 0;
        return;
    }
    mGl->UseProgram(linked->program);
    mCurrentGlProgram = linked->program;
    int32_t nextUnit = 0;
    for (Handle part : {vertex, fragment})
        if (part != 0)
            PushValues(*linked, mPrograms[part]->parameters, nextUnit, true);
    CheckGlError("BindProgram");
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
    const Parameter* value = &target;
    for (int32_t hops = 0; value->source != 0 && hops < kMaxConnectionHops; ++hops) {
        auto source = mParameters.find(value->source);
        if (source == mParameters.end())
            break;
        value = source->second.get();
    }
    if (!value->hasValue)
        return;
    auto location = linked.locations.find(target.name);
    if (location == linked.locations.end())
        location = linked.locations.emplace(target.name, mGl->GetUniformLocation(linked.program, target.name.c_str()))
                       .first;
    const int32_t at = location->second;
    if (at < 0)
        return;
    const size_t floats = value->floats.size();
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
        if (!value->ints.empty())
            mGl->Uniform1i(at, value->ints[0]);
        else if (floats >= 1)
            mGl->Uniform1i(at, static_cast<int32_t>(value->floats[0]));
        break;
    default:
        break;
    }
}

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
        const int32_t location = mGl->GetUniformLocation(linked.program, parameter.name.c_str());
        if (location < 0)
            continue;
        mGl->ActiveTexture(kGlTexture0 + static_cast<uint32_t>(nextUnit));
        mGl11->BindTexture(TextureTarget(parameter.type), parameter.texture);
        mGl->Uniform1i(location, nextUnit);
        ++nextUnit;
    }
    if (nextUnit > 0)
        mGl->ActiveTexture(kGlTexture0);
}

// ---- Effects

bool GlslShaderRuntime::ParseEffectFile(const std::string& text, int32_t maxTextureSize, EffectFile& file,
                                        std::string& reason)
{
    // The parse reads a non-empty reason as a fault already found.
    reason.clear();
    file = EffectFile();
    if (static_cast<int64_t>(text.size()) > kMaxShaderSourceBytes) {
        reason = "the effect file is larger than " + std::to_string(kMaxShaderSourceBytes) + " bytes";
        return false;
    }
    TiXmlDocument document;
    std::string copy = text;
    if (!ParseXmlText(document, "effect file", copy, TIXML_ENCODING_UTF8)) {
        reason = "the effect file is not well-formed XML";
        return false;
    }
    const TiXmlElement* root = document.RootElement();
    if (root == nullptr || root->ValueStr() != "effect") {
        reason = "the effect file's root is not <effect>";
        return false;
    }
    if (!HasOnlyAttributes(*root, {"name"}, reason))
        return false;
    std::unordered_set<std::string> techniqueNames;
    auto known = [](const auto& list, const std::string& name) {
        for (const auto& entry : list)
            if (entry.name == name)
                return true;
        return false;
    };
    for (const TiXmlNode* node = root->FirstChild(); node != nullptr; node = node->NextSibling()) {
        if (IsSkippable(*node, reason))
            continue;
        if (!reason.empty())
            return false;
        const TiXmlElement& element = *node->ToElement();
        const std::string& kind = element.ValueStr();
        if (kind == "parameter") {
            EffectFile::Parameter parameter;
            if (!HasOnlyAttributes(element, {"uniform", "semantic"}, reason) ||
                !RequiredAttribute(element, "uniform", parameter.uniform, reason))
                return false;
            OptionalAttribute(element, "semantic", parameter.semantic);
            for (const EffectFile::Parameter& other : file.parameters)
                if (other.uniform == parameter.uniform) {
                    reason = "parameter '" + parameter.uniform + "' is declared twice";
                    return false;
                }
            file.parameters.push_back(parameter);
        } else if (kind == "texture") {
            EffectFile::Texture texture;
            if (!HasOnlyAttributes(element, {"name", "semantic", "resourcename", "dimensions", "format"}, reason) ||
                !RequiredAttribute(element, "name", texture.name, reason))
                return false;
            OptionalAttribute(element, "semantic", texture.semantic);
            texture.hasResourceName = OptionalAttribute(element, "resourcename", texture.resourceName);
            texture.hasFormat = OptionalAttribute(element, "format", texture.format);
            std::string dimensions;
            if (OptionalAttribute(element, "dimensions", dimensions)) {
                if (!ParseDimensions(dimensions, maxTextureSize, texture.width, texture.height)) {
                    reason = "texture '" + texture.name + "' has dimensions '" + dimensions.substr(0, 40) +
                             "', not two sizes from 1 to " + std::to_string(maxTextureSize);
                    return false;
                }
                texture.hasDimensions = true;
            }
            if (known(file.textures, texture.name)) {
                reason = "texture '" + texture.name + "' is declared twice";
                return false;
            }
            file.textures.push_back(texture);
        } else if (kind == "sampler") {
            EffectFile::Sampler sampler;
            if (!HasOnlyAttributes(element, {"name", "texture"}, reason) ||
                !RequiredAttribute(element, "name", sampler.name, reason))
                return false;
            OptionalAttribute(element, "texture", sampler.texture);
            if (known(file.samplers, sampler.name)) {
                reason = "sampler '" + sampler.name + "' is declared twice";
                return false;
            }
            file.samplers.push_back(sampler);
        } else if (kind == "technique") {
            if (file.techniques.size() >= static_cast<size_t>(kMaxTechniques)) {
                reason = "more than " + std::to_string(kMaxTechniques) + " techniques";
                return false;
            }
            EffectFile::Technique technique;
            if (!ParseTechnique(element, technique, reason))
                return false;
            if (!techniqueNames.insert(technique.name).second) {
                reason = "technique '" + technique.name + "' is declared twice";
                return false;
            }
            file.techniques.push_back(technique);
        } else {
            reason = "unknown element <" + kind + ">";
            return false;
        }
        if (element.FirstChildElement() != nullptr && kind != "technique") {
            reason = "<" + kind + "> holds elements";
            return false;
        }
    }
    for (const EffectFile::Sampler& sampler : file.samplers)
        if (!sampler.texture.empty() && !known(file.textures, sampler.texture)) {
            reason = "sampler '" + sampler.name + "' names the unknown texture '" + sampler.texture + "'";
            return false;
        }
    return true;
}

ShaderRuntime::Handle GlslShaderRuntime::MakePassProgram(ShaderStage stage, const std::string& name,
                                                         std::string& reason, std::string& listing)
{
    std::string text;
    if (!mLoader || !mLoader(name, text)) {
        reason = "could not read the " + std::string(StageName(stage)) + " source '" + name + "'";
        return 0;
    }
    if (static_cast<int64_t>(text.size()) > kMaxShaderSourceBytes) {
        reason = "the source '" + name + "' is larger than " + std::to_string(kMaxShaderSourceBytes) + " bytes";
        return 0;
    }
    std::string expanded;
    if (!ExpandIncludes(text, name, mLoader, expanded, reason))
        return 0;
    const Handle program = MakeProgram(stage, expanded);
    if (program == 0) {
        reason = "'" + name + "': " + mError;
        listing = mListing;
        mError.clear();
        mListing.clear();
    }
    return program;
}

ShaderRuntime::Handle GlslShaderRuntime::CreateEffect(const std::string& text)
{
    if (!IsAvailable()) {
        Fail("shaders are not available: the context is older than OpenGL 2.0");
        return 0;
    }
    EffectFile file;
    std::string reason;
    if (!ParseEffectFile(text, mMaxTextureSize > 0 ? mMaxTextureSize : 2048, file, reason)) {
        Fail("effect file: " + reason);
        return 0;
    }
    const Handle handle = mNextHandle++;
    mEffects[handle] = std::make_unique<Effect>();
    Effect& effect = *mEffects[handle];

    // Techniques and their passes; a pass that does not compile or link makes
    // its technique invalid, and is logged here since the effect itself loads.
    std::vector<Linked*> linkedPasses;
    for (const EffectFile::Technique& declared : file.techniques) {
        const Handle techniqueHandle = mNextHandle++;
        auto technique = std::make_unique<Technique>();
        technique->name = declared.name;
        technique->valid = true;
        for (size_t i = 0; i < declared.passes.size(); ++i) {
            const Handle passHandle = mNextHandle++;
            auto pass = std::make_unique<Pass>();
            pass->technique = techniqueHandle;
            pass->effect = handle;
            std::string listing;
            reason.clear();
            pass->vertex = MakePassProgram(ShaderStage::Vertex, declared.passes[i].vertex, reason, listing);
            if (pass->vertex != 0)
                pass->fragment = MakePassProgram(ShaderStage::Fragment, declared.passes[i].fragment, reason, listing);
            for (Handle program : {pass->vertex, pass->fragment})
                if (program != 0)
                    effect.programs.push_back(program);
            if (pass->vertex != 0 && pass->fragment != 0) {
                Linked* linked = GetLinked(pass->vertex, pass->fragment);
                if (linked != nullptr) {
                    linkedPasses.push_back(linked);
                } else {
                    reason = mError;
                    listing = mListing;
                }
            }
            if (!reason.empty()) {
                technique->valid = false;
                LogError("GlslShaderRuntime::CreateEffect: technique '%s' pass %d: %s", declared.name.c_str(),
                         static_cast<int>(i), reason.c_str());
                if (!listing.empty())
                    LogError("listing: %s", listing.c_str());
            }
            technique->passes.push_back(passHandle);
            mPasses[passHandle] = std::move(pass);
        }
        mTechniques[techniqueHandle] = std::move(technique);
        effect.techniques.push_back(techniqueHandle);
    }
    mError.clear();
    mListing.clear();

    // Parameters: the textures, the samplers, then every other active uniform
    // of the linked passes, each name once.
    std::map<std::string, Handle> made;
    for (const EffectFile::Texture& texture : file.textures) {
        const Handle parameter =
            NewParameter(handle, texture.name, ShaderValueType::Texture, "texture", ShaderParameterClass::Object);
        Parameter& record = *mParameters[parameter];
        record.semantic = texture.semantic;
        if (texture.hasDimensions)
            record.floatAnnotations["dimensions"] = {static_cast<float>(texture.width),
                                                     static_cast<float>(texture.height)};
        if (texture.hasFormat)
            record.stringAnnotations["format"] = texture.format;
        if (texture.hasResourceName)
            record.stringAnnotations["resourcename"] = texture.resourceName;
        effect.parameters.push_back(parameter);
        made[texture.name] = parameter;
    }
    std::vector<std::pair<const Linked*, UniformInfo>> uniforms;
    for (const Linked* linked : linkedPasses) {
        std::vector<UniformInfo> passUniforms;
        ReadUniforms(*linked, passUniforms);
        for (const UniformInfo& uniform : passUniforms)
            uniforms.emplace_back(linked, uniform);
    }
    for (const EffectFile::Sampler& sampler : file.samplers) {
        ShaderValueType type = ShaderValueType::Sampler2D;
        std::string typeName = "sampler2D";
        for (const auto& [linked, uniform] : uniforms)
            if (uniform.name == sampler.name && IsSamplerType(GlValueType(uniform.glType))) {
                type = GlValueType(uniform.glType);
                typeName = GlTypeText(uniform.glType);
                break;
            }
        const Handle parameter = NewParameter(handle, sampler.name, type, typeName, ShaderParameterClass::Sampler);
        if (!sampler.texture.empty())
            mParameters[parameter]->samplerTexture = made[sampler.texture];
        effect.parameters.push_back(parameter);
        made[sampler.name] = parameter;
    }
    for (const auto& [linked, uniform] : uniforms) {
        if (made.count(uniform.name) != 0)
            continue;
        std::string semantic;
        for (const EffectFile::Parameter& declared : file.parameters)
            if (declared.uniform == uniform.name)
                semantic = declared.semantic;
        const Handle parameter = MakeUniformParameter(handle, *linked, uniform, semantic);
        effect.parameters.push_back(parameter);
        made[uniform.name] = parameter;
    }
    for (const EffectFile::Parameter& declared : file.parameters)
        if (made.count(declared.uniform) == 0)
            LogInfo("GlslShaderRuntime::CreateEffect: parameter '%s' is used by no pass", declared.uniform.c_str());
    CheckGlError("CreateEffect");
    return handle;
}

void GlslShaderRuntime::DestroyEffect(Handle effect)
{
    Effect* found = UseEffect(effect);
    if (found == nullptr)
        return;
    for (Handle technique : found->techniques) {
        for (Handle pass : mTechniques[technique]->passes)
            mPasses.erase(pass);
        mTechniques.erase(technique);
    }
    for (Handle parameter : found->parameters)
        DestroyParameterTree(parameter);
    const std::vector<Handle> programs = found->programs;
    mEffects.erase(effect);
    for (Handle program : programs)
        DestroyProgram(program);
}

ShaderRuntime::Handle GlslShaderRuntime::GetNamedEffectParameter(Handle effect, const std::string& name)
{
    Effect* found = UseEffect(effect);
    if (found == nullptr)
        return 0;
    for (Handle parameter : found->parameters)
        if (mParameters[parameter]->name == name)
            return parameter;
    return 0;
}

bool GlslShaderRuntime::ValidateTechnique(Handle technique)
{
    Technique* found = UseTechnique(technique);
    return found != nullptr && found->valid && IsAvailable();
}

ShaderRuntime::Handle GlslShaderRuntime::GetNextPass(Handle pass)
{
    Pass* found = UsePass(pass);
    if (found == nullptr)
        return 0;
    const std::vector<Handle>& passes = mTechniques[found->technique]->passes;
    for (size_t i = 0; i + 1 < passes.size(); ++i)
        if (passes[i] == pass)
            return passes[i + 1];
    return 0;
}

void GlslShaderRuntime::SetPassState(Handle pass)
{
    Pass* found = UsePass(pass);
    if (found == nullptr || !IsAvailable())
        return;
    Linked* linked = found->vertex != 0 && found->fragment != 0 ? GetLinked(found->vertex, found->fragment) : nullptr;
    if (linked == nullptr) {
        if (mError.empty())
            Fail("the pass did not compile");
        return;
    }
    mGl->UseProgram(linked->program);
    mCurrentGlProgram = linked->program;
    int32_t nextUnit = 0;
    PushValues(*linked, mEffects[found->effect]->parameters, nextUnit, false);
    CheckGlError("SetPassState");
}

void GlslShaderRuntime::ResetPassState(Handle pass)
{
    if (UsePass(pass) == nullptr || !IsAvailable())
        return;
    mGl->UseProgram(0);
    mCurrentGlProgram = 0;
    CheckGlError("ResetPassState");
}

} // namespace Ro3
