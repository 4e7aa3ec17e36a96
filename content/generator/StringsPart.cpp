// The string table (strings.xml) from the text sources content/game/strings/
// <language>.txt: one text a line as "key = text", blank lines and lines
// starting with '#' skipped. Each file becomes a group of its language.
#include "content/generator/ContentParts.h"

#include <tinyxml.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace ContentGenerator {

namespace {

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool WriteStrings(const Context& context)
{
    TiXmlDocument document;
    document.InsertEndChild(TiXmlDeclaration("1.0", "utf-8", ""));
    TiXmlElement* root = document.InsertEndChild(TiXmlElement("strings"))->ToElement();
    const std::vector<std::string> files = ListFiles(context.sourceFolder + "game/strings", ".txt");
    if (files.empty()) {
        std::fprintf(stderr, "content_generator: no texts in %sgame/strings\n", context.sourceFolder.c_str());
        return false;
    }
    bool clean = true;
    for (const std::string& file : files) {
        std::string bytes;
        if (!ReadFile(file, bytes)) {
            std::fprintf(stderr, "content_generator: could not read %s\n", file.c_str());
            return false;
        }
        TiXmlElement* group = root->InsertEndChild(TiXmlElement("group"))->ToElement();
        group->SetAttribute("language", std::filesystem::path(file).stem().string());
        std::set<std::string> keys;
        std::istringstream lines(bytes);
        int number = 0;
        for (std::string line; std::getline(lines, line);) {
            ++number;
            const std::string trimmed = Trim(line);
            if (trimmed.empty() || trimmed[0] == '#')
                continue;
            const size_t equals = trimmed.find('=');
            const std::string key = equals == std::string::npos ? std::string() : Trim(trimmed.substr(0, equals));
            if (key.empty() || !keys.insert(key).second) {
                std::fprintf(stderr, "%s:%d: a line needs a new key before '='\n", file.c_str(), number);
                clean = false;
                continue;
            }
            TiXmlElement* entry = group->InsertEndChild(TiXmlElement("string"))->ToElement();
            entry->SetAttribute("id", key);
            const std::string text = Trim(trimmed.substr(equals + 1));
            if (!text.empty())
                entry->InsertEndChild(TiXmlText(text));
        }
    }
    return SaveDocument(document, context, "strings.xml") && clean;
}

[[maybe_unused]] const bool gStrings = RegisterPart("strings.xml", 20, &WriteStrings);

} // namespace

} // namespace ContentGenerator
