/*
 * Keeps named strings in an XML file whose root holds "key" elements, told apart by "path", with
 * "value" children told apart by "name". The object stores only the file's path: Read and Write
 * each load the document anew, and Write saves it whole after changing one entry. An empty path
 * makes both fail.
 */
#include "platform/SettingsStore.h"

#include "core/system/Log.h"
#include "platform/UserFolders.h"

#include <tinyxml.h>

#include <cstdlib>
#include <filesystem>
#include <strings.h>

namespace Ro3 {

namespace {
// Key paths match without regard to case, as registry keys do.
TiXmlElement* FindChild(TiXmlElement* parent, const char* element, const char* attribute, const std::string& wanted)
{
    // Looks at direct children only and returns the first match; elements without the attribute
    // are passed over.
    for (TiXmlElement* child = parent->FirstChildElement(element); child != nullptr;
         child = child->NextSiblingElement(element)) {
        const char* name = child->Attribute(attribute);
        if (name != nullptr && strcasecmp(name, wanted.c_str()) == 0)
            return child;
    }
    return nullptr;
}
} // namespace

std::string SettingsStore::GetDefaultPath()
{
    const char* configured = std::getenv("RO3_SETTINGS_FILE");
    // A variable that is set but empty counts as not set.
    if (configured != nullptr && *configured != 0)
        return configured;
    const std::string folder = UserFolders::GetSettings();
    // Without a settings folder the path stays empty, which Read and Write refuse.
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
    if (!document.LoadFile(mPath.c_str()))
        return false;
    TiXmlElement* root = document.RootElement();
    if (root == nullptr)
        return false;
    TiXmlElement* key = FindChild(root, "key", "path", keyPath);
    if (key == nullptr)
        return false;
    TiXmlElement* entry = FindChild(key, "value", "name", name);
    if (entry == nullptr)
        return false;
    // An element without text has a null text but still counts as found, with an empty value. On
    // failure the caller's value is untouched.
    const char* text = entry->GetText();
    value = text != nullptr ? text : "";
    return true;
}

bool SettingsStore::Write(const std::string& keyPath, const std::string& name, const std::string& value) const
{
    if (mPath.empty())
        return false;
    TiXmlDocument document;
    // A failed load, as before the first write, starts from a bare root.
    if (!document.LoadFile(mPath.c_str())) {
        document = TiXmlDocument();
        document.LinkEndChild(new TiXmlElement("settings"));
    }
    TiXmlElement* root = document.RootElement();
    if (root == nullptr)
        return false;
    TiXmlElement* key = FindChild(root, "key", "path", keyPath);
    if (key == nullptr) {
        key = new TiXmlElement("key");
        key->SetAttribute("path", keyPath.c_str());
        // The document owns linked elements, so nothing here deletes them.
        root->LinkEndChild(key);
    }
    TiXmlElement* entry = FindChild(key, "value", "name", name);
    if (entry == nullptr) {
        entry = new TiXmlElement("value");
        entry->SetAttribute("name", name.c_str());
        key->LinkEndChild(entry);
    }
    // Clear removes the children but not the attributes, so the old text goes and the name stays.
    entry->Clear();
    entry->LinkEndChild(new TiXmlText(value.c_str()));
    std::error_code ignored;
    const std::filesystem::path parent = std::filesystem::path(mPath).parent_path();
    // An error here can be ignored because the save below then fails and is logged.
    if (!parent.empty())
        std::filesystem::create_directories(parent, ignored);
    if (!document.SaveFile(mPath.c_str())) {
        LogError("SettingsStore::Write: cannot write '%s'", mPath.c_str());
        return false;
    }
    return true;
}

} // namespace Ro3
