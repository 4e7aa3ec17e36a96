#pragma once
// The container of the tags "tr" (horizontal), "td" and "layout" (vertical):
// sizes and places its children in a width pass and a height pass, with
// borders, spacing, alignment and spread distribution. Dialogs derive from it.
// Children are taken in groups of directly following children on one layer.
#include "gui/layout/GuiContainer.h"

namespace Ro3 {

class GuiLayout : public GuiContainer {
    RO3_DECLARE_RTTI
public:
    enum HAlign : int32_t { HALIGN_LEFT = 0, HALIGN_CENTER = 1, HALIGN_RIGHT = 2, HALIGN_SPREAD = 3 };
    enum VAlign : int32_t { VALIGN_TOP = 0, VALIGN_CENTER = 1, VALIGN_BOTTOM = 2, VALIGN_SPREAD = 3 };
    enum Direction : int32_t { DIRECTION_LAYERED = 0, DIRECTION_VERTICAL = 1, DIRECTION_HORIZONTAL = 2 };

    // The factory of "tr" passes horizontal, those of "td" and "layout" vertical.
    GuiLayout(GuiDialog* owner, TiXmlElement* xml, int32_t defaultDirection);

    // Width pass: sizes the children to the inner width, places them across and
    // ends with the height pass; the layout's height.
    float ScaleWidth(float availableWidth) override;
    // Height pass: grows to h, places the children down and hands out free height; true.
    bool ExpandHeight(float h) override;
    // The node "<layout>" with a green debug frame.
    Ptr<Node> CreateSceneNode() override;
    // The debug frame turns white while the pointer is inside, then the children get the event.
    bool OnInputEvent(Event* event) override;

    int32_t GetHAlign() const { return mHAlign; }
    int32_t GetVAlign() const { return mVAlign; }
    float GetBorderLeft() const { return mBorderLeft; }
    float GetBorderRight() const { return mBorderRight; }
    float GetBorderTop() const { return mBorderTop; }
    float GetBorderBottom() const { return mBorderBottom; }
    float GetSpacing() const { return mSpacing; }
    int32_t GetDirection() const { return mDirection; }

protected:
    void SetHAlign(int32_t halign) { mHAlign = halign; }
    void SetVAlign(int32_t valign) { mVAlign = valign; }
    void SetDirection(int32_t direction) { mDirection = direction; }

private:
    // The children one pass treats for the group starting at child `first`,
    // and the group's size; false when an earlier group of the pass has laid
    // out that layer already (each layer once per pass: children of
    // alternating layers would otherwise be laid out once per group of their
    // layer at every level below, a cost that grows as a power of the depth).
    bool CollectGroup(int32_t first, Array<GuiElement*>& members, int32_t& groupSize, int32_t& next,
                      std::vector<int32_t>& layersDone) const;
    void SetDebugFrameColor(const ColorRGBA& color);

    int32_t mHAlign;
    int32_t mVAlign;
    float mBorderLeft;
    float mBorderRight;
    float mBorderTop;
    float mBorderBottom;
    // The borders as the template gives them; a width pass scales these.
    float mTemplateBorderLeft;
    float mTemplateBorderRight;
    float mTemplateBorderTop;
    float mTemplateBorderBottom;
    float mSpacing;
    int32_t mDirection;
};

} // namespace Ro3
