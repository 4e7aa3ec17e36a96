/*
 * Exercises the legacy texture type from its defaults through loading, saving and conversion into
 * the newer LTexture. LegacyFile lays out an old object file by hand, so the tests can choose its
 * version, patch single words or cut its end without relying on the writer. Loads go through
 * LoadOne, with a LogCapture made beforehand to collect the warnings they give. The conversion
 * tests build textures in memory and compare the result field by field.
 */
#include "render/textures/Texture.h"

#include "core/objects/Stream.h"
#include "render/images/FileImageDefinition.h"
#include "render/textures/LTexture.h"
#include "support/LogCapture.h"
#include "support/ObjectFileBytes.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace TextureTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// A legacy texture file of version 1.0 (no bias) or 1.1 (with it): one
// top-level texture named "old" with wrap s 1, apply mode 2 and no definition.
std::vector<uint8_t> LegacyFile(int minor, float bias)
{
    // The order of these writes is the file format, so a field moved or resized here shifts
    // everything after it.
    ObjectFileBytes file;
    file.Header(1, minor);
    file.I32(0); // external references
    file.Str("Top Level");
    file.Str("Ro3.Texture");
    file.U32(100);
    file.Str("old");
    file.I32(0); // the word of files before 1.2
    file.I32(0); // controllers
    // Seven words, 28 bytes, open the texture's own record. Apply mode 2 and wrap s 1 differ from
    // the defaults 0 and 3, so a test can tell loaded values from untouched ones.
    const int32_t words[] = {1, 2, 1, 3, 1, 5, 0};
    for (int32_t word : words)
        file.I32(word);
    for (float channel : {0.1f, 0.2f, 0.3f, 0.4f})
        file.F32(channel);
    // -1 in each channel stands for no border colour, as in a new texture.
    for (int i = 0; i < 4; ++i)
        file.F32(-1.0f);
    for (int i = 0; i < 16; ++i)
        file.I32(i >= 11 && i < 14 ? 2 : 0);
    if (minor >= 1)
        file.F32(bias);
    file.U32(0); // definition
    return file.data;
}

} // namespace

TEST(Texture, DefaultsAndSizes)
{
    Ptr<Texture> texture(new Texture());
    EXPECT_EQ(texture->CorrectionHint, 1);
    EXPECT_EQ(texture->ApplyMode, 0);
    EXPECT_EQ(texture->WrapS, 3);
    EXPECT_EQ(texture->WrapT, 3);
    EXPECT_EQ(texture->MagFilter, 1);
    EXPECT_EQ(texture->MinFilter, 5);
    EXPECT_EQ(texture->TexGenMode, 0);
    EXPECT_EQ(texture->BlendColor, ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(texture->BorderColor, ColorRGBA(-1.0f, -1.0f, -1.0f, -1.0f));
    EXPECT_EQ(texture->Combine[11], 2);
    EXPECT_EQ(texture->Combine[0], 0);
    EXPECT_FALSE(texture->IsRenderTarget());
    EXPECT_TRUE(Texture(true).IsRenderTarget());
    EXPECT_STREQ(Texture::TYPE.GetName(), "Ro3.Texture");
    EXPECT_NE(Object::FindFactory(Texture::TYPE), nullptr);

    Stream current;
    // The qualified call skips the override, which leaves the texture's own bytes: 28 for seven
    // words, 32 for two colours, 64 for the combine words, 4 for the bias and 4 for the definition
    // make 132. Version 1.0 lacks the bias, hence 128 below.
    EXPECT_EQ(texture->GetDiskUsed(current), texture->SceneObject::GetDiskUsed(current) + 132);
    Stream old;
    old.SetVersion(StreamVersion(1, 0));
    EXPECT_EQ(texture->GetDiskUsed(old), texture->SceneObject::GetDiskUsed(old) + 128);
}

TEST(Texture, FilesBeforeOnePointOneHaveNoBias)
{
    struct Case {
        int minor;
        float bias;
    };
    // Both cases pass 0.75 to LegacyFile, but for minor 0 it is never written, so the loaded bias
    // has to be 0.
    for (const Case c : {Case{0, 0.0f}, Case{1, 0.75f}}) {
        LogCapture log;
        const Ptr<Object> loaded = LoadOne(LegacyFile(c.minor, 0.75f));
        Texture* texture = As<Texture>(loaded);
        ASSERT_NE(texture, nullptr) << c.minor;
        EXPECT_EQ(texture->LodBias, c.bias);
        EXPECT_EQ(texture->WrapS, 1);
        EXPECT_EQ(texture->ApplyMode, 2);
        EXPECT_EQ(texture->BlendColor, ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f));
        EXPECT_TRUE(log.Contains("WARNING: loaded Ro3::Texture 'old', please convert to LTexture"));
    }
    // The older record is 4 bytes shorter.
    EXPECT_EQ(LegacyFile(1, 0.0f).size() - LegacyFile(0, 0.0f).size(), 4u);
}

TEST(Texture, RecordRoundTripsWithItsDefinition)
{
    Ptr<Texture> texture(new Texture());
    texture->SetName("legacy");
    texture->WrapT = 0;
    texture->LodBias = 1.5f;
    texture->Combine[14] = 2;
    texture->SetImageDefinition(new FileImageDefinition("old.png", ""));
    const Ptr<Object> loaded = LoadOne(SaveOne(texture));
    Texture* copy = As<Texture>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->WrapT, 0);
    EXPECT_EQ(copy->LodBias, 1.5f);
    EXPECT_EQ(copy->Combine[14], 2);
    ASSERT_NE(copy->GetImageDefinition(), nullptr);
    EXPECT_TRUE(copy->GetImageDefinition()->IsDerived(FileImageDefinition::TYPE));
}

