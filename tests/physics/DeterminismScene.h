#pragma once
// The scene whose run must come out bit for bit the same in every build and on
// every run: a bumpy slope with a flat run-out and ten bodies over the four
// groups (a static one, one that starts asleep and is woken, an excluded and
// jointed pair with a sprung, damped joint, one that never collides, and a
// course-like body with a contact listener of its own), a trigger across the
// slope, and a step listener that writes and checks the course body's sync
// record every 500 steps as a racer does. The other moving bodies share a
// listener that applies their contact impulses in full: without one a body
// takes no normal impulse from its own contacts and sinks into the slope. After every step the sync records of all bodies go
// into an MD5 digest. The physics tests compare the digest with a recorded
// value; the physics demo runs the same scene.
#include "core/codecs/Digest.h"
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/scene/PolySoup.h"
#include "physics/CollisionSetP2.h"
#include "physics/ContactListenerP2.h"
#include "physics/PhysicsWorldP2.h"
#include "physics/RigidBodyP2.h"
#include "physics/StepListenerP2.h"
#include "physics/TriggerHandlerP2.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Ro3Test {

// A soup of quads of cell metres over columns × rows cells, x from -columns/2 and
// z from -5: it falls 0.35 m per metre down to z = 15 and is flat beyond, with
// bumps of a few centimetres from a fixed pattern (no library functions, so that
// every build makes the same floats). Material "physTrack".
Ro3::Ptr<Ro3::PolySoup> MakeSlopeSoup(int32_t columns, int32_t rows, float cell);
// The height of that slope without its bumps.
float SlopeHeight(float z);

class DeterminismScene {
public:
    static constexpr uint32_t STEPS = 3000;
    static constexpr uint32_t SYNC_INTERVAL = 500;

    // With recorded sync records (from an earlier run's GetRecordedSyncStates) the
    // course listener checks them as a replay does instead of writing them.
    DeterminismScene();
    explicit DeterminismScene(const std::map<uint32_t, std::vector<uint8_t>>& replay);
    ~DeterminismScene();
    DeterminismScene(const DeterminismScene&) = delete;
    DeterminismScene& operator=(const DeterminismScene&) = delete;

    // One world step; then every body's sync record joins the digest.
    void Step();
    // The digest of everything so far as 32 lowercase hex digits; ends the digest.
    std::string FinishDigest();

    Ro3::PhysicsWorldP2& GetWorld() { return *mWorld; }
    const std::vector<Ro3::RigidBodyP2*>& GetBodies() const { return mBodies; }
    // The sync record of a body at the current step (84 bytes).
    std::vector<uint8_t> SyncRecordOf(int32_t body) const;

    int32_t GetTriggerOverlaps() const { return mTrigger.overlaps; }
    int32_t GetCourseContacts() const { return mCourse.contacts; }
    int32_t GetSleepsSeen() const { return mSleepsSeen; }
    int32_t GetWakesSeen() const { return mWakesSeen; }
    int32_t GetSyncChecks() const { return mCourse.checks; }
    int32_t GetSyncMismatches() const { return mCourse.mismatches; }
    const std::map<uint32_t, std::vector<uint8_t>>& GetRecordedSyncStates() const { return mCourse.recorded; }

private:
    // Stands in for the racer: applies its course body's contact impulses at full
    // strength and, after every step whose count plus one is a multiple of 500,
    // writes (or in a replay checks) the course body's sync record.
    struct CourseListener : Ro3::ContactListenerP2, Ro3::StepListenerP2 {
        void OnContact(Ro3::RigidBodyP2*, Ro3::RigidBodyP2*, const Ro3::Vector3f&, const Ro3::Vector3f&,
                       int32_t) override;
        void ApplyContactImpulse(Ro3::RigidBodyP2* body, Ro3::RigidBodyP2*, int32_t, const Ro3::Vector3f& impulse,
                                 const Ro3::Vector3f& offset) override;
        void PreStep(double) override {}
        void PostStep(double) override;

        Ro3::PhysicsWorldP2* world = nullptr;
        Ro3::RigidBodyP2* body = nullptr;
        bool replaying = false;
        std::map<uint32_t, std::vector<uint8_t>> recorded;
        int32_t contacts = 0;
        int32_t checks = 0;
        int32_t mismatches = 0;
    };
    struct FullImpulseListener : Ro3::ContactListenerP2 {
        void OnContact(Ro3::RigidBodyP2*, Ro3::RigidBodyP2*, const Ro3::Vector3f&, const Ro3::Vector3f&,
                       int32_t) override
        {
        }
        void ApplyContactImpulse(Ro3::RigidBodyP2* body, Ro3::RigidBodyP2*, int32_t, const Ro3::Vector3f& impulse,
                                 const Ro3::Vector3f& offset) override
        {
            body->ApplyImpulse(impulse, offset);
        }
    };
    struct CountingTrigger : Ro3::TriggerHandlerP2 {
        void OnOverlap(Ro3::RigidBodyP2*) override { ++overlaps; }
        int32_t overlaps = 0;
    };

    void Build();
    Ro3::RigidBodyP2* AddBody(Ro3::GeometricSchapeP2* shape, float mass, const Ro3::Vector3f& position,
                              const Ro3::Matrix3f& orientation, int32_t group);

    Ro3::CollisionSetP2 mCollisionSet;
    Ro3::PhysicsWorldP2* mWorld;
    std::vector<Ro3::RigidBodyP2*> mBodies;
    std::vector<bool> mWasSleeping;
    CourseListener mCourse;
    FullImpulseListener mImpulses;
    CountingTrigger mTrigger;
    Ro3::Digest mDigest;
    Ro3::Array<uint8_t> mRecord;
    int32_t mSleepsSeen;
    int32_t mWakesSeen;
};

} // namespace Ro3Test
