/*
 * Turns an effect's XML text into live techniques, passes and parameters, and puts a pass into use
 * on the OpenGL context. The text is first read into a plain EffectFile without any OpenGL call,
 * and the first fault found there refuses the whole file. CreateEffect then compiles and links the
 * passes and builds parameters from the declared textures and samplers plus the uniforms the
 * linked pairs report. A shader fault costs its technique, not the effect. Effects, techniques,
 * passes and parameters refer to each other by handle, so SetPassState looks up what it needs when
 * a pass is set.
 */
#include "platform/shaders/GlslShaderRuntime.h"

#include "core/system/Log.h"
#include "core/xml/XmlParse.h"
#include "platform/shaders/GlslShaderRuntimeRecords.h"
#include "platform/shaders/GlslTypes.h"

#include <cstring>
#include <unordered_set>

namespace Ro3 {

namespace {

// ---- Effect files

bool HasOnlyAttributes(const TiXmlElement& element, std::initializer_list<const char*> allowed, std::string& reason)
{
    // Names are compared exactly, case included, so `resourceName` written for `resourcename`
    // refuses the file instead of being silently ignored.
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

// An attribute that is present but empty counts as missing, so a name or source that passes here
// has at least one character. On failure the value is left as it was.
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

// Returns whether the attribute is present, even when it is empty. The texture's hasResourceName
// and hasFormat are filled from this, which keeps an empty attribute apart from an absent one. The
// value is not touched when the attribute is absent.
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
    // There are three answers: true to pass over the node, false with the reason untouched for an
    // element the caller must handle, and false with a reason set for a refusal. Callers tell the
    // last two apart by whether the reason is empty, so it must be empty on entry.
    if (node.Type() == TiXmlNode::TINYXML_COMMENT || node.Type() == TiXmlNode::TINYXML_DECLARATION)
        return true;
    if (node.Type() == TiXmlNode::TINYXML_TEXT) {
        for (char c : node.ValueStr())
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
                // The quoted content is cut to 40 bytes, so a large stray block does not fill the
                // message.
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
    // With a maximum of 2048, "256, 128" gives 256, then the comma and blank are passed over and
    // 128 follows. ",256" fails because a comma is skipped before the second number only, "256"
    // fails for want of a second number, and "256 128x" fails at the end check.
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
            // Tested after each digit, so the 64-bit value cannot overflow however long the digits
            // run. With a maximum of 2048, "20480" goes through 2, 20, 204 and 2048 and is refused
            // at 20480.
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
    // The outputs are written once the whole text has passed, so a refused text leaves them
    // unchanged.
    width = values[0];
    height = values[1];
    return true;
}

// The name may be absent, but both stages must name a source. A pass holds no elements: for one,
// IsSkippable returns false without a reason, and the reason is supplied here.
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
        // A reason means that IsSkippable refused the node. Past this point the node is an
        // element, so ToElement below does not return null.
        if (!reason.empty())
            return false;
        if (child->ValueStr() != "pass") {
            reason = "unknown element <" + child->ValueStr() + "> in technique '" + technique.name + "'";
            return false;
        }
        // Tested before the pass is parsed: 16 passes are accepted and the 17th refuses the file.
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
    // CreateEffect starts each technique as valid and clears that on a failing pass, so a
    // technique without passes would count as valid if it got through.
    if (technique.passes.empty()) {
        reason = "technique '" + technique.name + "' has no pass";
        return false;
    }
    return true;
}

} // namespace

// ---- Effects

bool GlslShaderRuntime::ParseEffectFile(const std::string& text, int32_t maxTextureSize, EffectFile& file,
                                        std::string& reason)
{
    // The parse reads a non-empty reason as a fault already found.
    reason.clear();
    // Nothing from an earlier use of the object is mixed in. After a false return it may hold the
    // elements read before the fault, so callers should ignore it.
    file = EffectFile();
    // Tested before parsing, so an oversized text never costs an XML tree.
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
    // Generic over the list type, so textures and samplers share one search for the repeat checks
    // and for the sampler references at the end.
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
            // Parameter has no `name` member for `known` to read, so repeats are searched by
            // uniform here.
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
            // insert reports false for a name already in the set, so the lookup and the recording
            // are one step.
            if (!techniqueNames.insert(technique.name).second) {
                reason = "technique '" + technique.name + "' is declared twice";
                return false;
            }
            file.techniques.push_back(technique);
        } else {
            reason = "unknown element <" + kind + ">";
            return false;
        }
        // ParseTechnique has already checked a technique's children. The other kinds carry their
        // data in attributes, so an element nested in one of them is refused.
        if (element.FirstChildElement() != nullptr && kind != "technique") {
            reason = "<" + kind + "> holds elements";
            return false;
        }
    }
    // Runs after the whole file is read, so a sampler may stand before the texture it names. A
    // sampler with no texture attribute, or an empty one, is accepted.
    for (const EffectFile::Sampler& sampler : file.samplers)
        if (!sampler.texture.empty() && !known(file.textures, sampler.texture)) {
            reason = "sampler '" + sampler.name + "' names the unknown texture '" + sampler.texture + "'";
            return false;
        }
    return true;
}

