/*
 * Places child elements in two passes, widths first and heights second. ScaleWidth turns fractions
 * of the available width into sizes, scales the children, sets their X and ends by calling
 * ExpandHeight, which hands out free height and sets their Y. Both passes walk the children in
 * groups from CollectGroup: one child at a time when layered, otherwise the children of one layer,
 * and the groups lie over each other. Borders and spacing are members that ScaleWidth rewrites and
 * ExpandHeight reads, so ScaleWidth has to run first.
 */
#include "gui/layout/GuiLayout.h"

#include "gui/elements/GuiAttributeReader.h"
#include "gui/system/GuiFunctions.h"
#include "render/states/MaterialState.h"
#include "scene/Node.h"

#include <algorithm>
#include <cfloat>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiLayout, "Ro3.GuiLayout", GuiContainer);

namespace {

// The order of the strings is part of the code: the constructor compares the value read for spread
// with 1, the position of "yes". A change here must go together with the values compared.
const char* const kHAlignValues[] = {"left", "center", "right", "spread"};
const char* const kVAlignValues[] = {"top", "center", "bottom", "spread"};
const char* const kDirectionValues[] = {"layered", "vertical", "horizontal"};
const char* const kSpreadValues[] = {"no", "yes"};

const ColorRGBA kFrameColor(0.0f, 1.0f, 0.0f, 1.0f);
const ColorRGBA kFrameHoverColor(1.0f, 1.0f, 1.0f, 1.0f);

} // namespace

GuiLayout::GuiLayout(GuiDialog* owner, TiXmlElement* xml, int32_t defaultDirection)
    : GuiContainer(owner, xml), mHAlign(HALIGN_LEFT), mVAlign(VALIGN_TOP), mBorderLeft(0.0f), mBorderRight(0.0f),
      mBorderTop(0.0f), mBorderBottom(0.0f), mTemplateBorderLeft(0.0f), mTemplateBorderRight(0.0f),
      mTemplateBorderTop(0.0f), mTemplateBorderBottom(0.0f), mSpacing(0.0f), mDirection(defaultDirection)
{
    GuiAttributeReader* reader = GetAttributeReader();
    if (reader == nullptr)
        return;
    reader->ReadEnum(&mHAlign, "halign", kHAlignValues, 4, false, HALIGN_LEFT);
    reader->ReadEnum(&mVAlign, "valign", kVAlignValues, 4, false, VALIGN_TOP);
    // The common border is laid on all four sides first, so that a side's own attribute, read
    // afterwards, can replace it.
    float border = 0.0f;
    reader->ReadFloat(&border, "border", false, -FLT_MAX, FLT_MAX);
    mBorderLeft = border;
    mBorderRight = border;
    mBorderTop = border;
    mBorderBottom = border;
    reader->ReadFloat(&mBorderLeft, "borderLeft", false, -FLT_MAX, FLT_MAX);
    reader->ReadFloat(&mBorderRight, "borderRight", false, -FLT_MAX, FLT_MAX);
    reader->ReadFloat(&mBorderTop, "borderTop", false, -FLT_MAX, FLT_MAX);
    reader->ReadFloat(&mBorderBottom, "borderBottom", false, -FLT_MAX, FLT_MAX);
    // The borders as read are kept apart because ScaleWidth overwrites the working ones. Scaling
    // those in place would multiply them again at every layout.
    mTemplateBorderLeft = mBorderLeft;
    mTemplateBorderRight = mBorderRight;
    mTemplateBorderTop = mBorderTop;
    mTemplateBorderBottom = mBorderBottom;
    reader->ReadFloat(&mSpacing, "spacing", false, -FLT_MAX, FLT_MAX);
    reader->ReadEnum(&mDirection, "direction", kDirectionValues, 3, false, defaultDirection);
    int32_t spread = 0;
    reader->ReadEnum(&spread, "spread", kSpreadValues, 2, false, 0);
    // Spread acts along the direction, so the direction must have been read by now. It overrides
    // the alignment on that axis and does nothing for a layered layout.
    if (spread == 1) {
        if (mDirection == DIRECTION_VERTICAL)
            mVAlign = VALIGN_SPREAD;
        else if (mDirection == DIRECTION_HORIZONTAL)
            mHAlign = HALIGN_SPREAD;
    }
}

