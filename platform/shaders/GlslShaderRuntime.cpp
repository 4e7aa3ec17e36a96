/*
 * Expands the include lines of shader source into one text, loads the OpenGL functions and limits
 * of the current SDL context, and turns handles into records. The constructor needs a current
 * context; without one it leaves the OpenGL 1.1 functions unset and IsAvailable says false. Each
 * lookup by handle gives the record or reports through Fail and gives null, and the overrides for
 * the base class forward to these lookups. ExpandIncludes starts the recursive ExpandText, whose
 * nested levels share one IncludeState.
 */
#include "platform/shaders/GlslShaderRuntime.h"

#include "platform/shaders/GlslShaderRuntimeRecords.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Ro3 {

namespace {

constexpr uint32_t kGlMaxTextureSize = 0x0D33;
constexpr uint32_t kGlMaxTextureImageUnits = 0x8872;

// Including stops after this many files, so that many small files included
// over and over cannot keep the loader busy.
constexpr int32_t kMaxIncludes = 256;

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
    // The first character after the blanks must be '#', so a line commented out with // is not
    // taken as an include.
    if (at >= length || line[at] != '#')
        return false;
    ++at;
    skipBlanks();
    static const char kWord[] = "include";
    const size_t wordLength = sizeof kWord - 1;
    // The length is compared first because the line has no terminator of its own and strncmp could
    // read on into the next one.
    if (length - at < wordLength || std::strncmp(line + at, kWord, wordLength) != 0)
        return false;
    at += wordLength;
    skipBlanks();
    // Only the quoted form counts; a line with <name> is copied to the output like ordinary text.
    if (at >= length || line[at] != '"')
        return false;
    const size_t start = ++at;
    while (at < length && line[at] != '"')
        ++at;
    // A missing closing quote or an empty name also makes this an ordinary line. Text after the
    // closing quote is ignored.
    if (at >= length || at == start)
        return false;
    name.assign(line + start, at - start);
    return true;
}

// One state serves a whole expansion: chain grows and shrinks with the nesting, while includes and
// nextFileNumber only go up.
struct IncludeState {
    const ShaderRuntime::SourceLoader* loader;
    // The files open at the moment, outermost first. A file may be included twice in a row, but
    // not from within itself.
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
    // Skips the 8 characters of "#version"; atoi passes over blanks and stops after the digits, so
    // "#version 330 core" gives 330.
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
        // The '\r' is dropped only for recognising the include; the copy further down runs to end
        // and keeps it.
        if (length > 0 && text[at + length - 1] == '\r')
            --length;
        std::string name;
        if (ParseIncludeLine(text.data() + at, length, name)) {
            // Comes before the depth test and the loading, so a cycle is reported with its path,
            // as in 'a' -> 'b' -> 'a'. Names are compared as they are written.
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
            // Counts includes over the whole expansion, not the nesting: the 256th still passes
            // and the 257th fails.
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
            // Taken before the recursion, so files are numbered in the order they are opened, and
            // a file included twice gets two numbers. The main text is 0.
            const int32_t number = state.nextFileNumber++;
            const std::string opening = "#line " + std::to_string(1 + state.lineOffset) + " " + std::to_string(number) + "\n";
            if (!RoomFor(out, opening.size(), reason))
                return false;
            out += opening;
            state.chain.push_back(name);
            // A failure leaves the name in the chain, which does no harm as every level above
            // gives up as well.
            if (!ExpandText(included, number, state, out, reason))
                return false;
            state.chain.pop_back();
            // The including file goes on with its next line.
            std::string resume;
            // A file may end without a line break, and #line has to start on a line of its own.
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

} // namespace

// ---- Construction

GlslShaderRuntime::GlslShaderRuntime(GlEntryPoints* entryPoints)
    : mGl(entryPoints != nullptr ? entryPoints : &GlEntryPoints::Shared()), mGl11(new Gl11)
{
    // SDL needs a current context to look up OpenGL functions.
    if (SDL_GL_GetCurrentContext() == nullptr)
        return;
    mGl11->GetError = reinterpret_cast<uint32_t (*)()>(SDL_GL_GetProcAddress("glGetError"));
    mGl11->BindTexture = reinterpret_cast<void (*)(uint32_t, uint32_t)>(SDL_GL_GetProcAddress("glBindTexture"));
    mGl11->GetIntegerv = reinterpret_cast<void (*)(uint32_t, int*)>(SDL_GL_GetProcAddress("glGetIntegerv"));
    // All three functions or none: after this reset, IsAvailable can judge by GetError alone.
    if (mGl11->GetIntegerv == nullptr || mGl11->GetError == nullptr || mGl11->BindTexture == nullptr) {
        *mGl11 = Gl11();
        return;
    }
    int value = 0;
    mGl11->GetIntegerv(kGlMaxTextureSize, &value);
    mMaxTextureSize = value;
    if (mGl->IsPresent()) {
        // Reset so that a query that writes nothing leaves 0, not the texture size read before.
        value = 0;
        mGl11->GetIntegerv(kGlMaxTextureImageUnits, &value);
        mTextureUnits = value;
    }
    // Empties the error queue, so that the first CheckGlError does not blame its operation for
    // something older.
    while (mGl11->GetError() != 0) {
    }
}

GlslShaderRuntime::~GlslShaderRuntime()
{
    // OpenGL names can only be deleted with a context current; otherwise just the records go.
    if (!IsAvailable() || SDL_GL_GetCurrentContext() == nullptr)
        return;
    // OpenGL puts off deleting a program that is in use, so it is unbound first.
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
    // The match is exact, including case: "tangent" gives 14, while a name outside the table gives
    // -1.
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
    // OpenGL can hold several error flags and returns one per call. The first is reported and the
    // rest dropped, so they do not show up under a later operation.
    while (mGl11->GetError() != 0) {
    }
    char text[96];
    // A long operation name is cut to fit the buffer, with the terminator kept.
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
    // The map keeps ownership; callers must not delete the record.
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
    // The main text's version decides for all files; a #version line in an included file has no
    // influence.
    state.lineOffset = SourceVersion(text) >= 330 ? 0 : -1;
    // text and expanded must be different strings, since this would empty the source before it is
    // read.
    expanded.clear();
    return ExpandText(text, 0, state, expanded, reason);
}

bool GlslShaderRuntime::ExpandIncludes(const std::string& text, const std::string& fileName,
                                       const SourceLoader& loader, std::string& expanded, std::string& reason)
{
    IncludeState state;
    state.loader = &loader;
    state.lineOffset = SourceVersion(text) >= 330 ? 0 : -1;
    // With its name in the chain, a file that includes the main one again is caught as a cycle.
    // The name also counts towards kMaxIncludeDepth, which leaves one level less for includes than
    // the overload without a name.
    state.chain.push_back(fileName);
    expanded.clear();
    return ExpandText(text, 0, state, expanded, reason);
}

} // namespace Ro3
