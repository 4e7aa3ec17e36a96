/*
 * Compiles GLSL text into program records, finds their uniforms, and makes the bound and enabled
 * stages current in OpenGL. CreateProgram expands includes, compiles one shader, links it and
 * turns the uniforms of the link into parameters; a vertex program is first linked with a
 * generated fragment program for this. Linked pairs live in mLinked under their vertex and
 * fragment handles, with 0 for an absent stage, and go when either program is destroyed.
 * BindProgram and DisableStage both end in Activate, which links what is bound and enabled and
 * sends the waiting values.
 */
#include "platform/shaders/GlslShaderRuntime.h"

#include "platform/shaders/GlslShaderRuntimeRecords.h"
#include "platform/shaders/GlslTypes.h"

#include <algorithm>
#include <cstring>

namespace Ro3 {

namespace {

constexpr uint32_t kGlFragmentShader = 0x8B30;
constexpr uint32_t kGlVertexShader = 0x8B31;
constexpr uint32_t kGlCompileStatus = 0x8B81;

// ---- Reflection of a vertex program

// The text without its comments.
std::string WithoutComments(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        // The newline that ends a line comment is kept, as the search stops on it and the next
        // round copies it. A comment without an end drops the rest of the text.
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
    // The columns are added up because all that matters is that every one of them is read, not
    // what the result means.
    if (type == "mat3")
        return "vec4(" + name + "[0] + " + name + "[1] + " + name + "[2], 0.0)";
    if (type == "mat4")
        return name + "[0] + " + name + "[1] + " + name + "[2] + " + name + "[3]";
    // Types not handled above give an empty string, which makes MakeVaryingSink leave the varying
    // out.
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
        // Each piece between semicolons and braces is split into words, with commas as separators
        // too. "varying mediump vec2 uv, tint;" becomes varying, mediump, vec2, uv, tint, and so
        // yields two vec2 declarations and the terms vec4(uv, 0.0, 0.0) and vec4(tint, 0.0, 0.0).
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
        // Qualifiers before and after the word "varying" are passed over so that the next word is
        // the type; they are not repeated in the generated text.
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
                    // A name with a bracket is an array, for which AsVec4 has no expression, so it
                    // is skipped.
                    if (value.empty() || name.find('[') != std::string::npos)
                        continue;
                    declarations += "varying " + type + " " + name + ";\n";
                    sum += "    sum += " + value + ";\n";
                }
            }
        }
        start = end + 1;
    }
    // The sum has to end in gl_FragColor: inputs that do not reach an output may be optimized
    // away, and the uniforms behind them would go too.
    return "#version 110\n" + declarations +
           "void main()\n{\n    vec4 sum = gl_Color + gl_SecondaryColor + vec4(gl_FogFragCoord);\n" + sum +
           "    gl_FragColor = sum;\n}\n";
}

} // namespace

// ---- Programs

