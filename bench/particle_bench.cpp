// One fixed step of a particle system: 10,000 particles under gravity and
// drag bouncing on flat ground, against a plain loop that does the same
// arithmetic over flat arrays. Items are particle steps.
//
// BM_ParticleSystemBesidePlainLoop is the one to read the goal from (the
// system's step at most 1.5 times the plain loop's): both sides take the same
// steps from the same start, a round of steps each in turn (the order rotating
// from round to round, so that both see the same load of a shared machine),
// each round timed on this thread's processor clock and on the wall clock.
// Its counters are medians over the rounds: "vs_plain_loop" the processor-time
// ratio, "vs_plain_loop_wall" the wall-clock one, "system_us" and "plain_us"
// the processor time of one step. It runs five times as separate
// repetitions; read the "_median" line (a machine shared with builds moves a
// single run's ratio by a tenth or more, the median far less). At the end of
// each run both sides must hold the same particles bit for bit, or the run
// fails: the plain loop then no longer does the system's arithmetic and its
// time is no anchor.
#include "bench/MedianOf.h"
#include "core/math/MathHelpers.h"
#include "effects/particles/ParticleForce.h"
#include "effects/particles/ParticleQuadMesh.h"
#include "effects/particles/ParticleSystem.h"
#include "physics/RayQueryP2.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

const int32_t kParticles = 10000;

class FlatGround : public Ro3::RayQueryP2 {
public:
    bool CastRay(Ro3::RayHitP2& out, const Ro3::Vector3f& origin, const Ro3::Vector3f&, float, int32_t) const override
    {
        out.point = Ro3::Vector3f(origin.x, 0.0f, origin.z);
        out.normal = Ro3::Vector3f(0.0f, 1.0f, 0.0f);
        return true;
    }
};

double Draw(uint32_t& state)
{
    state = state * 1103515245u + 12345u;
    return static_cast<double>((state >> 16) % 32767u) / 32767.0;
}

struct SystemRig {
    FlatGround ground;
    Ro3::Ptr<Ro3::ParticleQuadMesh> mesh{new Ro3::ParticleQuadMesh(kParticles)};
    Ro3::DynamicParticleSystem* system = new Ro3::DynamicParticleSystem();

    SystemRig()
    {
        mesh->AttachController(system);
        system->AddForce(new Ro3::GravityForce());
        system->AddForce(new Ro3::DragForce());
        system->AddCollider(&ground);
        uint32_t state = 1;
        for (int32_t i = 0; i < kParticles; ++i) {
            const int32_t slot = system->PopFreeSlot();
            Ro3::Particle& particle = system->GetParticles()[slot];
            particle.alive = true;
            particle.position = Ro3::Vector3d(Draw(state) * 100.0, Draw(state) * 50.0, Draw(state) * 100.0);
            particle.previousPosition = particle.position;
            Ro3::Vector3d direction(Draw(state) - 0.5, Draw(state) - 0.5, Draw(state) - 0.5);
            Ro3::NormalizeOrZero(direction);
            particle.direction = direction;
            particle.speed = Draw(state) * 5.0;
            particle.size = 0.1;
        }
        system->AddLiveCount(kParticles);
    }
};

// The system's arithmetic for gravity, drag against a medium at rest and the
// move over flat ground, operation for operation in the same order, over
// plain arrays and without the pool, the force list or the collider's call.
struct FlatArrays {
    std::vector<double> px, py, pz, qx, qy, qz, dx, dy, dz, speed, mass, resistance, bounce, size;

    explicit FlatArrays(SystemRig& rig)
    {
        for (const Ro3::Particle& p : rig.system->GetParticles()) {
            px.push_back(p.position.x);
            py.push_back(p.position.y);
            pz.push_back(p.position.z);
            qx.push_back(p.previousPosition.x);
            qy.push_back(p.previousPosition.y);
            qz.push_back(p.previousPosition.z);
            dx.push_back(p.direction.x);
            dy.push_back(p.direction.y);
            dz.push_back(p.direction.z);
            speed.push_back(p.speed);
            mass.push_back(p.mass);
            resistance.push_back(p.resistance);
            bounce.push_back(p.bounce);
            size.push_back(p.size);
        }
    }

    static void Store(double vx, double vy, double vz, double& sx, double& x, double& y, double& z)
    {
        const double length = std::sqrt(vx * vx + vy * vy + vz * vz);
        sx = length;
        if (length <= 1e-8) {
            x = y = z = 0.0;
            return;
        }
        x = vx / length;
        y = vy / length;
        z = vz / length;
    }

