// Lockable effects: their textures with transforms, binding through the
// texture manager, copies, equality, conversion of a scene-file effect's
// legacy textures, and the record across file versions.
#include "render/LockableEffect.h"

#include "core/objects/Stream.h"
#include "render/AlphaSpotEffect.h"
#include "render/Effect.h"
#include "render/ShaderEffect.h"
#include "render/TextureEffect.h"
#include "render/images/FileImageDefinition.h"
#include "render/textures/LTexture.h"
#include "render/textures/Texture.h"
#include "render/textures/TextureManagerImpl.h"
#include "render/textures/TextureManagerTestSupport.h"
#include "scene/Node.h"
#include "scene/geometry/TriMesh.h"
#include "support/LogCapture.h"
#include "support/ObjectFileBytes.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/SeedFiles.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace LockableEffectTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Uses one string as both the object's name and its picture file. Two calls with the same string
// give separate objects with equal picture definitions, which the equality tests depend on.
Ptr<LTexture> FileTexture(const char* image)
{
    Ptr<LTexture> texture(new LTexture(new FileImageDefinition(image, "")));
    texture->SetName(image);
    return texture;
}

// A definition that only carries its identifier, which alone decides equality.
class NamedShaderDef : public ShaderDef {
public:
    explicit NamedShaderDef(const char* identifier) : ShaderDef("", false, identifier) {}
};

// Compares floats exactly, with no tolerance. That is enough here because the values are stored
// and read back without arithmetic, so any difference is a real one.
bool SameTransform(const TextureTransform& a, const TextureTransform& b)
{
    for (int i = 0; i < 9; ++i)
        if (a.rotation[i] != b.rotation[i])
            return false;
    for (int i = 0; i < 3; ++i)
        if (a.scale[i] != b.scale[i] || a.translation[i] != b.translation[i])
            return false;
    return a.dimension == b.dimension;
}

// Differs from the identity in rotation, scale, translation and dimension, so a part that is lost
// or left at its default shows up. Scale and translation also differ from each other, so
// exchanging them is noticed.
const TextureTransform kTurned{{0, -1, 0, 1, 0, 0, 0, 0, 1}, {2, 3, 4}, {0.5f, -0.5f, 0.25f}, 2};

// ---- Hand-made object files of older versions

// The records of a file without class definitions: each record is the
// type, the object's id and name, no controllers (for scene objects), the
// caller's fields and an empty instance-attribute list.
class OldFile {
public:
    // The three zero words must follow the header in this order, because the first record begins
    // right after them.
    explicit OldFile(int minor)
    {
        bytes.Header(1, minor);
        bytes.I32(0); // no size fields
        bytes.I32(0); // no external references
        bytes.I32(0); // no class definitions
    }
    // Writes what comes before a record's own fields. The caller must then write these fields in
    // the order the loader reads them and finish with EndRecord. With no size fields in the file,
    // a missing or extra word would shift everything that follows.
    void BeginRecord(const char* type, uint32_t id, const char* name, bool topLevel, bool sceneObject)
    {
        if (topLevel)
            bytes.Str("Top Level");
        bytes.Str(type);
        bytes.U32(id);
        bytes.Str(name);
        if (sceneObject)
            bytes.I32(0);
    }
    void EndRecord() { bytes.I32(0); }

    // A lockable effect referencing the textures, each with the transform.
    void Effect(uint32_t id, const std::vector<uint32_t>& textures, const TextureTransform& transform,
                bool withEnabledFlag, bool enabled)
    {
        // Marked as top level because LoadEffect looks for the effect only among the stream's
        // top-level objects.
        BeginRecord("Ro3.LockableEffect", id, "effect", true, true);
        bytes.U32(0); // vertex data
        bytes.U32(0); // shader definition
        // Each entry after the count takes 68 bytes: 4 for the reference, 36 for the rotation, 12
        // each for translation and scale, and 4 for the dimension.
        bytes.I32(static_cast<int32_t>(textures.size()));
        for (uint32_t texture : textures) {
            bytes.U32(texture);
            for (float value : transform.rotation)
                bytes.F32(value);
            // Translation comes before scale in the record, although the struct's initialiser
            // lists scale first.
            for (float value : transform.translation)
                bytes.F32(value);
            for (float value : transform.scale)
                bytes.F32(value);
            bytes.I32(transform.dimension);
        }
        // The flag byte belongs to files from version 1.9 on. Written into an older file, it would
        // be read as the start of the attribute count, so callers pass the condition along with
        // the version.
        if (withEnabledFlag)
            bytes.U8(enabled ? 1 : 0);
        EndRecord();
    }

