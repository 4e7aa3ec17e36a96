#pragma once
// An application for tests whose configuration is parsed from a text of the
// test's making and whose properties the test sets.
#include "app/application/Application.h"
#include "app/config/AppConfig.h"
#include "app/console/PropertyContainer.h"

#include <tinyxml.h>

namespace Ro3Test {

class ConfiguredApplication : public Ro3::Application {
public:
    explicit ConfiguredApplication(const char* configuration) : config(Parse(configuration)) {}
    bool Startup(Ro3::CommandLineOptions*) override { return true; }
    bool PostStartup(Ro3::CommandLineOptions*) override { return true; }
    Ro3::Mode* CreateLoadingMode() override { return nullptr; }
    Ro3::AppConfig* CreateAppConfig(TiXmlDocument*) override { return nullptr; }
    Ro3::ProfileConfigAccess* CreateProfileConfig() override { return nullptr; }
    Ro3::AppConfig* GetAppConfig() const override { return const_cast<Ro3::AppConfig*>(&config); }
    Ro3::PropertyContainer* GetProperties() override { return &properties; }

    static TiXmlDocument* Parse(const char* text)
    {
        TiXmlDocument* document = new TiXmlDocument("AppConfig.xml");
        document->Parse(text);
        return document;
    }

    Ro3::AppConfig config;
    Ro3::PropertyContainer properties;
};

} // namespace Ro3Test
