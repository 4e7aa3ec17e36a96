/*
 * Gatekeeps XML text before TinyXML parses it. ParseXmlText cuts the text at its first zero byte,
 * and IsAcceptable then measures it with ScanXmlText; a refused text never reaches the document.
 * Loads that share an XmlLoadBudget draw on the same byte and object allowance, so the outcome for
 * one text depends on those handled before it. Refusals and parse errors both end as one log line
 * naming the file.
 */
#include "core/xml/XmlParse.h"

#include "core/system/Log.h"

#include <cstring>

namespace Ro3 {

namespace {
// The parser's longest step is a four-byte UTF-8 sequence begun on the last byte.
constexpr size_t kPaddingBytes = 3;

// Runs the cheap size checks before the scan. A scan that stops early leaves partial counts, but
// the limit it passed is still exceeded in them, so the comparisons below find the reason.
bool IsAcceptable(const char* fileName, const std::string& text, TiXmlEncoding encoding, XmlLoadBudget* budget)
{
    if (text.size() > static_cast<size_t>(kMaxXmlFileBytes)) {
        LogError("could not load '%s': larger than %d bytes", fileName, kMaxXmlFileBytes);
        return false;
    }
    if (budget != nullptr) {
        if (static_cast<int64_t>(text.size()) > budget->bytes) {
            budget->spent = true;
            LogError("could not load '%s': more than %d bytes of XML for one document", fileName,
                     kMaxXmlFileBytes);
            return false;
        }
        // Bytes are spent before the scan, so a text refused further down has still used them;
        // objects are only taken once every check has passed.
        budget->bytes -= static_cast<int64_t>(text.size());
    }
    XmlTextLimits limits;
    // The scan gets what is left of the budget, not the full limit: with 1000 objects left it
    // stops at the 1001st.
    if (budget != nullptr)
        limits.objects = budget->objects;
    const XmlTextFacts facts = ScanXmlText(text.c_str(), encoding, limits);
    if (facts.deepest > limits.nesting) {
        LogError("could not load '%s': elements nested deeper than %d levels", fileName, limits.nesting);
        return false;
    }
    if (facts.mostAttributes > limits.attributesPerElement) {
        LogError("could not load '%s': more than %d attributes on one element", fileName,
                 limits.attributesPerElement);
        return false;
    }
    if (facts.GetObjects() > limits.objects) {
        if (budget != nullptr)
            budget->spent = true;
        LogError("could not load '%s': more than %lld elements, texts and attributes for one document", fileName,
                 static_cast<long long>(kMaxXmlObjects));
        return false;
    }
    if (facts.unterminated) {
        LogError("could not load '%s': a tag is not closed before the end of the text", fileName);
        return false;
    }
    if (budget != nullptr)
        budget->objects -= facts.GetObjects();
    return true;
}
} // namespace

void NormalizeXmlLineEnds(std::string& text)
{
    std::string normalized;
    normalized.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            normalized.push_back(text[i]);
            continue;
        }
        normalized.push_back('\n');
        // Skips the '\n' of a pair already written as one line end, so "a\r\n\rb" becomes
        // "a\n\nb".
        if (i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    text.swap(normalized);
}

bool ParseXmlText(TiXmlDocument& document, const char* fileName, std::string& text, TiXmlEncoding encoding,
                  XmlLoadBudget* budget)
{
    // The text ends at its first zero byte: the parser would step over one
    // that follows a multi-byte lead byte and read on behind it, where the
    // scan does not look.
    text.resize(std::strlen(text.c_str()));
    if (!IsAcceptable(fileName, text, encoding, budget))
        return false;
    const size_t length = text.size();
    // The padding is there only during the parse; the length is restored before the error check,
    // so the caller gets the same text on success and failure.
    text.append(kPaddingBytes, '\0');
    document.Parse(text.c_str(), nullptr, encoding);
    text.resize(length);
    if (document.Error()) {
        LogXmlParseError(fileName, document);
        return false;
    }
    return true;
}

void LogXmlParseError(const char* fileName, const TiXmlDocument& document)
{
    // TinyXML counts rows and columns from 1 already.
    LogError("could not load '%s', at line %i, col %i: %s", fileName, document.ErrorRow(), document.ErrorCol(),
             document.ErrorDesc());
}

} // namespace Ro3
