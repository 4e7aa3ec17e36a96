#pragma once
// The parts of the demo content. Each part of the content (configuration,
// texts, GUI, fonts; later tracks, the skier, menus) lives in a source file of
// its own that registers a writer here; the generator runs them in the order
// of their ranks. A writer reads its text sources below the source folder and
// writes what the game reads below the output folder, with the engine's own
// writers (TinyXML for XML, the archive writer for archives).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

namespace Ro3 {
class Node;
class Object;
} // namespace Ro3

namespace ContentGenerator {

struct Context {
    std::string sourceFolder; // content/ of the source tree, ending in '/'
    std::string outputFolder; // the build tree's content folder, ending in '/'
    std::string fontFolder;   // where the system keeps the DejaVu fonts, ending in '/'
};

using Writer = bool (*)(const Context& context);

struct Part {
    const char* name;
    int rank;
    Writer writer;
};

// Registers a part; called from static initialisers of the part's file.
bool RegisterPart(const char* name, int rank, Writer writer);
// The registered parts, by rank.
std::vector<Part> GetParts();

// Writes the document to the output folder under the relative name, creating
// folders; false (reported on standard error) when it cannot.
bool SaveDocument(TiXmlDocument& document, const Context& context, const std::string& relativeName);
// Reads a whole file; false when it cannot.
bool ReadFile(const std::string& path, std::string& bytes);
// The entries of a folder with that ending, sorted by name.
std::vector<std::string> ListFiles(const std::string& folder, const std::string& ending);

// Writes bytes to the output folder under the relative name, creating folders.
bool SaveBytes(const Context& context, const std::string& relativeName, const void* bytes, size_t size);
// Writes the objects (and everything they reference) as the top-level objects
// of one object file with the engine's object-file writer.
bool SaveObjects(const Context& context, const std::string& relativeName, const std::vector<Ro3::Object*>& roots);
// The object file of the objects, as SaveObjects writes it; empty when they
// do not save.
std::vector<uint8_t> ObjectFileBytes(const std::vector<Ro3::Object*>& roots);
// Writes a picture of width x height pixels, rows top to bottom, with 3 (RGB)
// or 4 (RGBA) bytes a pixel, through the image library: PNG or JPEG by the
// name's ending.
bool SavePicture(const Context& context, const std::string& relativeName, int32_t width, int32_t height,
                 int32_t channels, const std::vector<uint8_t>& pixels);
// The pixels of a w x h picture with channels bytes a pixel, each set by
// pixel(x, y, bytes), rows top to bottom.
template <class Pixel>
std::vector<uint8_t> Paint(int32_t w, int32_t h, int32_t channels, Pixel pixel)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * channels);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            pixel(x, y, &bytes[(static_cast<size_t>(y) * w + x) * channels]);
    return bytes;
}

// Whether the pixel (x, y) lies on the text written in the generator's block
// letters (five dots wide, seven high, a dot of cell pixels, a dot's gap
// between letters) whose first letter's top left dot is at (left, top).
// Letters without a block form, and spaces, stay empty.
bool OnBlockText(const char* text, int32_t x, int32_t y, int32_t left, int32_t top, int32_t cell);
// The width in pixels of the text in block letters of cell pixels a dot.
int32_t BlockTextWidth(const char* text, int32_t cell);

// Writes an RGBA picture as a DXT5 DDS file with its mip levels.
bool SaveDds(const Context& context, const std::string& relativeName, int32_t width, int32_t height,
             const std::vector<uint8_t>& rgba);

// The edition's "video" element: the race video's intro, outro and music
// under "videoencoder/" and its output name.
void AddDemoVideoConfig(TiXmlElement* edition);
// The edition's "music" element: the menu's loop and the demo track's.
void AddDemoMusicConfig(TiXmlElement* edition);
// The edition's "sound" element: the sound the finish-line ad plays.
void AddDemoEditionSoundConfig(TiXmlElement* edition);
// The demo edition's triggered achievements (the ids the race triggers): the
// GUI picture of its icon (a node of "gui/gui", textured with "file") and its
// rating (the lowest rated earned one becomes the skier's badge).
struct DemoAchievement {
    int32_t id;
    const char* icon;
    const char* file;
    int32_t rating;
};
const std::vector<DemoAchievement>& DemoAchievements();
// The edition's "achievements" element: the demo track and the triggered
// achievements with their icons.
void AddDemoAchievementConfig(TiXmlElement* edition);
// The demo track's entries of the application configuration, appended to
// its "tracks" element.
void AddDemoTrackConfig(TiXmlElement* tracks);
// The texture replacements that name the menu and loading backgrounds,
// appended to the configuration's root.
void AddScreenReplacements(TiXmlElement* root);
// The demo edition's ad definitions (the "ads" element), appended to the
// configuration's root; the banners they name are in "omra/DEMO/".
void AddDemoAdDefinitions(TiXmlElement* root);
// The track's two ad boards (meshes the ad definitions name), standing on the
// ground heights given: a banner spanning the course and one beside it.
// bottomLeft, bottomRight: the lower corners seen from uphill; height: the
// board's height above them; lift: how high the board's lower edge stands.
struct AdBoardPlace {
    float leftX, leftGround, rightX, rightGround, z, lift, height;
};
void AddDemoTrackAdBoards(Ro3::Node* root, const AdBoardPlace& arch, const AdBoardPlace& side);
// The demo track's ground as its vegetation sees it: the terrain's extent
// and, for a ground point, how far beyond the course's edge it lies
// (negative on the course).
struct DemoEcoGround {
    float minX, maxX, minZ, maxZ;
    std::function<float(float x, float z)> beyondCourse;
};
// The vegetation's models, picture and density maps of the demo track.
bool WriteDemoEco(const Context& context, const DemoEcoGround& ground);
// The demo track's eco entries (the "ecosystems" element), appended to the
// configuration's root.
void AddDemoEcoConfig(TiXmlElement* root);

} // namespace ContentGenerator
