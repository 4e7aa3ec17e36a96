#pragma once
// The element of the tag "p" and the base of every element with a caption.
// It holds a wide text with a small inline markup ("<br/>" breaks a line,
// <b>, <i>, <e> and colour names of the GUI colour table open and close
// spans), splits it into runs of one colour and style, lets the font wrap
// each run into lines of the element's width (a run continues the line the
// previous one ended on), and draws the visible lines as glyph meshes, one
// per glyph-cache page and run, with optional drop shadows.
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "gui/elements/GuiElement.h"
#include "gui/text/TextRun.h"

#include <cstdint>
#include <string>
#include <vector>

class TiXmlElement;

namespace Ro3 {

class GuiFont;
class GuiFontManager;
class LMesh;
class Node;

class GuiText : public GuiElement {
    RO3_DECLARE_RTTI
public:
    enum HAlign : int32_t { HALIGN_LEFT = 0, HALIGN_CENTER = 1, HALIGN_RIGHT = 2 };
    enum VAlign : int32_t { VALIGN_TOP = 0, VALIGN_CENTER = 1, VALIGN_BOTTOM = 2 };
    enum Style : int32_t { STYLE_NORMAL = 0, STYLE_BOLD = 1, STYLE_ITALICS = 2, STYLE_BOLDITALICS = 3, STYLE_EMPHASIS = 4 };

    // Reads the text attributes (defaults from the GUI document's root and
    // the owner dialog) and the text: the "text" attribute, else the inner
    // XML written back as text, replaced by the dialog's text of the id when
    // the element has one.
    GuiText(GuiDialog* owner, TiXmlElement* xml);
    // Detaches the run nodes and the text node.
    ~GuiText() override;

    virtual const std::wstring& GetText() const { return mText; }
    // Scrolls: lays out and builds all runs again from that line on.
    virtual void SetFirstLine(uint32_t firstLine);
    virtual uint32_t GetFirstLine() const { return mFirstLine; }
    virtual uint32_t GetLineCount() const { return mLineCount; }
    virtual uint32_t GetMaxLines() const { return mMaxLines; }
    // How many lines the element shows at once: its line limit, or every
    // line of the text when it has none.
    virtual uint32_t GetVisibleLineCount() const { return mMaxLines != 0 ? mMaxLines : mLineCount; }
    // Takes effect at the next build.
    virtual void SetShadow(bool enabled, const ColorRGBA& color);
    // Every built run takes the one colour at once, and so do later texts.
    void SetTextColor(const ColorRGBA& color);
    // The element's colour; a text has no other than its text colour.
    virtual void SetColor(const ColorRGBA& color) { SetTextColor(color); }
    virtual ColorRGBA GetColor() const { return mTextColor; }
    // Parses the text into further runs without building them.
    virtual void AddText(const std::wstring& text);
    // A further run of text from a player or a server (a name, a message),
    // in the text colour and the element's style, shown as it stands: its
    // markup characters are text, now and whenever the element is laid out
    // again. Not built.
    virtual void AddPlainText(const std::wstring& text);
    virtual void AddPlainText(const std::wstring& text, const ColorRGBA& color);
    virtual void AddRun(const std::wstring& text, const ColorRGBA& color, int32_t style);
    virtual void ParseMarkup(const std::wstring& text, const ColorRGBA& baseColor);
    virtual void BuildMeshes();
    // 0 when onlyIfChanged and the text is the same (nothing done), else 1
    // after clearing, parsing and building.
    virtual int32_t SetText(const std::wstring& text, const ColorRGBA& color, bool onlyIfChanged);
    virtual int32_t SetText(const std::wstring& text, bool onlyIfChanged);
    // SetText for text from a player or a server: one run shown as it stands
    // (see AddPlainText); 0 when onlyIfChanged and it already shows so.
    virtual int32_t SetPlainText(const std::wstring& text, const ColorRGBA& color, bool onlyIfChanged);
    virtual int32_t SetPlainText(const std::wstring& text, bool onlyIfChanged);
    // Lines from a player or a server, each shown as it stands (see
    // AddPlainText), each beginning a line of its own.
    virtual void SetPlainLines(const std::vector<std::wstring>& lines);
    // A text of the string table (read as markup) with every marker in it
    // replaced by a value from outside, shown as it stands.
    virtual void SetTextWithPlainValue(const std::wstring& markup, const std::wstring& marker,
                                       const std::wstring& value);
    virtual void Clear();
    // Wraps the run with the font into its lines; the height of the lines kept.
    virtual float WrapRun(TextRun& run, GuiFont* font);
    virtual float LayoutRun(TextRun& run);
    // Builds a run of those lines in the element's colour and style; it
    // replaces the one an earlier call built and goes with Clear.
    virtual void BuildLines(const std::vector<std::wstring>& lines, float z, float y);
    // Turns the run's lines into glyph meshes below its node, in pixels of
    // the text node; y is the top of the run's first line in GUI units.
    virtual void BuildRunMeshes(TextRun& run, float z, float y);
    // A copy of a page mesh sharing its buffers, moved right and down by
    // 0.3 % of the screen height, in the shadow colour.
    virtual Ptr<LMesh> CreateShadowMesh(LMesh* mesh);
    using GuiElement::SnapToPixels;
    virtual void SnapToPixels(float& x, float& y);

