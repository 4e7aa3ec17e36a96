// Dress textures compose pictures from the content: masks, details and
// overlays of any format, size and number of levels, some levels without
// pixels, with any base and mask colour. Composing must read only what each
// source holds and always give a whole image: the detail's size when it is a
// usable power of two, else the blank 64 x 64 one, every level with pixels.
#include "core/objects/StartupPhases.h"
#include "render/images/Image.h"
#include "skier/dress/DressTextureDefinition.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace DressTextureFuzzLocal {

namespace {

class Input {
public:
    Input(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    uint8_t Byte() { return mPosition < mSize ? mData[mPosition++] : 0; }
    float Channel()
    {
        const uint8_t value = Byte();
        // A few values stand for colours no hue gives: out of range, no number.
        if (value == 251)
            return -3.0f;
        if (value == 252)
            return 7.5f;
        if (value == 253)
            return __builtin_nanf("");
        return static_cast<float>(value) / 250.0f;
    }
    size_t Remaining() const { return mSize - mPosition; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPosition = 0;
};

// A source picture as the input describes it, or null.
Ro3::Ptr<Ro3::Image> Source(Input& input)
{
    const uint8_t kind = input.Byte();
    if ((kind & 1) == 0)
        return Ro3::Ptr<Ro3::Image>();
    const int32_t format = input.Byte() % Ro3::Image::FORMAT_QUANTITY;
    const int32_t width = input.Byte() % 70;
    const int32_t height = input.Byte() % 70;
    const int32_t levels = 1 + input.Byte() % 8;
    Ro3::Ptr<Ro3::Image> image(new Ro3::Image(format, width, height, 1, 1, levels, nullptr, false));
    const uint8_t fill = input.Byte();
    const uint8_t missing = input.Byte();
    for (int32_t level = 0; level < image->GetLevelCount(); ++level) {
        const int32_t size = image->GetLevelSize(level);
        if (size <= 0 || (missing >> (level % 8) & 1) != 0)
            continue;
        uint8_t* bytes = new uint8_t[static_cast<size_t>(size)];
        for (int32_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(fill + i * 7);
        image->SetLevelData(level, 0, bytes);
    }
    return image;
}

bool IsPowerOfTwo(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool initialised = (Ro3::RunPreMainInitializers(), true);
    (void)initialised;
    if (size > 4096)
        return 0;
    Input input(data, size);
    Ro3::Ptr<Ro3::MaterialState> base(new Ro3::MaterialState());
    base->Diffuse = Ro3::ColorRGBA(input.Channel(), input.Channel(), input.Channel(), input.Channel());
    Ro3::Ptr<Ro3::DressTextureDefinition> definition(new Ro3::DressTextureDefinition());
    if ((input.Byte() & 1) != 0)
        definition->SetBaseColor(base.Get());
    definition->SetMaskColor(Ro3::ColorRGBA(input.Channel(), input.Channel(), input.Channel(), input.Channel()));
    definition->SetMask(Source(input).Get());
    definition->SetDetail(Source(input).Get());
    definition->SetOverlay(Source(input).Get());

    const Ro3::Ptr<Ro3::Image> image = definition->CreateImage();
    if (!image || image->GetFormat() != Ro3::Image::RGBA8)
        std::abort();
    const Ro3::Image* detail = definition->GetDetail();
    const int32_t detailWidth = detail != nullptr && detail->GetWidth() > 0 ? detail->GetWidth() : 1;
    const int32_t detailHeight = detail != nullptr && detail->GetHeight() > 0 ? detail->GetHeight() : 1;
    const bool usable = detail != nullptr && IsPowerOfTwo(detailWidth) && IsPowerOfTwo(detailHeight);
    const int32_t width = usable ? detailWidth : Ro3::DressTextureDefinition::BLANK_SIZE;
    const int32_t height = usable ? detailHeight : Ro3::DressTextureDefinition::BLANK_SIZE;
    if (image->GetWidth() != width || image->GetHeight() != height)
        std::abort();
    for (int32_t level = 0; level < image->GetLevelCount(); ++level) {
        const uint8_t* pixels = image->GetLevelData(level);
        if (pixels == nullptr)
            std::abort();
        // Every byte of the level as the halving rule sizes it can be read.
        const int32_t levelWidth = (width >> level) > 0 ? width >> level : 1;
        const int32_t levelHeight = (height >> level) > 0 ? height >> level : 1;
        uint32_t sum = 0;
        for (int32_t i = 0; i < levelWidth * levelHeight * 4; ++i)
            sum += pixels[i];
        volatile uint32_t sink = sum;
        (void)sink;
    }
    return 0;
}

} // namespace DressTextureFuzzLocal