    // A scene-file effect referencing the textures, without arrays.
    void SceneEffect(uint32_t id, const std::vector<uint32_t>& textures)
    {
        BeginRecord("Ro3.Effect", id, "scene effect", true, true);
        bytes.U32(0); // RGB colours
        bytes.U32(0); // RGBA colours
        // Unlike a lockable effect's list, this one holds bare references of 4 bytes each, with no
        // transforms between them.
        bytes.I32(static_cast<int32_t>(textures.size()));
        for (uint32_t texture : textures)
            bytes.U32(texture);
        bytes.I32(0); // no coordinate arrays
        EndRecord();
    }

    // A legacy texture with default words but the apply mode.
    void Legacy(uint32_t id, const char* name, int32_t applyMode)
    {
        // A legacy texture counts as a scene object, so its record has a controller count, which
        // the newer texture's record lacks. It is not top level and is reached only through the
        // effect that refers to its id.
        BeginRecord("Ro3.Texture", id, name, false, true);
        for (int32_t word : {1, applyMode, 3, 3, 1, 5, 0})
            bytes.I32(word);
        for (float value : {0.0f, 0.0f, 0.0f, 0.0f, -1.0f, -1.0f, -1.0f, -1.0f})
            bytes.F32(value);
        for (int32_t i = 0; i < 16; ++i)
            bytes.I32(i >= 11 && i <= 13 ? 2 : 0);
        bytes.F32(0.0f); // bias
        bytes.U32(0);    // no definition
        EndRecord();
    }

    // A texture with default words but the apply mode.
    void Lockable(uint32_t id, const char* name, int32_t applyMode)
    {
        // Neither top level nor a scene object, so the fields begin directly after the name. The
        // apply mode is the first of them here, whereas in the legacy record it is the second
        // word.
        BeginRecord("Ro3.LTexture", id, name, false, false);
        bytes.I32(applyMode);
        for (float value : {0.0f, 0.0f, 0.0f, 1.0f})
            bytes.F32(value);
        for (int32_t i = 0; i < 16; ++i)
            bytes.I32(i >= 11 && i <= 13 ? 2 : 0);
        for (int32_t word : {1, 3, 3, 1, 4, 0})
            bytes.I32(word);
        for (float value : {1.0f, 1.0f, 1.0f, 1.0f})
            bytes.F32(value);
        bytes.F32(0.0f); // bias
        bytes.I32(1);    // anisotropy
        for (int32_t word : {0, 0, 1})
            bytes.I32(word);
        bytes.U8(0); // no render target
        bytes.U8(1); // shared
        bytes.I32(0);
        bytes.U32(0); // no definition
        EndRecord();
    }

    // Open to the tests, which hand the data to a stream or change single bytes in it, as the
    // texture count test does.
    ObjectFileBytes bytes;
};

// What LoadEffect found. The effect is held by a Ptr so that it outlives the stream, which is
// destroyed when LoadEffect returns. It stays empty if loading or linking failed, or if the file
// has no lockable effect at top level.
struct Linked {
    bool loaded = false;
    Ptr<LockableEffect> effect;
};

// Loads and links the file, telling the objects they are linked when asked.
Linked LoadEffect(const std::vector<uint8_t>& bytes, bool notify)
{
    Linked result;
    Stream stream;
    // Linking is tried only after a successful load, because the second operand is not evaluated
    // otherwise. LinkOnly resolves the references but leaves out the notice to the objects, which
    // is a separate step below.
    result.loaded = stream.Load(bytes.data(), static_cast<int32_t>(bytes.size())) && stream.LinkOnly();
    if (!result.loaded)
        return result;
    // Legacy textures are converted on this notice. Leaving it out lets a test see the effect
    // between linking and conversion.
    if (notify)
        stream.NotifyLinked();
    // Goes through all top-level objects without stopping, so the last lockable effect would win;
    // the files built here hold one.
    for (int32_t i = 0; i < stream.GetTopLevelQuantity(); ++i) {
        Object* object = stream.GetTopLevel(i);
        if (object->IsDerived(LockableEffect::TYPE))
            result.effect = static_cast<LockableEffect*>(object);
    }
    return result;
}

} // namespace

