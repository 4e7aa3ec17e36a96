/*
 * Keeps the values in an XML tree: "key" elements with a "path" attribute stand under the root and
 * hold "value" elements with a "name" attribute, whose text is the value. Read and Write each load
 * the whole file through LoadStore and walk down with FindChild; Write then changes the tree and
 * saves all of it. The object holds only the path, so nothing is carried from one call to the
 * next.
 */
#include "platform/process/SettingsStore.h"

#include "core/files/FileRoutines.h"
#include "core/system/Log.h"
#include "core/xml/XmlParse.h"
#include "platform/process/UserFolders.h"

#include <tinyxml.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <strings.h>

namespace Ro3 {

namespace {
// Key paths match without regard to case, as registry keys do.
TiXmlElement* FindChild(TiXmlElement* parent, const char* element, const char* attribute, const std::string& wanted)
{
    // The first match in file order wins, and elements without the attribute are passed over.
    for (TiXmlElement* child = parent->FirstChildElement(element); child != nullptr;
         child = child->NextSiblingElement(element)) {
        const char* name = child->Attribute(attribute);
        if (name != nullptr && strcasecmp(name, wanted.c_str()) == 0)
            return child;
    }
    return nullptr;
}
// Reads the store's file through the same checks as every other XML file
// (size before reading, nesting, attributes and nodes before parsing), with
// line ends and encoding taken as TinyXML's own file loading takes them.
bool LoadStore(const std::string& path, TiXmlDocument& document)
{
    const String name(path.c_str());
    // The size is tested before anything is read, so an oversized file costs no memory. A negative
    // size ends the load without a log entry.
    const int32_t expected = GetFileSize(name);
    if (expected < 0)
        return false;
    if (expected > kMaxXmlFileBytes) {
        LogError("SettingsStore: could not load '%s': larger than %d bytes", path.c_str(), kMaxXmlFileBytes);
        return false;
    }
    uint8_t* buffer = nullptr;
    int32_t size = 0;
    if (!LoadFile(name, buffer, size))
        return false;
    std::string text;
    if (buffer != nullptr && size > 0)
        text.assign(reinterpret_cast<const char*>(buffer), static_cast<size_t>(size));
    // The buffer is this function's to free once the text has its own copy. An empty file goes on
    // to the parser as empty text.
    delete[] buffer;
    NormalizeXmlLineEnds(text);
    return ParseXmlText(document, path.c_str(), text, TIXML_DEFAULT_ENCODING);
}
} // namespace

std::string SettingsStore::GetDefaultPath()
{
    const char* configured = std::getenv("RO3_SETTINGS_FILE");
    if (configured != nullptr && *configured != 0)
        return configured;
    const std::string folder = UserFolders::GetSettings();
    // The settings folder ends with '/', so the file name is added directly. When the folder is
    // unknown the path is empty, and both Read and Write then return false.
    return folder.empty() ? "" : folder + "registry.xml";
}

SettingsStore::SettingsStore(std::string path)
    : mPath(std::move(path))
{
}

bool SettingsStore::Read(const std::string& keyPath, const std::string& name, std::string& value) const
{
    if (mPath.empty())
        return false;
    TiXmlDocument document;
    if (!LoadStore(mPath, document))
        return false;
    // FindChild uses its parent without a null test, so a document without a root element has to
    // end here.
    TiXmlElement* root = document.RootElement();
    if (root == nullptr)
        return false;
    TiXmlElement* key = FindChild(root, "key", "path", keyPath);
    if (key == nullptr)
        return false;
    TiXmlElement* entry = FindChild(key, "value", "name", name);
    if (entry == nullptr)
        return false;
    // An element without text makes GetText return null. The value still counts as found and is
    // handed out as an empty string.
    const char* text = entry->GetText();
    value = text != nullptr ? text : "";
    return true;
}

bool SettingsStore::Write(const std::string& keyPath, const std::string& name, const std::string& value) const
{
    if (mPath.empty())
        return false;
    TiXmlDocument document;
    if (!LoadStore(mPath, document)) {
        document = TiXmlDocument();
        document.LinkEndChild(new TiXmlElement("settings"));
    }
    TiXmlElement* root = document.RootElement();
    if (root == nullptr)
        return false;
    // Because the search ignores case, writing under "Software/Abc" changes an existing key
    // "software/abc", whose stored spelling stays as it was.
    TiXmlElement* key = FindChild(root, "key", "path", keyPath);
    if (key == nullptr) {
        key = new TiXmlElement("key");
        key->SetAttribute("path", keyPath.c_str());
        // LinkEndChild takes ownership: the document deletes linked nodes along with itself, so
        // none is deleted here.
        root->LinkEndChild(key);
    }
    TiXmlElement* entry = FindChild(key, "value", "name", name);
    if (entry == nullptr) {
        entry = new TiXmlElement("value");
        entry->SetAttribute("name", name.c_str());
        key->LinkEndChild(entry);
    }
    // Clear removes the children but keeps the attributes, so the new text replaces the old one
    // and the entry keeps its name.
    entry->Clear();
    entry->LinkEndChild(new TiXmlText(value.c_str()));
    // An error in making the folder is not reported here; the save below then fails and is logged.
    std::error_code ignored;
    const std::filesystem::path parent = std::filesystem::path(mPath).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ignored);
    if (!document.SaveFile(mPath.c_str())) {
        LogError("SettingsStore::Write: cannot write '%s'", mPath.c_str());
        return false;
    }
    return true;
}

} // namespace Ro3