// Returns false when the layer was handled before; members is then empty, but next is still set,
// so the caller's loop moves on. For layers 0, 0, 1, 0 the call at index 0 gives members 0, 1 and
// 3, groupSize 2 (the unbroken run) and next 2; the call at index 3 returns false.
bool GuiLayout::CollectGroup(int32_t first, Array<GuiElement*>& members, int32_t& groupSize, int32_t& next,
                             std::vector<int32_t>& layersDone) const
{
    const Array<GuiElement*>& children = GetChildren();
    members.SetQuantity(0);
    if (mDirection == DIRECTION_LAYERED) {
        members.Append(children[first]);
        groupSize = 1;
        next = first + 1;
        return true;
    }
    const int32_t layer = children[first]->GetLayer();
    next = first + 1;
    while (next < children.GetQuantity() && children[next]->GetLayer() == layer)
        ++next;
    groupSize = next - first;
    if (std::find(layersDone.begin(), layersDone.end(), layer) != layersDone.end())
        return false;
    layersDone.push_back(layer);
    for (int32_t i = 0; i < children.GetQuantity(); ++i)
        if (children[i]->GetLayer() == layer)
            members.Append(children[i]);
    return true;
}

float GuiLayout::ScaleWidth(float availableWidth)
{
    const float pixelX = GetPixelAspectPerHeight();
    const float pixelY = GetPixelHeight();
    const float requestedWidth = GetRequestedWidth();
    // The requested width is a fraction: 0.5 of an available 0.8 gives 0.4. Zero or less takes the
    // full 0.8.
    const float width = availableWidth * (requestedWidth > 0.0f ? requestedWidth : 1.0f);
    SetSize(width, std::max(GetRequestedHeight(), pixelY));

    // Top and bottom borders also scale with the available width, so equal fractions give equally
    // thick borders on all sides.
    mBorderLeft = mTemplateBorderLeft * availableWidth;
    mBorderRight = mTemplateBorderRight * availableWidth;
    mBorderTop = mTemplateBorderTop * availableWidth;
    mBorderBottom = mTemplateBorderBottom * availableWidth;
    const float inner = width - mBorderLeft - mBorderRight;
    float contentHeight = pixelY;

    Array<GuiElement*> members(0, 1);
    std::vector<int32_t> layersDone;
    const int32_t childCount = GetChildren().GetQuantity();
    for (int32_t first = 0; first < childCount;) {
        int32_t groupSize = 0;
        int32_t next = 0;
        const bool fresh = CollectGroup(first, members, groupSize, next, layersDone);
        first = next;
        if (!fresh)
            continue;

        if (mDirection == DIRECTION_HORIZONTAL) {
            float taken = 0.0f;
            int32_t others = 0;
            for (GuiElement* child : members) {
                if (child->GetRequestedWidth() > 0.0f)
                    taken += child->GetRequestedWidth();
                else
                    ++others;
            }
            // Children without a width split what the others leave. With 0.4, 0 and 0 the first
            // gets (1 - 0.4) / 2 = 0.3 and the second (1 - 0.7) / 1 = 0.3. The share is stored in
            // the child, so a later pass sees it as a requested width.
            for (GuiElement* child : members) {
                if (child->GetRequestedWidth() > 0.0f || others <= 0)
                    continue;
                const float share = (1.0f - taken) / static_cast<float>(others);
                child->SetRequestedWidth(share);
                taken += share;
                --others;
            }
        }

        // The extent of the group: summed along the direction, the largest child across it. A
        // child's width is read only after its ScaleWidth has set it.
        float rx = pixelX;
        float ry = pixelY;
        for (GuiElement* child : members) {
            const float h = child->ScaleWidth(inner);
            if (mDirection == DIRECTION_HORIZONTAL)
                rx += child->GetWidth();
            else
                rx = std::max(rx, child->GetWidth());
            if (child->IgnoresLayoutHeight())
                continue;
            if (mDirection == DIRECTION_VERTICAL)
                ry += h;
            else
                ry = std::max(ry, h);
        }

        if (groupSize > 1) {
            if (mHAlign == HALIGN_SPREAD && mDirection == DIRECTION_HORIZONTAL)
                mSpacing = (width - mBorderLeft - mBorderRight - rx) / static_cast<float>(groupSize - 1);
            // Uses the height known so far; ExpandHeight works the gap out again once the final
            // height is set.
            if (mVAlign == VALIGN_SPREAD && mDirection == DIRECTION_VERTICAL)
                mSpacing = (GetHeight() - mBorderTop - mBorderBottom - ry) / static_cast<float>(groupSize - 1);
            // Content larger than the room would give a negative gap and make the children
            // overlap; with zero they run past the edge instead.
            if (mSpacing < 0.0f)
                mSpacing = 0.0f;
            if (mDirection == DIRECTION_VERTICAL)
                ry += static_cast<float>(groupSize - 1) * mSpacing;
            else if (mDirection == DIRECTION_HORIZONTAL)
                rx += static_cast<float>(groupSize - 1) * mSpacing;
        }
        // Groups share the same area, so the tallest one decides the height, not their sum.
        contentHeight = std::max(contentHeight, ry);

        // With an inner width of 0.8 and a group 0.6 wide, the group starts 0, 0.1 or 0.2 after
        // the left border for left, center and right.
        float x0 = mBorderLeft;
        if (mHAlign == HALIGN_CENTER)
            x0 += (inner - rx) / 2.0f;
        else if (mHAlign == HALIGN_RIGHT)
            x0 += inner - rx;
        for (GuiElement* child : members) {
            if (mDirection == DIRECTION_HORIZONTAL) {
                child->SetX(x0);
                x0 += child->GetWidth() + mSpacing;
            } else if (mHAlign == HALIGN_CENTER) {
                child->SetX(x0 + (rx - child->GetWidth()) / 2.0f);
            } else if (mHAlign == HALIGN_RIGHT) {
                child->SetX(x0 + rx - child->GetWidth());
            } else {
                child->SetX(x0);
            }
        }
    }

    // Comes after the loop because it reads the heights the children got from ScaleWidth. It takes
    // the outer height, borders included.
    ExpandHeight(mBorderTop + contentHeight + mBorderBottom);

    if (Spatial* frame = GetDebugFrame()) {
        frame->GetLocal().SetTranslate(Vector3f(mBorderLeft, mBorderTop, 0.0f));
        frame->GetLocal().SetScale(Vector3f(std::max(inner, pixelX),
                                            std::max(GetHeight() - mBorderTop - mBorderBottom, pixelY), 1.0f));
    }
    return GetHeight();
}

