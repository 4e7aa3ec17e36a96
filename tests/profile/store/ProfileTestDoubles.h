#pragma once
// A profile store with the factory operations that the game's own store
// supplies, and a host that records what the store hands on.
#include "profile/store/ProfileConfig.h"
#include "profile/store/ProfileHost.h"

#include <string>
#include <vector>

#include <tinyxml.h>

namespace ProfileTest {

class FakeAdManager : public Ro3::ProfileAdManager {
public:
    void SetProfile(const Ro3::String& nickname) override { nicknames.push_back(nickname.GetText()); }
    std::vector<std::string> nicknames;
};

class FakeSound : public Ro3::ProfileSoundRenderer {
public:
    void SetGlobalVolume(float volume) override { volumes.push_back(volume); }
    std::vector<float> volumes;
};

class FakeHost : public Ro3::ProfileHost {
public:
    // The template as XML text; empty means there is no template file.
    std::string templateText;
    int templateLoads = 0;
    int32_t country = -1;
    double time = 0.0;
    FakeAdManager adManager;
    FakeSound sound;

    TiXmlDocument* LoadTemplate(const Ro3::String& fileName) override
    {
        ++templateLoads;
        lastTemplateName = fileName.GetText();
        if (templateText.empty())
            return nullptr;
        TiXmlDocument* document = new TiXmlDocument(fileName.GetText());
        document->Parse(templateText.c_str());
        if (document->Error()) {
            delete document;
            return nullptr;
        }
        return document;
    }
    Ro3::ProfileAdManager* GetAdManager() override { return &adManager; }
    Ro3::ProfileSoundRenderer* GetSoundRenderer() override { return &sound; }
    int32_t GetDefaultPlayerCountry() override { return country; }
    double GetTime() override { return time; }

    std::string lastTemplateName;
};

class TestProfileConfig : public Ro3::ProfileConfig {
public:
    explicit TestProfileConfig(Ro3::ProfileHost* host) : Ro3::ProfileConfig(host) {}
    bool failNewProfiles = false;

protected:
    Ro3::Profile* CreateProfile(TiXmlElement* element, const Ro3::String& id) override
    {
        return new Ro3::Profile(this, element, id);
    }
    Ro3::Profile* CreateNewProfile(TiXmlElement* element, const Ro3::String& id) override
    {
        return failNewProfiles ? nullptr : new Ro3::Profile(this, element, id);
    }
};

// A document parsed from text under a file name (empty text: an empty document).
inline TiXmlDocument* ParseDocument(const std::string& text, const std::string& fileName = std::string())
{
    TiXmlDocument* document = new TiXmlDocument(fileName.c_str());
    if (!text.empty())
        document->Parse(text.c_str());
    return document;
}

// The element as compact text ("<a b="1"/>").
inline std::string Print(const TiXmlNode* node)
{
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    node->Accept(&printer);
    return printer.CStr();
}

} // namespace ProfileTest