TEST(LockableEffect, AppendedTexturesGetTheIdentityTransformOfDimensionZero)
{
    Ptr<LockableEffect> effect(new LockableEffect());
    EXPECT_EQ(effect->GetTextureQuantity(), 0);
    // An empty effect answers with null for both the texture and its transform, so callers may ask
    // without checking the count first.
    EXPECT_EQ(effect->GetTexture(0), nullptr);
    EXPECT_EQ(effect->GetTextureTransform(0), nullptr);
    Ptr<LTexture> grass = FileTexture("grass.png");
    effect->AppendTexture(grass);
    ASSERT_EQ(effect->GetTextureQuantity(), 1);
    // Appending adds one entry to each list, which keeps a texture and its transform at the same
    // index.
    ASSERT_EQ(effect->GetTextureTransformQuantity(), 1);
    EXPECT_EQ(effect->GetTexture(0), grass.Get());
    // Both ends of the range are checked: with one texture, -1 and 1 are outside and give null.
    EXPECT_EQ(effect->GetTexture(-1), nullptr);
    EXPECT_EQ(effect->GetTexture(1), nullptr);
    const TextureTransform identity{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 1, 1}, {0, 0, 0}, 0};
    EXPECT_TRUE(SameTransform(*effect->GetTextureTransform(0), identity));
    effect->SetTextureTransform(0, kTurned);
    EXPECT_TRUE(SameTransform(*effect->GetTextureTransform(0), kTurned));
}

TEST(LockableEffect, TexturesAndTransformsRoundTripInOrderWithTheEnabledFlag)
{
    Ptr<LockableEffect> effect(new LockableEffect());
    effect->SetName("snow");
    effect->AppendTexture(FileTexture("a.png"));
    effect->AppendTexture(FileTexture("b.png"));
    // Only the second texture gets a transform of its own, so transforms that changed places in
    // the file would be noticed.
    effect->SetTextureTransform(1, kTurned);
    // A new effect is enabled, so only the value false proves that the flag was really stored.
    effect->SetEnabled(false);
    Stream sizing;
    // That is 149 bytes: 12 for two references and the count, 136 for two entries of 68 bytes, and
    // 1 for the enabled flag.
    EXPECT_EQ(effect->GetDiskUsed(sizing) - effect->SceneObject::GetDiskUsed(sizing), 12 + 2 * 68 + 1);

    // A save whose sizes do not add up fails.
    const std::vector<uint8_t> bytes = SaveOne(effect);
    ASSERT_FALSE(bytes.empty());
    Ptr<Object> loaded = LoadOne(bytes);
    LockableEffect* copy = As<LockableEffect>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->IsEnabled());
    ASSERT_EQ(copy->GetTextureQuantity(), 2);
    ASSERT_NE(copy->GetTexture(0), nullptr);
    ASSERT_NE(copy->GetTexture(1), nullptr);
    EXPECT_EQ(copy->GetTexture(0)->GetName(), String("a.png"));
    EXPECT_EQ(copy->GetTexture(1)->GetName(), String("b.png"));
    ASSERT_EQ(copy->GetTextureTransformQuantity(), 2);
    EXPECT_TRUE(SameTransform(*copy->GetTextureTransform(0), TextureTransform::Identity()));
    EXPECT_TRUE(SameTransform(*copy->GetTextureTransform(1), kTurned));
    // Two loads of one file hold equal textures.
    Ptr<Object> second = LoadOne(bytes);
    ASSERT_TRUE(second);
    // The two loads share no objects, so equality has to come from the content of the textures and
    // not from their addresses.
    EXPECT_TRUE(copy->IsEqual(As<LockableEffect>(second)));
}

