#pragma once
// The splash pictures of the content, served as the GUI ads the splash mode
// asks for ("splash1", "splash2" ...: "gui/splash/<key>.jpg" when that file
// exists). The game installs it on the GUI system while the splash runs when
// the edition configures a splash and the advertising layer has no splash
// banner of its own. It stands in front of the provider that was installed
// (the ad manager): every other key, and a splash key the provider serves,
// is that provider's ad, so its statistics count as before.
#include "gui/elements/GuiAdAccess.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Ro3 {

class FileIO;

class GameSplashAds : public GuiAdProvider {
public:
    static constexpr const char* kFolder = "gui/splash/";

    // Files are looked up through the file access (not owned; null finds
    // none); behind is the provider asked first (not owned; may be null).
    explicit GameSplashAds(FileIO* files, GuiAdProvider* behind = nullptr);
    ~GameSplashAds() override;

    // The provider's ad for the key when it has one; else the picture of a
    // key "splash" followed by digits when its file exists; else null.
    GuiAdAccess* FindGuiAd(const String& key) override;
    // Image files of the ads served here name their whole path, since the
    // content's pictures and the provider's banners lie in different folders.
    String GetAdSystemPath() const override { return String(); }

    GuiAdProvider* GetProviderBehind() const { return mBehind; }

private:
    class Picture;
    class Forwarded;
    GuiAdAccess* FindSplashPicture(const String& key);

    FileIO* mFiles;
    GuiAdProvider* mBehind;
    std::map<std::string, std::unique_ptr<Picture>> mPictures;
    std::map<GuiAdAccess*, std::unique_ptr<Forwarded>> mForwarded;
};

} // namespace Ro3
