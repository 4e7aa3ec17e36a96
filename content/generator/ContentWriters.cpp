// The writers the content parts share: raw bytes, object files (the engine's
// object-file writer), pictures (PNG and JPEG through the image library) and
// DDS textures (the engine's DDS writer).
#include "content/generator/ContentParts.h"

#include "app/images/DdsWriter.h"
#include "app/images/ImageLibrary.h"
#include "core/objects/Stream.h"

#include <IL/il.h>
#include <IL/ilu.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace ContentGenerator {

namespace {
bool EndsWith(const std::string& text, const std::string& ending)
{
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

bool MakeParentFolder(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
        std::fprintf(stderr, "content_generator: could not make the folder of %s\n", path.string().c_str());
        return false;
    }
    return true;
}
} // namespace

bool SaveBytes(const Context& context, const std::string& relativeName, const void* bytes, size_t size)
{
    const std::filesystem::path path = context.outputFolder + relativeName;
    if (!MakeParentFolder(path))
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    if (!out) {
        std::fprintf(stderr, "content_generator: could not write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

std::vector<uint8_t> ObjectFileBytes(const std::vector<Ro3::Object*>& roots)
{
    Ro3::Stream stream;
    for (Ro3::Object* object : roots)
        stream.Insert(object);
    stream.RemoveAll();
    uint8_t* buffer = nullptr;
    int32_t size = 0;
    if (!stream.Save(buffer, size))
        return {};
    std::vector<uint8_t> bytes(buffer, buffer + size);
    delete[] buffer;
    return bytes;
}

bool SaveObjects(const Context& context, const std::string& relativeName, const std::vector<Ro3::Object*>& roots)
{
    const std::vector<uint8_t> bytes = ObjectFileBytes(roots);
    if (bytes.empty()) {
        std::fprintf(stderr, "content_generator: the objects of %s did not save\n", relativeName.c_str());
        return false;
    }
    return SaveBytes(context, relativeName, bytes.data(), bytes.size());
}

bool SavePicture(const Context& context, const std::string& relativeName, int32_t width, int32_t height,
                 int32_t channels, const std::vector<uint8_t>& pixels)
{
    const std::filesystem::path path = context.outputFolder + relativeName;
    const bool jpeg = EndsWith(relativeName, ".jpg");
    if ((channels != 3 && channels != 4) || width <= 0 || height <= 0 ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels) ||
        (!jpeg && !EndsWith(relativeName, ".png")) || !MakeParentFolder(path)) {
        std::fprintf(stderr, "content_generator: no picture %s can be made of that\n", relativeName.c_str());
        return false;
    }
    Ro3::ImageLibraryGuard guard;
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    bool saved = ilTexImage(static_cast<ILuint>(width), static_cast<ILuint>(height), 1, static_cast<ILubyte>(channels),
                            channels == 4 ? IL_RGBA : IL_RGB, IL_UNSIGNED_BYTE,
                            const_cast<uint8_t*>(pixels.data())) != IL_FALSE;
    if (saved && jpeg)
        ilSetInteger(IL_JPG_QUALITY, 95);
    saved = saved && ilSave(jpeg ? IL_JPG : IL_PNG, path.string().c_str()) != IL_FALSE;
    if (!saved)
        std::fprintf(stderr, "content_generator: could not write %s: %s\n", path.string().c_str(),
                     iluErrorString(ilGetError()));
    ilDeleteImages(1, &image);
    return saved;
}

bool SaveDds(const Context& context, const std::string& relativeName, int32_t width, int32_t height,
             const std::vector<uint8_t>& rgba)
{
    // Each level halves the one before by averaging 2 x 2 pixels.
    std::vector<std::vector<uint8_t>> pixels{rgba};
    std::vector<std::pair<int32_t, int32_t>> sizes{{width, height}};
    while (sizes.back().first > 1 || sizes.back().second > 1) {
        const auto [w, h] = sizes.back();
        const int32_t halfW = std::max(1, w / 2);
        const int32_t halfH = std::max(1, h / 2);
        std::vector<uint8_t> half(static_cast<size_t>(halfW) * halfH * 4);
        const std::vector<uint8_t>& full = pixels.back();
        for (int32_t y = 0; y < halfH; ++y)
            for (int32_t x = 0; x < halfW; ++x)
                for (int32_t c = 0; c < 4; ++c) {
                    int32_t sum = 0;
                    for (int32_t dy = 0; dy < 2; ++dy)
                        for (int32_t dx = 0; dx < 2; ++dx) {
                            const int32_t sx = std::min(w - 1, 2 * x + dx);
                            const int32_t sy = std::min(h - 1, 2 * y + dy);
                            sum += full[(static_cast<size_t>(sy) * w + sx) * 4 + c];
                        }
                    half[(static_cast<size_t>(y) * halfW + x) * 4 + c] = static_cast<uint8_t>(sum / 4);
                }
        pixels.push_back(std::move(half));
        sizes.emplace_back(halfW, halfH);
    }
    std::vector<Ro3::DdsWriter::Level> levels;
    for (size_t i = 0; i < pixels.size(); ++i)
        levels.push_back(Ro3::DdsWriter::Level{sizes[i].first, sizes[i].second, pixels[i].data()});
    std::vector<uint8_t> file;
    if (!Ro3::DdsWriter::Write(levels, true, file)) {
        std::fprintf(stderr, "content_generator: could not encode %s\n", relativeName.c_str());
        return false;
    }
    return SaveBytes(context, relativeName, file.data(), file.size());
}

} // namespace ContentGenerator
