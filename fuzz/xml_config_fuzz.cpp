// The XML files of the game as a hostile content folder would hand them over:
// the bytes are split at each 0x01 byte into "main.xml" (the application
// configuration, whose includes are resolved), "system.xml" (the player's
// system configuration) and "i2.xml", "i3.xml"... that includes may name, all
// served from memory. Whatever the bytes, loading must stay within the limits,
// the pre-parse scan must agree with what TinyXML then builds, and the
// configurations must answer their queries.
#include "app/config/AppConfig.h"
#include "app/config/SystemConfig.h"
#include "app/config/XmlDocumentLoader.h"
#include "app/config/XmlFileSource.h"
#include "app/config/XmlIncludeChain.h"
#include "app/config/XmlIncludeHost.h"
#include "app/console/PropertyContainer.h"
#include "core/system/Log.h"
#include "core/xml/XmlTextScan.h"
#include "core/xml/XmlTreeMeasure.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace XmlConfigFuzzLocal {

namespace {

using namespace Ro3;

// Serves the includes from a map instead of the disk. A name is matched byte for byte, so an
// include naming another path or another spelling is simply not found and no real file is opened.
class MemorySource : public XmlFileSource {
public:
    int64_t GetSize(const String& fileName) override
    {
        const auto file = mFiles.find(fileName.GetText());
        // A missing file gives -1, which keeps it apart from an empty one with size 0.
        return file != mFiles.end() ? static_cast<int64_t>(file->second.size()) : -1;
    }
    bool Load(const String& fileName, uint8_t*& buffer, int32_t& size) override
    {
        const auto file = mFiles.find(fileName.GetText());
        if (file == mFiles.end())
            return false;
        size = static_cast<int32_t>(file->second.size());
        // The buffer has one byte more than size reports, and that byte is left unset. The source
        // keeps no pointer to it, so the caller owns it and must free it with delete[].
        buffer = new uint8_t[file->second.size() + 1];
        std::copy(file->second.begin(), file->second.end(), buffer);
        return true;
    }
    std::map<std::string, std::string> mFiles;
};

// Gives the loader fixed answers, so that a run depends on the input bytes alone. The token
// "[edition]" and the property "edition" both yield "gold" and should be changed together.
class Host : public XmlIncludeHost {
public:
    Host()
    {
        mProperties.SetString("edition", "gold");
        mProperties.SetString("language", "de");
    }
    PropertyContainer* GetProperties() override { return &mProperties; }
    void ReplaceTokens(String& text) override { text.ReplaceAll(String("[edition]"), String("gold")); }
    PropertyContainer mProperties;
};

// What TinyXML built must be what the scan predicted.
void CheckScan(const std::string& text, TiXmlEncoding encoding)
{
    // A text the scan puts over its limits is not handed to TinyXML here, so there is nothing to
    // compare. For the others both the deepest level and the element count must match exactly.
    const XmlTextFacts facts = ScanXmlText(text.c_str(), encoding);
    if (facts.overLimit)
        return;
    const XmlTreeFacts built = MeasureParsedXml(text.c_str(), encoding);
    if (built.deepest != facts.deepest || built.elements != facts.elements)
        std::abort();
}

// Results are dropped, since only a fault or a hang counts here. The output variables are shared
// between calls, so their values mean nothing afterwards.
void QueryAppConfig(AppConfig& config)
{
    String text;
    int32_t number = 0;
    bool flag = false;
    float a = 0, b = 0, c = 0, d = 0;
    config.GetDialogReplacements("dialog");
    config.GetDialogElementReplacements();
    config.GetTextureReplacementsElement();
    config.GetShaderReplacementsElement();
    config.GetGuiAdId("menu_banner", number);
    // The ids come from the configuration itself, so these lookups reach entries the input defined
    // instead of missing on made-up numbers.
    for (int32_t id : config.GetAdGroupIds())
        config.GetAdGroupName(id, text);
    for (int32_t id : config.GetAdRectIds())
        config.GetAdRect(id, text, a, b, c, d);
    for (int32_t id : config.GetAdIds())
        config.GetAdGroup(id, number);
    config.GetExitBannerCount(number);
    config.GetOnlineModes(number);
    config.GetSystemConfigSelection();
    String edition, background, flagSource;
    config.GetEditionSettings(edition, flag, background, flagSource);
    config.GetRegistrationCountry(number);
    config.GetPlayerCountry(number);
    config.HasPtBrowser();
    config.GetSplashTimes(a, b);
    config.GetSplashAllowSkip(flag);
    config.GetScreenImageAspect("loading", a);
    config.GetAgbFile(text);
    String intro, outro, music, output;
    config.GetVideoFiles(intro, outro, music, output);
    const Array<TrackEntry>& tracks = config.GetTracks();
    // An input can define very many tracks; the cap of 64 bounds the time of one run.
    for (int32_t i = 0; i < tracks.GetQuantity() && i < 64; ++i) {
        const String name = config.GetTrackName(tracks[i].id);
        TrackInfo info;
        config.GetTrackInfo(name, info);
        config.GetTrackDir(tracks[i].id);
        config.GetTrackMusic(name, text);
        config.HasTraining(name);
        config.HasTournament(name);
    }
    String before2, before1, after1, after2;
    config.GetNeighbourTracks(&before2, &before1, &after1, &after2);
}

// Reads each option before changing it, and ends by printing the document, which makes TinyXML
// walk the whole tree after the changes and the reset.
void QuerySystemConfig(SystemConfig& system)
{
    const Array<String> names = system.GetOptionNames();
    for (int32_t i = 0; i < names.GetQuantity() && i < 64; ++i) {
        system.GetSelectedOptionInt(names[i]);
        system.GetSelectedOptionString(names[i]);
        system.GetSelectedOptionNr(names[i]);
        system.GetOptionValues(names[i]);
        system.GetOptionValueInt(0, names[i], "value");
        // Chooses number 0 even for an option that may list no values, so the setter has to cope
        // with that as well.
        system.SetSelectedOptionNr(names[i], 0);
    }
    system.GetOptionList(';');
    system.ResetToDefaults();
    if (TiXmlDocument* document = system.GetDocument()) {
        TiXmlPrinter printer;
        document->Accept(&printer);
    }
}
} // namespace

