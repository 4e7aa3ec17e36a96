/*
 * Tests a texture object whose settings are edited under locks and whose hashes and equality
 * depend on those settings. FileTexture makes the usual subject, while Acquire and Release let the
 * lock tests treat the four locks alike. JournalManager records what the texture asks of its
 * manager when it is invalidated or destroyed. The storage, renderer and sharing tests rely on log
 * lines, since several mistakes are reported but not refused. The last tests save textures and
 * damage the bytes at known offsets to check the loading rules.
 */
#include "render/textures/LTexture.h"

#include "core/objects/Stream.h"
#include "render/images/FileImageDefinition.h"
#include "render/images/Image.h"
#include "render/images/SettableImageDefinition.h"
#include "render/RecordingRenderer.h"
#include "render/textures/LTextureData.h"
#include "render/textures/TextureManager.h"
#include "support/LogCapture.h"
#include "support/ObjectFileRoundTrip.h"
#include "support/StubTextureManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace LTextureTestLocal {

using namespace Ro3;
using namespace Ro3Test;

namespace {

// Remembers what the texture asked of it.
class JournalManager : public Ro3Test::StubTextureManager {
public:
    void Unbind(LTexture* texture) override { unbound.push_back(texture); }
    void InvalidateTexture(LTexture* texture) override { invalidated.push_back(texture); }

    // Raw pointers kept for comparison only. The texture may already be gone when a test looks at
    // them, so they must not be followed.
    std::vector<LTexture*> unbound;
    std::vector<LTexture*> invalidated;
};

// Makes a new definition on every call, so two textures from the same names never share a
// definition object. An empty alpha name means that there is no alpha file to compare.
Ptr<LTexture> FileTexture(const char* image, const char* alpha)
{
    return Ptr<LTexture>(new LTexture(new FileImageDefinition(image, alpha)));
}

// The offset of a texture's record in saved bytes: right after its name,
// which the test makes unique.
size_t RecordOffset(const std::vector<uint8_t>& bytes, const std::string& name)
{
    const auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    // Returns 0 when the name is not found. With a non-empty name a real offset is at least the
    // name's length, so the callers can test for more than 0.
    return at == bytes.end() ? 0 : static_cast<size_t>(at - bytes.begin()) + name.size();
}

// Overwrites four bytes in the host's byte order. There is no range check, so offset + 4 must lie
// within the bytes.
void PutWord(std::vector<uint8_t>& bytes, size_t offset, int32_t value) { std::memcpy(&bytes[offset], &value, 4); }

// NONE stands for holding no lock: Acquire grants it and Release does nothing, which gives the
// lock matrix a row without a held lock.
enum LockKind { NONE, BLEND, TEX, RENDERER, DATA };

// Reduces the different results to a yes or no. Three of the locks return a pointer, null when
// refused, and the renderer lock returns a bool.
bool Acquire(LTexture& texture, LockKind kind)
{
    switch (kind) {
    case BLEND:
        return texture.AcquireBlendParamsLock() != nullptr;
    case TEX:
        return texture.AcquireTexParamsLock() != nullptr;
    case RENDERER:
        return texture.AcquireRendererLock();
    case DATA:
        return texture.AcquireLTextureDataLock() != nullptr;
    default:
        return true;
    }
}

// Must be matched with a granted Acquire of the same kind; releasing a lock that is not held logs
// a warning.
void Release(LTexture& texture, LockKind kind)
{
    switch (kind) {
    case BLEND:
        texture.ReleaseBlendParamsLock();
        break;
    case TEX:
        texture.ReleaseTexParamsLock();
        break;
    case RENDERER:
        texture.ReleaseRendererLock();
        break;
    case DATA:
        texture.ReleaseLTextureDataLock();
        break;
    default:
        break;
    }
}

} // namespace

