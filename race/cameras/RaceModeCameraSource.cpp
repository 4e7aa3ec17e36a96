/*
 * Turns the race mode's avatars into the plain GameCameraRacer values the cameras read, and passes
 * on the track's terrains and feature map. Both racer lookups end in ReadRacer, which starts from
 * defaults and overwrites them with better data as it finds a skier, a main body and a skeleton.
 * Nothing is cached, so each call reads the mode's present state, and a missing mode, racer or
 * track gives false or null.
 */
#include "race/cameras/RaceModeCameraSource.h"

#include "effects/ecomaps/FeatureMap.h"
#include "physics/HeightMapPolySoupP2.h"
#include "physics/RigidBodyP2.h"
#include "race/mode/RaceMode.h"
#include "race/mode/RaceSkier.h"
#include "core/scene/PolySoup.h"
#include "race/resources/TrackResource.h"
#include "scene/billboards/LensflareNode.h"
#include "scene/animation/Bone.h"
#include "skier/skier/Skier.h"

namespace Ro3 {

void RaceModeCameraSource::ReadRacer(Avatar* avatar, GameCameraRacer& racer)
{
    // Callers may reuse one struct, so it is cleared first; otherwise a head or velocity from an
    // earlier racer could remain.
    racer = GameCameraRacer();
    racer.id = avatar;
    racer.position = avatar->GetPosition();
    racer.modelTranslation = racer.position;
    // The race mode's racers hold their skier; a skier may also race itself.
    Skier* skier = dynamic_cast<Skier*>(avatar);
    if (auto* racing = dynamic_cast<RaceSkier*>(avatar))
        skier = racing->GetSkier();
    // An avatar without a skier keeps only its id and its own position, with the defaults for the
    // rest.
    if (skier == nullptr)
        return;
    if (RigidBodyP2* body = skier->GetMainBody()) {
        racer.position = body->mPosition;
        racer.rotation = body->mOrientation;
    }
    racer.finished = skier->HasCrossedFinish();
    racer.crashed = skier->IsFallen();
    racer.groundContact = skier->HasGroundContact();
    // A fallen skier, or one whose physics is not running, keeps the default velocity.
    if (!racer.crashed && skier->IsPhysicsRunning())
        racer.velocity = skier->GetVelocity();
    // The body's place and up axis stand in for the model when there is no skeleton.
    racer.modelTranslation = racer.position;
    racer.modelUp = racer.rotation.GetColumn(1);
    // The skier's model node stays where it was made; the physics leaves the
    // pose in the skeleton's world transforms.
    if (Bone* skeleton = skier->GetAnimatedNode()) {
        racer.modelTranslation = skeleton->GetWorld().GetTranslate();
        racer.modelUp = skeleton->GetWorld().GetMatrix().GetColumn(1);
        Object* head = skeleton->GetObjectByName(String("hls_1_c"));
        // The type check must come before the static_cast, as the lookup is by name only. Without
        // such a bone hasHead stays unset.
        if (head != nullptr && head->IsDerived(Bone::TYPE)) {
            const Transform& world = static_cast<Bone*>(head)->GetWorld();
            racer.hasHead = true;
            racer.headTranslation = world.GetTranslate();
            racer.headUp = world.GetMatrix().GetColumn(1);
        }
    }
}

bool RaceModeCameraSource::GetFocusRacer(GameCameraRacer& racer)
{
    Avatar* focus = mMode != nullptr ? mMode->GetFocusAvatar() : nullptr;
    if (focus == nullptr)
        return false;
    ReadRacer(focus, racer);
    return true;
}

bool RaceModeCameraSource::GetRacer(const void* id, GameCameraRacer& racer)
{
    if (mMode == nullptr || id == nullptr)
        return false;
    for (int32_t i = 0; i < mMode->GetAvatarQuantity(); ++i) {
        Avatar* avatar = mMode->GetAvatar(i);
        // The id is only compared as an address and never dereferenced, so it may point to a racer
        // that no longer exists.
        if (avatar != nullptr && avatar == id) {
            ReadRacer(avatar, racer);
            return true;
        }
    }
    return false;
}

const RayQueryP2* RaceModeCameraSource::GetTerrain(bool withOffroad)
{
    TrackResource* track = mMode != nullptr ? mMode->GetTrackResource() : nullptr;
    if (track == nullptr)
        return nullptr;
    return withOffroad ? track->GetTrackAndOffroadTerrain() : track->GetTrackTerrain();
}

const FeatureSource* RaceModeCameraSource::GetAreaMap()
{
    TrackResource* track = mMode != nullptr ? mMode->GetTrackResource() : nullptr;
    return track != nullptr ? track->GetFeatureMap() : nullptr;
}

} // namespace Ro3
