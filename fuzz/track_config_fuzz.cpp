// The track's part of the application configuration and its physics
// material. The input up to its first zero byte is the configuration text
// (parsed as content is, within the loader's limits); the track readers that
// the track resource calls run over it for track 1 "hill" and the edition
// "gold", and every name they hand out (meshes, uv sets, flares, eco systems)
// goes through the material table, which must set exactly its own names.
// The edition's avatar readers run over the same text: whatever counts it
// gives, the skier's design counts and lists stay within their cap.
// The bytes after the zero byte are an object file whose materials must come
// out with finite numbers and plain flags, or not at all.
#include "ObjectFileFuzzing.h"

#include "app/config/XmlDocumentLoader.h"
#include "app/console/PropertyContainer.h"
#include "core/system/Log.h"
#include "profile/config/EcoReaders.h"
#include "profile/config/EditionReaders.h"
#include "profile/config/GameAppConfig.h"
#include "profile/config/TrackReaders.h"
#include "race/resources/MaterialP.h"

#include <tinyxml.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace TrackConfigFuzzLocal {

namespace {

using namespace Ro3;

const size_t kMaxInputSize = 256u << 10;

// The game makes no material by type name; here object files may, so that
// the record reader meets the input.
RO3_REGISTER_FACTORY(MaterialP);
const int32_t kTrackId = 1;

void CheckMaterialName(const String& name)
{
    MaterialP material(name);
    if (material.IsSet() != MaterialP::IsKnownName(name))
        std::abort();
    if (!material.IsSet() && (material.GetFirst() != 0.0 || material.GetThird() != 0.0 || material.IsGround() ||
                              !material.IsSolid() || material.GetSurfaceClass() != 0))
        std::abort();
    if (material.IsSet() && (material.GetSecond() != 1.0 || material.GetSurfaceClass() < -1))
        std::abort();
}

void CheckLoadedMaterial(Object& object)
{
    if (!object.IsDerived(MaterialP::TYPE))
        return;
    const MaterialP& material = static_cast<const MaterialP&>(object);
    const double values[] = {material.GetFirst(),     material.GetSecond(),    material.GetThird(),
                             material.GetFourth(),    material.GetVector()[0], material.GetVector()[1],
                             material.GetVector()[2]};
    for (double value : values)
        if (!std::isfinite(value))
            std::abort();
}

void ReadTrack(GameAppConfig& config)
{
    std::vector<String> names;
    for (const char* list : {"sceneLight", "fallbackMat"})
        ReadTrackMeshList(&config, kTrackId, list, names);
    std::vector<String> sources;
    std::vector<String> destinations;
    ReadTextureCopies(&config, kTrackId, sources, destinations);
    names.insert(names.end(), sources.begin(), sources.end());
    names.insert(names.end(), destinations.begin(), destinations.end());
    float stretch = 0.0f;
    std::vector<LensFlare> flares;
    ReadLensFlares(&config, stretch, flares, kTrackId);
    for (const LensFlare& flare : flares)
        names.push_back(flare.name);
    for (const String& id : ReadEcoSystemIds(&config, "gold", "hill")) {
        EcoSystemDefinition definition;
        if (ReadEcoSystemById(&config, definition, "gold", "hill", id))
            names.push_back(definition.modelFile);
        names.push_back(id);
    }
    for (int32_t weather : {1, 3, 4}) {
        for (const UvReplacement& record : ReadUvReplacements(&config, "gold", "hill", weather)) {
            names.push_back(record.id);
            names.push_back(record.from);
            names.push_back(record.to);
        }
    }
    for (const String& name : names)
        CheckMaterialName(name);
}

void ReadAvatar(GameAppConfig& config)
{
    int32_t helmets = 1;
    int32_t dresses = 1;
    int32_t defaultDress = -1;
    int32_t skis = 1;
    ReadAvatarDefinition(&config, helmets, dresses, defaultDress, skis);
    if (helmets > kMaxAvatarDesigns || dresses > kMaxAvatarDesigns || skis > kMaxAvatarDesigns)
        std::abort();
    std::vector<MeshDesign> designs;
    ReadSkiDefinitions(&config, designs);
    if (designs.size() > static_cast<size_t>(kMaxAvatarDesigns))
        std::abort();
    designs.clear();
    ReadHelmetDefinitions(&config, designs);
    if (designs.size() > static_cast<size_t>(kMaxAvatarDesigns))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (CloseLog(), true);
    (void)quiet;
    if (size > kMaxInputSize)
        return 0;
    Ro3Fuzz::StartUpOnce();
    const void* zero = std::memchr(data, 0, size);
    const size_t textSize = zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : size;
    std::string text(reinterpret_cast<const char*>(data), textSize);
    TiXmlDocument* document = ParseXmlFileText("AppConfig.xml", text);
    if (document != nullptr) {
        GameAppConfig config(document);
        PropertyContainer context;
        context.SetString("edition", "gold");
        config.SetAppContext(&context);
        ReadTrack(config);
        ReadAvatar(config);
    }
    if (zero == nullptr)
        return 0;
    Ro3Fuzz::ObjectFileFuzzing how;
    how.saveMustSucceed = true;
    how.checkTopLevel = CheckLoadedMaterial;
    return Ro3Fuzz::FuzzObjectFile(data + textSize + 1, size - textSize - 1, how);
}

} // namespace TrackConfigFuzzLocal