TEST(LTexture, DefaultTextureHashesAndFields)
{
    Ptr<LTexture> texture = FileTexture("a.png", "");
    EXPECT_EQ(texture->GetBlendParamsHash(), 242);
    EXPECT_EQ(texture->GetTexParamsHash(), 62);
    // 59 * 62 + 61 * 242 + 73 * 1 = 3658 + 14762 + 73. Width and height are 0 and add nothing,
    // while the depth is 1.
    EXPECT_EQ(texture->GetStateHash(), 18493);
    EXPECT_TRUE(texture->IsShared());
    EXPECT_FALSE(texture->IsRenderTarget());
    EXPECT_EQ(texture->GetTextureType(), LTexture::TT_2D);
    EXPECT_EQ(texture->GetWidth(), 0);
    EXPECT_EQ(texture->GetHeight(), 0);
    EXPECT_EQ(texture->GetDepth(), 1);
    EXPECT_EQ(texture->GetTextureData(), nullptr);
    EXPECT_FALSE(texture->IsLocked());
    EXPECT_FALSE(texture->IsUsedThisFrame());

    Stream sizing;
    // 154 is the length of the record after the name, the same layout that the tests of changed
    // and cut records use.
    EXPECT_EQ(texture->GetDiskUsed(sizing), texture->Object::GetDiskUsed(sizing) + 154);
    EXPECT_EQ(texture->GetMemoryUsed(), texture->Object::GetMemoryUsed() + 224);
    EXPECT_NE(Object::FindFactory(LTexture::TYPE), nullptr);
    // Storage has a type but no factory, so it cannot be created by name from a file.
    EXPECT_EQ(Object::FindFactory(LTextureData::TYPE), nullptr);
    EXPECT_STREQ(LTexture::TYPE.GetName(), "Ro3.LTexture");
    EXPECT_STREQ(LTextureData::TYPE.GetName(), "Ro3.LTextureData");
}

TEST(LTexture, RenderTargetHasItsSizeAndIsNotShared)
{
    // The arguments after the type are the format, the depth buffer, the width, the height and the
    // depth. There is no image definition, because the content is not read from an image.
    Ptr<LTexture> target(new LTexture(LTexture::TT_2D, 2, 3, 256, 128, 1));
    EXPECT_TRUE(target->IsRenderTarget());
    EXPECT_FALSE(target->IsShared());
    EXPECT_EQ(target->GetImageDefinition(), nullptr);
    EXPECT_EQ(target->GetFormat(), 2);
    EXPECT_EQ(target->GetDepthBuffer(), 3);
    EXPECT_EQ(target->GetWidth(), 256);
    EXPECT_EQ(target->GetHeight(), 128);
    // 59 * 62 + 61 * 242 + 67 * 256 + 71 * 128 + 73 * 1 + 79 * 2
    EXPECT_EQ(target->GetStateHash(), 59 * 62 + 61 * 242 + 67 * 256 + 71 * 128 + 73 + 79 * 2);
}

TEST(LTexture, LockMatrix)
{
    // Rows: the lock held; columns: whether each other lock is then granted.
    struct Case {
        LockKind held;
        bool blend, tex, renderer, data;
    };
    // No lock can be taken twice. The blending, sampling and data locks may be held together, but
    // the renderer lock excludes all the others and is refused while any of them is held.
    const Case cases[] = {
        {NONE, true, true, true, true},      {BLEND, false, true, false, true},  {TEX, true, false, false, true},
        {RENDERER, false, false, false, false}, {DATA, true, true, false, false},
    };
    RecordingRenderer renderer;
    for (const Case& c : cases) {
        const LockKind asked[] = {BLEND, TEX, RENDERER, DATA};
        const bool expected[] = {c.blend, c.tex, c.renderer, c.data};
        for (int i = 0; i < 4; ++i) {
            // Each pair gets a fresh texture, so a lock left over from one pair cannot decide the
            // next.
            Ptr<LTexture> texture = FileTexture("a.png", "");
            texture->SetRenderer(&renderer);
            // The data lock needs storage to hand out; without it that column would be refused for
            // another reason than the held lock.
            texture->SetTextureData(new FakeTextureData(4, 4, 1));
            ASSERT_TRUE(Acquire(*texture, c.held));
            EXPECT_EQ(texture->IsLocked(), c.held != NONE);
            const bool granted = Acquire(*texture, asked[i]);
            EXPECT_EQ(granted, expected[i]) << "held " << c.held << ", asked " << asked[i];
            if (granted && asked[i] != NONE)
                Release(*texture, asked[i]);
            Release(*texture, c.held);
            EXPECT_FALSE(texture->IsLocked());
            // Detached first, because a texture that still has a renderer turns to that renderer's
            // manager when it is destroyed.
            texture->SetRenderer(nullptr);
        }
    }
}

