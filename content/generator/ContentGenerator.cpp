// The demo content generator: writes every file the game reads into the build
// tree, from the text sources in content/ and the descriptions in its part files.
//
//   content_generator <source folder> <output folder> [--fonts <folder>]
//
// Exit code 0 when every part was written, 1 otherwise (each failure is named
// on standard error).
#include "content/generator/ContentParts.h"

#include "core/objects/StartupPhases.h"

#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ContentGenerator {

namespace {
// Parts arrive here before main runs: each part file initialises a constant with RegisterPart,
// which appends to one shared list. main then reads the folders, runs the engine's initializers,
// calls the writers in rank order with the same Context, and runs the terminators last. The list
// is a local static, so it is built on first use, whichever file's initialisers come first.
std::vector<Part>& Parts()
{
    static std::vector<Part> parts;
    return parts;
}

// Names are appended directly to folders, so "out" becomes "out/" and "out/" stays. An empty path
// stays empty, because "/" would turn it into the root.
std::string Folder(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}
} // namespace

// The result is there only so that a namespace-scope constant can be initialised by the call.
bool RegisterPart(const char* name, int rank, Writer writer)
{
    Parts().push_back(Part{name, rank, writer});
    return true;
}

std::vector<Part> GetParts()
{
    std::vector<Part> parts = Parts();
    // Lower ranks run first, so AppConfig.xml (10) precedes SystemConfig.xml (11). Equal ranks
    // keep their registration order.
    std::stable_sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.rank < b.rank; });
    return parts;
}

bool SaveDocument(TiXmlDocument& document, const Context& context, const std::string& relativeName)
{
    const std::filesystem::path path = context.outputFolder + relativeName;
    std::error_code error;
    // An existing folder is no error, so the error code is tested and not the returned bool.
    std::filesystem::create_directories(path.parent_path(), error);
    if (error || !document.SaveFile(path.string().c_str())) {
        std::fprintf(stderr, "content_generator: could not write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

// An empty file succeeds with empty bytes; a file that can't be opened leaves bytes unchanged.
bool ReadFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::vector<std::string> ListFiles(const std::string& folder, const std::string& ending)
{
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The name must be longer than the ending, so a file called just ".txt" is left out.
        if (entry.is_regular_file() && name.size() > ending.size() &&
            name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            files.push_back(entry.path().string());
    }
    // Directory order is unspecified; sorting keeps the generated output the same between runs.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace ContentGenerator

int main(int argc, char** argv)
{
    using namespace ContentGenerator;
    Context context;
    context.fontFolder = "/usr/share/fonts/truetype/dejavu/";
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A trailing "--fonts" without a folder counts as positional.
        if (argument == "--fonts" && i + 1 < argc)
            context.fontFolder = Folder(argv[++i]);
        else
            positional.push_back(argument);
    }
    if (positional.size() != 2) {
        std::fprintf(stderr, "usage: content_generator <source folder> <output folder> [--fonts <folder>]\n");
        return 2;
    }
    context.sourceFolder = Folder(positional[0]);
    context.outputFolder = Folder(positional[1]);
    std::error_code error;
    std::filesystem::create_directories(context.outputFolder, error);

    // The engine's types register their stream factories and attributes here.
    Ro3::RunPreMainInitializers();
    const auto start = std::chrono::steady_clock::now();
    bool allWritten = true;
    for (const Part& part : GetParts()) {
        // A failed part does not stop the later ones, so one run reports every failure.
        if (!part.writer(context)) {
            std::fprintf(stderr, "content_generator: part '%s' failed\n", part.name);
            allWritten = false;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("content_generator: %zu parts into %s in %.3f s\n", GetParts().size(), context.outputFolder.c_str(),
                seconds);
    Ro3::RunPostMainTerminators();
    return allWritten ? 0 : 1;
}
