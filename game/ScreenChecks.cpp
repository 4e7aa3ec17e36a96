#include "game/ScreenChecks.h"

#include "app/images/ImageLibrary.h"
#include "core/system/Log.h"
#include "core/text/TextConversion.h"
#include "gui/animators/GuiAnimator.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/fonts/GuiFont.h"
#include "gui/layout/GuiContainer.h"
#include "gui/layout/GuiLayout.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiFunctions.h"
#include "gui/system/GuiSystem.h"
#include "gui/text/GuiText.h"
#include "gui/widgets/GuiButton.h"
#include "gui/widgets/GuiGauge.h"
#include "gui/widgets/GuiImage.h"
#include "gui/widgets/GuiInput.h"
#include "gui/widgets/GuiRenderObject.h"
#include "gui/widgets/GuiSlider.h"

#include <IL/il.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <iterator>
#include <map>

namespace Ro3 {

namespace {

// Two elements that share less than this many pixels either way only touch:
// rounding to whole pixels and a glyph's overhang are no cover.
constexpr float kTouchPixels = 2.0f;
// With fewer pixels unlike the text's colour than this share, the text has
// the colour of what lies behind it: it cannot be seen.
constexpr double kLeastBackgroundShare = 0.10;
// Glyphs with their edges cover less than this share of their lines: with
// more pixels like the text's colour, the background is like it too.
constexpr double kMostGlyphShare = 0.5;
// The share of a text's pixels taken as its drawn colour.
constexpr double kGlyphShare = 0.05;
// Drawn pixels further (in any channel) from the colour a text asks for
// mean it is drawn in another (a tint, a fade).
constexpr int kDrawnDistance = 40;
// A text box smaller than this is too small to measure.
constexpr int kLeastPixels = 16;

struct Item {
    GuiElement* element = nullptr;
    GuiDialog* dialog = nullptr;
    ScreenChecks::Box box;
    // The box of a text's lines, for its contrast.
    ScreenChecks::Box textBox;
    GuiText* text = nullptr;
};

int Distance(const uint8_t* pixel, const uint8_t* colour)
{
    return std::max({std::abs(pixel[0] - colour[0]), std::abs(pixel[1] - colour[1]), std::abs(pixel[2] - colour[2])});
}

// The median of each channel of the pixels (black for none).
void MedianColor(const std::vector<const uint8_t*>& pixels, uint8_t* colour)
{
    for (int channel = 0; channel < 3; ++channel) {
        std::vector<uint8_t> values;
        values.reserve(pixels.size());
        for (const uint8_t* pixel : pixels)
            values.push_back(pixel[channel]);
        if (values.empty()) {
            colour[channel] = 0;
            continue;
        }
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        colour[channel] = values[values.size() / 2];
    }
}

std::string ColorText(const uint8_t* colour)
{
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "#%02x%02x%02x", colour[0], colour[1], colour[2]);
    return buffer;
}

uint8_t ToByte(float channel)
{
    const float clamped = std::isfinite(channel) ? std::clamp(channel, 0.0f, 1.0f) : 0.0f;
    return static_cast<uint8_t>(std::lround(clamped * 255.0f));
}

bool IsBlank(const std::wstring& text)
{
    return std::all_of(text.begin(), text.end(), [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; });
}

float Width(const ScreenChecks::Box& box) { return box.right - box.left; }
float Height(const ScreenChecks::Box& box) { return box.bottom - box.top; }

// The part of the box on the screen.
ScreenChecks::Box ClipToScreen(const ScreenChecks::Box& box, float width, float height)
{
    return {std::max(box.left, 0.0f), std::max(box.top, 0.0f), std::min(box.right, width), std::min(box.bottom, height)};
}

// Whether the element draws something a player sees: a text with words, a
// button or a slider (their pictures), a picture, a model or a view.
bool Draws(GuiElement& element)
{
    if (dynamic_cast<GuiButton*>(&element) != nullptr || dynamic_cast<GuiImage*>(&element) != nullptr ||
        dynamic_cast<GuiRenderObject*>(&element) != nullptr)
        return true;
    auto* text = dynamic_cast<GuiText*>(&element);
    return text != nullptr && !IsBlank(text->GetText());
}

void CollectItems(GuiElement& element, GuiDialog& dialog, float width, float height, std::vector<Item>& items)
{
    if (!element.IsVisible())
        return;
    if (auto* container = dynamic_cast<GuiContainer*>(&element)) {
        for (int32_t i = 0; i < container->GetChildCount(); ++i)
            if (GuiElement* child = container->GetChild(i))
                CollectItems(*child, dialog, width, height, items);
        return;
    }
    if (!Draws(element))
        return;
    Item item;
    item.element = &element;
    item.dialog = &dialog;
    auto* text = dynamic_cast<GuiText*>(&element);
    if (text != nullptr)
        item.textBox = ClipToScreen(ScreenChecks::TextBox(*text), width, height);
    const bool plainText = text != nullptr && dynamic_cast<GuiButton*>(text) == nullptr;
    // A text covers its lines, not the whole row it may sit in.
    item.box = ClipToScreen(plainText ? ScreenChecks::TextBox(*text) : ScreenChecks::ScreenBox(element), width, height);
    if (Width(item.box) < 1.0f || Height(item.box) < 1.0f)
        return;
    if (text != nullptr && dynamic_cast<GuiSlider*>(text) == nullptr && !IsBlank(text->GetText()))
        item.text = text;
    items.push_back(item);
}

// The colour a text asks for: its longest run's, else the element's.
ColorRGBA NominalColor(const GuiText& text)
{
    const TextRun* longest = nullptr;
    for (const TextRun& run : text.GetRuns())
        if (!IsBlank(run.text) && (longest == nullptr || run.text.size() > longest->text.size()))
            longest = &run;
    return longest != nullptr ? longest->color : text.GetColor();
}

std::string Quote(const GuiText& text)
{
    // What a player types (a password among it) is never written out.
    if (dynamic_cast<const GuiInput*>(&text) != nullptr)
        return "(input)";
    std::wstring shown = text.GetText();
    if (shown.size() > 40)
        shown = shown.substr(0, 37) + L"...";
    return "\"" + Utf8FromWide(shown) + "\"";
}

std::string Number(double value, const char* format)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), format, value);
    return buffer;
}

} // namespace

