/*
 * Keeps an edited value apart from what is drawn of it. Input events change mValue and mCaret and
 * end in SetText, which masks the value, cuts it to the part that fits the field, works out the
 * caret's x and hands the result to the GuiText caption. Focus events switch mEditing, which
 * decides whether that part follows the caret or starts at the beginning. The caret's node is
 * built by the first ScaleWidth that finds a scene node; until then the caret is only numbers.
 * Calls qualified with GuiText or GuiButton are deliberate, since the overrides here lead back to
 * SetText or filter their argument.
 */
#include "gui/widgets/GuiInput.h"

#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/elements/GuiAttributeReader.h"
#include "gui/events/GuiEventObtainFocus.h"
#include "gui/events/GuiEventReleaseFocus.h"
#include "gui/fonts/GuiFont.h"
#include "gui/system/GuiFunctions.h"
#include "gui/system/GuiSystem.h"
#include "gui/widgets/GuiWidgetTools.h"
#include "media/input/KeyEvent.h"
#include "render/states/MaterialState.h"
#include "scene/Node.h"
#include "scene/geometry/LMesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(GuiInput, "Ro3.GuiInput", GuiButton);

namespace {

// ReadEnum turns a name into its index here and stores it in mType, so the order must match the
// Type enum and the count must match TYPE_QUANTITY. For example "time-ms" is entry 9,
// TYPE_TIME_MS.
const char* const kTypes[] = {"text",    "number",  "password",  "ascii",    "alphanum",
                              "email",   "alphanum2", "letters", "time",     "time-ms",
                              "password2", "nickname", "streetnumber"};

constexpr int32_t INPUT_DEVICE_KEYBOARD = 0;
constexpr int32_t INPUT_DEVICE_MOUSE = 1;
constexpr int32_t INPUT_KEY_RIGHT = 12;
constexpr int32_t INPUT_KEY_UP = 13;
constexpr int32_t INPUT_KEY_LEFT = 14;
constexpr int32_t INPUT_KEY_DOWN = 15;
constexpr int32_t INPUT_KEY_ESC = 16;
constexpr int32_t INPUT_KEY_RETURN = 17;
constexpr int32_t INPUT_KEY_TAB = 18;
constexpr int32_t INPUT_KEY_HOME = 26;
constexpr int32_t INPUT_KEY_END = 27;
constexpr int32_t INPUT_KEY_DELETE = 31;
constexpr int32_t INPUT_KEY_NUM_ENTER = 56;
// Compared with the key event's character value, not with its key code as the INPUT_KEY constants
// are.
constexpr wchar_t CHAR_BACKSPACE = 8;

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
// Plain ASCII ranges, so an accented letter is not a letter here and the types built on
// IsAlphanumeric refuse it.
bool IsLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool IsAlphanumeric(wchar_t c) { return IsDigit(c) || IsLetter(c); }

} // namespace

