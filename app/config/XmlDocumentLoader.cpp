#include "app/config/XmlDocumentLoader.h"

#include "app/config/XmlIncludeChain.h"
#include "app/config/XmlIncludeHost.h"
#include "app/config/XmlFileSource.h"
#include "app/console/PropertyContainer.h"
#include "core/files/FileIO.h"
#include "core/files/FileRoutines.h"
#include "core/system/Log.h"
#include "core/xml/XmlParse.h"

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

// The file parsed as a content file (UTF-8), its includes not yet resolved;
// null when it is too large, cannot be read or is refused or broken.
TiXmlDocument* ReadDocument(const String& fileName, XmlFileSource& source, XmlLoadBudget& budget)
{
    const int64_t expected = source.GetSize(fileName);
    if (expected > kMaxXmlFileBytes) {
        LogError("could not load '%s': larger than %d bytes", fileName.GetText(), kMaxXmlFileBytes);
        return nullptr;
    }
    uint8_t* buffer = nullptr;
    int32_t size = 0;
    if (!source.Load(fileName, buffer, size))
        return nullptr;
    std::string text = TakeText(buffer, size);
    TiXmlDocument* document = new TiXmlDocument(fileName.GetText());
    if (!ParseXmlText(*document, fileName.GetText(), text, TIXML_ENCODING_UTF8, &budget)) {
        delete document;
        return nullptr;
    }
    return document;
}

// Nodes and attributes that merging copies: the included root's child elements with all below them.
int64_t CountMergedObjects(const TiXmlElement* includedRoot)
{
    int64_t objects = 0;
    for (const TiXmlElement* child = includedRoot->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        // Nesting is bounded by the scan, so walking by parent links stays flat.
        const TiXmlNode* node = child;
        while (node != nullptr) {
            ++objects;
            if (const TiXmlElement* element = node->ToElement())
                for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next())
                    ++objects;
            if (node->FirstChild() != nullptr) {
                node = node->FirstChild();
                continue;
            }
            while (node != child && node->NextSibling() == nullptr)
                node = node->Parent();
            node = node == child ? nullptr : node->NextSibling();
        }
    }
    return objects;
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
    if (fileIO == nullptr) {
        LogError("LoadXmlDocument: no file access to read '%s'", fileName.GetText());
        return nullptr;
    }
    FileIOXmlSource source(*fileIO);
    return LoadXmlDocument(fileName, source, host, chain);
}

TiXmlDocument* LoadXmlDocument(const String& fileName, XmlFileSource& source, XmlIncludeHost* host,
                               XmlIncludeChain& chain)
{
    if (host == nullptr)
        host = gDefaultHost;
    if (!chain.Enter(fileName))
        return nullptr;
    TiXmlDocument* document = ReadDocument(fileName, source, chain.GetBudget());
    if (document != nullptr)
        ProcessIncludes(document->RootElement(), source, host, chain);
    chain.Leave();
    return document;
}

void ProcessIncludes(TiXmlElement* element, FileIO* fileIO, XmlIncludeHost* host)
{
    if (element == nullptr)
        return;
    XmlIncludeChain chain;
    // The file of the element's document counts as being loaded, so it cannot include itself.
    const TiXmlDocument* document = element->GetDocument();
    if (document != nullptr && document->Value() != nullptr && *document->Value() != 0)
        chain.Enter(String(document->Value()));
    ProcessIncludes(element, fileIO, host, chain);
}

void ProcessIncludes(TiXmlElement* element, FileIO* fileIO, XmlIncludeHost* host, XmlIncludeChain& chain)
{
    if (element == nullptr)
        return;
    if (fileIO == nullptr)
        fileIO = gDefaultFileIO;
    if (fileIO == nullptr) {
        LogError("ProcessIncludes: no file access to resolve the includes of '%s'", element->Value());
        return;
    }
    FileIOXmlSource source(*fileIO);
    ProcessIncludes(element, source, host, chain);
}

void ProcessIncludes(TiXmlElement* element, XmlFileSource& source, XmlIncludeHost* host, XmlIncludeChain& chain)
{
    if (host == nullptr)
        host = gDefaultHost;
    if (element == nullptr)
        return;
    TiXmlElement* child = element->FirstChildElement();
    while (child != nullptr && !chain.IsExhausted()) {
        if (std::strcmp(child->Value(), "include") != 0) {
            ProcessIncludes(child, source, host, chain);
            child = child->NextSiblingElement();
            continue;
        }
        const char* includeSource = child->Attribute("src");
        if (includeSource == nullptr) {
            LogError("could not load included file, 'src' attribute not found");
            return;
        }
        if (!IncludeApplies(child, host)) {
            ProcessIncludes(child, source, host, chain);
            child = child->NextSiblingElement();
            continue;
        }
        String includedName(includeSource);
        if (host != nullptr)
            host->ReplaceTokens(includedName);

        TiXmlDocument* included = LoadXmlDocument(includedName, source, host, chain);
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
        if (!chain.SpendMerge(includedName, CountMergedObjects(includedRoot))) {
            LogError("could not load '%s'", includedName.GetText());
            delete included;
            break;
        }
        TiXmlElement* last = MergeIncludedElements(includedRoot, child);
        delete included;
        // The merged elements had their includes resolved in their own file;
        // only the last one is searched again, and the walk goes on behind it.
        ProcessIncludes(last, source, host, chain);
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
    return ParseXmlFileText(NormalizePath(fileName), text);
}

TiXmlDocument* ParseXmlFileText(const String& fileName, std::string& text)
{
    NormalizeXmlLineEnds(text);
    TiXmlDocument* document = new TiXmlDocument(fileName.GetText());
    if (!ParseXmlText(*document, fileName.GetText(), text, TIXML_DEFAULT_ENCODING)) {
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
