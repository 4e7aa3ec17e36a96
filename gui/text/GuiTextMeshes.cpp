// The glyph meshes of a text element: one mesh of quads per glyph-cache page
// a run uses, in pixels of the element's text node, with drop shadows.
#include "gui/text/GuiText.h"

#include "gui/fonts/GuiFont.h"
#include "gui/fonts/GuiFontManager.h"
#include "gui/system/GuiFunctions.h"
#include "core/text/TextConversion.h"
#include "gui/system/GuiSystem.h"
#include "render/LockableEffect.h"
#include "render/Renderer.h"
#include "render/states/AlphaState.h"
#include "render/states/MaterialState.h"
#include "render/textures/LTexture.h"
#include "scene/Node.h"
#include "scene/geometry/IndexInterface.h"
#include "scene/geometry/LMesh.h"
#include "scene/geometry/VertexDeclaration.h"
#include "scene/geometry/VertexInterface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Ro3 {

namespace {
using VD = VertexDeclaration;

// What one page's mesh gathers during a build.
struct PageSlot {
    int32_t page = -1;
    int32_t glyphCount = 0;
    Ptr<LTexture> texture;
    std::vector<Vector3f> positions;
    std::vector<Vector2f> coordinates;
    std::vector<int32_t> indices;
    int32_t quads = 0;
    Ptr<LMesh> mesh;
};

String SlotName(const char* prefix, size_t slot)
{
    // By number: a text may meet more pages than there are characters. Written
    // by hand: every text builds its names, and a formatted print cost more
    // than the rest of the lookup.
    char name[48];
    size_t length = std::strlen(prefix);
    if (length > sizeof(name) - 24)
        length = sizeof(name) - 24;
    std::memcpy(name, prefix, length);
    char digits[24];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + slot % 10);
        slot /= 10;
    } while (slot != 0);
    while (count > 0)
        name[length++] = digits[--count];
    name[length] = 0;
    return String(name);
}

Ptr<MaterialState> ColorMaterial(const char* name, const ColorRGBA& color)
{
    Ptr<MaterialState> material(new MaterialState());
    material->Ambient = color;
    material->Diffuse = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    material->SetName(name);
    return material;
}

// The integer part of a pixel position, for any value: a pen that starts
// far outside (an absurd width or size) still adds advances without overflow.
int64_t PixelOf(float value)
{
    constexpr float kFar = 1099511627776.0f;
    if (std::isnan(value))
        return 0;
    return static_cast<int64_t>(std::clamp(value, -kFar, kFar));
}

PageSlot* FindSlot(std::vector<PageSlot>& slots, int32_t page)
{
    for (PageSlot& slot : slots)
        if (slot.page == page)
            return &slot;
    return nullptr;
}

// The character drawn for ch: itself, "?" when the font has no glyph for
// it, or 0 when "?" has none either (nothing is drawn).
wchar_t DrawnCharacter(GuiFont& font, wchar_t character, GuiGlyph& glyph)
{
    if (font.GetGlyph(glyph, character))
        return character;
    if (font.GetGlyph(glyph, L'?'))
        return L'?';
    return 0;
}

void WriteIndex(const VertexAccess& access, int32_t i, int32_t value)
{
    if (access.GetType() == VD::TYPE_SHORT1)
        *access.Get<uint16_t>(i) = static_cast<uint16_t>(value);
    else
        *access.Get<int32_t>(i) = value;
}

Ptr<LMesh> CreatePageMesh(const PageSlot& slot)
{
    const int32_t vertexCount = 4 * slot.glyphCount;
    Ptr<VD> positions(new VD());
    positions->AddElement(VD::USAGE_POSITION, VD::TYPE_FLOAT3, 0, VD::HINT_DYNAMIC_WRITE);
    Ptr<VD> coordinates(new VD());
    coordinates->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 0, VD::HINT_DYNAMIC_WRITE);
    Ptr<LMesh> mesh(new LMesh(new IndexInterface(IndexBuffer::HINT_DYNAMIC_WRITE, 6 * slot.glyphCount),
                              new VertexInterface(positions.Get(), vertexCount)));
    Ptr<LockableEffect> effect(new LockableEffect(new VertexInterface(coordinates.Get(), vertexCount), nullptr));
    effect->AppendTexture(slot.texture.Get());
    mesh->AttachEffect(effect.Get());
    return mesh;
}

// The mesh's texture: the first texture of its first effect, or null.
LTexture* MeshTexture(LMesh* mesh)
{
    LockableEffect* effect = mesh != nullptr ? mesh->GetEffect(0) : nullptr;
    return effect != nullptr ? effect->GetTexture(0) : nullptr;
}

