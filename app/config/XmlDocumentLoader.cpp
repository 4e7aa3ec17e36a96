#include "app/config/XmlDocumentLoader.h"

#include "app/config/XmlIncludeChain.h"
#include "app/config/XmlIncludeHost.h"
#include "app/config/XmlNesting.h"
#include "app/console/PropertyContainer.h"
#include "core/files/FileIO.h"
#include "core/files/FileRoutines.h"
#include "core/system/Log.h"

#include <tinyxml.h>

#include <cstring>
#include <string>

namespace Ro3 {

namespace {
FileIO* gDefaultFileIO = nullptr;
XmlIncludeHost* gDefaultHost = nullptr;

// The bytes as zero-terminated text; the buffer is freed.
std::string TakeText(uint8_t* buffer, int32_t size)
{
    std::string text;
    if (buffer != nullptr && size > 0)
        text.assign(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size));
    delete[] buffer;
    return text;
}

// Size and nesting are checked before TinyXML sees the text: it needs memory
// several times the text's size and stack in proportion to the nesting.
bool IsParseable(const String& fileName, const std::string& text)
{
    if (text.size() > static_cast<size_t>(kMaxXmlFileBytes)) {
        LogError("could not load '%s': larger than %d bytes", fileName.GetText(), kMaxXmlFileBytes);
        return false;
    }
    if (MeasureXmlNesting(text.c_str(), kMaxXmlNesting) > kMaxXmlNesting) {
        LogError("could not load '%s': elements nested deeper than %d levels", fileName.GetText(), kMaxXmlNesting);
        return false;
    }
    return true;
}

void LogParseError(const String& fileName, const TiXmlDocument& document)
{
    // TinyXML counts rows and columns from 1 already.
    LogError("could not load '%s', at line %i, col %i: %s", fileName.GetText(), document.ErrorRow(),
             document.ErrorCol(), document.ErrorDesc());
}

// False when one of the include's attributes names a property of the
// application whose value differs, ignoring case.
bool IncludeApplies(const TiXmlElement* include, XmlIncludeHost* host)
{
    const PropertyContainer* properties = host != nullptr ? host->GetProperties() : nullptr;
    if (properties == nullptr)
        return true;
    for (const TiXmlAttribute* attribute = include->FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
        const String name(attribute->Name());
        if (!properties->HasValue(name, GetNullString()))
            continue;
        if (properties->GetString(name).ToLower() != String(attribute->Value()).ToLower())
            return false;
    }
    return true;
}

// Line ends as TinyXML's own file loading leaves them: "\r\n" and a lone '\r' become '\n'.
void NormalizeLineEnds(std::string& text)
{
    std::string normalized;
    normalized.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            normalized.push_back(text[i]);
            continue;
        }
        normalized.push_back('\n');
        if (i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    text.swap(normalized);
}
} // namespace

void SetDefaultXmlSources(FileIO* fileIO, XmlIncludeHost* host)
{
    gDefaultFileIO = fileIO;
    gDefaultHost = host;
}

TiXmlDocument* LoadXmlDocument(const String& fileName, FileIO* fileIO, XmlIncludeHost* host)
{
    XmlIncludeChain chain;
    return LoadXmlDocument(fileName, fileIO, host, chain);
}

TiXmlDocument* LoadXmlDocument(const String& fileName, FileIO* fileIO, XmlIncludeHost* host,
                               XmlIncludeChain& chain)
{
    if (fileIO == nullptr)
        fileIO = gDefaultFileIO;
    if (host == nullptr)
        host = gDefaultHost;
    if (fileIO == nullptr) {
        LogError("LoadXmlDocument: no file access to read '%s'", fileName.GetText());
        return nullptr;
    }
    if (!chain.Enter(fileName))
        return nullptr;
    uint8_t* buffer = nullptr;
    int32_t size = 0;
    if (!fileIO->Load(fileName, buffer, size)) {
        chain.Leave();
        return nullptr;
    }
    const std::string text = TakeText(buffer, size);
    if (!IsParseable(fileName, text)) {
        chain.Leave();
        return nullptr;
    }
    TiXmlDocument* document = new TiXmlDocument(fileName.GetText());
    document->Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (TiXmlElement* root = document->RootElement())
        ProcessIncludes(root, fileIO, host, chain);
    chain.Leave();
    if (document->Error()) {
        LogParseError(fileName, *document);
        delete document;
        return nullptr;
    }
    return document;
}

