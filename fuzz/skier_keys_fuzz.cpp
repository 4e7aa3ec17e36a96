// Key events, as a ghost's come from a server, through 600 steps of a skier:
// the input is a key script ("frame key value" lines) when it reads as one,
// otherwise groups of four bytes, each a frame (two bytes), a key (any signed
// byte: keys other than 0 to 4 are ignored) and a value (the low bit). No
// sequence may bring a value that is not finite into the course body's state
// or its sync records.
#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"
#include "tests/physics/skier/SkierRig.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace SkierKeysFuzzLocal {

namespace {

constexpr uint32_t kSteps = 600;
constexpr size_t kMaxInputSize = 4096;

bool IsFinite(const Ro3::Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

std::vector<Ro3Test::SkierKeyEvent> EventsOf(const uint8_t* data, size_t size)
{
    std::vector<Ro3Test::SkierKeyEvent> events;
    int badLine = 0;
    if (Ro3Test::ParseSkierKeyScript(std::string(reinterpret_cast<const char*>(data), size), events, badLine) &&
        !events.empty())
        return events;
    events.clear();
    for (size_t offset = 0; offset + 4 <= size; offset += 4) {
        const uint32_t frame = (static_cast<uint32_t>(data[offset]) | static_cast<uint32_t>(data[offset + 1]) << 8) %
                               (kSteps + 10);
        const int32_t key = static_cast<int8_t>(data[offset + 2]);
        events.push_back(Ro3Test::SkierKeyEvent{frame, key, data[offset + 3] & 1});
    }
    return events;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInputSize)
        return 0;
    Ro3Test::SkierRig rig(size > 0 ? data[0] : 0);
    rig.SetKeyEvents(EventsOf(data, size));
    rig.Start();
    for (uint32_t step = 0; step < kSteps; ++step) {
        rig.DoStep();
        const Ro3::RigidBodyP2& body = *rig.GetMainBody();
        if (!IsFinite(body.mPosition) || !IsFinite(body.mLinearMomentum) || !IsFinite(body.mAngularMomentum))
            std::abort();
    }
    for (const auto& entry : rig.GetSyncRecords()) {
        for (size_t offset = 0; offset + 4 <= entry.second.size(); offset += 4) {
            float value;
            std::memcpy(&value, &entry.second[offset], sizeof(value));
            if (!std::isfinite(value))
                std::abort();
        }
    }
    return 0;
}

} // namespace SkierKeysFuzzLocal