TEST(LTexture, ReleasingWithoutALockWarnsOnceAndKeepsTheFlagClear)
{
    struct Case {
        LockKind kind;
        const char* warning;
    };
    // The renderer warning carries the texture's name in brackets, here "tex"; the other three are
    // fixed texts.
    const Case cases[] = {
        {BLEND, "LTexture::ReleaseBlendParamsLock(): Warning, no lock to release"},
        {TEX, "LTexture::ReleaseTexParamsLock(): Warning, no lock to release"},
        {RENDERER, "LTexture::ReleaseRendererLock(): Warning, no lock to release (tex)"},
        {DATA, "LTexture::ReleaseLTextureDataLock(): Warning, no lock to release"},
    };
    for (const Case& c : cases) {
        Ptr<LTexture> texture = FileTexture("a.png", "");
        texture->SetName("tex");
        texture->SetTextureData(new FakeTextureData(4, 4, 1));
        ASSERT_TRUE(Acquire(*texture, c.kind));
        EXPECT_FALSE(Acquire(*texture, c.kind)) << "a second acquire is refused";
        LogCapture log;
        Release(*texture, c.kind);
        // The first release gives the lock back and only this second one warns. The acquire
        // further down shows that the extra release did not upset the lock state.
        Release(*texture, c.kind);
        EXPECT_EQ(log.Count(c.warning), 1) << c.warning;
        EXPECT_FALSE(texture->IsLocked());
        EXPECT_TRUE(Acquire(*texture, c.kind));
        Release(*texture, c.kind);
    }
}

TEST(LTexture, DataLockWithoutStorageLocksNothing)
{
    Ptr<LTexture> texture = FileTexture("a.png", "");
    // Null means that no lock was taken, so it must not be followed by a release; doing so warns
    // as below.
    EXPECT_EQ(texture->AcquireLTextureDataLock(), nullptr);
    EXPECT_FALSE(texture->IsLocked());
    LogCapture log;
    texture->ReleaseLTextureDataLock();
    EXPECT_TRUE(log.Contains("LTexture::ReleaseLTextureDataLock(): Warning, no lock to release"));
}

TEST(LTexture, DataLockIsRefusedWhileTheDeviceIsNotReady)
{
    RecordingRenderer renderer;
    Ptr<LTexture> texture = FileTexture("a.png", "");
    Ptr<LTextureData> data(new FakeTextureData(4, 4, 1));
    texture->SetTextureData(data);
    texture->SetRenderer(&renderer);
    // The refusal leaves no flag behind, so the same request succeeds once the device is ready
    // again. Without a renderer the device is not asked, as other tests here take the lock on a
    // loose texture.
    renderer.deviceReady = false;
    EXPECT_EQ(texture->AcquireLTextureDataLock(), nullptr);
    EXPECT_FALSE(texture->IsLocked());
    renderer.deviceReady = true;
    EXPECT_EQ(texture->AcquireLTextureDataLock(), data.Get());
    texture->ReleaseLTextureDataLock();
    texture->SetRenderer(nullptr);
}