bool GuiLayout::ExpandHeight(float h)
{
    const float pixelY = GetPixelHeight();
    h = std::max(h, pixelY);
    // The height only grows here: a smaller h leaves the present height, and the children are
    // still placed again.
    SetSize(GetWidth(), std::max(GetHeight(), h));
    const float innerHeight = GetHeight() - mBorderTop - mBorderBottom;

    Array<GuiElement*> members(0, 1);
    std::vector<int32_t> layersDone;
    const int32_t childCount = GetChildren().GetQuantity();
    for (int32_t first = 0; first < childCount;) {
        int32_t groupSize = 0;
        int32_t next = 0;
        const bool fresh = CollectGroup(first, members, groupSize, next, layersDone);
        first = next;
        if (!fresh)
            continue;

        float extent = pixelY;
        for (GuiElement* child : members) {
            if (mDirection == DIRECTION_VERTICAL)
                extent += child->GetHeight();
            else
                extent = std::max(extent, child->GetHeight());
        }
        if (mDirection == DIRECTION_VERTICAL && groupSize > 1) {
            // When the content fits, the gaps use up the free height, so the shares computed below
            // come out as about zero.
            if (mVAlign == VALIGN_SPREAD) {
                mSpacing = (innerHeight - extent) / static_cast<float>(groupSize - 1);
                if (mSpacing < 0.0f)
                    mSpacing = 0.0f;
            }
            extent += static_cast<float>(groupSize - 1) * mSpacing;
        }

        float y0 = mBorderTop;
        if (mVAlign == VALIGN_CENTER)
            y0 += (innerHeight - extent) / 2.0f;
        else if (mVAlign == VALIGN_BOTTOM)
            y0 += innerHeight - extent;

        // Children without height share the free height: j counts down the ones left.
        int32_t j = groupSize;
        for (GuiElement* child : members) {
            const float childHeight = child->GetHeight();
            if (mDirection == DIRECTION_VERTICAL)
                child->SetY(y0);
            else if (mVAlign == VALIGN_CENTER)
                child->SetY(y0 + (extent - childHeight) / 2.0f);
            else if (mVAlign == VALIGN_BOTTOM)
                child->SetY(y0 + extent - childHeight);
            else
                child->SetY(y0);
            // The share is worked out anew for each child from what is still free. With an inner
            // height of 1.0 and children of 0.4, none and none (leaving out the pixel minimum),
            // the second gets 0.6 / 2 = 0.3 and the third 0.3 / 1 = 0.3. A layered child is alone
            // in its group and gets all of it.
            const float share = j > 0 ? (innerHeight - extent) / static_cast<float>(j) : 0.0f;
            // One pixel or less counts as having no height, since a layout without content is
            // given a pixel rather than zero.
            if (childHeight <= pixelY)
                child->ExpandHeight(childHeight + share);
            else
                child->ExpandHeight(childHeight);
            // Adds what the child really grew by, which its own ExpandHeight decides, so the next
            // share and position rest on actual sizes.
            extent += child->GetHeight() - childHeight;
            if (mDirection == DIRECTION_VERTICAL)
                y0 = child->GetY() + child->GetHeight() + mSpacing;
            --j;
        }
    }
    return true;
}

