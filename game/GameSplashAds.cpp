#include "game/GameSplashAds.h"

#include "core/files/FileIO.h"

#include <cctype>
#include <cstring>

namespace Ro3 {

// A picture counted by no statistics slot, shown whole.
class GameSplashAds::Picture : public GuiAdAccess {
public:
    explicit Picture(const String& file) : mFile(file), mWidth(1.0f), mHeight(1.0f) {}
    int32_t GetSlotId() const override { return -1; }
    void GetSize(float& width, float& height) const override
    {
        width = mWidth;
        height = mHeight;
    }
    void SetSize(float width, float height) override
    {
        mWidth = width;
        mHeight = height;
    }
    void GetCorner(int32_t index, float& x, float& y) const override { x = y = index == 0 ? 0.0f : 1.0f; }
    String GetImageFile() const override { return mFile; }

private:
    String mFile;
    float mWidth;
    float mHeight;
};

GameSplashAds::GameSplashAds(FileIO* files) : mFiles(files) {}

GameSplashAds::~GameSplashAds() = default;

GuiAdAccess* GameSplashAds::FindGuiAd(const String& key)
{
    const char* text = key.GetText();
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    constexpr size_t kPrefix = 6; // "splash"
    if (length <= kPrefix || length > kPrefix + 3 || std::strncmp(text, "splash", kPrefix) != 0)
        return nullptr;
    for (size_t i = kPrefix; i < length; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return nullptr;
    auto found = mPictures.find(text);
    if (found != mPictures.end())
        return found->second.get();
    const String file = key + ".jpg";
    if (mFiles == nullptr || !mFiles->Exists((String(kFolder) + file).GetText()))
        return nullptr;
    auto& picture = mPictures[text];
    picture = std::make_unique<Picture>(file);
    return picture.get();
}

} // namespace Ro3
