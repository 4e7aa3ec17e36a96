#pragma once
// The body the object file fuzz targets share: runs the start-up phases once,
// loads the bytes as an object file, links them and saves the top-level objects
// again, then aborts when any object made from the input is still alive (a
// leak). Each target adds its own checks through the hooks.
#include "core/objects/Object.h"
#include "core/objects/Stream.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace Ro3Fuzz {

struct ObjectFileFuzzing {
    // Larger inputs are skipped, to keep each run quick.
    size_t maxSize = 1u << 20;
    // Whether a file that loaded must also save again (abort when it does not).
    bool saveMustSucceed = false;
    // Whether only a file that links goes on to the checks and the save, its
    // objects told first that they are linked.
    bool linkMustSucceed = false;
    // Called with the loading stream after linking, before the top-level
    // checks and the save: a target runs the loaded objects there.
    std::function<void(Ro3::Stream&)> beforeSave;
    // Called with each top-level object after linking, before the save.
    std::function<void(Ro3::Object&)> checkTopLevel;
    // Called with the loading stream after the save, before it goes away.
    std::function<void(Ro3::Stream&)> afterSave;
};

// Runs the start-up phases on the first call; FuzzObjectFile calls it too, so a
// target that needs engine objects of its own before the first input calls it
// first.
void StartUpOnce();

// Always 0, as the fuzz entry point returns; faults abort.
int FuzzObjectFile(const uint8_t* data, size_t size, const ObjectFileFuzzing& how);

} // namespace Ro3Fuzz