void ProcessIncludes(TiXmlElement* element, FileIO* fileIO, XmlIncludeHost* host)
{
    if (element == nullptr)
        return;
    if (fileIO == nullptr)
        fileIO = gDefaultFileIO;
    if (host == nullptr)
        host = gDefaultHost;
    XmlIncludeChain chain;
    const TiXmlDocument* document = element->GetDocument();
    if (document != nullptr && document->Value() != nullptr && *document->Value() != 0)
        chain.Enter(String(document->Value()));
    ProcessIncludes(element, fileIO, host, chain);
}

void ProcessIncludes(TiXmlElement* element, FileIO* fileIO, XmlIncludeHost* host, XmlIncludeChain& chain)
{
    if (element == nullptr)
        return;
    TiXmlElement* child = element->FirstChildElement();
    while (child != nullptr) {
        if (std::strcmp(child->Value(), "include") != 0) {
            ProcessIncludes(child, fileIO, host, chain);
            child = child->NextSiblingElement();
            continue;
        }
        const char* source = child->Attribute("src");
        if (source == nullptr) {
            LogError("could not load included file, 'src' attribute not found");
            return;
        }
        if (!IncludeApplies(child, host)) {
            ProcessIncludes(child, fileIO, host, chain);
            child = child->NextSiblingElement();
            continue;
        }
        String includedName(source);
        if (host != nullptr)
            host->ReplaceTokens(includedName);

        TiXmlDocument* included = LoadXmlDocument(includedName, fileIO, host, chain);
        if (included == nullptr) {
            LogError("could not load '%s'", includedName.GetText());
            child = child->NextSiblingElement();
            continue;
        }
        TiXmlElement* includedRoot = included->RootElement();
        if (includedRoot == nullptr) {
            LogError("could not load '%s': root node not found", includedName.GetText());
            delete included;
            child = child->NextSiblingElement();
            continue;
        }
        if (std::strcmp(includedRoot->Value(), element->Value()) != 0) {
            LogError("could not load '%s': names don't match, root nodename is '%s', parent nodename of "
                     "include-tag is '%s'",
                     includedName.GetText(), includedRoot->Value(), element->Value());
            delete included;
            child = child->NextSiblingElement();
            continue;
        }
        TiXmlElement* last = MergeIncludedElements(includedRoot, child);
        delete included;
        // The merged elements had their includes resolved in their own file;
        // only the last one is searched again, and the walk goes on behind it.
        ProcessIncludes(last, fileIO, host, chain);
        child = last->NextSiblingElement();
    }
}

TiXmlElement* MergeIncludedElements(TiXmlElement* includedRoot, TiXmlElement* include)
{
    if (includedRoot == nullptr || include == nullptr)
        return include;
    TiXmlNode* parent = include->Parent();
    const TiXmlElement* first = includedRoot->FirstChildElement();
    if (parent == nullptr || first == nullptr)
        return include;
    TiXmlNode* last = parent->ReplaceChild(include, *first);
    if (last == nullptr)
        return include;
    for (const TiXmlElement* next = first->NextSiblingElement(); next != nullptr; next = next->NextSiblingElement()) {
        TiXmlNode* inserted = parent->InsertAfterChild(last, *next);
        if (inserted == nullptr)
            break;
        last = inserted;
    }
    return last->ToElement();
}

TiXmlDocument* LoadXmlFile(const String& fileName)
{
    if (GetFileSize(fileName) > kMaxXmlFileBytes) {
        LogError("could not load '%s': larger than %d bytes", fileName.GetText(), kMaxXmlFileBytes);
        return nullptr;
    }
    uint8_t* buffer = nullptr;
    int32_t size = 0;
    if (!LoadFile(fileName, buffer, size))
        return nullptr;
    std::string text = TakeText(buffer, size);
    NormalizeLineEnds(text);
    if (!IsParseable(fileName, text))
        return nullptr;
    TiXmlDocument* document = new TiXmlDocument(NormalizePath(fileName).GetText());
    document->Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (document->Error()) {
        LogParseError(fileName, *document);
        delete document;
        return nullptr;
    }
    return document;
}

TiXmlDocument* CreateXmlDocument(const String& fileName)
{
    return new TiXmlDocument(NormalizePath(fileName).GetText());
}

} // namespace Ro3
