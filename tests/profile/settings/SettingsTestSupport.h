#pragma once
// An environment for the settings objects: a game configuration built from a
// text (running the edition "gold") and a clock the test sets. Installed for
// the life of the object.
#include "app/console/PropertyContainer.h"
#include "profile/config/GameAppConfig.h"
#include "profile/settings/SettingsEnvironment.h"

#include <cstdint>
#include <memory>
#include <string>

#include <tinyxml.h>

namespace SettingsTest {

class FakeEnvironment : public Ro3::SettingsEnvironment {
public:
    // An empty text: no configuration at all.
    explicit FakeEnvironment(const std::string& configText = std::string())
    {
        if (!configText.empty()) {
            auto* document = new TiXmlDocument("AppConfig.xml");
            document->Parse(configText.c_str());
            config = std::make_unique<Ro3::GameAppConfig>(document);
            context.SetString("edition", "gold");
            config->SetAppContext(&context);
        }
        Install(this);
    }
    ~FakeEnvironment() override { Install(nullptr); }
    FakeEnvironment(const FakeEnvironment&) = delete;
    FakeEnvironment& operator=(const FakeEnvironment&) = delete;

    Ro3::GameAppConfig* GetConfig() override { return config.get(); }
    int64_t GetCalendarSeconds() override { return seconds; }

    int64_t seconds = 1000;
    Ro3::PropertyContainer context;
    std::unique_ptr<Ro3::GameAppConfig> config;
};

// A configuration with the avatar of the edition "gold" and tracks.
inline std::string Config(const std::string& avatar, const std::string& tracks = std::string())
{
    return "<config><editions><edition id='gold'>" + avatar + "</edition></editions><tracks>" + tracks +
           "</tracks></config>";
}

} // namespace SettingsTest
