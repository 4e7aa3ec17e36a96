#pragma once
// The parts of the demo content. Each part of the content (configuration,
// texts, GUI, fonts; later tracks, the skier, menus) lives in a source file of
// its own that registers a writer here; the generator runs them in the order
// of their ranks. A writer reads its text sources below the source folder and
// writes what the game reads below the output folder, with the engine's own
// writers (TinyXML for XML, the archive writer for archives).
#include <string>
#include <vector>

class TiXmlDocument;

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

} // namespace ContentGenerator
