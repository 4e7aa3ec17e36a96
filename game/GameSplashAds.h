#pragma once
// The splash pictures of the content, served as the GUI ads the splash mode
// asks for ("splash1", "splash2" ...: "gui/splash/<key>.jpg" when that file
// exists). The game installs it on the GUI system while no advertising layer
// serves GUI ads and the edition configures a splash.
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

    // Files are looked up through the file access (not owned; null finds none).
    explicit GameSplashAds(FileIO* files);
    ~GameSplashAds() override;

    // The picture of a key "splash" followed by digits when its file exists;
    // null for any other key.
    GuiAdAccess* FindGuiAd(const String& key) override;
    String GetAdSystemPath() const override { return kFolder; }

private:
    class Picture;
    FileIO* mFiles;
    std::map<std::string, std::unique_ptr<Picture>> mPictures;
};

} // namespace Ro3
