// Pictures of the screens and the weather particles:
//   gui/menuscreen.jpg               the menu background ("menubackground")
//   gui/loading/loadingscreen.jpg    the loading screens' background
//   gui/splash/splash1.jpg, 2        the two splash pictures
//   textures/snowflake.dds, textures/alphaspot.png, textures/particle_fog.dds,
//   textures/particle_snow.dds       the particles' sprites
// Each screen is a gradient with a mountain line and a title in block
// letters, so that a screenshot shows which screen is up. The application
// configuration names the backgrounds as texture replacements
// (AddScreenReplacements).
#include "content/generator/ContentParts.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace ContentGenerator {

namespace {

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;

// Block letters of five columns and seven rows, a row a string.
struct Glyph {
    char letter;
    const char* rows[7];
};
const Glyph kGlyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
};

const Glyph* FindGlyph(char letter)
{
    for (const Glyph& glyph : kGlyphs)
        if (glyph.letter == letter)
            return &glyph;
    return nullptr;
}

struct Screen {
    const char* file;
    const char* title;
    // The title's height as a fraction of the picture, from the top.
    float titleAt;
    // The size of a letter's dot in pixels (a letter is 7 dots high).
    int32_t cell;
    uint8_t top[3];
    uint8_t bottom[3];
    // The mountains' colour at their ridge; they brighten a little downwards.
    uint8_t snow[3];
};

// Whether (x, y) lies on the title, centred at the height given, letters of
// cell pixels a dot.
bool OnTitle(const char* title, int32_t x, int32_t y, int32_t centreY, int32_t cell)
{
    return OnBlockText(title, x, y, (kWidth - BlockTextWidth(title, cell)) / 2, centreY - 7 * cell / 2, cell);
}

bool WriteScreen(const Context& context, const Screen& screen)
{
    // Screen pictures are drawn with their first row at the bottom.
    const std::vector<uint8_t> pixels = Paint(kWidth, kHeight, 3, [&screen](int32_t x, int32_t row, uint8_t* p) {
        const int32_t y = kHeight - 1 - row;
        const float t = static_cast<float>(y) / (kHeight - 1);
        for (int32_t c = 0; c < 3; ++c)
            p[c] = static_cast<uint8_t>(screen.top[c] + (screen.bottom[c] - screen.top[c]) * t);
        // A white mountain line across the lower third.
        const float ridge = kHeight * 0.62f + 60.0f * std::sin(x * 0.011f) + 25.0f * std::sin(x * 0.037f + 1.0f);
        if (y > ridge)
            for (int32_t c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(std::min(255.0f, screen.snow[c] + (y - ridge) * 0.05f));
        const int32_t titleY = static_cast<int32_t>(kHeight * screen.titleAt);
        if (OnTitle(screen.title, x, y, titleY, screen.cell)) {
            p[0] = 250;
            p[1] = 250;
            p[2] = 255;
        } else if (OnTitle(screen.title, x - 4, y - 4, titleY, screen.cell)) {
            p[0] = p[1] = p[2] = 30;
        }
    });
    return SavePicture(context, screen.file, kWidth, kHeight, 3, pixels);
}

bool WriteScreens(const Context& context)
{
    const Screen screens[] = {
        // The menu's title stays in a narrow band at the top (56 of 768
        // rows, ending at row 78), above the tallest menu pages, which
        // reach up to a tenth of the screen. The menus' and the loading
        // screen's texts stand on the picture itself: its sky and its
        // mountains in the evening's shade keep white text readable
        // (4:1 and more) wherever a page puts it.
        {"gui/menuscreen.jpg", "RO3 SKI", 0.065f, 8, {30, 70, 140}, {60, 105, 170}, {95, 115, 160}},
        {"gui/loading/loadingscreen.jpg", "LOADING", 0.33f, 14, {20, 40, 90}, {60, 100, 160}, {95, 115, 160}},
        {"gui/splash/splash1.jpg", "RO3", 0.33f, 14, {120, 30, 40}, {240, 160, 110}, {225, 225, 255}},
        {"gui/splash/splash2.jpg", "DEMO", 0.33f, 14, {20, 90, 60}, {170, 230, 200}, {225, 225, 255}},
    };
    bool written = true;
    for (const Screen& screen : screens)
        written &= WriteScreen(context, screen);
    return written;
}

// A soft round spot of the given size: full in the middle, nothing at the edge.
std::vector<uint8_t> Spot(int32_t size, uint8_t r, uint8_t g, uint8_t b, float strength)
{
    return Paint(size, size, 4, [size, r, g, b, strength](int32_t x, int32_t y, uint8_t* p) {
        const float dx = (x + 0.5f) / size * 2.0f - 1.0f;
        const float dy = (y + 0.5f) / size * 2.0f - 1.0f;
        const float fall = std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = static_cast<uint8_t>(255.0f * std::min(1.0f, fall * strength));
    });
}

bool WriteParticleSprites(const Context& context)
{
    bool written = SaveDds(context, "textures/snowflake.dds", 32, 32, Spot(32, 255, 255, 255, 2.0f));
    written &= SaveDds(context, "textures/particle_fog.dds", 64, 64, Spot(64, 230, 235, 240, 0.8f));
    written &= SaveDds(context, "textures/particle_snow.dds", 32, 32, Spot(32, 245, 248, 255, 1.5f));
    std::vector<uint8_t> alpha = Spot(32, 255, 255, 255, 1.0f);
    return written && SavePicture(context, "textures/alphaspot.png", 32, 32, 4, alpha);
}

[[maybe_unused]] const bool gScreens = RegisterPart("gui/screens", 32, &WriteScreens);
[[maybe_unused]] const bool gSprites = RegisterPart("textures/particles", 33, &WriteParticleSprites);

TiXmlElement* AddReplacementElement(TiXmlNode* parent, const char* name)
{
    return parent->InsertEndChild(TiXmlElement(name))->ToElement();
}

} // namespace

