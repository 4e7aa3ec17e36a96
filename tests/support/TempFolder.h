#pragma once
// A fresh folder under the system's temporary folder for a test's files, removed
// with everything in it when the test ends.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>

class TempFolder {
public:
    TempFolder() : TempFolder(std::filesystem::temp_directory_path().string()) {}
    // A fresh folder inside the parent folder (which must exist): a test whose
    // code under test may write beside its folder ("../name") keeps those
    // files in a folder of its own, removed with it, not in the shared
    // temporary folder where a failed run would leave them for the next.
    explicit TempFolder(const std::string& parent)
    {
        std::string pattern = (std::filesystem::path(parent) / "ro3-test-XXXXXX").string();
        mPath = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path with a trailing '/'.
    std::string Path() const { return mPath + "/"; }

    // Writes bytes to a path below the folder, creating its folders.
    void Write(const std::string& relative, const std::vector<uint8_t>& bytes) const
    {
        const std::filesystem::path full = mPath + "/" + relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream out(full, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void Write(const std::string& relative, const std::string& text) const
    {
        Write(relative, std::vector<uint8_t>(text.begin(), text.end()));
    }
    std::vector<uint8_t> Read(const std::string& relative) const
    {
        std::ifstream in(mPath + "/" + relative, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string mPath;
};