void FillPageMesh(const PageSlot& slot)
{
    LMesh* mesh = slot.mesh.Get();
    VertexInterface* vertices = mesh->GetVertices();
    const int32_t vertexCapacity = vertices->GetMaxVertexQuantity();
    if (VertexAccess* access =
            vertices->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, 0, vertexCapacity, false)) {
        const int32_t count = std::min<int32_t>(static_cast<int32_t>(slot.positions.size()), access->GetQuantity());
        for (int32_t i = 0; i < count; ++i)
            std::memcpy(access->GetElement(i), &slot.positions[static_cast<size_t>(i)].x, 3 * sizeof(float));
        vertices->ReleaseVertexAccess(access);
    }
    VertexInterface* own = mesh->GetEffect(0) != nullptr ? mesh->GetEffect(0)->GetVertexData() : nullptr;
    if (own != nullptr) {
        const int32_t ownCapacity = own->GetMaxVertexQuantity();
        if (VertexAccess* access =
                own->GetVertexAccess(VertexInterface::WRITE, VD::USAGE_TEXCOORD, 0, 0, ownCapacity, false)) {
            const int32_t count =
                std::min<int32_t>(static_cast<int32_t>(slot.coordinates.size()), access->GetQuantity());
            for (int32_t i = 0; i < count; ++i)
                std::memcpy(access->GetElement(i), &slot.coordinates[static_cast<size_t>(i)].x, 2 * sizeof(float));
            own->ReleaseVertexAccess(access);
        }
    }
    mesh->UpdateMS(false);
    IndexInterface* indices = mesh->GetIndices();
    const int32_t indexCapacity = indices->GetMaxIndexQuantity();
    if (VertexAccess* access = indices->GetIndexAccess(IndexInterface::WRITE, 0, indexCapacity, false)) {
        // A mesh kept from a longer text holds more indices than this build
        // writes: the rest become 0, so its old quads are not drawn again.
        for (int32_t i = 0; i < access->GetQuantity(); ++i) {
            const int32_t value =
                static_cast<size_t>(i) < slot.indices.size() ? slot.indices[static_cast<size_t>(i)] : 0;
            WriteIndex(*access, i, value);
        }
        indices->ReleaseIndexAccess(access);
    }
}

} // namespace