TEST(LockableEffect, RecordsOfOlderVersionsLoadTheirTexturesAndEnabledFlag)
{
    struct Case {
        int minor;
        // Whether the file references legacy textures, converted once it is linked.
        bool legacy;
        bool storedEnabled;
        bool expectEnabled;
    };
    // Versions 7 and 8 have no flag byte, so the stored value of their rows is never written and
    // the effect must come out enabled. Version 9 has it, and its two rows show that either value
    // is taken over.
    const Case cases[] = {
        {7, true, false, true},
        {8, false, false, true},
        {9, false, false, false},
        {9, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("version 1." + std::to_string(c.minor));
        OldFile file(c.minor);
        // The ids 20 and 21 refer to records that come later in the file, so they can be resolved
        // only once all records are read.
        file.Effect(10, {20, 21}, kTurned, c.minor >= 9, c.storedEnabled);
        if (c.legacy) {
            file.Legacy(20, "first", 0);
            file.Legacy(21, "second", 2);
        } else {
            file.Lockable(20, "first", 0);
            file.Lockable(21, "second", 2);
        }
        // The notice is needed for the version 7 row, whose slots would otherwise still be empty
        // in the checks below.
        Linked linked = LoadEffect(file.bytes.data, true);
        ASSERT_TRUE(linked.loaded);
        ASSERT_TRUE(linked.effect);
        LockableEffect& effect = *linked.effect;
        EXPECT_EQ(effect.IsEnabled(), c.expectEnabled);
        ASSERT_EQ(effect.GetTextureQuantity(), 2);
        ASSERT_NE(effect.GetTexture(0), nullptr);
        ASSERT_NE(effect.GetTexture(1), nullptr);
        EXPECT_EQ(effect.GetTexture(0)->GetName(), String("first"));
        EXPECT_EQ(effect.GetTexture(1)->GetName(), String("second"));
        // The second texture has mode 2, so this fails if the mode is dropped in favour of 0 or
        // taken from the first texture.
        EXPECT_EQ(effect.GetTexture(1)->GetBlendParams().ApplyMode, 2);
        ASSERT_EQ(effect.GetTextureTransformQuantity(), 2);
        // The transforms stand in the effect's record, not in the textures, so converting legacy
        // textures must leave them as they were.
        EXPECT_TRUE(SameTransform(*effect.GetTextureTransform(0), kTurned));
        EXPECT_TRUE(SameTransform(*effect.GetTextureTransform(1), kTurned));
    }
}

TEST(LockableEffect, LegacyTexturesWaitInTheirSlotsUntilTheFileIsLinked)
{
    OldFile file(7);
    file.Effect(10, {20}, kTurned, false, true);
    file.Legacy(20, "old", 1);
    // Loaded without the notice, so the effect is linked but its legacy texture is not yet
    // converted.
    Linked linked = LoadEffect(file.bytes.data, false);
    ASSERT_TRUE(linked.effect);
    // The slot is already counted while its texture is null, so code that runs before the notice
    // must not take a valid index for a texture that is there.
    ASSERT_EQ(linked.effect->GetTextureQuantity(), 1);
    EXPECT_EQ(linked.effect->GetTexture(0), nullptr);
    // Calls by hand what the stream's notice would have set off, which separates the state before
    // from the state after.
    linked.effect->OnLinked();
    ASSERT_NE(linked.effect->GetTexture(0), nullptr);
    EXPECT_EQ(linked.effect->GetTexture(0)->GetBlendParams().ApplyMode, 1);
    // Once converted, a further notice changes nothing.
    LTexture* converted = linked.effect->GetTexture(0);
    linked.effect->OnLinked();
    EXPECT_EQ(linked.effect->GetTexture(0), converted);
}

TEST(LockableEffect, TexturesOfTheWrongKindForTheVersionStayEmpty)
{
    struct Case {
        int minor;
        bool legacyRecord;
    };
    // Old files reference legacy textures, newer ones textures.
    const Case cases[] = {{7, false}, {8, true}, {10, true}};
    // The rows lie on both sides of version 1.8, where the kind of texture an effect refers to
    // changes. Version 7 is given the newer kind, 8 and 10 the legacy one.
    for (const Case& c : cases) {
        SCOPED_TRACE("version 1." + std::to_string(c.minor));
        OldFile file(c.minor);
        file.Effect(10, {20}, kTurned, c.minor >= 9, true);
        if (c.legacyRecord)
            file.Legacy(20, "wrong", 0);
        else
            file.Lockable(20, "wrong", 0);
        // Must exist before the load, since the message is written while the references are being
        // resolved.
        LogCapture log;
        Linked linked = LoadEffect(file.bytes.data, true);
        ASSERT_TRUE(linked.effect);
        ASSERT_EQ(linked.effect->GetTextureQuantity(), 1);
        EXPECT_EQ(linked.effect->GetTexture(0), nullptr);
        // Only the start of the message is compared, because the class names after it differ
        // between the rows.
        EXPECT_TRUE(log.Contains("object 'wrong' is a"));
        // Saved again, the empty slot keeps its place and its transform.
        Ptr<Object> again = LoadOne(SaveOne(linked.effect));
        LockableEffect* copy = As<LockableEffect>(again);
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->GetTextureQuantity(), 1);
        EXPECT_EQ(copy->GetTexture(0), nullptr);
        EXPECT_TRUE(SameTransform(*copy->GetTextureTransform(0), kTurned));
    }
}

TEST(LockableEffect, ASceneEffectsTextureOfAnotherClassStaysEmptyAndConvertsToTheEmptyTexture)
{
    // The file has the effect refer to one texture of the right class and one of the wrong class,
    // so the good slot shows that a bad neighbour does not spoil it.
    OldFile file(10);
    file.SceneEffect(10, {20, 21});
    file.Legacy(20, "legacy", 3);
    file.Lockable(21, "lockable", 0);
    LogCapture log;
    Ptr<Object> loaded = LoadOne(file.bytes.data);
    Effect* effect = As<Effect>(loaded);
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->GetTextureQuantity(), 2);
    ASSERT_NE(effect->GetTexture(0), nullptr);
    EXPECT_EQ(effect->GetTexture(0)->ApplyMode, 3);
    EXPECT_EQ(effect->GetTexture(1), nullptr);
    EXPECT_TRUE(log.Contains("object 'lockable' is a Ro3.LTexture, not a Ro3.Texture"));

    // The conversion starts from an effect with a null slot and must still give two textures. The
    // empty slot gets a texture named "empty", so the second index stays valid for whoever uses
    // the converted effect.
    LockableEffect converted(*effect, VertexDeclaration::HINT_STATIC);
    ASSERT_EQ(converted.GetTextureQuantity(), 2);
    EXPECT_EQ(converted.GetTexture(0)->GetName(), String("legacy"));
    EXPECT_EQ(converted.GetTexture(0)->GetBlendParams().ApplyMode, 3);
    EXPECT_EQ(converted.GetTexture(1)->GetName(), String("empty"));
}

