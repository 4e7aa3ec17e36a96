// One fixed step of a particle system: 10,000 particles under gravity and
// drag bouncing on flat ground, against a plain loop that does the same
// arithmetic over flat arrays. Items are particle steps; the system's run
// also reports its time over the plain loop's ("vs_plain_loop", goal at most
// 1.5), both measured in the same run.
#include "core/math/MathHelpers.h"
#include "effects/particles/ParticleForce.h"
#include "effects/particles/ParticleQuadMesh.h"
#include "effects/particles/ParticleSystem.h"
#include "physics/RayQueryP2.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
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

// The same arithmetic as gravity, drag and the move over flat ground, over
// plain arrays and without the pool, the force list or the collider's call.
struct FlatArrays {
    std::vector<double> px, py, pz, dx, dy, dz, speed, mass, resistance, bounce, size;

    explicit FlatArrays(SystemRig& rig)
    {
        for (const Ro3::Particle& p : rig.system->GetParticles()) {
            px.push_back(p.position.x);
            py.push_back(p.position.y);
            pz.push_back(p.position.z);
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
        const double gravity = static_cast<double>(9.8f) * 0.02;
        const double density = static_cast<double>(1.293f);
        const size_t n = px.size();
        for (size_t i = 0; i < n; ++i)
            if (mass[i] > 0.0)
                Store(dx[i] * speed[i], dy[i] * speed[i] - gravity, dz[i] * speed[i], speed[i], dx[i], dy[i], dz[i]);
        for (size_t i = 0; i < n; ++i) {
            const double a = speed[i] * 0.02;
            const double loss = a * (density * 0.5 * a) * size[i] * size[i] * (resistance[i] * 1000.0);
            speed[i] -= loss / (mass[i] > 0.0 ? mass[i] : 1.0);
            if (!(speed[i] >= 0.0))
                speed[i] = 0.0;
        }
        for (size_t i = 0; i < n; ++i) {
            double mx = dx[i] * speed[i] * 0.02, my = dy[i] * speed[i] * 0.02, mz = dz[i] * speed[i] * 0.02;
            const double radius = static_cast<double>(0.3f * static_cast<float>(size[i]));
            const double level = 0.0 + radius;
            bool collided = false;
            if (py[i] + my < level) {
                const double push = my * (1.0 + bounce[i]);
                if (push < 0.0) {
                    my -= push;
                    const double length = std::sqrt(mx * mx + my * my + mz * mz);
                    if (length > 0.0001) {
                        mx *= 1.0 - resistance[i];
                        my = my * (1.0 - resistance[i]) + bounce[i] * resistance[i] * length;
                        mz *= 1.0 - resistance[i];
                    }
                    collided = true;
                }
            }
            px[i] += mx;
            py[i] += my;
            pz[i] += mz;
            Store(mx * 50.0, my * 50.0, mz * 50.0, speed[i], dx[i], dy[i], dz[i]);
            if (collided && radius + level > py[i])
                py[i] = radius + level;
        }
    }
};

double SecondsPerStep(FlatArrays& arrays, int steps)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i)
        arrays.Step();
    benchmark::DoNotOptimize(arrays.py.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / steps;
}

void BM_ParticleSystemStep(benchmark::State& state)
{
    SystemRig rig;
    FlatArrays anchor(rig);
    int64_t steps = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        rig.system->Step();
        ++steps;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The plain loop takes the same steps from the same start, so both pass
    // through the same falling, bouncing and resting particles.
    const double plain = SecondsPerStep(anchor, static_cast<int>(steps));
    state.SetItemsProcessed(steps * kParticles);
    state.counters["ns_per_particle"] = seconds / static_cast<double>(steps * kParticles) * 1e9;
    state.counters["vs_plain_loop"] = seconds / static_cast<double>(steps) / plain;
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