int32_t BlockTextWidth(const char* text, int32_t cell)
{
    const int32_t count = static_cast<int32_t>(std::char_traits<char>::length(text));
    return count > 0 ? count * 6 * cell - cell : 0;
}

bool OnBlockText(const char* text, int32_t x, int32_t y, int32_t left, int32_t top, int32_t cell)
{
    const int32_t count = static_cast<int32_t>(std::char_traits<char>::length(text));
    const int32_t advance = 6 * cell;
    if (cell <= 0 || x < left || y < top || y >= top + 7 * cell)
        return false;
    const int32_t index = (x - left) / advance;
    const int32_t column = ((x - left) % advance) / cell;
    if (index >= count || column >= 5)
        return false;
    const Glyph* glyph = FindGlyph(text[index]);
    return glyph != nullptr && glyph->rows[(y - top) / cell][column] == '#';
}

void AddScreenReplacements(TiXmlElement* root)
{
    TiXmlElement* replacements = AddReplacementElement(root, "replacements");
    // The demo replaces no shader: its shader list is there and empty (a
    // configuration without one is logged as an error).
    AddReplacementElement(replacements, "shaderreplacements");
    TiXmlElement* group = AddReplacementElement(AddReplacementElement(replacements, "texturereplacements"), "replacementgroup");
    const struct {
        const char* id;
        const char* file;
    } entries[] = {
        {"menubackground", "gui/menuscreen.jpg"},
        {"loadingscreen_startup", "gui/loading/loadingscreen.jpg"},
    };
    for (const auto& entry : entries) {
        TiXmlElement* texture = AddReplacementElement(group, "texture");
        texture->SetAttribute("id", entry.id);
        texture->SetAttribute("imagefilename", entry.file);
    }
}

} // namespace ContentGenerator