TEST(LockableEffect, ATextureCountBeyondTheDataFailsTheLoad)
{
    OldFile file(10);
    // An effect without textures has no entries between its count and the end of the record, which
    // puts the count at a fixed distance from the end of the file.
    file.Effect(10, {}, kTurned, true, true);
    // The count word of the empty list is the first of the last nine bytes
    // (count, enabled byte, attribute count).
    const size_t countAt = file.bytes.data.size() - 9;
    // Changes the low byte of the count from 0 to 2. Two entries would need 136 bytes, but only 5
    // follow the count, so the load has to fail before it reads any of them.
    file.bytes.data[countAt] = 2;
    LogCapture log;
    Stream stream;
    EXPECT_FALSE(stream.Load(file.bytes.data.data(), static_cast<int32_t>(file.bytes.data.size())));
    EXPECT_TRUE(log.Contains("LockableEffect texture count 2 does not fit"));
}

TEST(LockableEffect, CopyToAppendsTexturesAndKeepsTheTargetsTransforms)
{
    Ptr<LockableEffect> source(new LockableEffect());
    Ptr<LTexture> a = FileTexture("a.png");
    Ptr<LTexture> b = FileTexture("b.png");
    source->AppendTexture(a);
    source->AppendTexture(b);
    // The turned transform and the cleared flag are set on the source only to show below that
    // CopyTo passes on neither.
    source->SetTextureTransform(0, kTurned);
    source->SetEnabled(false);

    Ptr<LockableEffect> target(new LockableEffect());
    Ptr<LTexture> own = FileTexture("own.png");
    target->AppendTexture(own);
    // The target keeps its own texture at index 0 and gets the source's two behind it. Its
    // transform list does not grow, so from here on it is shorter than the texture list: 1 against
    // 3.
    source->CopyTo(*target);
    ASSERT_EQ(target->GetTextureQuantity(), 3);
    EXPECT_EQ(target->GetTexture(0), own.Get());
    EXPECT_EQ(target->GetTexture(1), a.Get());
    EXPECT_EQ(target->GetTexture(2), b.Get());
    EXPECT_TRUE(target->IsEnabled());
    // The copied textures bring no transforms.
    EXPECT_EQ(target->GetTextureTransformQuantity(), 1);
    EXPECT_EQ(target->GetTextureTransform(1), nullptr);

    // Saved, they carry the identity rotation with zero scale and dimension 0.
    Ptr<Object> loaded = LoadOne(SaveOne(target));
    LockableEffect* copy = As<LockableEffect>(loaded);
    ASSERT_NE(copy, nullptr);
    // The file needs a transform for each texture, so saving fills in the two that are missing and
    // the loaded copy has three.
    ASSERT_EQ(copy->GetTextureTransformQuantity(), 3);
    EXPECT_TRUE(SameTransform(*copy->GetTextureTransform(2), TextureTransform::Identity(0.0f, 0)));

    // A texture appended after them keeps the transforms index-parallel.
    target->AppendTexture(FileTexture("late.png"));
    // Before this append there are three textures and one transform. Adding just one transform
    // would put it at index 1, beside the wrong texture, so the list is first filled up and the
    // new transform lands at index 3.
    ASSERT_EQ(target->GetTextureTransformQuantity(), 4);
    EXPECT_TRUE(SameTransform(*target->GetTextureTransform(3), TextureTransform::Identity()));

    // A clone holds the same textures.
    Ptr<LockableEffect> clone = source->Clone();
    ASSERT_EQ(clone->GetTextureQuantity(), 2);
    EXPECT_EQ(clone->GetTexture(1), b.Get());
}