TEST(LTexture, StorageIsReplacedEvenWhileLockedWithALogLine)
{
    Ptr<LTexture> texture = FileTexture("a.png", "");
    texture->SetTextureData(new FakeTextureData(4, 4, 1));
    ASSERT_TRUE(texture->AcquireRendererLock());
    Ptr<LTextureData> replacement(new FakeTextureData(8, 8, 1));
    LogCapture log;
    // The message says that the data cannot be set, yet the storage is replaced all the same.
    // Callers must not read the log line as a refusal.
    texture->SetTextureData(replacement);
    EXPECT_TRUE(log.Contains("LTexture::SetTextureData: texture is locked, cannot set data"));
    EXPECT_EQ(texture->GetTextureData(), replacement.Get());
    texture->ReleaseRendererLock();
    log.Clear();
    // With the lock released, dropping the storage is silent.
    texture->SetTextureData(nullptr);
    EXPECT_FALSE(log.Contains("cannot set data"));
}

TEST(LTexture, SharingChangedAfterBindingIsLogged)
{
    Ptr<LTexture> texture = FileTexture("a.png", "");
    LogCapture log;
    // Before there is storage the flag can be changed quietly.
    texture->SetShared(false);
    EXPECT_FALSE(log.Contains("LTexture::SetShared(): error, texture already bound"));
    texture->SetTextureData(new FakeTextureData(4, 4, 1));
    // Once there is storage the change is logged as an error but still made, as the last check
    // shows.
    texture->SetShared(true);
    EXPECT_TRUE(log.Contains("LTexture::SetShared(): error, texture already bound"));
    EXPECT_TRUE(texture->IsShared());
}

TEST(LTexture, ApplyModeGoesThroughTheBlendLock)
{
    Ptr<LTexture> texture = FileTexture("a.png", "");
    texture->SetApplyMode(BlendParams::AM_MODULATE);
    EXPECT_EQ(texture->GetBlendParams().ApplyMode, BlendParams::AM_MODULATE);
    // The mode counts once in the hash: 242 + 2.
    EXPECT_EQ(texture->GetBlendParamsHash(), 244);
    EXPECT_FALSE(texture->IsLocked());
    ASSERT_TRUE(texture->AcquireRendererLock());
    // The renderer lock keeps the blending lock from being granted, so the new mode is dropped.
    // Nothing is returned that would tell the caller.
    texture->SetApplyMode(BlendParams::AM_ADD);
    EXPECT_EQ(texture->GetBlendParams().ApplyMode, BlendParams::AM_MODULATE);
    texture->ReleaseRendererLock();
}

TEST(LTexture, ReleasingAParameterLockRecomputesTheHashes)
{
    Ptr<LTexture> texture = FileTexture("a.png", "");
    TexParams* sampling = texture->AcquireTexParamsLock();
    ASSERT_NE(sampling, nullptr);
    // Written straight into the texture's own block. The hash is brought up to date by the
    // release, so it must not be relied on while the lock is held.
    sampling->WrapS = TexParams::WM_REPEAT;
    texture->ReleaseTexParamsLock();
    TexParams expected;
    expected.WrapS = TexParams::WM_REPEAT;
    EXPECT_EQ(texture->GetTexParamsHash(), expected.ComputeHash());
    EXPECT_EQ(texture->GetTexParamsHash(), 62 - 4);

    BlendParams* blending = texture->AcquireBlendParamsLock();
    ASSERT_NE(blending, nullptr);
    blending->Combine[BlendParams::CW_RGB_SCALE] = BlendParams::CSC_FOUR;
    texture->ReleaseBlendParamsLock();
    EXPECT_EQ(texture->GetBlendParamsHash(), 242 + 47 * 2);
    // Both parts have moved: 59 * 58 + 61 * 336 + 73 = 23991. The state hash follows from the new
    // part hashes without a further call.
    EXPECT_EQ(texture->GetStateHash(), 59 * (62 - 4) + 61 * (242 + 94) + 73);

    // A texture changed through the locks no longer equals its old self.
    Ptr<LTexture> untouched = FileTexture("a.png", "");
    EXPECT_FALSE(texture->IsEqual(untouched));
}

