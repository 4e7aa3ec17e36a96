// The previous release's digest list and the ad service's answer are outside
// input: any bytes must parse into bounded lines, and every line taken must
// name a path inside its folder.
#include "updater/LumArchive.h"
#include "updater/OmraFileSet.h"
#include "updater/ReleaseLists.h"
#include "updater/UpdaterLog.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace ReleaseInputsFuzzLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        Ro3::SetUpdaterLogFile("/dev/null");
        return true;
    }();
    (void)ready;
    if (size > (1u << 20))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::vector<Ro3::HashListLine> lines;
    std::wstring error;
    const bool parsed = Ro3::ParseHashList(text, "old_hashes.txt", lines, error);
    if (parsed != error.empty())
        std::abort();
    for (const Ro3::HashListLine& line : lines) {
        if (line.digest.empty() || line.path.empty() || line.path.size() > 2047 ||
            !Ro3::IsSafeArchivePath(Ro3::String(static_cast<int32_t>(line.path.size()), line.path.data())))
            std::abort();
    }

    Ro3::OmraFileSet set("omra/WORLD/", "omra/WORLD/");
    Ro3::ParseOmraAnswer(text, set);
    for (const Ro3::OmraFileEntry& entry : set.GetEntries()) {
        const std::string name = entry.name.GetText();
        if (entry.digest.GetLength() != 32 || name.find('/') != std::string::npos ||
            name.find('\\') != std::string::npos || name == ".." || name.empty())
            std::abort();
    }
    return 0;
}

} // namespace ReleaseInputsFuzzLocal
