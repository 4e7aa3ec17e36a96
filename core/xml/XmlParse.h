#pragma once
// Parsing of XML text read from outside (content files, the player's files,
// the settings store): the text is measured before TinyXML sees it, and
// refused with a line naming the file when it is larger, deeper, denser or
// more broken than the parser can take safely.
#include "core/xml/XmlTextScan.h"

#include <cstdint>
#include <string>

#include <tinyxml.h>

namespace Ro3 {

// Files larger than this are refused before they are read. Text alone costs
// the parser about twice its size; nodes and attributes, which cost far more
// per byte, are held to kMaxXmlObjects by the scan.
constexpr int32_t kMaxXmlFileBytes = 64 * 1024 * 1024;

// What one load (a file and every file it includes) may still take; every
// document parsed and every element copied into another spends from it, so
// files that include each other many times over end early.
struct XmlLoadBudget {
    int64_t bytes = kMaxXmlFileBytes;
    int64_t objects = kMaxXmlObjects;
    // Set once a text was refused for want of budget.
    bool spent = false;
};

// Line ends as TinyXML's own file loading leaves them: "\r\n" and a lone '\r' become '\n'.
void NormalizeXmlLineEnds(std::string& text);

// Checks the text and parses it into the (empty) document: false, with a line
// naming the file, when the text is refused or does not parse. The text is cut
// at its first zero byte and gets padding behind its end (the parser may step up to three bytes past the
// terminator on a cut multi-byte character). With a budget, the text's bytes
// and objects are spent from it and refused once it runs out.
bool ParseXmlText(TiXmlDocument& document, const char* fileName, std::string& text, TiXmlEncoding encoding,
                  XmlLoadBudget* budget = nullptr);

// The parse error line "could not load '<file>', at line <row>, col <column>: <description>".
void LogXmlParseError(const char* fileName, const TiXmlDocument& document);

} // namespace Ro3