TEST(LTexture, EqualityByFieldsAndDefinitions)
{
    // Two definitions of a kind without file names. They look alike, so only their identity can
    // tell them apart.
    Ptr<ImageDefinition> settable(new SettableImageDefinition());
    Ptr<ImageDefinition> otherSettable(new SettableImageDefinition());
    struct Case {
        const char* what;
        Ptr<LTexture> first;
        Ptr<LTexture> second;
        bool equal;
    };
    // File definitions are equal when both names match, including case, even if they are separate
    // objects. Other definitions are equal only when they are the same object, and two missing
    // definitions count as equal.
    std::vector<Case> cases = {
        {"same files, two definitions", FileTexture("a.png", "a_alpha.jpg"), FileTexture("a.png", "a_alpha.jpg"),
         true},
        {"names differing in case", FileTexture("a.png", ""), FileTexture("A.png", ""), false},
        {"different alpha", FileTexture("a.png", "x.jpg"), FileTexture("a.png", "y.jpg"), false},
        {"one definition object", Ptr<LTexture>(new LTexture(settable)), Ptr<LTexture>(new LTexture(settable)), true},
        {"two other definitions", Ptr<LTexture>(new LTexture(settable)), Ptr<LTexture>(new LTexture(otherSettable)),
         false},
        {"a file and another kind", FileTexture("a.png", ""), Ptr<LTexture>(new LTexture(settable)), false},
        {"no definition on both", Ptr<LTexture>(new LTexture()), Ptr<LTexture>(new LTexture()), true},
    };
    // Wrap s 3 / wrap t 0 and wrap s 0 / wrap t 2 share a hash.
    Ptr<LTexture> clampS = FileTexture("a.png", "");
    Ptr<LTexture> borderT = FileTexture("a.png", "");
    TexParams* one = clampS->AcquireTexParamsLock();
    one->WrapS = TexParams::WM_CLAMP_TO_EDGE;
    one->WrapT = TexParams::WM_CLAMP;
    clampS->ReleaseTexParamsLock();
    TexParams* two = borderT->AcquireTexParamsLock();
    two->WrapS = TexParams::WM_CLAMP;
    two->WrapT = TexParams::WM_CLAMP_TO_BORDER;
    borderT->ReleaseTexParamsLock();
    // Guards the set-up: if the hashes stopped colliding, the case would no longer prove that the
    // fields themselves are compared.
    ASSERT_EQ(clampS->GetTexParamsHash(), borderT->GetTexParamsHash());
    cases.push_back({"colliding sampling hashes", clampS, borderT, false});
    // Apply mode 2 and an RGB function of 1 share a blending hash.
    Ptr<LTexture> modulate = FileTexture("a.png", "");
    Ptr<LTexture> combine = FileTexture("a.png", "");
    // The mode adds 2, and an RGB function of 1 weighted by 2 adds the same, so both hashes are
    // 244.
    modulate->SetApplyMode(BlendParams::AM_MODULATE);
    BlendParams* words = combine->AcquireBlendParamsLock();
    words->Combine[BlendParams::CW_RGB_FUNCTION] = BlendParams::CF_MODULATE;
    combine->ReleaseBlendParamsLock();
    ASSERT_EQ(modulate->GetBlendParamsHash(), combine->GetBlendParamsHash());
    cases.push_back({"colliding blending hashes", modulate, combine, false});

    for (const Case& c : cases) {
        EXPECT_EQ(c.first->IsEqual(c.second), c.equal) << c.what;
        // Asked both ways round, since equality must not depend on which texture is the argument.
        EXPECT_EQ(c.second->IsEqual(c.first), c.equal) << c.what;
    }
    EXPECT_FALSE(clampS->IsEqual(nullptr));
}

