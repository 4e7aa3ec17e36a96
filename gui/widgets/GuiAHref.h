#pragma once
// A text link (tag a): a button without state pictures that shows its state
// by colour (link, hover, selected) over an optional background picture, and
// carries the link text its action handlers read.
#include "gui/widgets/GuiButton.h"

#include <string>

namespace Ro3 {

class GuiAHref : public GuiButton {
    RO3_DECLARE_RTTI
public:
    GuiAHref(GuiDialog* owner, TiXmlElement* xml);

    virtual std::wstring GetLink() const { return mLink; }

    Ptr<Node> CreateSceneNode() override;
    float ScaleWidth(float factor) override;
    void ShowStateNode(int32_t index) override;

    const ColorRGBA& GetLinkColor() const { return mLinkColor; }
    const ColorRGBA& GetHoverColor() const { return mHoverColor; }
    Node* GetBackgroundNode() const { return mBackgroundNode.Get(); }

private:
    Ptr<Node> mBackgroundNode;
    std::wstring mLink;
    ColorRGBA mLinkColor;
    ColorRGBA mHoverColor;
    float mBackgroundAspect;
};

} // namespace Ro3
