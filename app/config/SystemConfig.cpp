#include "app/config/SystemConfig.h"

#include "core/system/Log.h"
#include "core/xml/XmlTools.h"

#include <tinyxml.h>

#include <cstring>
#include <vector>

namespace Ro3 {

namespace {
const char* const kOptionTag = "attribute";
const char* const kValueTag = "option";

bool HasId(const TiXmlElement* element, const String& id)
{
    const char* text = element->Attribute("id");
    return text != nullptr && id == String(text);
}

// The first child with that tag whose "id" is the name exactly.
TiXmlElement* FindChildById(TiXmlElement* parent, const char* tag, const String& name)
{
    if (parent == nullptr)
        return nullptr;
    for (TiXmlElement* child = parent->FirstChildElement(tag); child != nullptr;
         child = child->NextSiblingElement(tag))
        if (HasId(child, name))
            return child;
    return nullptr;
}

// The definition's default becomes the choice; without a default there is no choice.
void SetDefaultChoice(TiXmlElement* choice, const TiXmlElement* definition)
{
    if (const char* defaultChoice = definition->Attribute("selected"))
        choice->SetAttribute("selected", defaultChoice);
    else
        choice->RemoveAttribute("selected");
}

bool IsDefinedValue(const TiXmlElement* definition, const char* choice)
{
    if (choice == nullptr)
        return false;
    for (const TiXmlElement* value = definition->FirstChildElement(kValueTag); value != nullptr;
         value = value->NextSiblingElement(kValueTag)) {
        const char* id = value->Attribute("id");
        if (id != nullptr && std::strcmp(id, choice) == 0)
            return true;
    }
    return false;
}
} // namespace

SystemConfig::SystemConfig(TiXmlDocument* document, TiXmlElement* definitions)
    : mDefinitions(definitions), mDocument(document), mSelections(nullptr)
{
    Synchronize();
}

SystemConfig::~SystemConfig() { Release(); }

void SystemConfig::SetDefinitions(TiXmlElement* definitions)
{
    mDefinitions = definitions;
    Synchronize();
}

void SystemConfig::Release()
{
    delete mDocument;
    mDocument = nullptr;
    mSelections = nullptr;
}

bool SystemConfig::Save()
{
    if (mDocument == nullptr) {
        LogError("SystemConfig::Save: no document");
        return false;
    }
    if (!mDocument->SaveFile()) {
        LogError("SystemConfig::Save: could not write '%s'", mDocument->Value());
        return false;
    }
    return true;
}

void SystemConfig::Synchronize()
{
    if (mDocument == nullptr) {
        LogError("SystemConfig::Synchronize: no document");
        return;
    }
    mSelections = mDocument->FirstChildElement("systemconfig");
    if (mSelections == nullptr)
        mSelections = mDocument->LinkEndChild(new TiXmlElement("systemconfig"))->ToElement();
    // Without definitions nothing says which choices are valid; dropping every
    // choice would lose the player's settings at the next save.
    if (mDefinitions == nullptr) {
        LogError("SystemConfig::Synchronize: no option definitions, choices kept as they are");
        return;
    }

    // The repaired options are rebuilt in the order of the definitions: the options
    // page lists them by their position in the file and writes them back by their
    // position in the definitions, so the two orders must agree.
    std::vector<TiXmlElement*> repaired;
    for (TiXmlElement* definition = mDefinitions->FirstChildElement(kOptionTag); definition != nullptr;
         definition = definition->NextSiblingElement(kOptionTag)) {
        const char* id = definition->Attribute("id");
        if (id == nullptr) {
            LogError("SystemConfig::Synchronize: option definition without id skipped");
            continue;
        }
        const TiXmlElement* existing = FindSelection(String(id));
        TiXmlElement* choice = nullptr;
        if (existing == nullptr) {
            choice = new TiXmlElement(kOptionTag);
            choice->SetAttribute("id", id);
            SetDefaultChoice(choice, definition);
        } else {
            choice = existing->Clone()->ToElement();
            if (definition->FirstChildElement(kValueTag) != nullptr &&
                !IsDefinedValue(definition, choice->Attribute("selected"))) {
                LogInfo("SystemConfig::Synchronize: option '%s' reset to its default", id);
                SetDefaultChoice(choice, definition);
            }
        }
        repaired.push_back(choice);
    }

    for (TiXmlElement* option = mSelections->FirstChildElement(kOptionTag); option != nullptr;) {
        TiXmlElement* next = option->NextSiblingElement(kOptionTag);
        const char* id = option->Attribute("id");
        if (id == nullptr || FindDefinition(String(id)) == nullptr)
            LogInfo("SystemConfig::Synchronize: option '%s' is not defined, removed", id != nullptr ? id : "");
        mSelections->RemoveChild(option);
        option = next;
    }
    for (TiXmlElement* choice : repaired)
        mSelections->LinkEndChild(choice);
}

TiXmlElement* SystemConfig::FindSelection(const String& name) const
{
    return FindChildById(mSelections, kOptionTag, name);
}

TiXmlElement* SystemConfig::FindDefinition(const String& name) const
{
    return FindChildById(mDefinitions, kOptionTag, name);
}

TiXmlElement* SystemConfig::FindValue(const String& name, int32_t index) const
{
    if (index < 0)
        return nullptr;
    TiXmlElement* definition = FindDefinition(name);
    if (definition == nullptr)
        return nullptr;
    int32_t position = 0;
    for (TiXmlElement* value = definition->FirstChildElement(kValueTag); value != nullptr;
         value = value->NextSiblingElement(kValueTag), ++position)
        if (position == index)
            return value;
    return nullptr;
}

int32_t SystemConfig::GetSelectedOptionInt(const String& name) const
{
    const TiXmlElement* option = FindSelection(name);
    if (option == nullptr)
        return -1;
    return XmlTools::ParseInt(option->Attribute("selected"));
}

int32_t SystemConfig::GetSelectedOptionIntOrNone(const String& name) const
{
    const TiXmlElement* option = FindSelection(name);
    if (option == nullptr || option->Attribute("selected") == nullptr)
        return -1;
    return XmlTools::ParseInt(option->Attribute("selected"));
}

std::string& SystemConfig::GetSelectedOptionString(const String& name, std::string& out) const
{
    out.clear();
    const TiXmlElement* option = FindSelection(name);
    if (option == nullptr) {
        LogInfo("GetSelectedOptionString: Attribute not found");
        return out;
    }
    const char* choice = option->Attribute("selected");
    if (choice == nullptr) {
        LogInfo("GetSelectedOptionString: Option not found");
        return out;
    }
    out = choice;
    return out;
}

String SystemConfig::GetSelectedOptionString(const String& name) const
{
    std::string choice;
    GetSelectedOptionString(name, choice);
    return String(static_cast<int32_t>(choice.size()), choice.c_str());
}

int32_t SystemConfig::GetSelectedOptionNr(const String& name) const
{
    const TiXmlElement* option = FindSelection(name);
    const char* choice = option != nullptr ? option->Attribute("selected") : nullptr;
    const String chosen(choice != nullptr ? choice : "");
    LogInfo("selected option %s, chosen option %s", name.GetText(), chosen.GetText());
    const TiXmlElement* definition = FindDefinition(name);
    if (definition == nullptr)
        return 0;
    int32_t position = 0;
    for (const TiXmlElement* value = definition->FirstChildElement(kValueTag); value != nullptr;
         value = value->NextSiblingElement(kValueTag), ++position)
        if (choice != nullptr && HasId(value, chosen))
            return position;
    return position;
}

int32_t SystemConfig::GetOptionCount(const String& name) const
{
    const TiXmlElement* definition = FindDefinition(name);
    int32_t count = 0;
    if (definition != nullptr)
        for (const TiXmlElement* value = definition->FirstChildElement(kValueTag); value != nullptr;
             value = value->NextSiblingElement(kValueTag))
            ++count;
    return count;
}

int32_t SystemConfig::GetOptionValueInt(int32_t index, const String& name, const String& attribute) const
{
    const TiXmlElement* value = FindValue(name, index);
    const char* text = value != nullptr ? value->Attribute(attribute.GetText()) : nullptr;
    return text != nullptr ? XmlTools::ParseInt(text) : -1;
}

bool SystemConfig::IsOptionDefined(const String& name) const { return FindDefinition(name) != nullptr; }

Array<String> SystemConfig::GetOptionNames() const
{
    Array<String> names;
    if (mSelections == nullptr)
        return names;
    for (const TiXmlElement* option = mSelections->FirstChildElement(kOptionTag); option != nullptr;
         option = option->NextSiblingElement(kOptionTag))
        if (const char* id = option->Attribute("id"))
            names.Append(String(id));
    return names;
}

Array<String> SystemConfig::GetOptionValues(const String& name) const
{
    Array<String> values;
    const TiXmlElement* definition = FindDefinition(name);
    if (definition == nullptr)
        return values;
    for (const TiXmlElement* value = definition->FirstChildElement(kValueTag); value != nullptr;
         value = value->NextSiblingElement(kValueTag)) {
        const char* id = value->Attribute("id");
        values.Append(String(id != nullptr ? id : ""));
    }
    return values;
}

void SystemConfig::SetSelectedOptionInt(const String& name, int32_t value)
{
    TiXmlElement* option = FindSelection(name);
    if (option == nullptr) {
        LogError("SetSelectedOptionInt: element not found");
        return;
    }
    option->SetAttribute("selected", value);
}

void SystemConfig::SetSelectedOptionNr(const String& name, int32_t index)
{
    TiXmlElement* option = FindSelection(name);
    const TiXmlElement* value = FindValue(name, index);
    const char* id = value != nullptr ? value->Attribute("id") : nullptr;
    if (option == nullptr || id == nullptr) {
        LogError("SetSelectedOptionNr: element or option not found");
        return;
    }
    option->SetAttribute("selected", id);
}

void SystemConfig::SetSelectedOptionNrAt(int32_t optionIndex, int32_t index)
{
    if (mDefinitions == nullptr || optionIndex < 0)
        return;
    int32_t position = 0;
    for (const TiXmlElement* definition = mDefinitions->FirstChildElement(kOptionTag); definition != nullptr;
         definition = definition->NextSiblingElement(kOptionTag), ++position) {
        if (position != optionIndex)
            continue;
        if (const char* id = definition->Attribute("id"))
            SetSelectedOptionNr(String(id), index);
        return;
    }
}

TiXmlElement* SystemConfig::AddOptionValue(const String& name, const String& value)
{
    TiXmlElement* definition = FindDefinition(name);
    if (definition == nullptr) {
        LogError("SystemConfig::AddOptionValue: option '%s' is not defined", name.GetText());
        return nullptr;
    }
    TiXmlElement* added = new TiXmlElement(kValueTag);
    added->SetAttribute("id", value.GetText());
    return definition->LinkEndChild(added)->ToElement();
}

void SystemConfig::ClearOptionValues(const String& name)
{
    TiXmlElement* definition = FindDefinition(name);
    if (definition == nullptr)
        return;
    while (TiXmlElement* value = definition->FirstChildElement(kValueTag))
        definition->RemoveChild(value);
}

void SystemConfig::ResetToDefaults()
{
    if (mDocument == nullptr) {
        LogError("SystemConfig::ResetToDefaults: no document");
        return;
    }
    mSelections = mDocument->FirstChildElement("systemconfig");
    if (mSelections == nullptr)
        mSelections = mDocument->LinkEndChild(new TiXmlElement("systemconfig"))->ToElement();
    if (mDefinitions == nullptr)
        return;
    for (const TiXmlElement* definition = mDefinitions->FirstChildElement(kOptionTag); definition != nullptr;
         definition = definition->NextSiblingElement(kOptionTag)) {
        const char* id = definition->Attribute("id");
        if (id == nullptr)
            continue;
        TiXmlElement* option = FindSelection(String(id));
        if (option == nullptr) {
            option = mSelections->LinkEndChild(new TiXmlElement(kOptionTag))->ToElement();
            option->SetAttribute("id", id);
        }
        SetDefaultChoice(option, definition);
    }
}

String SystemConfig::GetOptionList(char separator) const
{
    const char replacement = separator == '_' ? '-' : '_';
    std::string list;
    if (mSelections != nullptr) {
        for (const TiXmlElement* option = mSelections->FirstChildElement(kOptionTag); option != nullptr;
             option = option->NextSiblingElement(kOptionTag)) {
            const char* id = option->Attribute("id");
            if (id == nullptr)
                continue;
            if (!list.empty())
                list.push_back(separator);
            list += id;
            list.push_back('=');
            const char* choice = option->Attribute("selected");
            for (const char* c = choice != nullptr ? choice : ""; *c != 0; ++c)
                list.push_back(*c == separator ? replacement : *c);
        }
    }
    return String(static_cast<int32_t>(list.size()), list.c_str());
}

} // namespace Ro3
