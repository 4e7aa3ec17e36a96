// Version files come from the network: as text they are read line by line to
// the end, and as bytes they go through the public-key block step and the
// blob unpacking; nothing may read or write outside them.
#include "core/codecs/CompressedBlob.h"
#include "updater/UpdateKey.h"
#include "updater/UpdaterLog.h"
#include "updater/VersionFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace VersionFileFuzzLocal {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        Ro3::SetUpdaterLogFile("/dev/null");
        return true;
    }();
    (void)ready;
    if (size > (1u << 20))
        return 0;
    Ro3::VersionFile file(std::string(reinterpret_cast<const char*>(data), size));
    int32_t calls = 0;
    while (!file.Read()) {
        // Each call reads one line: never more calls than lines.
        if (++calls > file.GetLineCount())
            std::abort();
    }
    const float progress = file.GetProgress();
    if (progress < 0.0f || progress > 1.0f)
        std::abort();

    static const Ro3::UpdatePublicKey key = [] {
        Ro3::UpdatePublicKey parsed;
        Ro3::ParsePublicKey(Ro3::UpdateSettings::kDefaultKey, parsed);
        return parsed;
    }();
    const std::vector<uint8_t> plain = Ro3::RsaDecryptBlocks(static_cast<int32_t>(size), data, key);
    if (!plain.empty() && plain.size() != size)
        std::abort();
    Ro3::UnpackBlob(plain.empty() ? data : plain.data(), static_cast<int32_t>(plain.empty() ? size : plain.size()));
    return 0;
}

} // namespace VersionFileFuzzLocal
