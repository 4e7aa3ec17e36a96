/*
 * Copies a track model out of the race scene, lays it flat inside a GUI element and moves marker
 * nodes across it for the racers shown. The constructor runs Rebuild, which measures the copy, has
 * MapFrame turn the measurements into the root node's matrix and translation, then makes and
 * attaches the markers. Map and markers hang below the same root, so UpdatePositions can write
 * plain race coordinates and leave the conversion to the root's frame. Marker slots are matched to
 * racers by index, so the order in which markers are made matters.
 */
#include "race/hud/HudRadar.h"

#include "app/application/Application.h"
#include "app/system/System.h"
#include "app/system/SystemApplication.h"
#include "gui/system/GuiFunctions.h"
#include "gui/system/GuiSystem.h"
#include "gui/widgets/GuiModel.h"
#include "profile/store/Profile.h"
#include "race/mode/RaceMode.h"
#include "render/Renderer.h"
#include "render/states/CullState.h"
#include "render/states/MaterialState.h"
#include "skier/avatar/Avatar.h"

#include <cmath>

namespace Ro3 {

namespace {

const float kRadarPi = 3.14159265358979f;

// Lit by its ambient colour alone, so the map and markers keep their
// texture colours whatever the scene's lights.
Ptr<MaterialState> RadarMaterial()
{
    MaterialState::Description description;
    description.emissive = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    description.ambient = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    description.diffuse = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    description.specular = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    description.shininess = 1.0f;
    return Ptr<MaterialState>(new MaterialState(description));
}

Profile* RadarProfile()
{
    // No application, no active profile and a profile of another class all end as null here. The
    // callers choose the fallback: IsInverted answers false, AreGhostsShown true.
    Application* application = GetSystemApplication();
    return application != nullptr ? dynamic_cast<Profile*>(application->GetActiveProfile()) : nullptr;
}

} // namespace

HudRadar::HudRadar(RaceMode* raceMode, GuiModel* mapElement)
    : mRaceMode(raceMode), mMapElement(mapElement), mMarkers(0, 1)
{
    // A virtual call made during construction runs HudRadar's own version, and so do the hooks
    // Rebuild calls. A subclass that overrides them must call Rebuild again once it is built.
    Rebuild();
}

HudRadar::~HudRadar() = default;

bool HudRadar::IsInverted()
{
    Profile* profile = RadarProfile();
    return profile != nullptr && profile->GetGameOption(String("box_invertradar"));
}

bool HudRadar::AreGhostsShown()
{
    Profile* profile = RadarProfile();
    return profile == nullptr || profile->GetShowGhost();
}

Ptr<Node> HudRadar::GetMarkerTemplate(const char* name)
{
    System* system = GetSystem();
    auto* gui = system != nullptr ? dynamic_cast<GuiSystem*>(system->GetGuiSystem()) : nullptr;
    if (gui == nullptr || mMapElement == nullptr)
        return Ptr<Node>();
    return gui->GetElementSceneObject(String(name), mMapElement);
}

void HudRadar::MapFrame(const Vector3f& minimum, float x1, float z1, float x2, float z2, float height,
                        const Matrix3f& copyRotation, bool inverted, Matrix3f& matrix, Vector3f& translation)
{
    // The width follows from the copy's proportions at the given height: extents of 100 by 200 at
    // height 100 give 50. A zero extent yields a zero scale instead of a division by zero.
    const float width = z2 != 0.0f ? x2 * height / z2 : 0.0f;
    const float sx = x1 != 0.0f ? width / x1 : 0.0f;
    const float sz = z1 != 0.0f ? height / z1 : 0.0f;
    // Applied after the lay, which turns z into y. The zero last row then drops the depth, so all
    // that hangs below the root ends up in one plane.
    const Matrix3f scale(sx, 0.0f, 0.0f, 0.0f, sz, 0.0f, 0.0f, 0.0f, 0.0f);
    const Matrix3f lay = Matrix3f::FromAxisAngle(Vector3f(1.0f, 0.0f, 0.0f), -kRadarPi / 2.0f);
    // The copy's rotation is a rotation: its inverse is its transpose.
    matrix = scale * lay * copyRotation.Transpose();
    // Moves the minimum corner to the element's origin: with sx 0.5 and a minimum x of -20, the
    // corner scales to -10 and the shift of +10 brings it to 0.
    translation = Vector3f(-minimum.x * sx, -minimum.z * sz, -minimum.y);
    if (inverted) {
        // Turning about the box's centre keeps the map inside the box. With width 50 and height
        // 100, the corner (0, 0) lands on (50, 100).
        const Vector3f centre(width / 2.0f, height / 2.0f, 0.0f);
        const Matrix3f half = Matrix3f::FromAxisAngle(Vector3f(0.0f, 0.0f, 1.0f), kRadarPi);
        matrix = half * matrix;
        translation = half * (translation - centre) + centre;
    }
}

void HudRadar::Rebuild()
{
    mMarkers.SetQuantity(0);
    mFocusMarker = nullptr;
    mMapCopy = nullptr;
    mRoot = new Node();
    Node* scene = mRaceMode != nullptr ? mRaceMode->GetSceneRoot() : nullptr;
    if (scene == nullptr || mMapElement == nullptr)
        return;
    const bool inverted = IsInverted();
    Object* model = scene->GetObjectByName(String(inverted ? "radar_flipped" : "radar"));
    // A track without a flipped model falls back to the plain one. inverted stays true, so
    // MapFrame still gives that model the half turn.
    if (inverted && (model == nullptr || !model->IsDerived(Node::TYPE)))
        model = scene->GetObjectByName(String("radar"));
    if (model == nullptr || !model->IsDerived(Node::TYPE))
        return;
    Ptr<Object> copied = model->Copy();
    mMapCopy = dynamic_cast<Node*>(copied.Get());
    if (!mMapCopy)
        return;
    mRoot->AttachChild(mMapCopy.Get());
    for (int32_t i = 0; i < mMapCopy->GetQuantity(); ++i) {
        if (Spatial* child = mMapCopy->GetChild(i))
            child->SetForceCull(false);
    }
    mMapCopy->SetGlobalState(RadarMaterial().Get());
    mMapCopy->SetGlobalState(new CullState(false, 0, 0));

    Vector3f rootMin, rootMax, copyMin, copyMax;
    // The bounds are measured before the root gets its own frame, so they are in track units. The
    // update has to come first, as it brings the world data below the root up to date.
    mRoot->UpdateGS(0.0, true);
    if (!ComputeSceneBounds(mRoot.Get(), rootMin, rootMax) || !ComputeSceneBounds(mMapCopy.Get(), copyMin, copyMax))
        return;
    const float x1 = rootMax.x - rootMin.x;
    const float z1 = rootMax.z - rootMin.z;
    Matrix3f matrix;
    Vector3f translation;
    MapFrame(rootMin, x1, z1, copyMax.x - copyMin.x, copyMax.z - copyMin.z, mMapElement->GetHeight(),
             mMapCopy->GetLocal().GetMatrix(), inverted, matrix, translation);
    mRoot->GetLocal().SetMatrix(matrix);
    mRoot->GetLocal().SetTranslate(translation);

    // The root later scales z by height / z1, so a marker one unit tall covers height / 15.7 of
    // the element whatever the track's length. For z1 = 157 the scale is 10.
    CreateMarkers(z1 / MARKER_SCALE_DIVISOR);
    AttachMarkers();
    mRoot->UpdateGS(0.0, true);
    mRoot->UpdateRS();
    mMapElement->SetModel(mRoot.Get(), String());
    System* system = GetSystem();
    if (Renderer* renderer = system != nullptr ? system->GetRenderer() : nullptr)
        mRoot->Bind(renderer, nullptr);
}

void HudRadar::CreateMarkers(float scale)
{
    // Stored before the early return, because UpdatePositions needs it to make the markers again
    // without measuring the map.
    mMarkerScale = scale;
    mMarkers.SetQuantity(0);
    mFocusMarker = nullptr;
    if (mRaceMode == nullptr)
        return;
    Avatar* focused = mRaceMode->GetFocusAvatar();
    const bool everyone = mRaceMode->IsRaceType5() || AreGhostsShown();
    Ptr<Node> playerTemplate = GetMarkerTemplate("radar_player");
    Ptr<Node> ghostTemplate = GetMarkerTemplate("radar_ghost");
    for (int32_t i = 0; i < mRaceMode->GetAvatarQuantity(); ++i) {
        Avatar* racer = mRaceMode->GetAvatar(i);
        // The null test keeps an empty racer slot from matching when no racer is followed. With
        // everyone shown, such a slot still gets a ghost marker, which keeps marker and racer
        // indices in step.
        const bool isFocused = racer != nullptr && racer == focused;
        if (!isFocused && !everyone)
            continue;
        Node* source = isFocused ? playerTemplate.Get() : ghostTemplate.Get();
        if (source == nullptr)
            continue;
        Ptr<Object> copied = source->Copy();
        Ptr<Node> marker(dynamic_cast<Node*>(copied.Get()));
        if (!marker)
            continue;
        marker->SetGlobalState(RadarMaterial().Get());
        marker->GetLocal().SetUniformScale(scale);
        // This quarter turn is the opposite of the one in MapFrame, so the marker faces the viewer
        // instead of being laid edge-on with the map.
        marker->GetLocal().SetRotate(Matrix3f::FromAxisAngle(Vector3f(1.0f, 0.0f, 0.0f), kRadarPi / 2.0f));
        mMarkers.Append(marker);
        if (isFocused)
            mFocusMarker = marker;
    }
}

void HudRadar::AttachMarkers()
{
    if (!mRoot)
        return;
    for (int32_t i = 0; i < mMarkers.GetQuantity(); ++i) {
        Node* marker = mMarkers[i].Get();
        // The focus marker is in the array as well. It is left out here so that it can be attached
        // after the others.
        if (marker == nullptr || marker == mFocusMarker.Get())
            continue;
        if (Node* parent = marker->GetParent())
            parent->DetachChild(marker);
        mRoot->AttachChild(marker);
    }
    if (mFocusMarker) {
        if (Node* parent = mFocusMarker->GetParent())
            parent->DetachChild(mFocusMarker.Get());
        mRoot->AttachChild(mFocusMarker.Get());
    }
}

void HudRadar::UpdatePositions()
{
    if (mRaceMode == nullptr)
        return;
    Avatar* focused = mRaceMode->GetFocusAvatar();
    // A scale above zero means CreateMarkers has run before. Without that test, a radar whose map
    // was not found would start making markers here.
    if (focused != nullptr && !mFocusMarker && mMarkerScale > 0.0f) {
        for (int32_t i = 0; i < mMarkers.GetQuantity(); ++i) {
            Node* old = mMarkers[i].Get();
            // CreateMarkers empties the array but does not touch the root, so old markers left
            // attached would stay on the map beside the new ones.
            if (Node* parent = old != nullptr ? old->GetParent() : nullptr)
                parent->DetachChild(old);
        }
        CreateMarkers(mMarkerScale);
        AttachMarkers();
        // The new markers take the map's render states and the renderer's
        // buffers as the first ones did.
        if (mRoot) {
            mRoot->UpdateGS(0.0, true);
            mRoot->UpdateRS();
            System* system = GetSystem();
            if (Renderer* renderer = system != nullptr ? system->GetRenderer() : nullptr)
                mRoot->Bind(renderer, nullptr);
        }
    }
    auto place = [](Node* marker, const Vector3f& position) {
        // Shifts the marker back by half its size, which centres a one-unit model whose origin is
        // its corner: at scale 10, a racer at x = 40 gives 35.
        const float half = marker->GetLocal().GetScale().x / 2.0f;
        marker->GetLocal().SetTranslate(Vector3f(position.x - half, 0.0f, position.z - half));
    };
    for (int32_t i = 0; i < mRaceMode->GetAvatarQuantity() && i < mMarkers.GetQuantity(); ++i) {
        Avatar* racer = mRaceMode->GetAvatar(i);
        if (racer != nullptr && racer != focused && mMarkers[i])
            place(mMarkers[i].Get(), racer->GetPosition());
    }
    // This has to follow the loop. When the focused racer alone has a marker, it sits in slot 0
    // and the loop may just have placed it at racer 0.
    if (mFocusMarker && focused != nullptr)
        place(mFocusMarker.Get(), focused->GetPosition());
    if (mRoot)
        mRoot->UpdateGS(0.0, true);
}

void HudRadar::SwapMarkers(int32_t a, int32_t b)
{
    const int32_t count = mMarkers.GetQuantity();
    if (a < 0 || b < 0 || a >= count || b >= count)
        return;
    // UpdatePositions pairs slot i with racer i, so a swap changes which racer a marker follows.
    // mFocusMarker points to the node itself and is not affected.
    Ptr<Node> kept = mMarkers[a];
    mMarkers[a] = mMarkers[b];
    mMarkers[b] = kept;
}

} // namespace Ro3