    void Step()
    {
        // Gravity's change and the ground's normal as the system forms them,
        // zero components included (adding a zero is not a no-op for -0).
        const double strength = static_cast<double>(9.8f) * 0.02;
        const double gx = 0.0 * strength, gy = -1.0 * strength, gz = 0.0 * strength;
        const double density = static_cast<double>(1.293f);
        const double mediumX = 1.0 * 0.0, mediumY = 0.0 * 0.0, mediumZ = 0.0 * 0.0;
        const double nx = 0.0, ny = 1.0, nz = 0.0;
        const size_t n = px.size();
        for (size_t i = 0; i < n; ++i)
            if (mass[i] > 0.0)
                Store(dx[i] * speed[i] + gx, dy[i] * speed[i] + gy, dz[i] * speed[i] + gz, speed[i], dx[i], dy[i],
                      dz[i]);
        for (size_t i = 0; i < n; ++i) {
            const double rx = (dx[i] * speed[i] - mediumX) * 0.02;
            const double ry = (dy[i] * speed[i] - mediumY) * 0.02;
            const double rz = (dz[i] * speed[i] - mediumZ) * 0.02;
            const double a = std::sqrt(rx * rx + ry * ry + rz * rz);
            const double loss = a * (density * 0.5 * a) * (size[i] * size[i]) * (resistance[i] * 1000.0);
            speed[i] -= loss / (mass[i] > 0.0 ? mass[i] : 1.0);
            if (!(speed[i] >= 0.0))
                speed[i] = 0.0;
        }
        for (size_t i = 0; i < n; ++i) {
            qx[i] = px[i];
            qy[i] = py[i];
            qz[i] = pz[i];
            const double stepSpeed = speed[i] * 0.02;
            double mx = dx[i] * stepSpeed, my = dy[i] * stepSpeed, mz = dz[i] * stepSpeed;
            const float radius = 0.3f * static_cast<float>(size[i]);
            const double predicted = py[i] + my;
            const double level = static_cast<double>(0.0f + radius);
            bool collided = false;
            if (predicted < level) {
                const double push = (nx * mx + ny * my + nz * mz) * (1.0 + bounce[i]);
                if (push < 0.0) {
                    mx -= nx * push;
                    my -= ny * push;
                    mz -= nz * push;
                    const double length = std::sqrt(mx * mx + my * my + mz * mz);
                    if (length > 0.0001) {
                        const double toNormal = bounce[i] * resistance[i] * length;
                        mx = mx * (1.0 - resistance[i]) + nx * toNormal;
                        my = my * (1.0 - resistance[i]) + ny * toNormal;
                        mz = mz * (1.0 - resistance[i]) + nz * toNormal;
                    }
                    collided = true;
                }
            }
            px[i] += mx;
            py[i] += my;
            pz[i] += mz;
            Store(mx * 50.0, my * 50.0, mz * 50.0, speed[i], dx[i], dy[i], dz[i]);
            if (collided) {
                const double lifted = static_cast<double>(radius) + level;
                if (lifted > py[i]) {
                    const double moved = py[i];
                    py[i] = lifted;
                    qy[i] = lifted - (moved - qy[i]);
                }
            }
        }
    }

    // Whether the arrays hold the system's particles bit for bit.
    bool Matches(SystemRig& rig) const
    {
        const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
        const Ro3::Array<Ro3::Particle>& particles = rig.system->GetParticles();
        for (size_t i = 0; i < px.size(); ++i) {
            const Ro3::Particle& p = particles[static_cast<int32_t>(i)];
            if (!same(p.position.x, px[i]) || !same(p.position.y, py[i]) || !same(p.position.z, pz[i]) ||
                !same(p.previousPosition.y, qy[i]) || !same(p.direction.x, dx[i]) ||
                !same(p.direction.y, dy[i]) || !same(p.direction.z, dz[i]) || !same(p.speed, speed[i]))
                return false;
        }
        return true;
    }
};

struct Clocks {
    double cpu;
    double wall;
};

Clocks Now()
{
    timespec cpu{}, wall{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    clock_gettime(CLOCK_MONOTONIC, &wall);
    return {double(cpu.tv_sec) + double(cpu.tv_nsec) * 1e-9, double(wall.tv_sec) + double(wall.tv_nsec) * 1e-9};
}

double Median(const std::vector<double>& values) { return Ro3Bench::MedianOf(values); }

const int kStepsPerRound = 5;
const int kRounds = 400;

void BM_ParticleSystemBesidePlainLoop(benchmark::State& state)
{
    SystemRig rig;
    FlatArrays arrays(rig);
    std::vector<double> cpuRatios, wallRatios, systemCpu, plainCpu;
    int round = 0;
    for (auto _ : state) {
        Clocks system{}, plain{};
        for (int turn = 0; turn < 2; ++turn) {
            const bool systemTurn = (turn + round) % 2 == 0;
            const Clocks start = Now();
            for (int i = 0; i < kStepsPerRound; ++i) {
                if (systemTurn)
                    rig.system->Step();
                else
                    arrays.Step();
            }
            benchmark::ClobberMemory();
            const Clocks end = Now();
            (systemTurn ? system : plain) = {end.cpu - start.cpu, end.wall - start.wall};
        }
        cpuRatios.push_back(system.cpu / std::max(plain.cpu, 1e-12));
        wallRatios.push_back(system.wall / std::max(plain.wall, 1e-12));
        systemCpu.push_back(system.cpu / kStepsPerRound);
        plainCpu.push_back(plain.cpu / kStepsPerRound);
        ++round;
    }
    if (!arrays.Matches(rig))
        state.SkipWithError("the plain loop's particles differ from the system's: it no longer does the same arithmetic");
    state.SetItemsProcessed(state.iterations() * kStepsPerRound * kParticles);
    state.counters["vs_plain_loop"] = Median(cpuRatios);
    state.counters["vs_plain_loop_wall"] = Median(wallRatios);
    state.counters["system_us"] = Median(systemCpu) * 1e6;
    state.counters["plain_us"] = Median(plainCpu) * 1e6;
}
BENCHMARK(BM_ParticleSystemBesidePlainLoop)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kRounds)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_ParticleSystemStep(benchmark::State& state)
{
    SystemRig rig;
    for (auto _ : state)
        rig.system->Step();
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_ParticleSystemStep)->Unit(benchmark::kMicrosecond);

void BM_PlainLoopStep(benchmark::State& state)
{
    SystemRig rig;
    FlatArrays arrays(rig);
    for (auto _ : state) {
        arrays.Step();
        benchmark::DoNotOptimize(arrays.py.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_PlainLoopStep)->Unit(benchmark::kMicrosecond);

} // namespace
