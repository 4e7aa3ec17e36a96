/*
 * Holds the process-wide host pointer in an atomic, so threads can read it without locking.
 */
#include "app/resources/ResourceHost.h"

#include <atomic>

namespace Ro3 {

namespace {
std::atomic<ResourceHost*> gResourceHost{nullptr};
} // namespace

void SetResourceHost(ResourceHost* host) { gResourceHost.store(host); }

ResourceHost* GetResourceHost() { return gResourceHost.load(); }

} // namespace Ro3
