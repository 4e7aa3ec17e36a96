#pragma once
// A one-line text field (tag input) on a button picture: a caret, a filter of
// the characters each type accepts (or a charset of its own), a maximum and
// a minimum length, a mask for passwords, and, when the value is wider than
// the field, a window of it: around the caret while the field has the focus,
// its start otherwise. The input holding the keyboard is its
// dialog's mark. The value of a password never reaches a log or a dump: only
// GetText gives it to the caller.
#include "gui/widgets/GuiButton.h"

#include <cstdint>
#include <string>

namespace Ro3 {

class GuiInput : public GuiButton {
    RO3_DECLARE_RTTI
public:
    enum Type : int32_t {
        TYPE_TEXT = 0,
        TYPE_NUMBER = 1,
        TYPE_PASSWORD = 2,
        TYPE_ASCII = 3,
        TYPE_ALPHANUM = 4,
        TYPE_EMAIL = 5,
        TYPE_ALPHANUM2 = 6,
        TYPE_LETTERS = 7,
        TYPE_TIME = 8,
        TYPE_TIME_MS = 9,
        TYPE_PASSWORD2 = 10,
        TYPE_NICKNAME = 11,
        TYPE_STREETNUMBER = 12,
        TYPE_QUANTITY = 13
    };
    // No value grows past this many characters, whatever the size says.
    static constexpr int32_t MAX_LENGTH = 1024;

    GuiInput(GuiDialog* owner, TiXmlElement* xml);

    virtual int32_t GetInputType() const { return mType; }
    // The value (the plain text, also of a password) for the caller; the
    // caption shows GetDisplayText.
    const std::wstring& GetText() const override { return mValue; }
    // The value's leading decimal digits, 0 when none.
    virtual int32_t GetInt() const;
    // Types outside the table are refused.
    virtual void SetType(int32_t type);
    virtual int32_t GetMinSize() const { return mMinSize; }
    virtual int32_t GetMaxSize() const { return mSize; }
    virtual bool IsLengthValid() const;
    virtual bool HasInputFocus() const;
    // What the field shows: one "*" per character of a password, else the value.
    virtual std::wstring GetDisplayText() const;
    // Whether the type (or the charset) lets the character be typed after the current value.
    virtual bool Accepts(wchar_t character) const;

    // Shows a value (cut to MAX_LENGTH) with the caret kept inside it.
    int32_t SetText(const std::wstring& text, bool onlyIfChanged) override;
    using GuiText::SetText;
    // A field's value is always shown as it stands: this sets the value.
    int32_t SetPlainText(const std::wstring& text, const ColorRGBA& color, bool onlyIfChanged) override;
    using GuiText::SetPlainText;
    float ScaleWidth(float factor) override;
    bool OnInputEvent(Event* event) override;
    bool OnGuiEvent(Event* event) override;
    void SetMouseOver(bool over) override;
    bool SetSelected(bool selected) override;
    void SetHighlighted(bool highlighted) override;

    int32_t GetCaret() const { return mCaret; }
    void SetCaret(int32_t caret);
    // The caret's x within the text area, and the part of the display form shown.
    float GetCaretX() const { return mCaretX; }
    const std::wstring& GetShownText() const { return mShown; }
    Node* GetCaretNode() const { return mCaretNode.Get(); }

private:
    // The width of part of the text in the element's font; 0 without a font.
    float Measure(const std::wstring& text, int32_t start, int32_t count);
    void PlaceCaret();
    void ReportChange();

    int32_t mType;
    std::wstring mValue;
    int32_t mSize;
    int32_t mMinSize;
    int32_t mCaret;
    Ptr<Node> mCaretNode;
    std::wstring mCharset;
    float mCaretX;
    std::wstring mShown;
    ColorRGBA mCaretColor;
    // Between the focus coming and going: the window follows the caret.
    bool mEditing = false;
};

} // namespace Ro3
