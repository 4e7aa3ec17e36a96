/*
 * Builds an ad manager through the installed service factory from an in-memory configuration and
 * checks that its banners, GUI ads and statistics are reachable.
 */
#include "ads/ApplicationAdManagerHost.h"

#include "ads/AdManager.h"
#include "ads/AdResource.h"
#include "ads/AdTestSupport.h"
#include "app/application/ServiceFactories.h"
#include "app/config/AppConfig.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <string>

namespace ApplicationAdManagerHostTestLocal {

TEST(ApplicationAdManagerHost, TheFactoryReadsTheDefinitionsBelowTheConfigurationRoot)
{
    // Without a banners file the configuration's own "banners" stand in.
    std::string text = AdTest::GuiAndMeshConfig();
    // The banners go in front of the last closing tag, which makes them a child of the root.
    text.insert(text.rfind("</config>"), AdTest::GuiAndMeshBanners());
    auto* document = new TiXmlDocument();
    document->Parse(text.c_str());
    Ro3::AppConfig config(document);
    // This fills the factory that is called below, so it has to come first.
    Ro3::InstallAdServices();
    ASSERT_TRUE(static_cast<bool>(Ro3::GetServiceFactories().adManager));
    std::unique_ptr<Ro3::AdManagerAccess> access(Ro3::GetServiceFactories().adManager(&config, nullptr));
    auto* manager = dynamic_cast<Ro3::AdManager*>(access.get());
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->GetResource(), nullptr);
    EXPECT_EQ(manager->GetResource()->GetBanners().size(), 3u);
    // Slot 2 has no banner of its own and gets the group-wide 502.
    Ro3::GuiAdAccess* ad = manager->FindGuiAd(Ro3::String("menu_ad_side"));
    ASSERT_NE(ad, nullptr);
    EXPECT_STREQ(ad->GetImageFile().GetText(), "side.png");
    EXPECT_NE(manager->GetGuiAdStats(), nullptr);
}

} // namespace ApplicationAdManagerHostTestLocal
