// The game's own physics on its own: a bumpy slope built from a collision soup,
// boxes and ellipsoids dropped on it, a jointed pair, a sleeper that is woken, a
// static obstacle and a trigger, stepped the way a race steps its racers (the
// steps due on a clock that advances frame by frame). Every 500 steps it prints
// every body's sync record; at the end the MD5 of the records of all bodies
// after every step. With --expect <file> it fails unless that digest is the one
// in the file, so that builds can be checked against each other.
#include "ExpectedDigest.h"
#include "tests/physics/DeterminismScene.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

void PrintUsage()
{
    std::fprintf(stderr, "usage: physics_demo [--expect <digest file>] [--frame <seconds per frame>]\n");
}

float FloatAt(const std::vector<uint8_t>& record, size_t offset)
{
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i)
        bits |= static_cast<uint32_t>(record[offset + i]) << (8 * i);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void PrintRecords(Ro3Test::DeterminismScene& scene, uint32_t step)
{
    for (size_t body = 0; body < scene.GetBodies().size(); ++body) {
        const std::vector<uint8_t> record = scene.SyncRecordOf(static_cast<int32_t>(body));
        std::printf("step %u body %zu:", step, body);
        for (size_t offset = 0; offset + 4 <= record.size(); offset += 4)
            std::printf(" %.9g", static_cast<double>(FloatAt(record, offset)));
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv)
{
    const char* expectPath = nullptr;
    double frame = 1.0 / 60.0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--expect") == 0 && i + 1 < argc) {
            expectPath = argv[++i];
        } else if (std::strcmp(argv[i], "--frame") == 0 && i + 1 < argc) {
            char* end = nullptr;
            frame = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(frame > 0.0)) {
                PrintUsage();
                return 2;
            }
        } else {
            PrintUsage();
            return 2;
        }
    }
    // A race caps a frame at a tenth of a second.
    if (frame > 0.1)
        frame = 0.1;

    Ro3Test::DeterminismScene scene;
    Ro3::PhysicsWorldP2& world = scene.GetWorld();
    const uint32_t total = Ro3Test::DeterminismScene::STEPS;
    double clock = 0.0;
    uint32_t frames = 0;
    while (world.GetStepCount() < total) {
        clock += frame;
        ++frames;
        while (world.GetStepsDue(clock) > 0 && world.GetStepCount() < total) {
            scene.Step();
            if (world.GetStepCount() % Ro3Test::DeterminismScene::SYNC_INTERVAL == 0)
                PrintRecords(scene, world.GetStepCount());
        }
    }
    const std::string digest = scene.FinishDigest();
    std::printf("%u steps in %u frames of %.6f s; trigger overlaps %d, wakes %d, sleeps %d\n", total, frames, frame,
                scene.GetTriggerOverlaps(), scene.GetWakesSeen(), scene.GetSleepsSeen());
    std::printf("digest %s\n", digest.c_str());

    if (expectPath != nullptr) {
        const int checked = Ro3Demo::CheckExpectedDigest("physics_demo", expectPath, digest);
        if (checked != 0)
            return checked;
    }
    return 0;
}
