/*
 * Loads the programs or effect a shader definition names, shares them between definitions that
 * name the same file, and releases them again. LoadShaderDef applies a configured replacement,
 * makes the parameter set, then takes a program or effect from a listed definition or creates it
 * from file text in the renderer's Cg context. The list of definitions is thus also the sharing
 * cache, and it holds nothing for files whose users have all been unloaded. Initialize must have
 * supplied a renderer with a context before a load can succeed, and InitReplacements affects only
 * loads that come after it.
 */
#include "render/shaders/ShaderManagerImpl.h"

#include "core/objects/Ptr.h"
#include "core/system/LogCategories.h"
#include "core/xml/XmlAttributeReader.h"
#include "core/xml/XmlTools.h"
#include "render/Renderer.h"
#include "render/shaders/CgContext.h"
#include "render/shaders/CgEffect.h"
#include "render/shaders/CgProgram.h"
#include "render/shaders/CgParamSet.h"
#include "render/shaders/ShaderDef.h"
#include "render/shaders/ShaderEffectDef.h"
#include "render/shaders/ShaderManagerHost.h"
#include "render/shaders/ShaderProgramDef.h"

#include <atomic>
#include <string>

namespace Ro3 {

namespace {

// Atomic, so managers may be created and destroyed on different threads without losing a count.
std::atomic<int32_t> gLiveManagers{0};

} // namespace

// The result tells whether content is usable; exists tells whether the host found a size for the
// name. A file that is too large or fails to read gives false with exists true, which lets
// LoadShader report a missing file separately. Content is empty after every failure.
bool ReadShaderFile(ShaderManagerHost* host, const String& fileName, const char* operation, String& content,
                    bool& exists)
{
    content = String();
    exists = false;
    if (host == nullptr)
        return false;
    const int64_t size = host->GetFileSize(fileName);
    if (size < 0)
        return false;
    exists = true;
    // Tested before reading, so a file reported as too large is never brought into memory; one of
    // exactly the limit passes.
    if (size > ShaderManagerImpl::MAX_FILE_BYTES) {
        LogErrorTo(gLogShader, "%s: file '%s' has %lld bytes, more than the %lld allowed; not read", operation,
                   fileName.GetText(), static_cast<long long>(size),
                   static_cast<long long>(ShaderManagerImpl::MAX_FILE_BYTES));
        return false;
    }
    if (!host->LoadFile(fileName, content)) {
        content = String();
        return false;
    }
    // The size may have changed between the two looks.
    if (content.GetLength() > ShaderManagerImpl::MAX_FILE_BYTES) {
        LogErrorTo(gLogShader, "%s: file '%s' grew above the %lld bytes allowed; not used", operation,
                   fileName.GetText(), static_cast<long long>(ShaderManagerImpl::MAX_FILE_BYTES));
        content = String();
        return false;
    }
    return true;
}

ShaderManagerImpl::ShaderReplacement::ShaderReplacement(ShaderManagerHost* host, const String& id,
                                                        const String& shaderFile, const String& paramFile)
    : Id(id), ShaderFile(shaderFile)
{
    if (paramFile.IsEmpty())
        return;
    bool exists = false;
    // The parameter text is read once, here, while the shader file is kept as a name and read when
    // a definition loads. A failed read leaves the text empty, which ApplyReplacement takes as no
    // parameter replacement.
    if (!ReadShaderFile(host, paramFile, "ShaderManagerImpl::ShaderReplacement", ParamText, exists)) {
        LogErrorTo(gLogShader, "ShaderManagerImpl::ShaderReplacement: failed to load '%s'", paramFile.GetText());
        ParamText = String();
    }
}

ShaderManagerImpl::ShaderManagerImpl(ShaderManagerHost* host) : mHost(host), mReplacements(0, 1)
{
    ++gLiveManagers;
}

ShaderManagerImpl::~ShaderManagerImpl()
{
    // The context must not read includes through a manager that is gone.
    if (mRenderer != nullptr && mRenderer->GetCgContext() != nullptr)
        mRenderer->GetCgContext()->SetShaderLoader(nullptr);
    // Done here because the base destructor only clears manager pointers; it would leave programs
    // and effects attached to the definitions.
    ReleaseAll();
    --gLiveManagers;
}

int32_t ShaderManagerImpl::GetLiveCount()
{
    return gLiveManagers.load();
}

String ShaderManagerImpl::LoadShader(const String& fileName)
{
    if (fileName.IsEmpty()) {
        LogErrorTo(gLogShader, "ShaderManagerImpl::LoadShader: empty filename");
        return String();
    }
    String content;
    bool exists = false;
    if (ReadShaderFile(mHost, fileName, "ShaderManagerImpl::LoadShader", content, exists)) {
        // An empty file is still a successful read, but callers see the same empty text as after a
        // failure, so it gets its own message.
        if (content.IsEmpty())
            LogErrorTo(gLogShader, "ShaderManagerImpl::LoadShader: file '%s' is empty.", fileName.GetText());
        return content;
    }
    if (!exists)
        LogErrorTo(gLogShader, "ShaderManagerImpl::LoadShader: file '%s' does not exist.", fileName.GetText());
    return String();
}

bool ShaderManagerImpl::LoadShaderDef(ShaderDef* definition)
{
    if (mRenderer == nullptr || mRenderer->GetCgContext() == nullptr || definition == nullptr)
        return false;
    CgContext* context = mRenderer->GetCgContext();
    // Included files are read as the sources are, replacements and limits too.
    context->SetShaderLoader([this](const char* name, std::string& text) {
        const String content = LoadShader(name != nullptr ? name : "");
        text.assign(content.GetText(), static_cast<size_t>(content.GetLength()));
        return !content.IsEmpty();
    });
    // The replacement comes first: it may set the parameter text that MakeParamSet prefers and the
    // effect file name that is looked up further down.
    ApplyReplacement(definition);
    MakeParamSet(definition);
    if (definition->IsDerived(ShaderProgramDef::TYPE)) {
        auto* programs = static_cast<ShaderProgramDef*>(definition);
        // Each stage is tested separately, so a repeated load after a partial failure fetches only
        // the missing program. The definition is listed before the attempt and stays listed if it
        // fails, until it is unloaded.
        if (programs->GetVertexProgram() == nullptr) {
            AddShader(definition);
            Ptr<CgProgram> program(SharedProgram(context, programs->GetVertexFileName(), 1));
            programs->SetVertexProgram(program.Get());
        }
        if (programs->GetPixelProgram() == nullptr) {
            AddShader(definition);
            Ptr<CgProgram> program(SharedProgram(context, programs->GetPixelFileName(), 0));
            programs->SetPixelProgram(program.Get());
        }
        return programs->GetVertexProgram() != nullptr && programs->GetPixelProgram() != nullptr;
    }
    if (definition->IsDerived(ShaderEffectDef::TYPE)) {
        auto* effectDefinition = static_cast<ShaderEffectDef*>(definition);
        if (effectDefinition->GetEffect() == nullptr) {
            AddShader(definition);
            Ptr<CgEffect> effect(SharedEffect(context, effectDefinition->GetEffectFileName()));
            // An invalid effect is not stored, so the local pointer lets go of it at the end of
            // the block and the next load tries the file again.
            if (effect && effect->IsValid()) {
                effectDefinition->SetEffect(effect.Get());
                // The parameter set cannot be null here, since MakeParamSet ran above and always
                // leaves one.
                definition->GetParamSet()->Setup(effect.Get());
            }
        }
        return effectDefinition->GetEffect() != nullptr;
    }
    // Other kinds name nothing to load, so they succeed without being listed.
    return true;
}

// If two definitions name the same vertex file, the second gets the first one's program without
// reading the file. A match needs the same stage too, so one file used for both stages gives two
// programs. The caller must take hold of the returned pointer, as nothing here keeps it.
CgProgram* ShaderManagerImpl::SharedProgram(CgContext* context, const String& fileName, int32_t stage)
{
    for (ShaderDef* listed : mShaders) {
        if (!listed->IsDerived(ShaderProgramDef::TYPE))
            continue;
        auto* programs = static_cast<ShaderProgramDef*>(listed);
        CgProgram* program = stage == 1 ? programs->GetVertexProgram() : programs->GetPixelProgram();
        const String& name = stage == 1 ? programs->GetVertexFileName() : programs->GetPixelFileName();
        if (program != nullptr && name == fileName)
            return program;
    }
    const String text = LoadShader(fileName);
    if (text.IsEmpty())
        return nullptr;
    CgProgram* program = context->CreateProgram(0, stage, text.GetText());
    if (program != nullptr)
        program->LoadResources();
    return program;
}

// Effects found in the list were checked for validity before LoadShaderDef stored them; a newly
// created one is returned unchecked, and the caller must test it.
CgEffect* ShaderManagerImpl::SharedEffect(CgContext* context, const String& fileName)
{
    for (ShaderDef* listed : mShaders) {
        if (!listed->IsDerived(ShaderEffectDef::TYPE))
            continue;
        auto* effectDefinition = static_cast<ShaderEffectDef*>(listed);
        if (effectDefinition->GetEffect() != nullptr && effectDefinition->GetEffectFileName() == fileName)
            return effectDefinition->GetEffect();
    }
    const String text = LoadShader(fileName);
    if (text.IsEmpty())
        return nullptr;
    CgEffect* effect = context->CreateEffect(text.GetText());
    if (effect != nullptr) {
        effect->SetName(fileName);
        effect->LoadResources();
    }
    return effect;
}

void ShaderManagerImpl::MakeParamSet(ShaderDef* definition)
{
    // A set outlives unloading, so values already there are kept on a later load and the parameter
    // file is not read again.
    if (definition->GetParamSet() != nullptr)
        return;
    Ptr<CgParamSet> parameters(new CgParamSet());
    // Text set on the definition wins over its parameter file. With neither, or when the file
    // cannot be read, the definition still gets an empty set.
    String text = definition->GetParameterText();
    if (text.IsEmpty() && !definition->GetParameterFileName().IsEmpty())
        text = LoadShader(definition->GetParameterFileName());
    if (!text.IsEmpty())
        parameters->ParseFrom(text);
    definition->SetParamSet(parameters.Get());
}

void ShaderManagerImpl::ApplyReplacement(ShaderDef* definition)
{
    const ShaderReplacement* found = nullptr;
    for (const ShaderReplacement& replacement : mReplacements) {
        // Case is ignored, and the first match in configuration order wins over later entries with
        // the same identifier.
        if (replacement.Id.EqualsNoCase(definition->GetIdentifier())) {
            found = &replacement;
            break;
        }
    }
    if (found == nullptr)
        return;
    String line = String("'") + definition->GetIdentifier() + "': replacing ";
    bool replaced = false;
    if (!found->ParamText.IsEmpty()) {
        definition->SetParameterText(found->ParamText);
        line += String("params to '") + found->ParamText + "'";
        replaced = true;
    }
    // Program definitions name two sources, so an effect file means nothing to them.
    if (definition->IsDerived(ShaderEffectDef::TYPE) && !found->ShaderFile.IsEmpty()) {
        // The new name stays in the definition after unloading, and sharing compares this name, so
        // definitions replaced by the same file share one effect.
        static_cast<ShaderEffectDef*>(definition)->SetEffectFileName(found->ShaderFile);
        if (replaced)
            line += ", ";
        line += String("shader file to '") + found->ShaderFile + "'";
    }
    LogInfoTo(gLogShader, "%s", line.GetText());
}

void ShaderManagerImpl::UnloadShaderDef(ShaderDef* definition)
{
    if (definition == nullptr)
        return;
    // The last holder's release hands a program or effect back to its context.
    if (definition->IsDerived(ShaderProgramDef::TYPE)) {
        static_cast<ShaderProgramDef*>(definition)->SetVertexProgram(nullptr);
        static_cast<ShaderProgramDef*>(definition)->SetPixelProgram(nullptr);
    } else if (definition->IsDerived(ShaderEffectDef::TYPE)) {
        static_cast<ShaderEffectDef*>(definition)->SetEffect(nullptr);
    }
    // The parameter set is left in place. RemoveShader then clears the definition's manager if it
    // was listed; for an unlisted definition it changes nothing.
    definition->SetRenderer(nullptr);
    RemoveShader(definition);
}

// The loop ends because AddShader admits neither null nor duplicates, so each unload shortens the
// list by one.
void ShaderManagerImpl::ReleaseAll()
{
    // Unloading moves entries about, so always take the last.
    while (mShaders.GetQuantity() > 0)
        UnloadShaderDef(mShaders[mShaders.GetQuantity() - 1]);
}

void ShaderManagerImpl::InitReplacements()
{
    TiXmlElement* element = nullptr;
    if (mHost == nullptr || !mHost->GetShaderReplacements(element))
        return;
    if (element == nullptr) {
        LogErrorTo(gLogShader, "ShaderManagerImpl::InitReplacements; can't find shader replacements");
        return;
    }
    const Array<String> attributes = XmlTools::GetFilterAttributes(element, "replacementgroup");
    // Filled in step with attributes: entry i is the application's value for attribute i, and an
    // absent property still adds an empty text to keep the positions aligned.
    Array<String> values;
    for (const String& attribute : attributes)
        values.Append(mHost->GetProperty(attribute));
    const Array<TiXmlElement*> shaders =
        XmlTools::GetFilteredElements(element, "replacementgroup", "shader", attributes, values);
    // Cleared only once the configuration element was found, so an earlier return keeps the
    // previous replacements, while a repeated call does not add them twice.
    mReplacements.SetQuantity(0);
    for (TiXmlElement* shader : shaders) {
        XmlAttributeReader reader(shader);
        String id;
        String shaderFile;
        String paramFile;
        reader.ReadString(&id, "cgfxid", true);
        reader.ReadString(&shaderFile, "shaderfile", false);
        reader.ReadString(&paramFile, "paramfile", false);
        // An entry with read errors is skipped on its own; the remaining ones are still added.
        if (reader.CheckForErrors())
            continue;
        mReplacements.Append(ShaderReplacement(mHost, id, shaderFile, paramFile));
    }
}

} // namespace Ro3
