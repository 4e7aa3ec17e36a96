// The string table (strings.xml) from the text sources content/game/strings/
// <language>.txt: one text a line as "key = text", blank lines and lines
// starting with '#' skipped. Each file becomes a group of its language. A
// text names the game server's time limits by a token ("{cash_race_minutes}")
// that takes the number the server's source defines, so that what a player
// reads and what the server does never part.
#include "content/generator/ContentParts.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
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

// Where the local game server defines the cash matches' time limits, beside
// the content's folder in the source tree.
constexpr const char* kCashServerSource = "../tools/gameserver/cash.py";

// The tokens a text may hold and their numbers: a cash match's time for the
// run in whole minutes and the time its run may take to reach the server.
bool ReadServerNumbers(const Context& context, std::map<std::string, std::string>& tokens)
{
    const std::string path = context.sourceFolder + kCashServerSource;
    std::string source;
    if (!ReadFile(path, source)) {
        std::fprintf(stderr, "content_generator: could not read %s\n", path.c_str());
        return false;
    }
    struct Number {
        const char* token;
        const char* name;
        int32_t unit;
    };
    const Number numbers[] = {{"{cash_race_minutes}", "CASH_MAX_SECONDS", 60}, {"{cash_send_seconds}", "CASH_SEND_SECONDS", 1}};
    for (const Number& number : numbers) {
        std::smatch found;
        const std::regex definition(std::string("(^|\n)") + number.name + " = ([0-9]{1,6})\\s*(\n|$)");
        const long value = std::regex_search(source, found, definition) ? std::strtol(found[2].str().c_str(), nullptr, 10) : -1;
        if (value <= 0 || value % number.unit != 0) {
            std::fprintf(stderr, "content_generator: %s defines no %s in whole %s\n", path.c_str(), number.name,
                         number.unit == 60 ? "minutes" : "seconds");
            return false;
        }
        tokens[number.token] = std::to_string(value / number.unit);
    }
    return true;
}

// The text with its tokens replaced; false when it holds a token of no number.
bool ReplaceTokens(std::string& text, const std::map<std::string, std::string>& tokens)
{
    for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open)) {
        const size_t close = text.find('}', open);
        const auto token = close == std::string::npos ? tokens.end() : tokens.find(text.substr(open, close - open + 1));
        if (token == tokens.end())
            return false;
        text.replace(open, close - open + 1, token->second);
        open += token->second.size();
    }
    return true;
}

bool WriteStrings(const Context& context)
{
    std::map<std::string, std::string> tokens;
    if (!ReadServerNumbers(context, tokens))
        return false;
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
            std::string text = Trim(trimmed.substr(equals + 1));
            if (!ReplaceTokens(text, tokens)) {
                std::fprintf(stderr, "%s:%d: a '{' opens no known number\n", file.c_str(), number);
                clean = false;
            }
            if (!text.empty())
                entry->InsertEndChild(TiXmlText(text));
        }
    }
    return SaveDocument(document, context, "strings.xml") && clean;
}

[[maybe_unused]] const bool gStrings = RegisterPart("strings.xml", 20, &WriteStrings);

} // namespace

} // namespace ContentGenerator