Ptr<Node> GuiLayout::CreateSceneNode()
{
    Ptr<Node> node(new Node(1, 1));
    node->SetName("<layout>");
    // CreateDebugFrame is passed only a color, so the element must already have its node if the
    // frame is to hang below it.
    SetSceneNode(node.Get());
    CreateDebugFrame(kFrameColor);
    return node;
}

void GuiLayout::SetDebugFrameColor(const ColorRGBA& color)
{
    Spatial* frame = GetDebugFrame();
    if (frame == nullptr)
        return;
    MaterialState* material = dynamic_cast<MaterialState*>(frame->GetGlobalState(GlobalState::MATERIAL));
    // Diffuse speaks for all four colors, as they are written together below. This spares the
    // writes when the hover state has not changed.
    if (material == nullptr || material->Diffuse == color)
        return;
    material->Emissive = color;
    material->Ambient = color;
    material->Diffuse = color;
    material->Specular = color;
}

bool GuiLayout::OnInputEvent(Event* event)
{
    // The frame is colored before the children see the event, because a child that takes it ends
    // the base call early. The result stays that of the container.
    if (GetDebugFrame() != nullptr && AcceptsInputEvent(event))
        SetDebugFrameColor(IsMouseInside(event) ? kFrameHoverColor : kFrameColor);
    return GuiContainer::OnInputEvent(event);
}

} // namespace Ro3
