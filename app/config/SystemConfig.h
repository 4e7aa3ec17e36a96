#pragma once
// The player's choices for the technical options (renderer, resolution, quality
// switches, sound...), kept in SystemConfig.xml beside the option definitions of
// the application configuration: which options exist, which values each may take
// and which is the default. The player's file is repaired against the definitions
// when the configuration is created; reads and writes go by option name.
//
// An option is an "attribute" element whose "id" is its name; in the player's file
// its "selected" holds the choice, in the definitions it holds the default and the
// "option" children are the values it may take, each named by its "id".
#include "core/containers/Array.h"
#include "core/text/String.h"

#include <cstdint>
#include <string>

class TiXmlDocument;
class TiXmlElement;

namespace Ro3 {

class SystemConfig {
public:
    // Takes the document (owned from now on) and the definitions (the "systemconfig"
    // element of the application configuration, not owned; may be null) and repairs
    // the document against them. Nothing is saved until Save.
    SystemConfig(TiXmlDocument* document, TiXmlElement* definitions);
    ~SystemConfig();
    SystemConfig(const SystemConfig&) = delete;
    SystemConfig& operator=(const SystemConfig&) = delete;

    // New definitions (the application configuration was loaded again and the old
    // element is gone); the choices are repaired against them.
    void SetDefinitions(TiXmlElement* definitions);

    // Writes the document to the file it was loaded from or created for.
    bool Save();
    // Deletes the document; later reads find no options.
    void Release();

    // The choice as an integer: -1 when the player's file lacks the option, 0 when
    // it has no choice or the choice is not a number.
    int32_t GetSelectedOptionInt(const String& name) const;
    // The same, but -1 also when the option has no choice.
    int32_t GetSelectedOptionIntOrNone(const String& name) const;
    String GetSelectedOptionString(const String& name) const;
    std::string& GetSelectedOptionString(const String& name, std::string& out) const;
    int32_t GetTextureQuality() const { return GetSelectedOptionInt("texturequality"); }
    // The position of the choice among the option's values; the number of values
    // when it is none of them.
    int32_t GetSelectedOptionNr(const String& name) const;

    // Number of values the option may take; 0 for an unknown option.
    int32_t GetOptionCount(const String& name) const;
    // An integer attribute of the option's value at the index; -1 when the option,
    // the value or the attribute is missing.
    int32_t GetOptionValueInt(int32_t index, const String& name, const String& attribute) const;
    bool IsOptionDefined(const String& name) const;
    // The options of the player's file in file order, which after the repair is the
    // order of the definitions, so that positions in it are positions for
    // SetSelectedOptionNrAt.
    Array<String> GetOptionNames() const;
    // The values the option may take, in order.
    Array<String> GetOptionValues(const String& name) const;

    void SetSelectedOptionInt(const String& name, int32_t value);
    void SetSelectedOptionNr(const String& name, int32_t index);
    // SetSelectedOptionNr for the option at that position of the definitions.
    void SetSelectedOptionNrAt(int32_t optionIndex, int32_t index);
    // Appends a value to the option's definition; null for an unknown option.
    TiXmlElement* AddOptionValue(const String& name, const String& value);
    void ClearOptionValues(const String& name);
    // Every defined option's choice becomes its default.
    void ResetToDefaults();

    // "name=choice" for every option of the player's file, joined by the separator;
    // a separator inside a choice becomes '_' ('-' when the separator is '_').
    String GetOptionList(char separator) const;

    TiXmlDocument* GetDocument() const { return mDocument; }

private:
    // Looks up (or appends) the "systemconfig" element of the document, adds the
    // defined options that are missing, resets choices that are not among the
    // defined values, drops options that are not defined and puts the rest in
    // the order of the definitions.
    void Synchronize();
    TiXmlElement* FindSelection(const String& name) const;
    TiXmlElement* FindDefinition(const String& name) const;
    TiXmlElement* FindValue(const String& name, int32_t index) const;

    TiXmlElement* mDefinitions;
    TiXmlDocument* mDocument;
    TiXmlElement* mSelections;
};

} // namespace Ro3
