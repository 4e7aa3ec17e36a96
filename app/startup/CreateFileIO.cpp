/*
 * Builds the file access and registers its search paths: the option folders in the order of the
 * list, then the working folder.
 */
#include "app/startup/CreateFileIO.h"

#include "app/startup/CommandLineOptions.h"
#include "core/files/FileIO.h"
#include "core/files/FileRoutines.h"
#include "core/system/Log.h"

#include <string>

namespace Ro3 {

FileIO* CreateFileIO(CommandLineOptions* options)
{
    LogDebug("WinSystem::CreateFileIO");
    FileIO* fileAccess = new FileIO();
    for (const char* name : {"res", "xmppres"}) {
        String value;
        // Null options or an absent option add no path; the working folder is still added.
        if (options == nullptr || options->GetString(name, value) <= 0)
            continue;
        std::string folder = NormalizePath(value).GetText();
        // Folder paths are passed on with a closing slash: "data" becomes "data/".
        if (folder.empty() || folder.back() != '/')
            folder += '/';
        fileAccess->AddSearchPath(folder.c_str(), false, true);
    }
    fileAccess->AddSearchPath("./", true, false);
    LogDebug("WinSystem::CreateFileIO finished");
    return fileAccess;
}

} // namespace Ro3