TEST(LTexture, InvalidateAsksTheManagerOrDropsTheStorage)
{
    Ptr<LTexture> loose = FileTexture("a.png", "");
    loose->SetTextureData(new FakeTextureData(4, 4, 1));
    // Without a renderer there is no manager to ask, so the texture drops its storage itself.
    loose->Invalidate();
    EXPECT_EQ(loose->GetTextureData(), nullptr);

    // Declared before the renderer and the texture, so that it outlives both; the texture may
    // still call it on the way out.
    JournalManager manager;
    RecordingRenderer renderer(&manager);
    Ptr<LTexture> bound = FileTexture("b.png", "");
    bound->SetTextureData(new FakeTextureData(4, 4, 1));
    bound->SetRenderer(&renderer);
    bound->Invalidate();
    ASSERT_EQ(manager.invalidated.size(), 1u);
    EXPECT_EQ(manager.invalidated[0], bound.Get());
    EXPECT_NE(bound->GetTextureData(), nullptr) << "the manager decides when the storage goes";
    // Ends the link before the texture is destroyed, so that no further call reaches the manager.
    bound->SetRenderer(nullptr);
}

TEST(LTexture, DestructionLogsHeldLocksInOrderAndLeavesTheManager)
{
    JournalManager manager;
    RecordingRenderer renderer(&manager);
    // Opened before the inner block, because the lines of interest are written when the texture is
    // destroyed at the block's end.
    LogCapture log;
    LTexture* address = nullptr;
    {
        Ptr<LTexture> texture = FileTexture("a.png", "");
        address = texture.Get();
        texture->SetTextureData(new FakeTextureData(4, 4, 1));
        // These three locks can be held at once. The renderer lock excludes them, so it has a
        // block of its own further down.
        ASSERT_NE(texture->AcquireBlendParamsLock(), nullptr);
        ASSERT_NE(texture->AcquireTexParamsLock(), nullptr);
        ASSERT_NE(texture->AcquireLTextureDataLock(), nullptr);
        // Attached last, after the locks are held, and never detached: the destructor has to
        // report the texture to the manager once.
        texture->SetRenderer(&renderer);
    }
    std::vector<std::wstring> lines;
    for (const std::wstring& line : log.Lines()) {
        // Keeps only the destructor's errors, so other log output cannot disturb the count or the
        // order: blending, sampling, then data.
        if (line.find(L"~LTexture: ERROR") != std::wstring::npos)
            lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(L"blend params lock still active"), std::wstring::npos);
    EXPECT_NE(lines[1].find(L"texture params lock still active"), std::wstring::npos);
    EXPECT_NE(lines[2].find(L"texture image data lock still active"), std::wstring::npos);
    ASSERT_EQ(manager.unbound.size(), 1u);
    EXPECT_EQ(manager.unbound[0], address);

    log.Clear();
    {
        Ptr<LTexture> held = FileTexture("a.png", "");
        ASSERT_TRUE(held->AcquireRendererLock());
    }
    EXPECT_TRUE(log.Contains("~LTexture: ERROR, renderer lock still active"));
}

TEST(LTexture, TypeFromTheImageFaces)
{
    Ptr<LTexture> texture = FileTexture("a.png", "");
    // Six faces make a cube texture and a single face a 2D one. The type is set again on each
    // call, so a cube can turn back into 2D, and a null image leaves it at 2D.
    Ptr<Image> cube(new Image(Image::RGBA8, 4, 4, 1, 6, 1, "cube", false));
    Ptr<Image> flat(new Image(Image::RGBA8, 4, 4, 1, 1, 1, "flat", false));
    texture->SetTypeFromImage(cube);
    EXPECT_EQ(texture->GetTextureType(), LTexture::TT_CUBE);
    texture->SetTypeFromImage(flat);
    EXPECT_EQ(texture->GetTextureType(), LTexture::TT_2D);
    texture->SetTypeFromImage(nullptr);
    EXPECT_EQ(texture->GetTextureType(), LTexture::TT_2D);
}

