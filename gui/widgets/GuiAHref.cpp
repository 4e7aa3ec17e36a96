/*
 * Draws a link as a caption over one optional picture and shows its state by the caption's colour
 * alone. The constructor settles the colours and the link text; CreateSceneNode and ScaleWidth
 * then go straight to the GuiText versions, so GuiButton's state pictures and layout stay out of
 * it. Presses and hover still run through GuiButton, whose UpdateVisualState ends in the
 * ShowStateNode defined here.
 */
#include "gui/widgets/GuiAHref.h"

#include "core/system/LogCategories.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiAttributeReader.h"
#include "gui/system/GuiFunctions.h"
#include "gui/system/GuiSystem.h"
#include "gui/widgets/GuiWidgetTools.h"
#include "render/states/AlphaState.h"
#include "render/states/MaterialState.h"
#include "scene/Node.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiAHref, "Ro3.GuiAHref", GuiButton);

GuiAHref::GuiAHref(GuiDialog* owner, TiXmlElement* xml)
    : GuiButton(owner, xml), mBackgroundNode(), mLink(), mLinkColor(GetColor()), mHoverColor(GetColor()),
      mBackgroundAspect(1.0f)
{
    String source("textback");
    String colorName("link");
    String hoverName("hover");
    String selectedName;
    if (GuiAttributeReader* reader = GetAttributeReader()) {
        reader->ReadString(&source, "src", false);
        reader->ReadString(&colorName, "color", false);
        reader->ReadString(&hoverName, "hover", false);
        // Preset with the hover name, so a link without "colorSelected" shows its hover colour
        // when selected.
        selectedName = hoverName;
        reader->ReadString(&selectedName, "colorSelected", false);
    } else {
        selectedName = hoverName;
    }
    SetSource(source);
    SetMaxLines(1);
    if (GuiDialog* dialog = GetOwner()) {
        // A lookup that misses gives its key back: the id's own text then.
        if (!dialog->GetText(mLink, GetId() + "_href") || mLink.empty())
            dialog->GetText(mLink, GetId());
    }
    ColorRGBA selected = GetColor();
    if (GuiSystem* gui = GetGuiSystem()) {
        gui->GetColor(mLinkColor, colorName, nullptr);
        gui->GetColor(mHoverColor, hoverName, nullptr);
        gui->GetColor(selected, selectedName, nullptr);
    }
    SetColorSelected(selected);
    SetShadow(false, GetShadowColor());
    SetColor(mLinkColor);
}

Ptr<Node> GuiAHref::CreateSceneNode()
{
    Ptr<Node> node = GuiText::CreateSceneNode();
    node->SetName(String("<a id=\"") + GetId() + "\">");
    mBackgroundNode = new Node(1, 1);
    mBackgroundNode->SetName("background");
    GuiSystem* gui = GetGuiSystem();
    Ptr<Node> picture = gui != nullptr ? gui->GetElementSceneObject(GetSource(), this) : Ptr<Node>();
    if (picture) {
        mBackgroundNode->AttachChild(picture.Get());
        mBackgroundNode->SetGlobalState(MakeBlendingAlpha().Get());
        mBackgroundNode->SetGlobalState(MakeAmbientMaterial(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f)).Get());
        Vector3f extent(0.0f, 0.0f, 0.0f);
        ComputeSceneSize(picture.Get(), extent);
        // A picture 4 wide and 2 high gives 2, so a link 0.5 wide without a height becomes 0.25
        // high. A flat or unmeasured picture counts as square.
        const float aspect = extent.y > 0.0f ? extent.x / extent.y : 0.0f;
        mBackgroundAspect = aspect > 0.0f ? aspect : 1.0f;
        SetAspect(mBackgroundAspect);
        if (GetHeight() <= 0.0f)
            SetSize(GetWidth(), GetWidth() / mBackgroundAspect);
    } else {
        LogWarningTo(gLogGui, "GuiAHref: SceneObject not found: %s", GetSource().GetText());
    }
    node->AttachChild(mBackgroundNode.Get());
    return node;
}

float GuiAHref::ScaleWidth(float factor)
{
    const float height = GuiText::ScaleWidth(factor);
    // The node is null until CreateSceneNode has run. With aspect 2 and height 0.25 the y scale is
    // 0.5, which brings a picture 1 wide and 0.5 high to exactly 0.25.
    if (mBackgroundNode)
        mBackgroundNode->GetLocal().SetScale(Vector3f(GetWidth(), GetAspect() * GetHeight(), 1.0f));
    return height;
}

// UpdateVisualState sets the caption colour before it calls this, so the colour chosen here wins.
// A selected link without the pointer over it falls to the last branch and shows the link colour.
void GuiAHref::ShowStateNode(int32_t index)
{
    // Colour in place of pictures; the link's own colours stay as they are.
    if (index == STATE_OVER)
        GuiText::SetColor(mHoverColor);
    else if (index == STATE_DOWN_OVER)
        GuiText::SetColor(GetColorSelected());
    else
        GuiText::SetColor(mLinkColor);
}

} // namespace Ro3