// Every failure ends as text in the reason, with the compiler's listing beside it when MakeProgram
// failed, so CreateEffect can log it and carry on with the next pass.
ShaderRuntime::Handle GlslShaderRuntime::MakePassProgram(ShaderStage stage, const std::string& name,
                                                         std::string& reason, std::string& listing)
{
    std::string text;
    if (!mLoader || !mLoader(name, text)) {
        reason = "could not read the " + std::string(GlslTypes::StageName(stage)) + " source '" + name + "'";
        return 0;
    }
    if (static_cast<int64_t>(text.size()) > kMaxShaderSourceBytes) {
        reason = "the source '" + name + "' is larger than " + std::to_string(kMaxShaderSourceBytes) + " bytes";
        return 0;
    }
    std::string expanded;
    // Passing the name makes this file the first of the include chain, so an include that leads
    // back to it is caught as a cycle.
    if (!ExpandIncludes(text, name, mLoader, expanded, reason))
        return 0;
    const Handle program = MakeProgram(stage, expanded);
    // MakeProgram reports through mError and mListing. They are moved to the caller's strings and
    // cleared, because a pass that does not compile does not make CreateEffect fail, and a valid
    // effect handle should not come with an error set.
    if (program == 0) {
        reason = "'" + name + "': " + mError;
        listing = mListing;
        mError.clear();
        mListing.clear();
    }
    return program;
}

