/*
 * Holds a capture's settings and chooses, through one process-wide factory, which kind of capture
 * is made.
 */
#include "race/capture/Capture.h"

#include "race/capture/PngFrameCapture.h"

#include <utility>

namespace Ro3 {

namespace {

Capture::Factory& InstalledCaptureFactory()
{
    // Built on first use, so a factory can be installed even during static initialization.
    static Capture::Factory factory;
    return factory;
}

} // namespace

Capture::Capture(const Settings& settings) : mSettings(settings), mSubFrames(1) {}

Capture::~Capture() = default;

void Capture::SetSubFrames(int32_t count) { mSubFrames = count < 1 ? 1 : count; }

Capture* Capture::Create(const Settings& settings)
{
    const Factory& factory = InstalledCaptureFactory();
    if (factory)
        return factory(settings);
    return new PngFrameCapture(settings);
}

void Capture::SetFactory(Factory factory) { InstalledCaptureFactory() = std::move(factory); }

} // namespace Ro3