void GuiText::BuildRunMeshes(TextRun& run, float z, float y)
{
    run.inked = false;
    Node* elementNode = GetSceneNode();
    Node* textNode = GetContentNode();
    if (elementNode == nullptr || textNode == nullptr)
        return;
    if (textNode->GetParent() == nullptr)
        elementNode->AttachChild(textNode);
    if (!run.node) {
        run.node = new Node(1, 1);
        run.node->SetName("TextUnit");
        textNode->AttachChild(run.node.Get());
    }
    Node* runNode = run.node.Get();
    // A new run node has no meshes of an earlier build to find by name.
    const bool hadMeshes = runNode->GetQuantity() > 0;

    Ptr<GuiFont> font = run.style == mStyle ? GetFont() : Ptr<GuiFont>();
    if (!font) {
        if (GuiFontManager* manager = GetFontManager())
            font = manager->GetFont(mFontName, run.style, mFontSize);
    }
    if (!font)
        return;

    // Slots in the order the run first meets their pages, each counting the
    // glyphs it will draw: "?" for a character without a glyph, nothing when
    // "?" has none either.
    std::vector<PageSlot> slots;
    for (const std::wstring& line : run.lines) {
        for (wchar_t character : line) {
            if (character == 0)
                break;
            GuiGlyph glyph;
            if (DrawnCharacter(*font, character, glyph) == 0)
                continue;
            PageSlot* slot = FindSlot(slots, glyph.page);
            if (slot == nullptr) {
                slots.emplace_back();
                slot = &slots.back();
                slot->page = glyph.page;
                if (GuiFontManager* manager = GetFontManager())
                    slot->texture = manager->GetPageTexture(glyph.page);
            }
            slot->glyphCount += 1;
        }
    }
    for (size_t j = 0; j < slots.size(); ++j) {
        PageSlot& slot = slots[j];
        Spatial* existing = hadMeshes ? runNode->GetChildByName(SlotName("text", j)) : nullptr;
        LMesh* mesh = existing != nullptr && existing->IsDerived(LMesh::TYPE) ? static_cast<LMesh*>(existing) : nullptr;
        // A kept mesh must hold the glyphs and sample the slot's page: the
        // pages a text meets first can change from one build to the next.
        if (existing != nullptr &&
            (mesh == nullptr || mesh->GetIndices() == nullptr ||
             mesh->GetIndices()->GetMaxIndexQuantity() < 6 * slot.glyphCount ||
             MeshTexture(mesh) != slot.texture.Get())) {
            existing->DetachFromParent();
            if (Spatial* shadow = runNode->GetChildByName(SlotName("shadow", j)))
                shadow->DetachFromParent();
            mesh = nullptr;
        }
        slot.mesh = mesh;
        slot.positions.assign(static_cast<size_t>(4 * slot.glyphCount), Vector3f(0.0f, 0.0f, 0.0f));
        slot.coordinates.assign(static_cast<size_t>(4 * slot.glyphCount), Vector2f(0.0f, 0.0f));
        slot.indices.assign(static_cast<size_t>(6 * slot.glyphCount), 0);
    }
    // Meshes of slots an earlier build had and this one has not would show
    // their old glyphs.
    for (size_t j = slots.size(); hadMeshes; ++j) {
        Spatial* stale = runNode->GetChildByName(SlotName("text", j));
        Spatial* staleShadow = runNode->GetChildByName(SlotName("shadow", j));
        if (stale == nullptr && staleShadow == nullptr)
            break;
        if (stale != nullptr)
            stale->DetachFromParent();
        if (staleShadow != nullptr)
            staleShadow->DetachFromParent();
    }

    const float screenHeight = static_cast<float>(GetWindowHeight());
    const float pixelAspect = GetPixelAspect();
    const float pixelsPerUnit = pixelAspect * screenHeight;
    const float width = GetWidth();
    const float height = GetHeight();
    uint32_t shownLines = mLineCount;
    if (mMaxLines != 0 && mMaxLines < mLineCount)
        shownLines = mMaxLines;
    // Lines are placed fontSize apart, but aligned as if 1.2 fontSize.
    float top = y;
    if (mVAlign == VALIGN_CENTER)
        top = y + (height - mFontSize * static_cast<float>(shownLines) * 1.2f) / 2.0f;
    else if (mVAlign == VALIGN_BOTTOM)
        top = y + (height - mFontSize * static_cast<float>(shownLines) * 1.2f);

    // Where the run stands among the element's runs: a centred or right
    // aligned line that later runs continue is aligned on all its pieces.
    size_t runIndex = mRuns.size();
    for (size_t i = 0; i < mRuns.size(); ++i)
        if (&mRuns[i] == &run)
            runIndex = i;
    const bool firstRun = runIndex == 0 || runIndex == mRuns.size();

    float inkPixels[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float lineTop = top;
    for (size_t li = 0; li < run.lines.size(); ++li) {
        if (height < lineTop)
            break;
        const std::wstring& line = run.lines[li];
        if (li != 0)
            mLineX = 0.0f;
        float lineWidth = font->MeasureText(line);
        const bool lastLine = li + 1 == run.lines.size();
        if (lastLine && (mHAlign == HALIGN_CENTER || mHAlign == HALIGN_RIGHT)) {
            for (size_t next = runIndex + 1; next < mRuns.size(); ++next) {
                const TextRun& following = mRuns[next];
                if (!following.lines.empty())
                    lineWidth += font->MeasureText(following.lines[0]);
                if (following.lines.size() >= 2)
                    break;
            }
        }
        // The first line of a later run goes on where the previous run's
        // line ended; that end already lies past the border.
        const bool continues = li == 0 && !firstRun;
        float x = continues ? mLineX : mBorder * width + mLineX;
        if (mHAlign == HALIGN_CENTER && !continues)
            x = (width - lineWidth) / 2.0f;
        else if (mHAlign == HALIGN_RIGHT && !continues)
            x = width - lineWidth - mBorder * width;

        const float baseline = (lineTop + mFontSize) * screenHeight;
        int64_t pen = PixelOf(pixelsPerUnit * x);
        bool first = true;
        wchar_t previous = 0;
        for (wchar_t character : line) {
            if (character == 0)
                break;
            GuiGlyph glyph;
            const wchar_t drawn = DrawnCharacter(*font, character, glyph);
            if (drawn == 0)
                continue;
            if (!first)
                pen += font->GetPairWidthPixel(drawn, previous);
            first = false;
            previous = drawn;
            PageSlot* slot = FindSlot(slots, glyph.page);
            if (slot == nullptr || slot->quads >= slot->glyphCount)
                continue;
            const float x0 = static_cast<float>(pen + glyph.left);
            const float y0 = static_cast<float>(PixelOf(baseline - static_cast<float>(glyph.top)));
            const float x1 = x0 + static_cast<float>(glyph.width);
            const float y1 = y0 + static_cast<float>(glyph.height);
            if (glyph.bitmapWidth > 0 && glyph.bitmapRows > 0) {
                const float ink[4] = {x0, y0, x0 + static_cast<float>(glyph.bitmapWidth),
                                      y0 + static_cast<float>(glyph.bitmapRows)};
                for (int side = 0; side < 4; ++side)
                    inkPixels[side] = !run.inked    ? ink[side]
                                      : side < 2    ? std::min(inkPixels[side], ink[side])
                                                    : std::max(inkPixels[side], ink[side]);
                run.inked = true;
            }
            const size_t vertex = static_cast<size_t>(4 * slot->quads);
            slot->positions[vertex + 0] = Vector3f(x0, y0, z);
            slot->positions[vertex + 1] = Vector3f(x1, y0, z);
            slot->positions[vertex + 2] = Vector3f(x0, y1, z);
            slot->positions[vertex + 3] = Vector3f(x1, y1, z);
            slot->coordinates[vertex + 0] = Vector2f(glyph.uLeft, glyph.vTop);
            slot->coordinates[vertex + 1] = Vector2f(glyph.uRight, glyph.vTop);
            slot->coordinates[vertex + 2] = Vector2f(glyph.uLeft, glyph.vBottom);
            slot->coordinates[vertex + 3] = Vector2f(glyph.uRight, glyph.vBottom);
            const int32_t m = 4 * slot->quads;
            const int32_t quad[6] = {m, m + 2, m + 1, m + 2, m + 3, m + 1};
            std::memcpy(&slot->indices[static_cast<size_t>(6 * slot->quads)], quad, sizeof(quad));
            slot->quads += 1;
        }
        if (!first)
            pen += font->GetCharWidthPixel(previous);
        mLineX = static_cast<float>(pen) / pixelsPerUnit;
        lineTop += mFontSize;
    }
    if (run.inked && pixelsPerUnit > 0.0f && screenHeight > 0.0f) {
        run.inkLeft = inkPixels[0] / pixelsPerUnit;
        run.inkTop = inkPixels[1] / screenHeight;
        run.inkRight = inkPixels[2] / pixelsPerUnit;
        run.inkBottom = inkPixels[3] / screenHeight;
    }

    for (size_t j = 0; j < slots.size(); ++j) {
        PageSlot& slot = slots[j];
        if (!slot.mesh && slot.texture) {
            slot.mesh = CreatePageMesh(slot);
            slot.mesh->SetName(SlotName("text", j));
            runNode->SetGlobalState(ColorMaterial("textMat", run.color).Get());
            Ptr<AlphaState> alpha(new AlphaState(true, AlphaState::SBF_SRC_ALPHA, AlphaState::DBF_ONE_MINUS_SRC_ALPHA,
                                                 false, GlobalState::CF_ALWAYS, 0.0f));
            alpha->SetName("textAlpha");
            runNode->SetGlobalState(alpha.Get());
        }
        if (slot.mesh)
            FillPageMesh(slot);
    }

    Renderer* renderer = Renderer::GetCurrent();
    for (size_t j = 0; j < slots.size(); ++j) {
        PageSlot& slot = slots[j];
        if (Spatial* old = hadMeshes ? runNode->GetChildByName(SlotName("shadow", j)) : nullptr)
            old->DetachFromParent();
        if (!mShadowEnabled || !slot.mesh)
            continue;
        Ptr<LMesh> shadow = CreateShadowMesh(slot.mesh.Get());
        shadow->SetName(SlotName("shadow", j));
        // Right before a text mesh kept from an earlier build, so that the
        // text draws over it; a new text mesh is appended after it below.
        int32_t index = runNode->GetQuantity();
        for (int32_t c = 0; c < runNode->GetQuantity(); ++c)
            if (runNode->GetChild(c) == slot.mesh.Get())
                index = c;
        runNode->InsertChild(index, shadow.Get());
        shadow->UpdateGS(0.0);
        if (renderer != nullptr)
            shadow->Bind(renderer, nullptr);
    }
    for (size_t j = 0; j < slots.size(); ++j) {
        PageSlot& slot = slots[j];
        if (!slot.mesh)
            continue;
        if (slot.mesh->GetParent() != runNode)
            runNode->InsertChild(runNode->GetQuantity(), slot.mesh.Get());
        if (renderer != nullptr)
            slot.mesh->Bind(renderer, nullptr);
    }
    runNode->CompactChildren();
    // The glyphs stay where the layout puts them on every renderer: the
    // Direct3D 9 renderer's layer keeps OpenGL's pixel centres, so a
    // half-pixel move there would put the texels between pixels.
    runNode->UpdateRS();
}

Ptr<LMesh> GuiText::CreateShadowMesh(LMesh* mesh)
{
    Ptr<LMesh> shadow(new LMesh(mesh->GetIndices(), mesh->GetVertices()));
    shadow->AttachEffect(mesh->GetEffect(0));
    const float offset = static_cast<float>(static_cast<int32_t>(0.003f * static_cast<float>(GetWindowHeight())));
    shadow->GetLocal().SetTranslate(Vector3f(offset, offset, 0.0f));
    shadow->SetGlobalState(ColorMaterial("shadowMat", mShadowColor).Get());
    return shadow;
}

} // namespace Ro3