TEST(Texture, WordsOutsideTheirTablesFailTheLoad)
{
    // Offsets of the words inside the legacy file (version 1.1).
    const size_t record = LegacyFile(1, 0.0f).size() - Texture::RECORD_BYTES;
    struct Case {
        size_t offset;
        int32_t value;
        bool loads;
    };
    // Offsets count from the first word of the record: 28 bytes of words and 32 of colours put the
    // combine words at 60, and slot 14 at 60 + 56 = 116. Apply mode (4) and texgen mode (24) are
    // tried on both sides of their limit: 5 loads, 6 does not.
    const Case cases[] = {{0, 2, false}, {4, 6, false}, {4, 5, true}, {8, 4, false}, {20, 7, false},
                          {24, 6, false}, {24, 5, true}, {60, 8, false}, {60 + 4 * 14, 3, false}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = LegacyFile(1, 0.0f);
        std::memcpy(&bytes[record + c.offset], &c.value, 4);
        LogCapture log;
        EXPECT_EQ(LoadOne(bytes) != nullptr, c.loads) << c.offset << " = " << c.value;
        if (!c.loads) {
            EXPECT_TRUE(log.Contains("outside its table"));
        }
    }
    std::vector<uint8_t> cut = LegacyFile(1, 0.0f);
    // Five bytes take away the four of the definition and the last one of the bias, so the data
    // ends inside the record.
    cut.resize(cut.size() - 5);
    EXPECT_EQ(LoadOne(cut), nullptr);
}

TEST(Texture, ConversionIntoLTexture)
{
    Ptr<Texture> legacy(new Texture(true));
    legacy->SetName("old");
    legacy->ApplyMode = 3;
    legacy->BlendColor = ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f);
    legacy->Combine[4] = 1;
    legacy->WrapS = 0;
    legacy->MinFilter = 2;
    legacy->TexGenMode = 3;
    legacy->LodBias = -2.0f;
    legacy->Width = 32;
    legacy->Height = 16;
    legacy->Format = 1;
    Ptr<ImageDefinition> definition(new FileImageDefinition("old.png", ""));
    legacy->SetImageDefinition(definition);

    Ptr<LTexture> converted(new LTexture(legacy.Get()));
    EXPECT_STREQ(converted->GetName().GetText(), "old");
    EXPECT_EQ(converted->GetBlendParams().ApplyMode, 3);
    EXPECT_EQ(converted->GetBlendParams().BlendColor, legacy->BlendColor);
    EXPECT_EQ(converted->GetBlendParams().Combine[4], 1);
    EXPECT_EQ(converted->GetTexParams().WrapS, 0);
    EXPECT_EQ(converted->GetTexParams().MinFilter, 2);
    EXPECT_EQ(converted->GetTexParams().TexGenMode, 3);
    EXPECT_EQ(converted->GetTexParams().LodBias, -2.0f);
    EXPECT_EQ(converted->GetTexParams().Anisotropy, 1);
    // A missing border colour becomes white.
    EXPECT_EQ(converted->GetTexParams().BorderColor, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(converted->GetWidth(), 32);
    EXPECT_EQ(converted->GetHeight(), 16);
    EXPECT_EQ(converted->GetDepth(), 1);
    EXPECT_EQ(converted->GetFormat(), 1);
    EXPECT_TRUE(converted->IsRenderTarget());
    EXPECT_TRUE(converted->IsShared());
    EXPECT_EQ(converted->GetImageDefinition(), definition.Get());
    // The stored hash has to match one computed afresh from the converted parameters; a hash left
    // over from other values would fail here.
    TexParams sampling = converted->GetTexParams();
    EXPECT_EQ(converted->GetTexParamsHash(), sampling.ComputeHash());

    // A border with real channel values passes through unchanged; white replaces the unset one.
    legacy->BorderColor = ColorRGBA(0.0f, 0.5f, 0.0f, 1.0f);
    Ptr<LTexture> bordered(new LTexture(legacy.Get()));
    EXPECT_EQ(bordered->GetTexParams().BorderColor, ColorRGBA(0.0f, 0.5f, 0.0f, 1.0f));
}

TEST(Texture, ConversionWithoutDefinitionOrWithoutTexture)
{
    Ptr<Texture> bare(new Texture());
    bare->SetName("bare");
    LogCapture log;
    Ptr<LTexture> converted(new LTexture(bare.Get()));
    EXPECT_TRUE(log.Contains("LTexture: legacy texture ImageDefinition is NULL"));
    EXPECT_EQ(converted->GetImageDefinition(), nullptr);

    // LTexture can also be built from an image definition, so the cast picks the constructor for
    // legacy textures. Null is accepted there and gives a 1 x 1 x 1 texture named "empty".
    Ptr<LTexture> empty(new LTexture(static_cast<const Texture*>(nullptr)));
    EXPECT_STREQ(empty->GetName().GetText(), "empty");
    EXPECT_EQ(empty->GetWidth(), 1);
    EXPECT_EQ(empty->GetHeight(), 1);
    EXPECT_EQ(empty->GetDepth(), 1);
    EXPECT_EQ(empty->GetFormat(), 0);
    EXPECT_FALSE(empty->IsRenderTarget());
    EXPECT_EQ(empty->GetImageDefinition(), nullptr);
    // Comes to 3658 + 14762 + 211 = 18631, pinned as a number so that a change in how the state is
    // hashed shows up.
    EXPECT_EQ(empty->GetStateHash(), 59 * 62 + 61 * 242 + 67 + 71 + 73);
}

} // namespace TextureTestLocal