TEST(LTexture, RecordRoundTripsWithItsDefinition)
{
    Ptr<LTexture> texture = FileTexture("snow.png", "snow_alpha.jpg");
    texture->SetName("snow");
    BlendParams* blending = texture->AcquireBlendParamsLock();
    blending->ApplyMode = BlendParams::AM_COMBINE;
    blending->BlendColor = ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f);
    blending->Combine[BlendParams::CW_RGB_SOURCE0 + 1] = BlendParams::CS_CONSTANT;
    texture->ReleaseBlendParamsLock();
    TexParams* sampling = texture->AcquireTexParamsLock();
    sampling->WrapS = TexParams::WM_REPEAT;
    // Anisotropic is used because a stored trilinear filter would be changed by the load, as the
    // next test shows, and the fields could not match.
    sampling->MinFilter = TexParams::MN_ANISOTROPIC;
    sampling->TexGenMode = TexParams::TG_OBJECT_PLANES;
    sampling->BorderColor = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    // The fractions used here are exact in binary, so the loaded floats can be compared for
    // equality.
    sampling->LodBias = -0.5f;
    sampling->Anisotropy = TexParams::AN_HIGH;
    texture->ReleaseTexParamsLock();
    texture->SetSize(64, 32);
    texture->SetShared(false);

    const std::vector<uint8_t> bytes = SaveOne(texture);
    ASSERT_FALSE(bytes.empty());
    const Ptr<Object> loaded = LoadOne(bytes);
    LTexture* copy = As<LTexture>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetName().GetText(), "snow");
    EXPECT_EQ(copy->GetBlendParams().BlendColor, ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_TRUE(copy->GetBlendParams().HasSameCombination(texture->GetBlendParams()));
    EXPECT_TRUE(copy->GetTexParams().HasSameFields(texture->GetTexParams()));
    EXPECT_EQ(copy->GetWidth(), 64);
    EXPECT_EQ(copy->GetHeight(), 32);
    EXPECT_EQ(copy->GetDepth(), 1);
    EXPECT_FALSE(copy->IsShared());
    EXPECT_EQ(copy->GetStateHash(), texture->GetStateHash());
    EXPECT_TRUE(copy->IsEqual(texture));
    // The definition is saved along with the texture and must come back as the same class, with
    // its alpha file name intact.
    auto* definition = dynamic_cast<FileImageDefinition*>(copy->GetImageDefinition());
    ASSERT_NE(definition, nullptr);
    EXPECT_EQ(definition->GetAlphaFileName(), String("snow_alpha.jpg"));
}

TEST(LTexture, StoredTrilinearLoadsAsAnisotropicAtTheMiddleLevel)
{
    Ptr<LTexture> texture = FileTexture("a.png", "");
    TexParams* sampling = texture->AcquireTexParamsLock();
    sampling->MinFilter = TexParams::MN_LINEAR_LINEAR;
    // Set to the high level on purpose: the load is to replace it with the middle one together
    // with the filter, not keep what was stored.
    sampling->Anisotropy = TexParams::AN_HIGH;
    texture->ReleaseTexParamsLock();
    const Ptr<Object> loaded = LoadOne(SaveOne(texture));
    LTexture* copy = As<LTexture>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTexParams().MinFilter, TexParams::MN_ANISOTROPIC);
    EXPECT_EQ(copy->GetTexParams().Anisotropy, TexParams::AN_MEDIUM);
    TexParams expected;
    expected.MinFilter = TexParams::MN_ANISOTROPIC;
    // The hash has to match the replaced filter; one computed from the stored words before the
    // change would be out of date.
    EXPECT_EQ(copy->GetTexParamsHash(), expected.ComputeHash());
}