// Returns 0 when the context has no shaders or the file does not parse. Once the file has parsed
// the effect is made, whatever its shaders do, and callers learn about those through
// ValidateTechnique.
ShaderRuntime::Handle GlslShaderRuntime::CreateEffect(const std::string& text)
{
    if (!IsAvailable()) {
        Fail("shaders are not available: the context is older than OpenGL 2.0");
        return 0;
    }
    EffectFile file;
    std::string reason;
    // 2048 is used when the context's limit is not known, since ParseDimensions would refuse every
    // size against a maximum of 0.
    if (!ParseEffectFile(text, mMaxTextureSize > 0 ? mMaxTextureSize : 2048, file, reason)) {
        Fail("effect file: " + reason);
        return 0;
    }
    // Effects, techniques and passes draw on one counter, so a handle of one kind never equals a
    // handle of another. The reference taken below stays good while the map grows, because the
    // record is held through a unique_ptr.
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
            // Cleared for each pass, since a reason that is not empty is what marks this pass, and
            // with it the technique, as failed below.
            reason.clear();
            pass->vertex = MakePassProgram(ShaderStage::Vertex, declared.passes[i].vertex, reason, listing);
            // The fragment source is not compiled after a failed vertex source, so the reason and
            // listing keep the first fault.
            if (pass->vertex != 0)
                pass->fragment = MakePassProgram(ShaderStage::Fragment, declared.passes[i].fragment, reason, listing);
            // A program that compiled is recorded even when its partner failed, so DestroyEffect
            // can release it.
            for (Handle program : {pass->vertex, pass->fragment})
                if (program != 0)
                    effect.programs.push_back(program);
            if (pass->vertex != 0 && pass->fragment != 0) {
                // Linking at load settles whether the technique is valid and provides the uniforms
                // read further down. The pair stays in mLinked, where SetPassState finds it again.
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
            // A failed pass is kept too, with 0 for a program it lacks, so GetNextPass still
            // follows the declared order and SetPassState can report the failure.
            technique->passes.push_back(passHandle);
            mPasses[passHandle] = std::move(pass);
        }
        mTechniques[techniqueHandle] = std::move(technique);
        effect.techniques.push_back(techniqueHandle);
    }
    // A failed link leaves its error set. It has been logged and the effect still loads, so no
    // error is left behind for the caller.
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
        // Annotations are added for the attributes the file gave and no others, so an absent one
        // can be told from an empty one.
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
    // Each uniform is kept with the pair that reported it, because its location has to be asked of
    // that program. A uniform used by two passes is listed twice, and the first entry becomes the
    // parameter.
    std::vector<std::pair<const Linked*, UniformInfo>> uniforms;
    for (const Linked* linked : linkedPasses) {
        std::vector<UniformInfo> passUniforms;
        ReadUniforms(*linked, passUniforms);
        for (const UniformInfo& uniform : passUniforms)
            uniforms.emplace_back(linked, uniform);
    }
    for (const EffectFile::Sampler& sampler : file.samplers) {
        // The file does not state a sampler's kind, so it is taken from the first uniform of that
        // name with a sampler type. PushValues picks the texture target from it. A sampler that no
        // linked pass uses stays a sampler2D.
        ShaderValueType type = ShaderValueType::Sampler2D;
        std::string typeName = "sampler2D";
        for (const auto& [linked, uniform] : uniforms)
            if (uniform.name == sampler.name && GlslTypes::IsSampler(GlslTypes::ValueType(uniform.glType))) {
                type = GlslTypes::ValueType(uniform.glType);
                typeName = GlslTypes::Text(uniform.glType);
                break;
            }
        const Handle parameter = NewParameter(handle, sampler.name, type, typeName, ShaderParameterClass::Sampler);
        // The textures are already in `made` and the parse has checked that the name is among
        // them, so the lookup does not insert a 0 handle.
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
        // An array uniform yields one handle, that of the array. Its elements hang below it and
        // are not listed in effect.parameters.
        const Handle parameter = MakeUniformParameter(handle, *linked, uniform, semantic);
        effect.parameters.push_back(parameter);
        made[uniform.name] = parameter;
    }
    // The GLSL linker drops uniforms that do not affect the output, so a declared name without a
    // uniform is noted and not treated as an error.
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
    // Copied because `found` dies with the erase on the next line, while the programs are still to
    // be destroyed.
    const std::vector<Handle> programs = found->programs;
    mEffects.erase(effect);
    for (Handle program : programs)
        DestroyProgram(program);
}

// An array is found by its bare name: `lights` for a uniform declared as `lights[4]`, while
// `lights[2]` gives 0 because elements are not in the list. An unknown name gives 0 without an
// error being recorded here.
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

// Reads the outcome CreateEffect stored; nothing is compiled or linked here.
bool GlslShaderRuntime::ValidateTechnique(Handle technique)
{
    Technique* found = UseTechnique(technique);
    return found != nullptr && found->valid && IsAvailable();
}

// For passes 12, 15 and 18, pass 12 gives 15 and pass 18 gives 0, which ends a caller's loop.
// Writing the bound as i + 1 also avoids the unsigned wrap that size() - 1 would have on an empty
// list.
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
    // A pass lacking a program must not reach GetLinked, which takes 0 as a stage left out and
    // would link the other stage alone.
    Linked* linked = found->vertex != 0 && found->fragment != 0 ? GetLinked(found->vertex, found->fragment) : nullptr;
    if (linked == nullptr) {
        // A failed link has already set the linker's message and log, which say more than this
        // general text, so an error already present is kept.
        if (mError.empty())
            Fail("the pass did not compile");
        return;
    }
    // The program must be in use before PushValues, since the glUniform calls write to the current
    // program.
    mGl->UseProgram(linked->program);
    mCurrentGlProgram = linked->program;
    // Units are handed out from 0 again for each pass. The false lets an effect's samplers bind
    // without their textureEnabled flag being set.
    int32_t nextUnit = 0;
    PushValues(*linked, mEffects[found->effect]->parameters, nextUnit, false);
    CheckGlError("SetPassState");
}

// Leaves no program in use. Textures that SetPassState bound to their units stay bound.
void GlslShaderRuntime::ResetPassState(Handle pass)
{
    if (UsePass(pass) == nullptr || !IsAvailable())
        return;
    mGl->UseProgram(0);
    mCurrentGlProgram = 0;
    CheckGlError("ResetPassState");
}

} // namespace Ro3
