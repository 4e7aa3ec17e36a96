/*
 * Keeps one process-wide decoder pointer; the release store pairs with the acquire load, so
 * readers see a constructed backend.
 */
#include "render/textures/VideoBackend.h"

#include <atomic>

namespace Ro3 {

namespace {
std::atomic<VideoBackend*> gInstalledVideoBackend{nullptr};
} // namespace

VideoBackend* VideoBackend::Get() { return gInstalledVideoBackend.load(std::memory_order_acquire); }

void VideoBackend::Install(VideoBackend* backend) { gInstalledVideoBackend.store(backend, std::memory_order_release); }

} // namespace Ro3
