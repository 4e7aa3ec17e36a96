#include "render/shaders/ShaderManagerImpl.h"

#include "core/objects/Ptr.h"
#include "core/system/LogCategories.h"
#include "core/xml/XmlAttributeReader.h"
#include "core/xml/XmlTools.h"
#include "render/Renderer.h"
#include "render/shaders/CgParamSet.h"
#include "render/shaders/ShaderDef.h"
#include "render/shaders/ShaderEffectDef.h"
#include "render/shaders/ShaderManagerHost.h"
#include "render/shaders/ShaderProgramDef.h"

#include <atomic>

namespace Ro3 {

namespace {

std::atomic<int32_t> gLiveManagers{0};

} // namespace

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
    if (ReadShaderFile(mHost, fileName, "ShaderManagerImpl::LoadShader", content, exists))
        return content;
    if (!exists)
        LogErrorTo(gLogShader, "ShaderManagerImpl::LoadShader: file '%s' does not exist.", fileName.GetText());
    return String();
}

bool ShaderManagerImpl::LoadShaderDef(ShaderDef* definition)
{
    if (mRenderer == nullptr || mRenderer->GetCgContext() == nullptr || definition == nullptr)
        return false;
    ApplyReplacement(definition);
    MakeParamSet(definition);
    if (definition->IsDerived(ShaderProgramDef::TYPE) || definition->IsDerived(ShaderEffectDef::TYPE))
        AddShader(definition);
    return true;
}

void ShaderManagerImpl::MakeParamSet(ShaderDef* definition)
{
    if (definition->GetParamSet() != nullptr)
        return;
    Ptr<CgParamSet> parameters(new CgParamSet());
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
    definition->SetRenderer(nullptr);
    RemoveShader(definition);
}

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
    Array<String> values;
    for (const String& attribute : attributes)
        values.Append(mHost->GetProperty(attribute));
    const Array<TiXmlElement*> shaders =
        XmlTools::GetFilteredElements(element, "replacementgroup", "shader", attributes, values);
    mReplacements.SetQuantity(0);
    for (TiXmlElement* shader : shaders) {
        XmlAttributeReader reader(shader);
        String id;
        String shaderFile;
        String paramFile;
        reader.ReadString(&id, "cgfxid", true);
        reader.ReadString(&shaderFile, "shaderfile", false);
        reader.ReadString(&paramFile, "paramfile", false);
        if (reader.CheckForErrors())
            continue;
        mReplacements.Append(ShaderReplacement(mHost, id, shaderFile, paramFile));
    }
}

} // namespace Ro3