// Serves the parts from memory first, since includes may name any of them, then loads and queries
// the application configuration and last the system configuration, which needs an element of the
// first.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (CloseLog(), true);
    (void)quiet;
    if (size > (1u << 20))
        return 0;
    // Starting with one part gives even an empty input a "main.xml". The bytes A 01 B 01 C become
    // "main.xml" with A, "system.xml" with B and "i2.xml" with C; two separators in a row make an
    // empty file.
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 1)
            parts.emplace_back();
        else
            parts.back().push_back(static_cast<char>(data[i]));
    }
    MemorySource source;
    // Parts beyond the sixteenth are dropped, so the last name served is "i15.xml".
    for (size_t i = 0; i < parts.size() && i < 16; ++i) {
        const std::string name = i == 0 ? "main.xml" : i == 1 ? "system.xml" : "i" + std::to_string(i) + ".xml";
        source.mFiles[name] = parts[i];
        CheckScan(parts[i], TIXML_ENCODING_UTF8);
        CheckScan(parts[i], TIXML_DEFAULT_ENCODING);
    }

    // The host is declared before the configuration that is given its properties, and so outlives
    // it.
    Host host;
    XmlIncludeChain chain;
    AppConfig config(LoadXmlDocument("main.xml", source, &host, chain));
    config.SetAppContext(host.GetProperties());
    QueryAppConfig(config);

    std::string systemText = parts.size() > 1 ? parts[1] : std::string();
    TiXmlDocument* systemDocument = ParseXmlFileText("system.xml", systemText);
    // A second part that is absent or cannot be parsed is replaced by a fresh document, so
    // SystemConfig is not built on a null one.
    if (systemDocument == nullptr)
        systemDocument = CreateXmlDocument("system.xml");
    // Declared after config, so it is destroyed first, while the element taken from config still
    // exists.
    SystemConfig system(systemDocument, config.GetSystemConfigElement());
    QuerySystemConfig(system);
    return 0;
}

} // namespace XmlConfigFuzzLocal
