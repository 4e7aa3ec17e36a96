/*
 * Creates one directional light and one material on first use and puts the same pair on each scene
 * it is given.
 */
#include "race/resources/RaceSun.h"

#include "race/resources/TrackResource.h"
#include "render/states/MaterialState.h"
#include "scene/Light.h"
#include "scene/Node.h"

namespace Ro3 {

RaceSun::RaceSun() = default;

RaceSun::~RaceSun() = default;

void RaceSun::ShineOn(Node* scene)
{
    if (scene == nullptr)
        return;
    // The light alone is tested because both objects are made in this block: they are either both
    // null or both set, and later calls skip to the attachment.
    if (!mLight) {
        mLight = new Light(Light::LT_DIRECTIONAL);
        mLight->SetDirection(TrackResource::GetDefaultSunDirection());
        mLight->Ambient = ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
        mLight->Diffuse = ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f);
        mMaterial = new MaterialState();
        mMaterial->Ambient = ColorRGBA(0.7f, 0.7f, 0.7f, 1.0f);
        mMaterial->Diffuse = ColorRGBA(0.8f, 0.8f, 0.8f, 1.0f);
    }
    scene->AttachLight(mLight.Get());
    scene->SetGlobalState(mMaterial.Get());
}

Light* RaceSun::GetLight() const
{
    return mLight.Get();
}

MaterialState* RaceSun::GetMaterial() const
{
    return mMaterial.Get();
}

} // namespace Ro3
