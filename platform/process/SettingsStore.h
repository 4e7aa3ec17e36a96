#pragma once
// A small store of named values under key paths, kept in an XML file in the
// user's settings folder; it stands in for the registry (install paths of
// other programs). The file is read on every lookup, so changes made by
// other programs are seen.
#include <string>

namespace Ro3 {

class SettingsStore {
public:
    // The store's file: $RO3_SETTINGS_FILE when set, else "registry.xml" in
    // the user's settings folder (UserFolders::GetSettings).
    static std::string GetDefaultPath();

    // A store over that file.
    explicit SettingsStore(std::string path = GetDefaultPath());

    // The value of the name under the key path; false when the file, the key
    // or the value is missing or the file cannot be read.
    bool Read(const std::string& keyPath, const std::string& name, std::string& value) const;
    // Sets the value, creating the file, its folder, the key and the value as
    // needed; false when the file cannot be written.
    bool Write(const std::string& keyPath, const std::string& name, const std::string& value) const;

    const std::string& GetPath() const { return mPath; }

private:
    std::string mPath;
};

} // namespace Ro3