bool ScreenChecks::ReadFrame(const String& path, Frame& frame)
{
    ImageLibraryGuard guard;
    ILuint image = 0;
    ilGenImages(1, &image);
    ilBindImage(image);
    bool read = ilLoad(IL_PNG, path.GetText()) == IL_TRUE && ilConvertImage(IL_RGB, IL_UNSIGNED_BYTE) == IL_TRUE;
    const ILint width = read ? ilGetInteger(IL_IMAGE_WIDTH) : 0;
    const ILint height = read ? ilGetInteger(IL_IMAGE_HEIGHT) : 0;
    read = read && width > 0 && height > 0 && width <= 16384 && height <= 16384 && ilGetData() != nullptr;
    if (read) {
        frame.width = width;
        frame.height = height;
        const size_t row = static_cast<size_t>(width) * 3;
        frame.rgb.assign(ilGetData(), ilGetData() + row * height);
        if (ilGetInteger(IL_IMAGE_ORIGIN) == IL_ORIGIN_LOWER_LEFT)
            for (ILint y = 0; y < height / 2; ++y)
                std::swap_ranges(frame.rgb.begin() + y * row, frame.rgb.begin() + (y + 1) * row,
                                 frame.rgb.begin() + (height - 1 - y) * row);
    } else {
        LogError("ScreenChecks::ReadFrame: cannot read '%s'", path.GetText());
        LogImageLibraryErrors();
    }
    ilDeleteImages(1, &image);
    return read;
}

