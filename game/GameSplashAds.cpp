/*
 * Answers an ad lookup in two steps: the provider behind is asked first and its ad wrapped, and a
 * key it does not serve is matched against the splash pictures on disk. Wrappers and pictures are
 * made on first use and kept in maps, so the pointers handed out stay valid as long as this object
 * lives. A wrapper forwards to the provider's ad through a plain pointer, so that ad must outlive
 * its use.
 */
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
    // Index 0 gives (0, 0) and any other index (1, 1), which together span the picture.
    void GetCorner(int32_t index, float& x, float& y) const override { x = y = index == 0 ? 0.0f : 1.0f; }
    String GetImageFile() const override { return mFile; }

private:
    String mFile;
    float mWidth;
    float mHeight;
};

// The provider's own ad, its file given with the provider's folder in front.
class GameSplashAds::Forwarded : public GuiAdAccess {
public:
    Forwarded(GuiAdAccess* ad, const String& folder) : mAd(ad), mFolder(folder) {}
    int32_t GetSlotId() const override { return mAd->GetSlotId(); }
    void GetSize(float& width, float& height) const override { mAd->GetSize(width, height); }
    void SetSize(float width, float height) override { mAd->SetSize(width, height); }
    void GetCorner(int32_t index, float& x, float& y) const override { mAd->GetCorner(index, x, y); }
    String GetImageFile() const override { return mFolder + mAd->GetImageFile(); }

private:
    GuiAdAccess* mAd;
    String mFolder;
};

GameSplashAds::GameSplashAds(FileIO* files, GuiAdProvider* behind) : mFiles(files), mBehind(behind) {}

GameSplashAds::~GameSplashAds() = default;

GuiAdAccess* GameSplashAds::FindGuiAd(const String& key)
{
    if (GuiAdAccess* own = mBehind != nullptr ? mBehind->FindGuiAd(key) : nullptr) {
        // Keyed by the ad and not by the text, so two keys leading to one ad share a wrapper.
        auto& forwarded = mForwarded[own];
        if (!forwarded)
            forwarded = std::make_unique<Forwarded>(own, mBehind->GetAdSystemPath());
        return forwarded.get();
    }
    return FindSplashPicture(key);
}

GuiAdAccess* GameSplashAds::FindSplashPicture(const String& key)
{
    const char* text = key.GetText();
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    constexpr size_t kPrefix = 6; // "splash"
    // One to three digits may follow: splash1 and splash999 pass, splash and splash1000 do not.
    if (length <= kPrefix || length > kPrefix + 3 || std::strncmp(text, "splash", kPrefix) != 0)
        return nullptr;
    for (size_t i = kPrefix; i < length; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return nullptr;
    auto found = mPictures.find(text);
    if (found != mPictures.end())
        return found->second.get();
    const String file = String(kFolder) + key + ".jpg";
    // A missing file is not remembered, so a later call looks again.
    if (mFiles == nullptr || !mFiles->Exists(file.GetText()))
        return nullptr;
    auto& picture = mPictures[text];
    picture = std::make_unique<Picture>(file);
    return picture.get();
}

} // namespace Ro3