TEST(LockableEffect, EqualityMatchesTexturesInAnyOrderEachOnce)
{
    // Makes new textures on every call, so the two sides of a case never share an object and must
    // be compared by their picture definitions.
    auto effectOf = [](std::initializer_list<const char*> images) {
        Ptr<LockableEffect> effect(new LockableEffect());
        for (const char* image : images)
            effect->AppendTexture(FileTexture(image));
        return effect;
    };
    struct Case {
        const char* name;
        Ptr<LockableEffect> left;
        Ptr<LockableEffect> right;
        bool equal;
    };
    // The rows with a repeated picture show why each texture may be matched only once. For a, a
    // against a, b, both textures on the left would find the same a on the right, and the effects
    // would wrongly seem equal.
    const Case cases[] = {
        {"reordered", effectOf({"a.png", "b.png"}), effectOf({"b.png", "a.png"}), true},
        {"other picture", effectOf({"a.png", "b.png"}), effectOf({"a.png", "c.png"}), false},
        {"fewer", effectOf({"a.png"}), effectOf({"a.png", "a.png"}), false},
        {"repeated against distinct", effectOf({"a.png", "a.png"}), effectOf({"a.png", "b.png"}), false},
        {"distinct against repeated", effectOf({"a.png", "b.png"}), effectOf({"a.png", "a.png"}), false},
        {"none", effectOf({}), effectOf({}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared in both directions, since a check that only looks for the left side's textures
        // on the right could pass one way and fail the other.
        EXPECT_EQ(c.left->IsEqual(c.right), c.equal);
        EXPECT_EQ(c.right->IsEqual(c.left), c.equal);
    }
    // Comparing with null gives false, even for an effect that has no textures.
    EXPECT_FALSE(effectOf({})->IsEqual(nullptr));
}

TEST(LockableEffect, EqualityNeedsTheSameShaderDefinitionOrNoneOnBoth)
{
    Ptr<LockableEffect> plain(new LockableEffect());
    Ptr<LockableEffect> shaded(new LockableEffect(nullptr, new NamedShaderDef("water")));
    // A separate definition object with the same identifier, so equality cannot come from
    // comparing addresses.
    Ptr<LockableEffect> sameShader(new LockableEffect(nullptr, new NamedShaderDef("water")));
    Ptr<LockableEffect> otherShader(new LockableEffect(nullptr, new NamedShaderDef("lava")));
    EXPECT_FALSE(plain->IsEqual(shaded));
    EXPECT_FALSE(shaded->IsEqual(plain));
    EXPECT_TRUE(shaded->IsEqual(sameShader));
    EXPECT_FALSE(shaded->IsEqual(otherShader));
    EXPECT_TRUE(plain->IsEqual(Ptr<LockableEffect>(new LockableEffect())));
}

TEST(LockableEffect, BindingHandsEveryTextureToTheTextureManager)
{
    // The host is declared before the renderer and so is destroyed after it; the manager was given
    // a pointer to the host.
    TestTextureHost host;
    auto* manager = new TextureManagerImpl(&host, 0, false, false);
    StorageRenderer renderer(manager);
    Ptr<LockableEffect> effect(new LockableEffect());
    Ptr<LTexture> a = FileTexture("a.png");
    Ptr<LTexture> b = FileTexture("b.png");
    effect->AppendTexture(a);
    effect->AppendTexture(b);
    effect->Bind(&renderer);
    EXPECT_TRUE(manager->IsBound(a));
    EXPECT_TRUE(manager->IsBound(b));
    // Bound without waiting: both pictures are asked for in the background.
    ASSERT_EQ(host.requests.size(), 2u);
    EXPECT_TRUE(host.requests[0].queued);
    EXPECT_TRUE(host.requests[1].queued);
    effect->Unbind();
    EXPECT_FALSE(manager->IsBound(a));
    EXPECT_FALSE(manager->IsBound(b));

    // Without a renderer nothing is bound.
    effect->Bind(nullptr);
    // The texture was released just above, so this shows that binding with a null renderer leaves
    // it unbound and does not fall back on another one.
    EXPECT_FALSE(manager->IsBound(a));
}

TEST(LockableEffect, UnbindReleasesTheTexturesFromTheRendererThatBoundItWhicheverIsCurrent)
{
    struct Case {
        const char* label;
        bool otherStaysCurrent;
    };
    for (const Case& test : {Case{"another renderer is current", true}, Case{"no renderer is current", false}}) {
        SCOPED_TRACE(test.label);
        TestTextureHost host;
        auto* manager = new TextureManagerImpl(&host, 0, false, false);
        StorageRenderer renderer(manager);
        Ptr<LockableEffect> effect(new LockableEffect());
        Ptr<LTexture> texture = FileTexture("a.png");
        effect->AppendTexture(texture);
        effect->Bind(&renderer);
        // Binding the textures and listing the effect with the renderer are separate steps. Both
        // are done here because Unbind is expected to undo both.
        renderer.AddBoundEffect(effect);
        ASSERT_TRUE(manager->IsBound(texture));

        TestTextureHost otherHost;
        auto* otherManager = new TextureManagerImpl(&otherHost, 0, false, false);
        // Creating a second renderer makes it the current one. It is held by a pointer so that the
        // other case can destroy it early and leave no renderer current.
        auto other = std::make_unique<StorageRenderer>(otherManager);
        if (!test.otherStaysCurrent)
            other.reset();
        // Without this condition the test would prove nothing, since an Unbind that simply used
        // the current renderer would pass as well.
        ASSERT_NE(Renderer::GetCurrent(), &renderer);
        effect->Unbind();
        // The effect has to remember which renderer bound it: asking the current one would leave
        // the texture bound in the first manager.
        EXPECT_FALSE(manager->IsBound(texture));
        EXPECT_EQ(renderer.GetBoundEffectQuantity(), 0);

        // Bound again and destroyed while another renderer, or none, is current.
        effect->Bind(&renderer);
        renderer.AddBoundEffect(effect);
        // Gives up the test's reference without calling Unbind first, so the effect itself must
        // take its entry off the renderer's list as it goes. An entry left behind would point to a
        // destroyed object.
        effect = nullptr;
        EXPECT_EQ(renderer.GetBoundEffectQuantity(), 0);
    }
}

TEST(LockableEffect, ConversionMakesATextureOfEachLegacyTexture)
{
    Ptr<Effect> effect(new Effect());
    effect->SetName("old");
    Ptr<Texture> legacy(new Texture());
    legacy->SetName("bark");
    legacy->ApplyMode = 2;
    legacy->SetImageDefinition(new FileImageDefinition("bark.png", ""));
    effect->AppendTexture(legacy);
    // A slot that did not link.
    effect->AppendTexture(nullptr);
    LockableEffect converted(*effect, VertexDeclaration::HINT_STATIC);
    ASSERT_EQ(converted.GetTextureQuantity(), 2);
    ASSERT_NE(converted.GetTexture(0), nullptr);
    EXPECT_EQ(converted.GetTexture(0)->GetName(), String("bark"));
    EXPECT_EQ(converted.GetTexture(0)->GetBlendParams().ApplyMode, 2);
    // The converted texture takes over the same definition object instead of building a new one
    // from the file name.
    EXPECT_EQ(converted.GetTexture(0)->GetImageDefinition(), legacy->GetImageDefinition());
    // A null slot becomes a real texture, so indices in the converted effect match those of the
    // source and none of them gives null.
    ASSERT_NE(converted.GetTexture(1), nullptr);
    EXPECT_EQ(converted.GetTexture(1)->GetName(), String("empty"));
    // Legacy textures bring no transforms, so the conversion gives each slot the identity, the
    // empty one included.
    ASSERT_EQ(converted.GetTextureTransformQuantity(), 2);
    EXPECT_TRUE(SameTransform(*converted.GetTextureTransform(1), TextureTransform::Identity()));
}

// ---- Seeds of the texture-effect fuzz target

namespace {

// The array class A appears only in the return type and cannot be deduced, so callers name both
// types. The values are copied to the heap because the vector passed in is often a temporary that
// is gone after the call.
template <class T, class A> Ptr<A> SeedArray(const std::vector<T>& values, const char* name)
{
    auto* data = new T[values.size()];
    for (size_t i = 0; i < values.size(); ++i)
        data[i] = values[i];
    // Not marked shared, so that the file holds the array itself.
    Ptr<A> array(new A(static_cast<int32_t>(values.size()), data, 0));
    array->SetName(name);
    return array;
}

// The legacy counterpart of FileTexture: one string is both the name and the picture file, and the
// apply mode is chosen by the caller.
Ptr<Texture> LegacyTexture(const char* name, int32_t applyMode)
{
    Ptr<Texture> texture(new Texture());
    texture->SetName(name);
    texture->ApplyMode = applyMode;
    texture->SetImageDefinition(new FileImageDefinition(name, ""));
    return texture;
}

// The name is used both to label the load check and to find the stored seed that the bytes are
// compared with.
struct Seed {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Builds the seeds from fixed values, so that each run gives the same bytes. Changing a name, a
// number or the order of the calls changes these bytes, and the stored seeds then no longer match.
std::vector<Seed> TextureEffectSeeds()
{
    std::vector<Seed> seeds;

    // A node with a textured quad carrying every kind of scene-file effect.
    Ptr<Node> root(new Node());
    root->SetName("scene");
    // Two triangles with six separate vertices, so the indices simply count from 0 to 5. The
    // temporary Ptr objects live until the whole statement ends, which keeps the arrays alive
    // while the mesh is being constructed from plain pointers.
    Ptr<TriMesh> quad(new TriMesh(
        SeedArray<Vector3f, Vector3fArray>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
                                           "positions")
            .Get(),
        SeedArray<int32_t, IntArray>({0, 1, 2, 3, 4, 5}, "indices").Get(),
        SeedArray<Vector3f, Vector3fArray>(std::vector<Vector3f>(6), "normals").Get()));
    quad->SetName("quad");
    Ptr<TextureEffect> texturing(new TextureEffect());
    texturing->SetName("texturing");
    texturing->AppendTexture(LegacyTexture("snow.png", 2));
    texturing->AppendTexture(LegacyTexture("detail.png", 4));
    texturing->SetColorRGBAs(
        SeedArray<ColorRGBA, ColorRGBAArray>(std::vector<ColorRGBA>(6, ColorRGBA(1, 0.5f, 0, 1)), "colours").Get());
    texturing->AppendUVs(SeedArray<Vector2f, Vector2fArray>(std::vector<Vector2f>(6, Vector2f(0.5f, 0.5f)), "uv0").Get());
    // Has four entries where the mesh has six vertices, so the seed also holds a coordinate array
    // that is shorter than the vertex list.
    texturing->AppendUVs(SeedArray<Vector2f, Vector2fArray>(std::vector<Vector2f>(4, Vector2f(2, 2)), "uv1").Get());
    quad->AttachEffect(texturing);
    Ptr<ShaderEffect> shading(new ShaderEffect());
    shading->SetName("shading");
    quad->AttachEffect(shading);
    Ptr<AlphaSpotEffect> spot(new AlphaSpotEffect());
    spot->SetName("spot");
    // Only the first vector is set; the second keeps its default of ones and is stored all the
    // same.
    spot->SetFirst(Vector3f(0.5f, 0.25f, 0.125f));
    spot->SetColorRGBs(SeedArray<ColorRGB, ColorRGBArray>(std::vector<ColorRGB>(6, ColorRGB(0, 1, 0)), "rgb").Get());
    quad->AttachEffect(spot);
    root->AttachChild(quad);
    // Only the root is handed to the writer. The quad and its three effects get into the file
    // because they hang below it, so they must be attached before this line.
    seeds.push_back({"scene.wmof", SaveObjects({root.Get()})});

    // A lockable effect with textures, transforms and its own vertex data.
    Ptr<VertexDeclaration> declaration(new VertexDeclaration());
    declaration->AddElement(VertexDeclaration::USAGE_TEXCOORD, VertexDeclaration::TYPE_FLOAT2, 0, 0);
    // The vertex data has four vertices with one pair of floats each, as the declaration above
    // lays down, and there is no shader definition.
    Ptr<LockableEffect> lockable(new LockableEffect(new VertexInterface(declaration, 4), nullptr));
    lockable->SetName("lockable");
    lockable->AppendTexture(FileTexture("a.png"));
    lockable->AppendTexture(FileTexture("b.png"));
    // Set on the second texture only, so the file holds one identity transform and one that is
    // not.
    lockable->SetTextureTransform(1, kTurned);
    lockable->SetEnabled(false);
    seeds.push_back({"lockable.wmof", SaveObjects({lockable.Get()})});

    // A lone scene-file effect with a legacy texture.
    Ptr<TextureEffect> lone(new TextureEffect());
    lone->SetName("lone");
    lone->AppendTexture(LegacyTexture("bark.png", 0));
    lone->AppendUVs(SeedArray<Vector2f, Vector2fArray>({{0, 0}, {1, 1}}, "uv").Get());
    seeds.push_back({"effect.wmof", SaveObjects({lone.Get()})});

    // A file older than 1.8, whose lockable effect references legacy textures.
    OldFile old(7);
    // No flag byte is written for version 1.7, so the last argument has no effect here.
    old.Effect(10, {20, 21}, kTurned, false, true);
    old.Legacy(20, "first", 0);
    old.Legacy(21, "second", 2);
    // These bytes go into the seed as they were built, without a load and save in between, so they
    // keep the old layout.
    seeds.push_back({"version1_7.wmof", old.bytes.data});
    return seeds;
}

} // namespace

TEST(LockableEffect, TextureEffectFuzzSeedsAreWhatOurWritersMake)
{
    // The returned list is a temporary, but the loop keeps it alive until the last seed is done,
    // so the references stay valid.
    for (const Seed& seed : TextureEffectSeeds()) {
        ExpectSeedLoadsAndLinks(seed.name, seed.bytes);
        CompareOrRewriteSeed("texture_effect_fuzz", seed.name, seed.bytes);
    }
}

} // namespace LockableEffectTestLocal