    // The element's font, fetched once.
    Ptr<GuiFont> GetFont();
    // Cut to whole pixels; a new size fetches the font again.
    void SetFontSize(float size);
    float GetFontSize() const { return mFontSize; }
    const String& GetFontName() const { return mFontName; }
    int32_t GetStyle() const { return mStyle; }
    int32_t GetHAlign() const { return mHAlign; }
    int32_t GetVAlign() const { return mVAlign; }
    float GetBorder() const { return mBorder; }
    float GetOffsetY() const { return mOffsetY; }
    bool IsShadowEnabled() const { return mShadowEnabled; }
    const ColorRGBA& GetShadowColor() const { return mShadowColor; }
    const ColorRGBA& GetEmphasisColor() const { return mEmphasisColor; }
    uint32_t GetLastRunLines() const { return mLastRunLines; }
    bool GetShrinkToFit() const { return mShrinkToFit; }
    // With the ellipsis on (attribute ellipsis="yes") the text stands on one
    // line: a text wider than the element (a player's long name) is cut to
    // what fits and ends in an ellipsis, never wrapped onto a second line
    // nor drawn past the element into the next column.
    bool GetEllipsis() const { return mEllipsis; }
    // Takes effect at the next layout or text.
    void SetEllipsis(bool ellipsis) { mEllipsis = ellipsis; }
    // The text as it fits the width on one line in the font: itself when it
    // fits, else its longest start (without the spaces it ends in) followed
    // by an ellipsis; the ellipsis alone when not even one character fits.
    static std::wstring ShortenToWidth(const std::wstring& text, float width, GuiFont& font);
    // The room one line of the element gives its text: its width less the
    // border on both sides, in the units its font measures in.
    float GetLineWidth() const { return (1.0f - 2.0f * mBorder) * GetWidth(); }
    // ShortenToWidth with the element's own font and line width; the text
    // unchanged while the element has no font.
    std::wstring ShortenToLine(const std::wstring& text);
    void SetShrinkToFit(bool shrink) { mShrinkToFit = shrink; }
    const std::vector<TextRun>& GetRuns() const { return mRuns; }
    // The box the drawn glyphs of every run cover, in GUI units from the
    // element's top left (see TextRun); false when no glyph is drawn.
    bool GetInkBox(float& left, float& top, float& right, float& bottom) const;
    Node* GetTextNode() const { return GetContentNode(); }

    float ScaleWidth(float factor) override;
    Ptr<Node> CreateSceneNode() override;

protected:
    // Wraps and builds the text on that width; the height.
    float LayOutText(float width);
    void SetMaxLines(uint32_t maxLines) { mMaxLines = maxLines; }
    void SetAlignment(int32_t halign, int32_t valign)
    {
        mHAlign = halign;
        mVAlign = valign;
    }

private:
    // The text of the inner XML: text as it is, child elements as tags
    // around their content, attributes left out.
    static std::wstring InnerXmlText(const TiXmlElement* xml);
    void AppendRun(const std::wstring& text, const ColorRGBA& color, int32_t style, bool plain);
    // Clears and splits the text into runs again for a new layout: the text
    // read as markup is parsed again, runs shown as they stand stay so.
    void ParseAgain();
    void ReadTextFromDialog();
    GuiFontManager* GetFontManager() const;
    void DetachRunNodes();

    std::wstring mText;
    ColorRGBA mTextColor;
    ColorRGBA mEmphasisColor;
    String mFontName;
    int32_t mHAlign;
    int32_t mVAlign;
    int32_t mStyle;
    uint32_t mMaxLines;
    uint32_t mLastRunLines;
    uint32_t mFirstLine;
    uint32_t mLineCount;
    float mBorder;
    bool mShrinkToFit;
    float mOffsetY;
    bool mShadowEnabled;
    ColorRGBA mShadowColor;
    float mWrapWidth;
    int32_t mWrapWords;
    bool mWrapEndedWithSpace;
    int32_t mLastLineIndex;
    float mCursorY;
    std::vector<TextRun> mRuns;
    float mLineX;
    float mFontSize;
    Ptr<GuiFont> mFont;
    // The node of the run BuildLines built last.
    Ptr<Node> mLinesNode;
    // The text read from the dialog (not yet split into runs) is a plain
    // token text, shown as it stands.
    bool mTextPlain;
    bool mEllipsis;
};

} // namespace Ro3
