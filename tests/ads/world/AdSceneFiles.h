#pragma once
// Ad folders on disk for the scene tests: definitions with replacement meshes
// and banner pictures written as PNG files.
#include "app/images/ImageLibrary.h"
#include "core/files/FileIO.h"
#include "core/objects/Ptr.h"

#include <IL/il.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace AdSceneTest {

// A solid RGB picture.
inline bool WritePng(const std::string& path, int32_t width, int32_t height, uint8_t r, uint8_t g, uint8_t b)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::vector<uint8_t> pixels;
    for (int32_t i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {r, g, b});
    Ro3::ImageLibraryGuard guard;
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    bool written = ilTexImage(static_cast<ILuint>(width), static_cast<ILuint>(height), 1, 3, IL_RGB,
                              IL_UNSIGNED_BYTE, pixels.data());
    ilEnable(IL_FILE_OVERWRITE);
    written = written && ilSave(IL_PNG, path.c_str());
    ilDeleteImages(1, &image);
    return written;
}

inline Ro3::Ptr<Ro3::FileIO> FolderAccess(const std::string& folder)
{
    Ro3::Ptr<Ro3::FileIO> fileIO(new Ro3::FileIO());
    fileIO->AddSearchPath(folder.c_str(), false, false);
    return fileIO;
}

// Meshes "board", "board2" and "board_lowShape" share slot 3 (the whole
// texture) and banner 503 "board.png"; the removable mesh "gap" has slot 5 and
// no banner. Every mesh replaces its layer "adUV".
inline const char* ReplacementConfig()
{
    return "<config><ads><block>"
           "<adslots><slot id=\"3\"/><slot id=\"5\"/></adslots>"
           "<meshes><mesh id=\"100\" name=\"board\" uvs=\"adUV\"/><mesh id=\"101\" name=\"board2\" uvs=\"adUV\"/>"
           "<mesh id=\"102\" name=\"board_lowShape\" uvs=\"adUV\"/>"
           "<mesh id=\"103\" name=\"gap\" uvs=\"adUV\" removable=\"1\"/></meshes>"
           "<adslotgroups><adslotgroup id=\"20\"><meshes list=\"100;101;102\"/><adslots list=\"3\"/></adslotgroup>"
           "<adslotgroup id=\"21\"><meshes list=\"103\"/><adslots list=\"5\"/></adslotgroup></adslotgroups>"
           "</block></ads></config>";
}

inline const char* ReplacementBanners()
{
    return "<banners><banner bannerid=\"503\" adslotgroup=\"20\" file=\"board.png\" sponsor=\"Acme\"/></banners>";
}

} // namespace AdSceneTest
