// Configuration texts of the updater: the scrambled configuration file and the
// command line, merged and read into the application's settings. Whatever the
// bytes, the merge and ParseOptions must not fault, a successful parse must
// have its required options, and the option-set helpers must take the result.
#include "app/startup/CommandLineOptions.h"
#include "core/files/ScrambleFileData.h"
#include "updater/OptionText.h"
#include "updater/ScrambledFiles.h"
#include "updater/UpdaterLog.h"
#include "updater/UpdaterUtilities.h"
#include "updater/WinUpdaterApplication.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace UpdaterOptionsFuzzLocal {

namespace {

class FuzzApplication : public Ro3::WinUpdaterApplication {
public:
    FuzzApplication() : WinUpdaterApplication(nullptr) {}
    // Clock entropy takes a fifth of a second; the fuzz run needs none.
    Ro3::String MakeInstallationId() override { return "fuzzinstallationid000000"; }

    bool MergeAndParse(const Ro3::String& commandLine)
    {
        Ro3::CommandLineOptions commandOptions(commandLine.GetText());
        if (!MergeOptions(commandLine, commandOptions))
            return false;
        if (!ParseOptions(mOptions.release()))
            return false;
        if (mHash.IsEmpty() && (mGame.IsEmpty() || mEdition.IsEmpty() || mLanguage.IsEmpty()))
            std::abort();
        for (int32_t i = 1; i < mModules.GetQuantity(); ++i)
            if (!(mModules[i - 1] < mModules[i]))
                std::abort();
        return true;
    }
};

char gFolder[] = "/tmp/ro3-updater-fuzz-XXXXXX";

void RemoveFolder()
{
    for (const char* name : {"gameconfig.bin", "config.bin"})
        unlink((std::string(gFolder) + "/" + name).c_str());
    rmdir(gFolder);
}

// The files the updater reads and writes lie in a folder of the run's own,
// removed at exit.
bool EnterFolder()
{
    if (mkdtemp(gFolder) == nullptr || chdir(gFolder) != 0)
        std::abort();
    std::atexit(RemoveFolder);
    Ro3::SetUpdaterLogFile("/dev/null");
    return true;
}

// "bad config file" and the other console lines would flood the driver's
// output: standard output goes to /dev/null while an input runs.
class QuietOutput {
public:
    QuietOutput()
    {
        static const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        std::fflush(stdout);
        mSaved = dup(1);
        dup2(devNull, 1);
    }
    ~QuietOutput()
    {
        std::fflush(stdout);
        dup2(mSaved, 1);
        close(mSaved);
    }

private:
    int mSaved;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool entered = EnterFolder();
    (void)entered;

    // Up to the first zero byte: the configuration file; after it: the command line.
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t configSize = split != nullptr ? static_cast<size_t>(split - data) : size;
    std::string config(reinterpret_cast<const char*>(data), configSize);
    std::string arguments =
        split != nullptr ? std::string(reinterpret_cast<const char*>(split + 1), size - configSize - 1) : "";
    // The option "config" names the file that is read and written back: it
    // must stay inside the run's folder, whatever the input names.
    for (char& c : arguments)
        if (c == '/')
            c = '_';

    Ro3::ScrambleFileData("gameconfig.bin", config.data(), static_cast<int64_t>(config.size()));
    if (FILE* file = std::fopen("gameconfig.bin", "wb")) {
        std::fwrite(config.data(), 1, config.size(), file);
        std::fclose(file);
    }

    const Ro3::String commandLine = ("\"updater\" " + arguments).c_str();
    QuietOutput quiet;
    {
        FuzzApplication application;
        if (application.MergeAndParse(commandLine)) {
            const Ro3::CommandLineOptions& options = *application.GetOptions();
            int32_t index = 0;
            Ro3::String name;
            Ro3::String value;
            int32_t pairs = 0;
            while (Ro3::NextPair(options, index, name, value))
                if (++pairs > options.GetCount())
                    std::abort();
            Ro3::ToQueryString(options);
            Ro3::BuildCommandLine(" -delete \"x\"", options);
        }
    }
    Ro3::SetScrambling(true);
    return 0;
}

} // namespace UpdaterOptionsFuzzLocal