TEST(LTexture, OneMinusSourceAlphaAsAnRgbOperandIsWarnedAndKept)
{
    Ptr<LTexture> texture = FileTexture("a.png", "");
    BlendParams* blending = texture->AcquireBlendParamsLock();
    // The value lies within the operand table, so it costs only a warning and the texture loads
    // with it unchanged.
    blending->Combine[BlendParams::CW_RGB_OPERAND0 + 2] = BlendParams::CO_ONE_MINUS_SRC_ALPHA;
    texture->ReleaseBlendParamsLock();
    LogCapture log;
    const Ptr<Object> loaded = LoadOne(SaveOne(texture));
    LTexture* copy = As<LTexture>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(log.Contains("Warning, using the ONE_MINUS_SRC_ALPHA parameter will lead to an error under DX on "
                             "older ATI graphics cards."));
    EXPECT_EQ(copy->GetBlendParams().Combine[BlendParams::CW_RGB_OPERAND0 + 2], BlendParams::CO_ONE_MINUS_SRC_ALPHA);
}

TEST(LTexture, WordsOutsideTheirTablesFailTheLoad)
{
    // Offsets inside the record: mode 0, combine words from 20, the six
    // sampling words from 84, anisotropy 128, type 146.
    struct Case {
        size_t offset;
        int32_t value;
        bool loads;
    };
    // Combine word n is at 20 + 4 * n, so 28 is word 2, 52 is word 8 and 76 is word 14. Many rows
    // come in pairs, the highest allowed value next to the first one beyond it: 7 loads at offset
    // 20 and 8 does not.
    const Case cases[] = {
        {0, 6, false},   {0, -1, false},  {0, 5, true},    {20, 8, false},  {20, 7, true},   {28, 4, false},
        {28, 3, true},   {52, 4, false},  {76, 3, false},  {76, 2, true},   {84, 2, false},  {88, 4, false},
        {92, -1, false}, {96, 2, false},  {100, 7, false}, {100, 6, true},  {104, 6, false}, {104, 5, true},
        {128, 3, false}, {128, 2, true},  {146, 3, false}, {146, 2, true},
    };
    Ptr<LTexture> texture = FileTexture("a.png", "");
    texture->SetName("record-marker");
    const std::vector<uint8_t> bytes = SaveOne(texture);
    const size_t record = RecordOffset(bytes, "record-marker");
    // An offset of 0 would mean that the name was not found, and the writes below would then hit
    // the wrong bytes.
    ASSERT_GT(record, 0u);
    for (const Case& c : cases) {
        // Starts from the untouched bytes each time, so exactly one word differs and the result
        // can be put down to it.
        std::vector<uint8_t> changed = bytes;
        PutWord(changed, record + c.offset, c.value);
        LogCapture log;
        const Ptr<Object> loaded = LoadOne(changed);
        EXPECT_EQ(loaded != nullptr, c.loads) << "offset " << c.offset << " value " << c.value;
        if (!c.loads) {
            // Checks the reason as well, so a load that fails for some other cause does not pass
            // for a table check.
            EXPECT_TRUE(log.Contains("outside its table")) << "offset " << c.offset;
        }
    }
}

TEST(LTexture, CutRecordFailsTheLoad)
{
    Ptr<LTexture> texture = FileTexture("a.png", "");
    texture->SetName("record-marker");
    const std::vector<uint8_t> bytes = SaveOne(texture);
    const size_t record = RecordOffset(bytes, "record-marker");
    ASSERT_GT(record, 0u);
    // Cuts the 154-byte record before its first byte, in the middle of the combine words, and one
    // byte short of its end. Each must give no object instead of a partly filled texture.
    for (size_t keep : {size_t(0), size_t(60), size_t(153)}) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(record + keep));
        EXPECT_EQ(LoadOne(cut), nullptr) << keep;
    }
}

} // namespace LTextureTestLocal
