// Packets come from the network: unpacking any bytes must stay inside them,
// allocate no more than the stream really produces, and write nothing outside
// the installation folder (here a temporary folder emptied after each input).
#include "updater/LumArchive.h"
#include "updater/UpdaterLog.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace LumArchiveFuzzLocal {

namespace {

std::string& Folder()
{
    static std::string folder;
    return folder;
}

// The folder is made in the temporary folder the environment names (TMPDIR,
// else /tmp) and removed with all in it when the run ends.
bool Prepare()
{
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    std::string pattern = (temporary / "ro3-lum-fuzz-XXXXXX").string();
    if (error || mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
        std::fprintf(stderr, "lum_archive_fuzz: cannot make a folder in the temporary folder %s\n",
                     temporary.c_str());
        std::_Exit(2);
    }
    Folder() = pattern;
    Ro3::SetUpdaterLogFile("/dev/null");
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(Folder(), ignored);
    });
    return true;
}

void Empty()
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(Folder(), ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = Prepare();
    (void)ready;
    if (size > (1u << 22))
        return 0;
    std::wstring error;
    Ro3::LumArchive::Load(data, error, static_cast<int64_t>(size), nullptr);
    Empty();
    // With a record: the digest check runs over the would-be files.
    Ro3::VersionPacket record;
    record.digest = "0000000000000000000000000000000000000000000000000000000000000000";
    record.files = {"a.txt", "data/b.exe", "c"};
    error.clear();
    Ro3::LumArchive::Load(data, error, static_cast<int64_t>(size), &record);
    Empty();
    return 0;
}

} // namespace LumArchiveFuzzLocal
