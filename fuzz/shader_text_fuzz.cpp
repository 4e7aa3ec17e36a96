// Shader texts come from content folders, archives and replacement files: a
// parameter file, an effect file or a source with its includes must be read
// inside its bytes, refused when it is bad, and an include tree must end.
// The first byte chooses the reader: 0 parameter file, 1 effect file, 2 a
// source followed by the files it may include, each after a line
// "--- <name>".
#include "platform/shaders/FakeShaderRuntime.h"
#include "platform/shaders/GlslShaderRuntime.h"
#include "render/shaders/CgContext.h"
#include "render/shaders/CgEffect.h"
#include "render/shaders/CgParamSet.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace ShaderTextFuzzLocal {

namespace {

void FuzzParameterFile(const std::string& text)
{
    Ro3::Ptr<Ro3::CgParamSet> set(new Ro3::CgParamSet);
    set->ParseFrom(Ro3::String(text.c_str()));
    // An effect with a parameter of each entry's name, its type chosen by the
    // entry's place, so that values meet parameters of every type.
    const Ro3::ShaderValueType types[] = {
        Ro3::ShaderValueType::Float,     Ro3::ShaderValueType::Float3, Ro3::ShaderValueType::Float4,
        Ro3::ShaderValueType::Float4x4,  Ro3::ShaderValueType::Int,    Ro3::ShaderValueType::Sampler2D,
        Ro3::ShaderValueType::Array,     Ro3::ShaderValueType::Other,
    };
    for (int32_t i = 0; i < set->GetEntryCount(); ++i) {
        const Ro3::CgParamEntry* entry = set->GetEntry(i);
        if (entry->type <= Ro3::CG_PARAM_UNKNOWN || entry->type >= Ro3::kCgParameterTypeCount)
            std::abort();
    }
    // Every entry is looked up by name and logged when missing: a long file
    // is read above, but only a short one is connected.
    if (set->GetEntryCount() > 256)
        return;
    Ro3::FakeShaderRuntime runtime;
    Ro3::CgContext context(nullptr, &runtime);
    const Ro3::ShaderRuntime::Handle handle = runtime.AddEffect("fx");
    for (int32_t i = 0; i < set->GetEntryCount() && i < 64; ++i)
        runtime.AddEffectParameter(handle, set->GetEntry(i)->name.GetText(), types[i % 8]);
    Ro3::Ptr<Ro3::CgEffect> effect(context.CreateEffect("fx"));
    if (!effect)
        std::abort();
    set->Setup(effect.Get());
    set->Apply();
}

void FuzzEffectFile(const std::string& text)
{
    Ro3::GlslShaderRuntime::EffectFile file;
    std::string reason;
    if (!Ro3::GlslShaderRuntime::ParseEffectFile(text, 4096, file, reason)) {
        if (reason.empty())
            std::abort();
        return;
    }
    for (const auto& texture : file.textures)
        if (texture.hasDimensions &&
            (texture.width < 1 || texture.width > 4096 || texture.height < 1 || texture.height > 4096))
            std::abort();
    for (const auto& technique : file.techniques)
        if (technique.passes.empty())
            std::abort();
}

void FuzzIncludes(const std::string& text)
{
    std::map<std::string, std::string> files;
    std::string main;
    std::string* current = &main;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.compare(0, 4, "--- ") == 0) {
            current = &files[line.substr(4)];
        } else {
            *current += line;
            *current += '\n';
        }
        at = end + 1;
    }
    Ro3::ShaderRuntime::SourceLoader loader = [&files](const std::string& name, std::string& read) {
        auto found = files.find(name);
        if (found == files.end())
            return false;
        read = found->second;
        return true;
    };
    std::string expanded;
    std::string reason;
    const bool expandedWell = Ro3::GlslShaderRuntime::ExpandIncludes(main, loader, expanded, reason);
    if (!expandedWell && reason.empty())
        std::abort();
    if (static_cast<int64_t>(expanded.size()) > Ro3::GlslShaderRuntime::kMaxExpandedBytes + 4096)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 21))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0: FuzzParameterFile(text); break;
    case 1: FuzzEffectFile(text); break;
    default: FuzzIncludes(text); break;
    }
    return 0;
}

} // namespace ShaderTextFuzzLocal
