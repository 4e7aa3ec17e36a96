#pragma once

// The end of every demo's --screenshot: the renderer's back buffer saved as the
// engine saves screenshots (a numbered name in a folder), then moved to the
// path the command line gave.
#include "app/images/SaveScreenshot.h"
#include "core/text/String.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace Ro3Demo {

inline bool SaveScreenshotAs(Ro3::Renderer& renderer, const char* demoName, const char* path)
{
    const std::filesystem::path target(path);
    const std::string folder = (target.has_parent_path() ? target.parent_path().string() : std::string(".")) + "/";
    Ro3::String saved;
    std::error_code error;
    if (Ro3::SaveScreenshot(renderer, Ro3::String(folder.c_str()), &saved))
        std::filesystem::rename(folder + saved.GetText(), target, error);
    if (saved.IsEmpty() || error) {
        std::fprintf(stderr, "%s: cannot write %s\n", demoName, path);
        return false;
    }
    std::printf("screenshot %s\n", path);
    return true;
}

} // namespace Ro3Demo
