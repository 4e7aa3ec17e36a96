#pragma once
// Builds ad definitions from XML texts for the ad tests.
#include "ads/AdResource.h"

#include <tinyxml.h>

#include <memory>
#include <string>

namespace AdTest {

// A configuration root holding the definition blocks and a banners document;
// an empty banners text means that the banners file is missing.
struct Definitions {
    TiXmlDocument config;
    std::string banners;

    Definitions(const std::string& configText, const std::string& bannersText) : banners(bannersText)
    {
        config.Parse(configText.c_str());
    }

    bool Initialize(Ro3::AdResource& resource, const char* edition = "de", bool developer = false)
    {
        const std::string text = banners;
        auto loader = [text](const Ro3::String&) -> TiXmlDocument* {
            if (text.empty())
                return nullptr;
            auto* document = new TiXmlDocument();
            document->Parse(text.c_str());
            return document;
        };
        return resource.Initialize(config.RootElement(), loader, Ro3::String("ads/"), Ro3::String(edition),
                                   developer);
    }
};

// Two named GUI slots (1 "menu_ad_top", 2 "menu_ad_side") in group 10, a
// rectangle slot 3 on mesh 100 in group 20, and banners 501 (slot 1), 502
// (group-wide in 10) and 503 (mesh group 20).
inline const char* GuiAndMeshConfig()
{
    return "<config><ads><block>"
           "<adslots><slot id=\"1\" name=\"menu_ad_top\"/><slot id=\"2\" name=\"menu_ad_side\"/>"
           "<slot id=\"3\" u0=\"0.25\" v1=\"0.5\"/></adslots>"
           "<meshes><mesh id=\"100\" name=\"board\" uvs=\"ad\"/></meshes>"
           "<adslotgroups><adslotgroup id=\"10\"><adslots list=\"1;2\"/></adslotgroup>"
           "<adslotgroup id=\"20\"><meshes list=\"100\"/><adslots list=\"3\"/></adslotgroup></adslotgroups>"
           "</block></ads></config>";
}

inline const char* GuiAndMeshBanners()
{
    return "<banners><banner bannerid=\"501\" adslotgroup=\"10\" file=\"top.png\" adslots=\"1\"/>"
           "<banner bannerid=\"502\" adslotgroup=\"10\" file=\"side.png\"/>"
           "<banner bannerid=\"503\" adslotgroup=\"20\" file=\"board.png\"/></banners>";
}

} // namespace AdTest