GuiInput::GuiInput(GuiDialog* owner, TiXmlElement* xml)
    : GuiButton(owner, xml), mType(TYPE_TEXT), mValue(), mSize(0), mMinSize(0), mCaret(0), mCaretNode(), mCharset(),
      mCaretX(0.0f), mShown(), mCaretColor(GetColor())
{
    SetSource("textfield");
    GuiSystem* gui = GetGuiSystem();
    String colorName("text");
    if (gui != nullptr)
        gui->GetConfigString(colorName, "inputColor", "text");
    String selectedName;
    if (gui != nullptr)
        gui->GetConfigString(selectedName, "inputColorSelected", "");
    if (GuiAttributeReader* reader = GetAttributeReader()) {
        float ignored = 1.0f;
        reader->ReadFloat(&ignored, "width", false, -FLT_MAX, FLT_MAX);
        reader->ReadEnum(&mType, "type", kTypes, TYPE_QUANTITY, false, TYPE_TEXT);
        reader->ReadInt(&mSize, "size", false, 0, 255);
        reader->ReadInt(&mMinSize, "minsize", false, 0, 255);
        // Clamped again after reading, so the members stay within 0 to 255 whatever the reader
        // stored.
        mSize = std::clamp(mSize, 0, 255);
        mMinSize = std::clamp(mMinSize, 0, 255);
        reader->ReadUtf8String(&mCharset, "charset", false);
        if (mCharset.size() > static_cast<size_t>(MAX_LENGTH))
            mCharset.resize(static_cast<size_t>(MAX_LENGTH));
        float stretch = 0.0f;
        if (reader->ReadFloat(&stretch, "stretch", false, 0.0f, 1.0f))
            SetStretchFactor(ClampFinite(stretch, 0.0f, 1.0f));
        String source("textfield");
        if (reader->ReadString(&source, "src", false))
            SetSource(source);
        // A colour given in the template also replaces the configured selected colour, so
        // color="red" alone gives red in both states. colorSelected is read afterwards and can
        // still override it.
        if (reader->ReadString(&colorName, "color", false))
            selectedName = colorName;
        reader->ReadString(&selectedName, "colorSelected", false);
    }
    ColorRGBA color(1.0f, 1.0f, 1.0f, 1.0f);
    if (gui != nullptr)
        gui->GetColor(color, colorName, nullptr);
    // Starts as the normal colour, so a field without a selected name looks the same in both
    // states.
    ColorRGBA selected = color;
    if (gui != nullptr && !selectedName.IsEmpty())
        gui->GetColor(selected, selectedName, nullptr);
    GuiButton::SetColor(color);
    SetColorSelected(selected);
    mCaretColor = selected;
    // The qualified call is needed: this class's own GetText returns mValue, which is still empty
    // here.
    mValue = GuiText::GetText();
    // A text lookup that missed gives the id back: a field starts empty then.
    if (mValue == WideFromUtf8(GetId().GetText()))
        mValue.clear();
    if (mValue.size() > static_cast<size_t>(MAX_LENGTH))
        mValue.resize(static_cast<size_t>(MAX_LENGTH));
    mCaret = static_cast<int32_t>(mValue.size());
    SetAlignment(HALIGN_LEFT, VALIGN_CENTER);
    SetShadow(false, GetShadowColor());
    // The caption shows the display form from the start: a password's text
    // never reaches the meshes or the caption.
    GuiText::SetPlainText(GetDisplayText(), GetColor(), false);
}

