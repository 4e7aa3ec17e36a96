// The seeds of the track configuration fuzz target: a track with every list
// the track resource reads followed by an object file of materials, the same
// configuration alone, one whose names are hostile, and an avatar whose
// design counts are far past their cap. This test checks that
// the committed seeds are still what the writers make, and rewrites them when
// RO3_WRITE_FUZZ_SEEDS is set.
#include "core/objects/Ptr.h"
#include "race/resources/MaterialP.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/SeedFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TrackConfigFuzzSeedsTestLocal {

using namespace Ro3;

const char* const kTrack =
    "<config><editions><edition id='gold'/></editions><tracks><track id='1' name='hill'>"
    "<meshes><sceneLight name='lamp'/><fallbackMat name='physWood'/><fallbackMat/></meshes>"
    "<texturecopy><texture src='textures/hill/a.dds' dst='b.dds'/><texture src='x'/></texturecopy>"
    "<lensflares stretch='1.5'><flare name='physTrack' position='0.5' size='2'/><glow name='g'/></lensflares>"
    "</track></tracks><ecosystems><eco edition='gold' track='hill'>"
    "<system id='trees' type='t' modelfile='scene/eco/trees.wmof' loddistances='100|400'/>"
    "<system id='rocks'/></eco></ecosystems><uvreplacements><replacementgroup track='hill' weather='4'>"
    "<mesh id='physOffroad' from='map1' to='lightmap'/></replacementgroup></uvreplacements></config>";

const char* const kHostile =
    "<config><tracks><track id='1' name='hill'><meshes><sceneLight name='physObstacl'/></meshes>"
    "<texturecopy><texture src='../../etc/passwd' dst='/tmp/x'/><texture src='c:x' dst='a/../../b'/>"
    "</texturecopy><lensflares stretch='99'><flare name='physStreet ' position='nan' size='-1'/></lensflares>"
    "</track><track id='1' name='hill'/></tracks><ecosystems><eco><system id='physHandrails' type='t' "
    "modelfile='....'/></eco></ecosystems></config>";

// An avatar whose counts would load textures without end, and a ski list
// longer than any edition's.
std::string Avatar()
{
    std::string text = "<config><editions><edition id='gold'><avatar dressCount='1000000' "
                       "skiDesignCount='1000000' helmetDesignCount='2000000000'><skidefinition>";
    for (int i = 0; i < 300; ++i)
        text += "<ski mesh='1' design='" + std::to_string(i) + "'/>";
    return text + "</skidefinition></avatar></edition></editions></config>";
}

std::vector<uint8_t> Seed(const char* text, const std::vector<uint8_t>& objectFile, bool withFile)
{
    std::vector<uint8_t> bytes(text, text + std::string(text).size());
    if (withFile) {
        bytes.push_back(0);
        bytes.insert(bytes.end(), objectFile.begin(), objectFile.end());
    }
    return bytes;
}

TEST(TrackConfigFuzzSeeds, TheCommittedSeedsAreWhatTheWritersMake)
{
    Ptr<MaterialP> street(new MaterialP("physStreet"));
    Ptr<MaterialP> odd(new MaterialP("mud"));
    odd->SetVector(1.0, 2.0, 3.0);
    odd->SetValue(-7);
    const std::vector<uint8_t> materials = Ro3Test::SaveObjects({street.Get(), odd.Get()});
    ASSERT_FALSE(materials.empty());
    Ro3Test::ExpectSeedLoadsAndLinks("materials", materials);
    Ro3Test::CompareOrRewriteSeed("track_config_fuzz", "track.bin", Seed(kTrack, materials, true));
    Ro3Test::CompareOrRewriteSeed("track_config_fuzz", "track.xml", Seed(kTrack, materials, false));
    Ro3Test::CompareOrRewriteSeed("track_config_fuzz", "hostile.bin", Seed(kHostile, materials, true));
    Ro3Test::CompareOrRewriteSeed("track_config_fuzz", "avatar.xml", Seed(Avatar().c_str(), materials, false));
}

} // namespace TrackConfigFuzzSeedsTestLocal
