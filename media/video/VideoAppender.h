#pragma once
// Joins two Windows Media files into one without re-encoding: every
// compressed sample of the first input, then every sample of the second
// shifted by the first input's length, written with the first input's
// streams and attributes. The output lasts as long as both inputs together.
// Inputs come from memory or from files, so the race capture can put a clip
// it recoded in memory in front of the race video on disk.
#include <cstdint>
#include <string>

namespace Ro3 {

class VideoAppender {
public:
    static constexpr int32_t kInputSlots = 3;

    // Puts the input into the first free slot (the bytes stay the caller's
    // and must outlive Run); false when every slot is taken.
    bool AddInputMemory(const uint8_t* bytes, int64_t length);
    bool AddInputFile(const std::string& path);
    void SetOutput(const std::string& path) { mOutput = path; }

    // Joins inputs 1 and 2 into the output. Logs "Different Stream counts in
    // both the files.\n" or "Mismatch in Media types of both the Streams.\n"
    // for inputs that cannot be joined.
    bool Run();

    // The time by which the second input's samples were shifted in the last Run.
    int64_t GetSecondInputOffset() const { return mOffset; }

private:
    struct Slot {
        bool used = false;
        const uint8_t* bytes = nullptr;
        int64_t length = 0;
        std::string path;
    };

    Slot* FreeSlot();

    Slot mSlots[kInputSlots];
    std::string mOutput;
    int64_t mOffset = 0;
};

} // namespace Ro3