ShaderRuntime::Handle GlslShaderRuntime::MakeProgram(ShaderStage stage, const std::string& text)
{
    const uint32_t shader = mGl->CreateShader(stage == ShaderStage::Vertex ? kGlVertexShader : kGlFragmentShader);
    if (shader == 0) {
        CheckGlError("CreateShader");
        // CheckGlError may already have left a more exact error; the general message is only for
        // when it did not.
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
        // The reported length is held between 1 and 65536, so the buffer has room for at least the
        // closing zero and a huge log is cut: 0 gives 1 byte, 200000 gives 65536.
        std::string log(static_cast<size_t>(std::clamp(logLength, 1, kMaxInfoLog)), '\0');
        int written = 0;
        mGl->GetShaderInfoLog(shader, static_cast<int>(log.size()), &written, log.data());
        // OpenGL's written count leaves out the closing zero, so the resize drops it together with
        // the unused end of the buffer.
        log.resize(static_cast<size_t>(std::clamp(written, 0, static_cast<int>(log.size()))));
        // The log has to be read before this, as it goes with the shader object.
        mGl->DeleteShader(shader);
        Fail(std::string("The ") + GlslTypes::StageName(stage) + " program did not compile.", log);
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
    // Includes are resolved before compiling, and the expanded text is what the record keeps and
    // GetProgramString returns.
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
        // The uniforms are copied out now because destroying the sink below also deletes the link
        // made with it. After that, withSink only serves to tell whether this attempt worked.
        if (withSink != nullptr)
            ReadUniforms(*withSink, uniforms);
        if (sink != 0)
            DestroyProgram(sink);
        // A failure with the generated program is no error of the caller's text, so its messages
        // are dropped before the link that counts. Errors of that next link are kept.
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
    // A program that compiles but does not link is refused as well, and its shader and record are
    // removed again.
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
    // One program can be part of several links, as vertex or as fragment program, so the whole map
    // is searched. The iterator moves on through the result of erase, since the erased entry's own
    // iterator is no longer valid.
    for (auto linked = mLinked.begin(); linked != mLinked.end();) {
        if (linked->first.first == program || linked->first.second == program) {
            // OpenGL only marks a program for deletion while it is in use, so it is released
            // first, and mCurrentGlProgram follows to stay in step.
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
    // These parameters have this program as their owner and DestroyParameter would refuse them, so
    // the tree is destroyed directly. This must come before the erase at the end, which frees the
    // list being walked.
    for (Handle parameter : found->parameters)
        DestroyParameterTree(parameter);
    if (found->shader != 0)
        mGl->DeleteShader(found->shader);
    // Without this, Activate would later look up a program that no longer exists.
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
    // The program takes its stage's slot and replaces the one there; the other stage's slot is
    // untouched, and Activate combines the two.
    mBound[GlslTypes::StageIndex(found->stage)] = program;
    Activate();
}

void GlslShaderRuntime::EnableStage(ShaderStage stage)
{
    if (stage == ShaderStage::Unknown) {
        Fail("the profile is not supported");
        return;
    }
    // Enabling alone does not call Activate, so a program already bound to the stage takes part
    // from the next bind or disable on.
    mStageEnabled[GlslTypes::StageIndex(stage)] = true;
}

void GlslShaderRuntime::DisableStage(ShaderStage stage)
{
    if (stage == ShaderStage::Unknown) {
        Fail("the profile is not supported");
        return;
    }
    // The stage's program is let go too, so that the next bind of the other
    // stage does not link it with a program of an earlier draw.
    mStageEnabled[GlslTypes::StageIndex(stage)] = false;
    mBound[GlslTypes::StageIndex(stage)] = 0;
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
    // The texture is only noted here; no OpenGL texture is bound by this call.
    found->texture = texture;
}

void GlslShaderRuntime::Activate()
{
    if (!IsAvailable())
        return;
    // Slot 1 is the vertex stage and slot 0 the fragment stage, as in GlslTypes::StageIndex. A
    // disabled stage counts as 0, just like one with nothing bound.
    const Handle vertex = mStageEnabled[1] ? mBound[1] : 0;
    const Handle fragment = mStageEnabled[0] ? mBound[0] : 0;
    Linked* linked = vertex == 0 && fragment == 0 ? nullptr : GetLinked(vertex, fragment);
    // With no stage left, or when the pair does not link, no program stays current.
    if (linked == nullptr) {
        if (mCurrentGlProgram != 0)
            mGl->UseProgram(0);
        mCurrentGlProgram = 0;
        return;
    }
    // Uniform values go to the program in use, so this has to come before the values are pushed.
    mGl->UseProgram(linked->program);
    mCurrentGlProgram = linked->program;
    // One counter serves both stages, vertex first, since the two share the texture units of a
    // single linked program.
    int32_t nextUnit = 0;
    for (Handle part : {vertex, fragment})
        if (part != 0)
            PushValues(*linked, mPrograms[part]->parameters, nextUnit, true);
    CheckGlError("BindProgram");
}

} // namespace Ro3
