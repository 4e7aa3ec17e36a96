/*
 * These tests check how GameSplashAds answers ad keys from two sources: a provider behind it and
 * splash pictures found through a FileIO. Each provider-backed test builds a Fixture first and
 * then a GameSplashAds over its members, so the ads object is destroyed before the files and the
 * provider it was given. Lookups go through FindGuiAd, and the returned ad's slot number and image
 * path show which source answered.
 */
#include "game/GameSplashAds.h"

#include "core/files/FileIO.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace GameSplashAdsTestLocal {

using Ro3::GuiAdAccess;
using Ro3::String;

// An ad of the provider behind: its slot, size and corners are its own.
class BannerAd : public GuiAdAccess {
public:
    BannerAd(int32_t slot, const char* file) : mSlot(slot), mFile(file) {}
    int32_t GetSlotId() const override { return mSlot; }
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
    // Index 0 gives (0.25, 0) and every other index (0.75, 0.5). Since x and y differ at both
    // corners, a swapped pair or a wrong index shows up in the test.
    void GetCorner(int32_t index, float& x, float& y) const override
    {
        x = index == 0 ? 0.25f : 0.75f;
        y = index == 0 ? 0.0f : 0.5f;
    }
    String GetImageFile() const override { return String(mFile.c_str()); }

private:
    int32_t mSlot;
    std::string mFile;
    float mWidth = 2.0f;
    float mHeight = 3.0f;
};

class BannerProvider : public Ro3::GuiAdProvider {
public:
    GuiAdAccess* FindGuiAd(const String& key) override
    {
        // Looking up with find leaves the map unchanged for an unknown key, where operator[] would
        // insert a null ad.
        auto found = ads.find(key.GetText());
        return found != ads.end() ? found->second.get() : nullptr;
    }
    String GetAdSystemPath() const override { return String("omra/DEMO/"); }
    // Owns the ads. The pointers FindGuiAd hands out stay valid until their entry is erased or
    // replaced.
    std::map<std::string, std::unique_ptr<BannerAd>> ads;
};

struct Fixture {
    Fixture()
    {
        content.Write("gui/splash/splash1.jpg", std::string("picture"));
        content.Write("gui/splash/splash2.jpg", std::string("picture"));
        files = Ro3::Ptr<Ro3::FileIO>(new Ro3::FileIO());
        files->AddSearchPath(content.Path().c_str(), false, false);
        provider.ads["menu_banner_a"] = std::make_unique<BannerAd>(1, "menu_banner_a.png");
    }
    // Declared before the files that search it, so it is destroyed after them.
    TempFolder content;
    Ro3::Ptr<Ro3::FileIO> files;
    BannerProvider provider;
};

TEST(GameSplashAds, SplashKeysWithAFileAreTheContentsPicturesWithTheirWholePath)
{
    Fixture f;
    Ro3::GameSplashAds ads(f.files.Get(), &f.provider);
    // The path is empty although the provider's is "omra/DEMO/", because the image names served
    // here already carry their folder.
    EXPECT_STREQ(ads.GetAdSystemPath().GetText(), "");
    const struct {
        const char* key;
        const char* file; // null: no ad
    } cases[] = {
        {"splash1", "gui/splash/splash1.jpg"},
        {"splash2", "gui/splash/splash2.jpg"},
        {"splash3", nullptr},      // no such file
        {"splash", nullptr},       // no number
        {"splash1x", nullptr},     // not only digits
        {"splash1000", nullptr},   // more than three digits
        {"../splash1", nullptr},
        {"menu_banner_b", nullptr}, // neither the provider's nor a splash key
    };
    for (const auto& c : cases) {
        GuiAdAccess* ad = ads.FindGuiAd(String(c.key));
        // A null result is the expected answer here, so the loop goes on before the checks that
        // dereference the ad.
        if (c.file == nullptr) {
            EXPECT_EQ(ad, nullptr) << c.key;
            continue;
        }
        ASSERT_NE(ad, nullptr) << c.key;
        EXPECT_STREQ(ad->GetImageFile().GetText(), c.file) << c.key;
        // Counted by no statistics slot.
        EXPECT_EQ(ad->GetSlotId(), -1) << c.key;
    }
}

// The provider behind keeps serving its own ads, banners counted by their
// slots, their files named with the provider's folder in front.
TEST(GameSplashAds, TheProvidersAdsPassThroughWithTheirFolder)
{
    Fixture f;
    Ro3::GameSplashAds ads(f.files.Get(), &f.provider);
    GuiAdAccess* ad = ads.FindGuiAd(String("menu_banner_a"));
    ASSERT_NE(ad, nullptr);
    EXPECT_EQ(ad, ads.FindGuiAd(String("menu_banner_a"))) << "one stand-in per ad";
    EXPECT_EQ(ad->GetSlotId(), 1);
    EXPECT_STREQ(ad->GetImageFile().GetText(), "omra/DEMO/menu_banner_a.png");
    float x = 0.0f;
    float y = 0.0f;
    ad->GetCorner(1, x, y);
    EXPECT_FLOAT_EQ(x, 0.75f);
    EXPECT_FLOAT_EQ(y, 0.5f);
    ad->SetSize(4.0f, 5.0f);
    float width = 0.0f;
    float height = 0.0f;
    // Read from the provider's ad itself, not the one returned: its starting size of 2 by 3 must
    // have become 4 by 5.
    f.provider.ads["menu_banner_a"]->GetSize(width, height);
    EXPECT_FLOAT_EQ(width, 4.0f);
    EXPECT_FLOAT_EQ(height, 5.0f);
}

// A splash banner of the provider wins over the content's picture.
TEST(GameSplashAds, TheProvidersOwnSplashBannerComesFirst)
{
    Fixture f;
    // The fixture also holds splash1.jpg, so both sources could answer this key. Slot 11 instead
    // of -1 proves the provider was asked first, while splash2, unknown to it, still falls back to
    // the picture.
    f.provider.ads["splash1"] = std::make_unique<BannerAd>(11, "sponsor.jpg");
    Ro3::GameSplashAds ads(f.files.Get(), &f.provider);
    GuiAdAccess* first = ads.FindGuiAd(String("splash1"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetSlotId(), 11);
    EXPECT_STREQ(first->GetImageFile().GetText(), "omra/DEMO/sponsor.jpg");
    GuiAdAccess* second = ads.FindGuiAd(String("splash2"));
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->GetImageFile().GetText(), "gui/splash/splash2.jpg");
}

// Even a well-formed splash key must give null when there are no files to look in.
TEST(GameSplashAds, WithoutFilesOrProviderNothingIsServed)
{
    Ro3::GameSplashAds ads(nullptr);
    EXPECT_EQ(ads.FindGuiAd(String("splash1")), nullptr);
    EXPECT_EQ(ads.GetProviderBehind(), nullptr);
}

} // namespace GameSplashAdsTestLocal