double ScreenChecks::RelativeLuminance(uint8_t red, uint8_t green, uint8_t blue)
{
    const auto linear = [](uint8_t channel) {
        const double value = channel / 255.0;
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

double ScreenChecks::ContrastRatio(double first, double second)
{
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

bool ScreenChecks::MeasureContrast(const Frame& frame, const Box& box, const ColorRGBA& nominal, Contrast& contrast)
{
    const int left = std::max(0, static_cast<int>(std::floor(box.left)));
    const int top = std::max(0, static_cast<int>(std::floor(box.top)));
    const int right = std::min(frame.width, static_cast<int>(std::ceil(box.right)));
    const int bottom = std::min(frame.height, static_cast<int>(std::ceil(box.bottom)));
    if (right - left <= 0 || bottom - top <= 0 || (right - left) * (bottom - top) < kLeastPixels ||
        frame.rgb.size() < static_cast<size_t>(frame.width) * frame.height * 3)
        return false;
    std::vector<const uint8_t*> inside;
    inside.reserve(static_cast<size_t>(right - left) * (bottom - top));
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            inside.push_back(&frame.rgb[(static_cast<size_t>(y) * frame.width + x) * 3]);
    const uint8_t asked[3] = {ToByte(nominal.r), ToByte(nominal.g), ToByte(nominal.b)};
    // What lies behind the text: the commonest colour among the pixels of its
    // lines unlike the text's colour (the glyphs, their blended edges and
    // their drop shadow are the fewer); when most pixels are like the text's
    // colour, what lies behind it is like it.
    std::map<int, std::vector<const uint8_t*>> buckets;
    std::vector<const uint8_t*> like;
    size_t unlike = 0;
    for (const uint8_t* pixel : inside)
        if (Distance(pixel, asked) > kDrawnDistance) {
            buckets[(pixel[0] >> 4) << 8 | (pixel[1] >> 4) << 4 | (pixel[2] >> 4)].push_back(pixel);
            ++unlike;
        } else {
            like.push_back(pixel);
        }
    if (unlike < kLeastBackgroundShare * inside.size()) {
        MedianColor(inside, contrast.background);
    } else if (like.size() > kMostGlyphShare * inside.size()) {
        // More pixels like the text than glyphs cover: the background is
        // among them, the glyphs the fewer of them.
        MedianColor(like, contrast.background);
    } else {
        const auto commonest = std::max_element(buckets.begin(), buckets.end(), [](const auto& a, const auto& b) {
            return a.second.size() < b.second.size();
        });
        MedianColor(commonest->second, contrast.background);
    }
    // The text as drawn: the pixels nearest the colour asked for, when that
    // colour is drawn; else (a tint, a fade) the pixels farthest from the
    // background.
    const size_t glyphCount = std::max<size_t>(1, static_cast<size_t>(inside.size() * kGlyphShare));
    std::nth_element(inside.begin(), inside.begin() + (glyphCount - 1), inside.end(),
                     [&asked](const uint8_t* a, const uint8_t* b) { return Distance(a, asked) < Distance(b, asked); });
    std::vector<const uint8_t*> glyphs(inside.begin(), inside.begin() + glyphCount);
    MedianColor(glyphs, contrast.text);
    if (Distance(contrast.text, asked) > kDrawnDistance) {
        const uint8_t* behind = contrast.background;
        std::nth_element(inside.begin(), inside.begin() + (glyphCount - 1), inside.end(),
                         [behind](const uint8_t* a, const uint8_t* b) { return Distance(a, behind) > Distance(b, behind); });
        glyphs.assign(inside.begin(), inside.begin() + glyphCount);
        MedianColor(glyphs, contrast.text);
    }
    contrast.ratio = ContrastRatio(RelativeLuminance(contrast.text[0], contrast.text[1], contrast.text[2]),
                                   RelativeLuminance(contrast.background[0], contrast.background[1],
                                                     contrast.background[2]));
    return true;
}

void ScreenChecks::CommonPart(const Box& first, const Box& second, float& width, float& height)
{
    width = std::max(0.0f, std::min(first.right, second.right) - std::max(first.left, second.left));
    height = std::max(0.0f, std::min(first.bottom, second.bottom) - std::max(first.top, second.top));
}

std::string ScreenChecks::NameOf(const GuiElement& element)
{
    std::string name = element.GetId().GetText();
    if (name.empty()) {
        name = element.GetType().GetName();
        if (const auto* parent = dynamic_cast<const GuiContainer*>(element.GetParent()))
            for (int32_t i = 0; i < parent->GetChildCount(); ++i)
                if (parent->GetChild(i) == &element)
                    name += "#" + std::to_string(i) + " of " + NameOf(*parent);
        return name;
    }
    const GuiDialog* owner = element.GetOwner();
    if (owner != nullptr && owner != &element)
        name = std::string(owner->GetId().GetText()) + "/" + name;
    return name;
}

ScreenChecks::Box ScreenChecks::ScreenBox(const GuiElement& element)
{
    // x = 0.5 is the screen's centre and one GUI unit across is the window
    // height's worth of the configured ratio's width.
    float x = 0.0f;
    float y = 0.0f;
    element.GetAbsolutePosition(x, y);
    const float width = static_cast<float>(GetWindowWidth());
    const float height = static_cast<float>(GetWindowHeight());
    const float across = width / GetScreenRatio();
    const auto toX = [&](float gx) { return (gx - 0.5f) * across + width * 0.5f; };
    return {toX(x), y * height, toX(x + element.GetWidth()), (y + element.GetHeight()) * height};
}

bool ScreenChecks::InkBox(const GuiText& text, Box& box)
{
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    if (!text.GetInkBox(left, top, right, bottom))
        return false;
    // The glyphs are placed in GUI units from the element's top left, as the
    // element's own box is.
    const Box whole = ScreenBox(text);
    const float across = static_cast<float>(GetWindowWidth()) / GetScreenRatio();
    const float height = static_cast<float>(GetWindowHeight());
    box = {whole.left + left * across, whole.top + top * height, whole.left + right * across,
           whole.top + bottom * height};
    return true;
}

std::vector<const GuiElement*> ScreenChecks::Frames(const GuiText& text)
{
    std::vector<const GuiElement*> frames;
    if (dynamic_cast<const GuiButton*>(&text) != nullptr)
        frames.push_back(&text);
    const GuiElement* branch = &text;
    for (const GuiElement* parent = text.GetParent(); parent != nullptr;
         branch = parent, parent = parent->GetParent()) {
        const auto* layout = dynamic_cast<const GuiLayout*>(parent);
        if (layout == nullptr || layout->GetDirection() != GuiLayout::DIRECTION_LAYERED)
            continue;
        // Drawn first, the pictures before the text's branch lie under it.
        for (int32_t i = 0; i < layout->GetChildCount() && layout->GetChild(i) != branch; ++i) {
            const GuiElement* child = layout->GetChild(i);
            if (child != nullptr && child->IsVisible() && dynamic_cast<const GuiImage*>(child) != nullptr)
                frames.push_back(child);
        }
        if (parent == text.GetOwner())
            break;
    }
    return frames;
}

std::vector<std::string> ScreenChecks::CheckTextInFrames(const GuiText& text)
{
    std::vector<std::string> findings;
    Box ink;
    if (!text.IsVisible() || IsBlank(text.GetText()) || dynamic_cast<const GuiSlider*>(&text) != nullptr ||
        !InkBox(text, ink))
        return findings;
    for (const GuiElement* frame : Frames(text)) {
        Box box = ScreenBox(*frame);
        // A button draws its picture at the height its shape gives it, which
        // a caption too tall for it does not change.
        const auto* button = dynamic_cast<const GuiButton*>(frame);
        if (button != nullptr && button->GetPictureHeight() > 0.0f)
            box.bottom = std::min(box.bottom, box.top + button->GetPictureHeight() * GetWindowHeight());
        // How far inside each edge the glyphs stay: left, top, right, bottom.
        const float insets[4] = {ink.left - box.left, ink.top - box.top, box.right - ink.right,
                                 box.bottom - ink.bottom};
        static const char* const kEdges[4] = {"left", "top", "right", "bottom"};
        const int worst = static_cast<int>(std::min_element(insets, insets + 4) - insets);
        if (insets[worst] >= kLeastInset)
            continue;
        const std::string edge = std::string(kEdges[worst]) + " edge of " +
                                 (frame == &text ? std::string("its own box") : "'" + NameOf(*frame) + "'");
        findings.push_back("text of '" + NameOf(text) + "' " + Quote(text) +
                           (insets[worst] < 0.0f ? " reaches " + Number(-insets[worst], "%.1f") + " pixels past the " + edge
                                                 : " stands " + Number(insets[worst], "%.1f") + " pixels from the " + edge +
                                                       " (at least " + Number(kLeastInset, "%.0f") + " wanted)"));
    }
    return findings;
}

std::vector<std::pair<const GuiText*, std::string>> ScreenChecks::CheckTextsInFrames(const GuiElement& root)
{
    std::vector<std::pair<const GuiText*, std::string>> findings;
    if (!root.IsVisible())
        return findings;
    if (const auto* text = dynamic_cast<const GuiText*>(&root))
        for (std::string& finding : CheckTextInFrames(*text))
            findings.emplace_back(text, std::move(finding));
    if (const auto* container = dynamic_cast<const GuiContainer*>(&root))
        for (int32_t i = 0; i < container->GetChildCount(); ++i)
            if (const GuiElement* child = container->GetChild(i))
                for (auto& finding : CheckTextsInFrames(*child))
                    findings.push_back(std::move(finding));
    return findings;
}

namespace {

// The units a number is written with, as they stand after it.
bool IsUnit(const std::wstring& word)
{
    static const wchar_t* const kUnits[] = {L"m",   L"km", L"cm",  L"mm", L"km/h", L"kmh", L"mph", L"m/s", L"s",
                                            L"ms",  L"min", L"h",  L"%",  L"\u00b0", L"kg",  L"pts", L"px"};
    return std::any_of(std::begin(kUnits), std::end(kUnits), [&word](const wchar_t* unit) { return word == unit; });
}

// A number as written: digits, with points, commas or colons between them,
// a sign before them.
bool IsNumber(const std::wstring& word)
{
    bool digit = false;
    for (size_t i = 0; i < word.size(); ++i) {
        const wchar_t c = word[i];
        if (c >= L'0' && c <= L'9')
            digit = true;
        else if (!((c == L'.' || c == L',' || c == L':') && i > 0 && i + 1 < word.size()) &&
                 !((c == L'-' || c == L'+') && i == 0))
            return false;
    }
    return digit;
}

std::wstring LastWord(const std::wstring& line)
{
    const size_t end = line.find_last_not_of(L" \t");
    if (end == std::wstring::npos)
        return std::wstring();
    const size_t space = line.find_last_of(L" \t", end);
    const size_t start = space == std::wstring::npos ? 0 : space + 1;
    return line.substr(start, end + 1 - start);
}

std::wstring FirstWord(const std::wstring& line)
{
    const size_t start = line.find_first_not_of(L" \t");
    if (start == std::wstring::npos)
        return std::wstring();
    const size_t end = line.find_first_of(L" \t", start);
    // A unit at the end of a sentence keeps its full stop or comma after it.
    std::wstring word = line.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    while (word.size() > 1 && (word.back() == L'.' || word.back() == L',' || word.back() == L';' || word.back() == L')'))
        word.pop_back();
    return word;
}

// Whether the two elements stand in different branches of one layered
// layout, which lays them over each other on purpose.
bool ShareLayeredLayout(const GuiElement& first, const GuiElement& second)
{
    const GuiElement* branch = &first;
    for (const GuiElement* parent = first.GetParent(); parent != nullptr;
         branch = parent, parent = parent->GetParent()) {
        const auto* layout = dynamic_cast<const GuiLayout*>(parent);
        if (layout == nullptr || layout->GetDirection() != GuiLayout::DIRECTION_LAYERED)
            continue;
        // The second stands in another layer of it when it is below the
        // layout but not below the first's own layer.
        bool belowLayout = false;
        bool belowBranch = false;
        for (const GuiElement* up = &second; up != nullptr; up = up->GetParent()) {
            belowBranch = belowBranch || up == branch;
            belowLayout = belowLayout || up == parent;
        }
        if (belowLayout && !belowBranch)
            return true;
    }
    return false;
}

void CollectButtons(const GuiElement& element, std::vector<const GuiButton*>& buttons)
{
    if (!element.IsVisible())
        return;
    if (const auto* button = dynamic_cast<const GuiButton*>(&element))
        buttons.push_back(button);
    if (const auto* container = dynamic_cast<const GuiContainer*>(&element))
        for (int32_t i = 0; i < container->GetChildCount(); ++i)
            if (const GuiElement* child = container->GetChild(i))
                CollectButtons(*child, buttons);
}

void CollectShapes(const GuiElement& element, const GuiElement& root, std::vector<ScreenChecks::ShapeFinding>& findings)
{
    if (!element.IsVisible())
        return;
    if (const auto* text = dynamic_cast<const GuiText*>(&element)) {
        for (std::string& finding : ScreenChecks::CheckUnitsWithNumbers(*text))
            findings.push_back({text, "unit-wrapped", std::move(finding)});
        for (std::string& finding : ScreenChecks::CheckTextIntoButtons(*text, root))
            findings.push_back({text, "into-button", std::move(finding)});
    }
    if (const auto* image = dynamic_cast<const GuiImage*>(&element))
        for (std::string& finding : ScreenChecks::CheckPictureShape(*image))
            findings.push_back({image, "out-of-shape", std::move(finding)});
    if (const auto* container = dynamic_cast<const GuiContainer*>(&element))
        for (int32_t i = 0; i < container->GetChildCount(); ++i)
            if (const GuiElement* child = container->GetChild(i))
                CollectShapes(*child, root, findings);
}

} // namespace

std::vector<std::wstring> ScreenChecks::UnitsApart(const std::vector<std::wstring>& lines)
{
    std::vector<std::wstring> apart;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::wstring number = LastWord(lines[i]);
        const std::wstring unit = FirstWord(lines[i + 1]);
        if (!number.empty() && !unit.empty() && IsNumber(number) && IsUnit(unit))
            apart.push_back(number + L" / " + unit);
    }
    return apart;
}

std::vector<std::string> ScreenChecks::CheckUnitsWithNumbers(const GuiText& text)
{
    std::vector<std::string> findings;
    if (!text.IsVisible() || dynamic_cast<const GuiInput*>(&text) != nullptr)
        return findings;
    for (const TextRun& run : text.GetRuns())
        for (const std::wstring& apart : UnitsApart(run.lines))
            findings.push_back("text of '" + NameOf(text) + "' " + Quote(text) + " breaks \"" + Utf8FromWide(apart) +
                               "\": the unit stands on the line after its number");
    return findings;
}

std::vector<std::string> ScreenChecks::CheckTextIntoButtons(const GuiText& text, const GuiElement& root)
{
    std::vector<std::string> findings;
    Box ink;
    if (!text.IsVisible() || IsBlank(text.GetText()) || dynamic_cast<const GuiSlider*>(&text) != nullptr ||
        !InkBox(text, ink))
        return findings;
    std::vector<const GuiButton*> buttons;
    CollectButtons(root, buttons);
    for (const GuiButton* button : buttons) {
        if (button == &text || ShareLayeredLayout(text, *button))
            continue;
        Box box = ScreenBox(*button);
        if (button->GetPictureHeight() > 0.0f)
            box.bottom = std::min(box.bottom, box.top + button->GetPictureHeight() * GetWindowHeight());
        float across = 0.0f;
        float down = 0.0f;
        CommonPart(ink, box, across, down);
        if (across > kTouchPixels && down > kTouchPixels)
            findings.push_back("text of '" + NameOf(text) + "' " + Quote(text) + " runs " +
                               Number(across, "%.0f") + " x " + Number(down, "%.0f") + " pixels into '" +
                               NameOf(*button) + "'");
    }
    return findings;
}

bool ScreenChecks::IsOutOfShape(float drawnWidth, float drawnHeight, float ownAspect)
{
    if (!(drawnWidth > 0.0f) || !(drawnHeight > 0.0f) || !(ownAspect > 0.0f) || !std::isfinite(ownAspect))
        return false;
    const float change = (drawnWidth / drawnHeight) / ownAspect;
    return change > kMostShapeChange || change < 1.0f / kMostShapeChange;
}

std::vector<std::string> ScreenChecks::CheckPictureShape(const GuiImage& image)
{
    std::vector<std::string> findings;
    // A gauge fills a share of its box by design.
    if (!image.IsVisible() || image.GetPicture() == nullptr || dynamic_cast<const GuiGauge*>(&image) != nullptr ||
        image.TakesAnyShape())
        return findings;
    // A backing: a picture with elements laid over it in a layered layout.
    const GuiElement* branch = &image;
    for (const GuiElement* parent = image.GetParent(); parent != nullptr;
         branch = parent, parent = parent->GetParent()) {
        const auto* layout = dynamic_cast<const GuiLayout*>(parent);
        if (layout != nullptr && layout->GetDirection() == GuiLayout::DIRECTION_LAYERED &&
            layout->GetChild(layout->GetChildCount() - 1) != branch)
            return findings;
        if (parent == image.GetOwner())
            break;
    }
    const Box box = ScreenBox(image);
    if (IsOutOfShape(Width(box), Height(box), image.GetAspect()))
        findings.push_back("picture '" + NameOf(image) + "' (" + image.GetSource().GetText() + ") is drawn " +
                           Number(Width(box), "%.0f") + " x " + Number(Height(box), "%.0f") +
                           " pixels, out of its shape (" + Number(image.GetAspect(), "%.2f") + ":1)");
    return findings;
}

std::vector<ScreenChecks::ShapeFinding> ScreenChecks::CheckShapes(const GuiElement& root)
{
    std::vector<ShapeFinding> findings;
    CollectShapes(root, root, findings);
    return findings;
}

ScreenChecks::Box ScreenChecks::TextBox(GuiText& text)
{
    const Box whole = ScreenBox(text);
    Ptr<GuiFont> font = text.GetFont();
    if (!font)
        return whole;
    float widest = 0.0f;
    uint32_t lines = 0;
    for (const TextRun& run : text.GetRuns())
        for (const std::wstring& line : run.lines) {
            widest = std::max(widest, font->MeasureText(line));
            ++lines;
        }
    if (text.GetMaxLines() != 0)
        lines = std::min(lines, text.GetMaxLines());
    const float height = static_cast<float>(GetWindowHeight());
    const float across = static_cast<float>(GetWindowWidth()) / GetScreenRatio();
    const float textWidth = std::min(widest * across, Width(whole));
    const float textHeight = std::min(static_cast<float>(std::max(lines, 1u)) * font->GetLineHeight() * height,
                                      std::max(Height(whole), 1.0f));
    Box box = whole;
    if (text.GetHAlign() == GuiText::HALIGN_CENTER)
        box.left += (Width(whole) - textWidth) * 0.5f;
    else if (text.GetHAlign() == GuiText::HALIGN_RIGHT)
        box.left = whole.right - textWidth;
    box.right = box.left + textWidth;
    if (Height(whole) > textHeight) {
        if (text.GetVAlign() == GuiText::VALIGN_CENTER)
            box.top += (Height(whole) - textHeight) * 0.5f;
        else if (text.GetVAlign() == GuiText::VALIGN_BOTTOM)
            box.top = whole.bottom - textHeight;
        box.bottom = box.top + textHeight;
    }
    return box;
}

std::vector<std::string> ScreenChecks::Check(GuiSystem& gui, const Frame& frame)
{
    // Only the stacks drawn into the last frame: a mode's stack that stopped
    // drawing keeps its dialogs open off the screen.
    const Array<GuiStack*>& stacks = gui.GetStacks();
    double latest = -1.0;
    for (int32_t i = 0; i < stacks.GetQuantity(); ++i)
        if (stacks[i] != nullptr)
            latest = std::max(latest, stacks[i]->GetLastDrawTime());
    const float width = static_cast<float>(GetWindowWidth());
    const float height = static_cast<float>(GetWindowHeight());
    std::vector<Item> items;
    std::vector<GuiDialog*> dialogs;
    // When each dialog's stack was drawn: a later stack lies over an earlier.
    std::map<const GuiDialog*, uint64_t> drawOrder;
    int32_t moving = 0;
    for (int32_t i = 0; i < stacks.GetQuantity(); ++i) {
        GuiStack* stack = stacks[i];
        if (stack == nullptr || latest < 0.0 || stack->GetLastDrawTime() < latest)
            continue;
        const Array<GuiDialog*>& open = stack->GetOpenDialogs();
        for (int32_t j = 0; j < open.GetQuantity(); ++j) {
            GuiDialog* dialog = open[j];
            // A view's content is drawn inside the view, which stands for it.
            if (dialog == nullptr || dialog->IsHidden() || dialog->IsLoading() || !dialog->IsVisible() ||
                dialog->GetHostView() != nullptr)
                continue;
            // A dialog still opening or closing is drawn away from its place.
            if (dialog->GetAnimator() != nullptr) {
                ++moving;
                continue;
            }
            dialogs.push_back(dialog);
            drawOrder[dialog] = stack->GetDrawOrder();
            CollectItems(*dialog, *dialog, width, height, items);
        }
    }
    std::vector<std::string> findings;
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = i + 1; j < items.size(); ++j) {
            const Item& a = items[i];
            const Item& b = items[j];
            if (a.dialog == b.dialog || a.dialog->OverlapsOnPurpose(*b.dialog))
                continue;
            float across = 0.0f;
            float down = 0.0f;
            CommonPart(a.box, b.box, across, down);
            if (across > kTouchPixels && down > kTouchPixels)
                findings.push_back("overlap of '" + NameOf(*a.element) + "' and '" + NameOf(*b.element) + "' by " +
                                   std::to_string(static_cast<int>(across)) + " x " +
                                   std::to_string(static_cast<int>(down)) + " pixels");
        }
    for (GuiDialog* dialog : dialogs)
        for (ShapeFinding& finding : CheckShapes(*dialog))
            findings.push_back(std::move(finding.detail));
    int32_t measured = 0;
    for (const Item& item : items) {
        if (item.text == nullptr)
            continue;
        for (std::string& finding : CheckTextInFrames(*item.text))
            findings.push_back(std::move(finding));
        // A dialog meant to lie over the text's own hides it only when it is
        // drawn over it; drawn later, the text stands inside that dialog.
        Box ink;
        if (!InkBox(*item.text, ink))
            continue;
        for (GuiDialog* other : dialogs) {
            if (other == item.dialog || !other->LiesOver(*item.dialog) || drawOrder[other] >= drawOrder[item.dialog])
                continue;
            // What the other dialog draws, not its box: a dialog may keep
            // room free for what stands over it.
            const auto inside = std::find_if(items.begin(), items.end(), [&](const Item& drawn) {
                float across = 0.0f;
                float down = 0.0f;
                CommonPart(ink, drawn.box, across, down);
                return drawn.dialog == other && across > kTouchPixels && down > kTouchPixels;
            });
            if (inside != items.end())
                findings.push_back("text of '" + NameOf(*item.element) + "' " + Quote(*item.text) +
                                   " stands inside '" + NameOf(*other) + "' (on '" + NameOf(*inside->element) +
                                   "'), drawn over the dialog meant to lie over it");
        }
    }
    for (const Item& item : items) {
        if (item.text == nullptr)
            continue;
        // A text under a dialog meant to lie over its own is hidden on purpose.
        const bool covered = std::any_of(dialogs.begin(), dialogs.end(), [&item](GuiDialog* other) {
            float across = 0.0f;
            float down = 0.0f;
            CommonPart(item.textBox, ScreenBox(*other), across, down);
            return other != item.dialog && other->LiesOver(*item.dialog) && across > 0.0f && down > 0.0f;
        });
        // A greyed-out button is not there to be read.
        auto* button = dynamic_cast<GuiButton*>(item.text);
        Contrast contrast;
        if (covered || (button != nullptr && button->IsDisabled()) ||
            !MeasureContrast(frame, item.textBox, NominalColor(*item.text), contrast))
            continue;
        ++measured;
        if (contrast.ratio < kLeastContrast)
            findings.push_back("contrast of '" + NameOf(*item.element) + "' " + Quote(*item.text) + " is " +
                               Number(contrast.ratio, "%.2f") + ":1 (" + ColorText(contrast.text) + " on " +
                               ColorText(contrast.background) + "), below " + Number(kLeastContrast, "%.0f") +
                               ":1");
    }
    LogInfo("ScreenChecks: %zu elements of %zu dialogs, %d texts measured, %d dialogs left out while they move",
            items.size(), dialogs.size(), measured, moving);
    return findings;
}

int32_t ScreenChecks::CheckShot(const String& path)
{
    GuiSystem* gui = GetGuiSystem();
    Frame frame;
    if (gui == nullptr || !ReadFrame(path, frame)) {
        LogWarning("ScreenChecks: '%s' not checked", path.GetText());
        return 0;
    }
    if (frame.width != GetWindowWidth() || frame.height != GetWindowHeight())
        LogWarning("ScreenChecks: the shot is %dx%d, the window %dx%d", frame.width, frame.height, GetWindowWidth(),
                   GetWindowHeight());
    const std::string name = std::filesystem::path(path.GetText()).filename().string();
    const std::vector<std::string> findings = Check(*gui, frame);
    for (const std::string& finding : findings)
        LogWarning("ScreenChecks: %s: %s", name.c_str(), finding.c_str());
    LogInfo("ScreenChecks: %s checked, %zu findings", name.c_str(), findings.size());
    return static_cast<int32_t>(findings.size());
}

} // namespace Ro3