int32_t GuiInput::GetInt() const
{
    // Wider than the result so that the step past the limit can be seen: value is at most
    // INT32_MAX before each multiplication, which 64 bits hold easily. "12:30" gives 12, and
    // "99999999999" stops at INT32_MAX.
    int64_t value = 0;
    for (wchar_t c : mValue) {
        if (!IsDigit(c))
            break;
        value = value * 10 + (c - L'0');
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

void GuiInput::SetType(int32_t type)
{
    // The value already held is not filtered again; the new type applies to characters typed from
    // now on.
    if (type >= 0 && type < TYPE_QUANTITY)
        mType = type;
}

bool GuiInput::IsLengthValid() const
{
    const int32_t length = static_cast<int32_t>(mValue.size());
    return mMinSize <= length && length <= mSize;
}

bool GuiInput::HasInputFocus() const
{
    const GuiDialog* dialog = GetOwner();
    return dialog != nullptr && dialog->GetMark() == this;
}

std::wstring GuiInput::GetDisplayText() const
{
    // One star per character keeps positions in the display form equal to positions in mValue, so
    // mCaret serves for both.
    if (mType == TYPE_PASSWORD || mType == TYPE_PASSWORD2)
        return std::wstring(mValue.size(), L'*');
    return mValue;
}

bool GuiInput::Accepts(wchar_t c) const
{
    // A charset replaces the type's rule entirely, including the limits of the time types.
    if (!mCharset.empty())
        return mCharset.find(c) != std::wstring::npos;
    // The time types judge a character by the separators already in the value, not by where the
    // caret stands.
    const size_t dot = mValue.find(L'.');
    const size_t colon = mValue.find(L':');
    const bool hasDot = dot != std::wstring::npos;
    const bool hasColon = colon != std::wstring::npos;
    switch (mType) {
    case TYPE_TEXT:
    case TYPE_PASSWORD2:
        return c > 31;
    case TYPE_NUMBER:
        return IsDigit(c);
    case TYPE_PASSWORD:
    case TYPE_ASCII:
        return c >= 32 && c <= 127;
    case TYPE_ALPHANUM:
        return IsAlphanumeric(c);
    case TYPE_EMAIL:
        return IsAlphanumeric(c) || c == L'-' || c == L'.' || c == L'@' || c == L'_';
    case TYPE_ALPHANUM2:
        return IsAlphanumeric(c) || c == L'-' || c == L' ';
    case TYPE_LETTERS:
        // Looser than the other filters: digits and punctuation pass, and only control characters
        // and these four are refused.
        return c > 31 && c != L'"' && c != L'&' && c != L'\'' && c != L'\\';
    case TYPE_TIME:
        if (c == L':')
            return !hasColon;
        if (c == L'.')
            return !hasDot;
        return IsDigit(c);
    case TYPE_TIME_MS:
        if (IsDigit(c)) {
            // The dot is tested first because a value with a dot normally still has its colon. Up
            // to four digits fit before the colon, two after it and three after the dot. With
            // "12:34" another digit is refused, as 5 - 2 - 1 is 2, but a dot is accepted and then
            // makes room for three more digits.
            if (hasDot)
                return mValue.size() - dot - 1 < 3;
            if (!hasColon)
                return mValue.size() < 4;
            return mValue.size() - colon - 1 < 2;
        }
        if (c == L':')
            return !hasColon;
        if (c == L'.')
            return hasColon && !hasDot;
        return false;
    case TYPE_NICKNAME:
        return IsAlphanumeric(c) || c == L'_';
    case TYPE_STREETNUMBER:
        return IsDigit(c) || c == L'/';
    default:
        return false;
    }
}

float GuiInput::Measure(const std::wstring& text, int32_t start, int32_t count)
{
    // An empty or out-of-range part has no width. SetText relies on this when the caret stands at
    // the very end and nothing is left to measure.
    if (count <= 0 || start < 0 || static_cast<size_t>(start) >= text.size())
        return 0.0f;
    Ptr<GuiFont> font = GetFont();
    return font ? font->MeasureText(text, start, count) : 0.0f;
}

void GuiInput::SetCaret(int32_t caret)
{
    mCaret = std::clamp(caret, 0, static_cast<int32_t>(mValue.size()));
    SetText(mValue, true);
}

int32_t GuiInput::SetText(const std::wstring& text, bool onlyIfChanged)
{
    const int32_t oldLength = static_cast<int32_t>(mShown.size());
    // Callers here pass mValue itself as text. The conditional yields a separate string before the
    // assignment, and text is not read after it.
    mValue = text.size() > static_cast<size_t>(MAX_LENGTH) ? text.substr(0, static_cast<size_t>(MAX_LENGTH)) : text;
    const std::wstring display = GetDisplayText();
    const int32_t length = static_cast<int32_t>(display.size());
    if (mCaret >= oldLength)
        mCaret = length;
    mCaret = std::clamp(mCaret, 0, length);
    // The border is a fraction of the width and is taken off both sides: a border of 0.05 leaves
    // 0.9 of the width for text.
    const float available = (1.0f - 2.0f * GetBorder()) * GetWidth();
    const float whole = Measure(display, 0, length);
    Ptr<GuiFont> font = GetFont();
    const float caretWidth = font ? font->GetCharWidth(L'|') : 0.0f;
    if (whole > available && !mEditing) {
        // Not being edited: the value's start, where it is read from; the
        // most characters from the start that fit.
        int32_t fits = 0;
        // Binary search: fits characters are known to fit and over characters are known not to,
        // which holds at the start because the whole text is too wide. With 8 characters of width
        // 1 and room for 4, it tries 4, 6 and 5 and ends with fits at 4.
        int32_t over = length;
        while (over - fits > 1) {
            const int32_t middle = fits + (over - fits) / 2;
            if (Measure(display, 0, middle) <= available)
                fits = middle;
            else
                over = middle;
        }
        SetAlignment(HALIGN_LEFT, GetVAlign());
        // The caret may lie beyond the visible part, so it is placed no further right than the
        // last character shown.
        mCaretX = Measure(display, 0, std::min(mCaret, fits)) - caretWidth / 2.0f;
        mShown = display.substr(0, static_cast<size_t>(fits));
    } else if (whole > available) {
        // Grow a window around the caret, one character left and one right
        // in turn, while it fits.
        int32_t n = mCaret;
        // The window runs from n up to, but not including, i. With 8 characters of width 1, room
        // for 4 and the caret at 5, it grows to 4..5, 4..6, 3..6 and 3..7, then stops because a
        // fifth character is too wide. At either end of the text growth goes on along the other
        // side.
        int32_t i = mCaret;
        bool grew = true;
        while (grew) {
            grew = false;
            if (n > 0 && Measure(display, n - 1, i - n + 1) <= available) {
                --n;
                grew = true;
            } else if (n > 0) {
                break;
            }
            if (i < length && Measure(display, n, i - n + 1) <= available) {
                ++i;
                grew = true;
            } else if (i < length) {
                break;
            }
        }
        SetAlignment(HALIGN_RIGHT, GetVAlign());
        // The text is right-aligned here, so the caret is found by going back from the right edge
        // by the width of what follows it. In the example above that is 4 - 2, less half the
        // caret's width.
        mCaretX = available - Measure(display, mCaret, i - mCaret) - caretWidth / 2.0f;
        mShown = display.substr(static_cast<size_t>(n), static_cast<size_t>(i - n));
    } else {
        mCaretX = Measure(display, 0, mCaret) - caretWidth / 2.0f;
        if (mType != TYPE_NUMBER)
            SetAlignment(HALIGN_LEFT, GetVAlign());
        mShown = display;
    }
    PlaceCaret();
    // The field shows what was typed: a "<" in it is a character, not markup.
    return GuiText::SetPlainText(mShown, GetColor(), onlyIfChanged);
}

// Overridden so that text set through the base interface also becomes the value; the colour is
// ignored and the field keeps its own. SetText must therefore call GuiText::SetPlainText by its
// qualified name, or the two would call each other without end.
int32_t GuiInput::SetPlainText(const std::wstring& text, const ColorRGBA& /*color*/, bool onlyIfChanged)
{
    return SetText(text, onlyIfChanged);
}

void GuiInput::PlaceCaret()
{
    if (!mCaretNode)
        return;
    const float fontSize = GetFontSize();
    const float height = GetHeight();
    const float pixel = GetPixelAspectPerHeight();
    // At the start of the text mCaretX is minus half a caret width; raising it to 0 keeps the
    // caret out of the border.
    const float x = GetBorder() * GetWidth() + std::max(mCaretX, 0.0f);
    // Whole pixels, as the glyphs are.
    const float snapped = std::floor(x / pixel + 0.5f) * pixel;
    // A font taller than the field would push the caret out of it, so the field's height is the
    // limit; the caret is then centred vertically.
    const float caretHeight = std::min(fontSize, height);
    mCaretNode->GetLocal().SetTranslate(Vector3f(snapped, (height - caretHeight) / 2.0f, 0.0f));
    mCaretNode->GetLocal().SetScale(Vector3f(2.0f * pixel, caretHeight, 1.0f));
}

float GuiInput::ScaleWidth(float factor)
{
    // The caption gets the whole display form before Layout runs. The closing SetText cuts it
    // again and places the caret with the size the field has by then.
    GuiText::SetPlainText(GetDisplayText(), GetColor(), false);
    const float height = Layout(factor);
    Node* node = GetSceneNode();
    // Built once; later layouts reuse the node and only move and scale it through PlaceCaret.
    if (node != nullptr && !mCaretNode) {
        Ptr<LMesh> quad = MakeUnitQuad("caret");
        Ptr<MaterialState> material = MakeAmbientMaterial(mCaretColor);
        quad->SetGlobalState(material.Get());
        mCaretNode = new Node(1, 1);
        mCaretNode->SetName("caret");
        mCaretNode->AttachChild(quad.Get());
        node->AttachChild(mCaretNode.Get());
        mCaretNode->SetForceCull(!HasFocus());
        node->UpdateRS();
    }
    SetText(mValue, false);
    return height;
}

void GuiInput::ReportChange()
{
    // Refreshed before anyone is told, so a listener that asks for the shown text or the caret
    // gets the new state.
    SetText(mValue, true);
    if (GuiElement* parent = GetParent())
        parent->NotifyElementAction(this);
    else
        NotifyElementAction(this);
}

bool GuiInput::OnInputEvent(Event* event)
{
    if (event == nullptr || IsDisabled() || !IsVisible())
        return false;
    if (const KeyEvent* key = dynamic_cast<const KeyEvent*>(event)) {
        if (key->GetDevice() == INPUT_DEVICE_KEYBOARD && HasInputFocus() && HasFocus()) {
            const int32_t code = key->GetKey();
            // Not consumed, whether pressed or released, so that others can use these keys. They
            // also skip the button's own handling.
            if (code == INPUT_KEY_UP || code == INPUT_KEY_DOWN || code == INPUT_KEY_ESC || code == INPUT_KEY_RETURN ||
                code == INPUT_KEY_TAB || code == INPUT_KEY_NUM_ENTER)
                return false;
            // The field swallows releases of the remaining keys, as it does their presses.
            if (!key->IsPressed())
                return true;
            const int32_t length = static_cast<int32_t>(mValue.size());
            if (code == INPUT_KEY_LEFT || code == INPUT_KEY_RIGHT || code == INPUT_KEY_HOME || code == INPUT_KEY_END) {
                if (code == INPUT_KEY_LEFT && mCaret > 0)
                    --mCaret;
                else if (code == INPUT_KEY_RIGHT && mCaret < length)
                    ++mCaret;
                else if (code == INPUT_KEY_HOME)
                    mCaret = 0;
                else if (code == INPUT_KEY_END)
                    mCaret = length;
                SetText(mValue, true);
                return true;
            }
            const wchar_t c = key->GetValue();
            if (c == CHAR_BACKSPACE) {
                if (mCaret > 0 && mCaret <= length) {
                    mValue.erase(static_cast<size_t>(mCaret - 1), 1);
                    --mCaret;
                    ReportChange();
                }
                return true;
            }
            if (code == INPUT_KEY_DELETE) {
                if (mCaret < length) {
                    // The caret stays where it is, since the character after it goes.
                    mValue.erase(static_cast<size_t>(mCaret), 1);
                    ReportChange();
                }
                return true;
            }
            bool refused = !Accepts(c);
            // A value cannot begin with a typed space or tab, even if its charset or type would
            // allow one.
            if (mValue.empty() && (c == L' ' || c == 9))
                refused = true;
            if (c == L' ' && mCaret > 0 && mValue[static_cast<size_t>(mCaret - 1)] == L' ')
                refused = true;
            // Here a size of 0 means no limit of its own, leaving MAX_LENGTH as the bound.
            if (mSize != 0 && length >= mSize)
                refused = true;
            if (length >= MAX_LENGTH)
                refused = true;
            if (!refused) {
                mValue.insert(static_cast<size_t>(mCaret), 1, c);
                ++mCaret;
                ReportChange();
            }
            // A refused character counts as handled too, so it does not reach the button.
            return true;
        }
        // The press only takes the focus; it still goes on to the button below.
        if (key->GetDevice() == INPUT_DEVICE_MOUSE && key->IsPressed() && IsMouseInside(event) && !HasFocus())
            TakeFocus();
    }
    return GuiButton::OnInputEvent(event);
}

bool GuiInput::OnGuiEvent(Event* event)
{
    const bool result = GuiButton::OnGuiEvent(event);
    if (event == nullptr)
        return result;
    if (event->IsDerived(GuiEventObtainFocus::TYPE)) {
        LogDebugTo(gLogGui, "%s: ObtainFocus()", GetId().GetText());
        // Set before SetText, which picks the window around the caret or the start of the value by
        // this flag.
        mEditing = true;
        SetHighlighted(true);
        // Makes HasInputFocus true. The release branch leaves the mark alone, which is why
        // OnInputEvent asks for HasFocus as well.
        if (GuiDialog* dialog = GetOwner())
            dialog->SetMark(this);
        SetText(mValue, true);
    } else if (event->IsDerived(GuiEventReleaseFocus::TYPE)) {
        LogDebugTo(gLogGui, "%s: BroadcastReleaseFocus", GetId().GetText());
        mEditing = false;
        SetHighlighted(false);
        SetText(mValue, true);
    }
    return result;
}

void GuiInput::SetHighlighted(bool highlighted)
{
    // Qualified because this class's SetSelected ignores false, and the highlight could then never
    // be taken off.
    GuiButton::SetSelected(highlighted);
    GuiButton::SetMouseOver(highlighted);
    if (mCaretNode)
        mCaretNode->SetForceCull(!highlighted);
}

void GuiInput::SetMouseOver(bool over)
{
    LogDebugTo(gLogGui, "%s: SetMouseOver(%d) %d", GetId().GetText(), over ? 1 : 0, IsMouseOver() ? 1 : 0);
    GuiButton::SetMouseOver(over);
}

bool GuiInput::SetSelected(bool selected)
{
    // Releasing the mouse leaves the field selected and reports nothing.
    return selected ? GuiButton::SetSelected(true) : false;
}

} // namespace Ro3
