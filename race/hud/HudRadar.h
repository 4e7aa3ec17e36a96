#pragma once
// The HUD's map of the track: a copy of the track's own map model ("radar",
// or "radar_flipped" for players who turned the map round), flattened and
// scaled into the "radar" model element of the "hud_map" dialog, with a
// marker per racer placed at its x and z every frame; the followed racer's
// marker ("radar_player") is drawn over the others ("radar_ghost").
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "scene/Node.h"

#include <cstdint>

namespace Ro3 {

class GuiModel;
class RaceMode;

class HudRadar {
public:
    static constexpr float MARKER_SCALE_DIVISOR = 15.7f;

    // Builds itself (Rebuild). Neither the race mode nor the element is owned.
    HudRadar(RaceMode* raceMode, GuiModel* mapElement);
    virtual ~HudRadar();
    HudRadar(const HudRadar&) = delete;
    HudRadar& operator=(const HudRadar&) = delete;

    // A new root holding the map copy, scaled so that the map's x runs right
    // and its z up the element at the element's height, then the markers.
    virtual void Rebuild();
    // Every marker at its racer's x and z, the focused racer's last. Markers
    // made while the race followed no racer (the HUD opens before the player's
    // skier is followed) are made again once it follows one, so that the
    // followed racer wears the player's marker.
    virtual void UpdatePositions();
    // When both lie within the marker list, the two markers change places.
    virtual void SwapMarkers(int32_t a, int32_t b);
    // One marker per racer that is shown (the followed one, every one in
    // race type 5 or while ghosts show), each a copy of its template.
    virtual void CreateMarkers(float scale);
    // The markers below the root, the focus marker last.
    virtual void AttachMarkers();

    Node* GetRoot() const { return mRoot.Get(); }
    Node* GetMapCopy() const { return mMapCopy.Get(); }
    const Array<Ptr<Node>>& GetMarkers() const { return mMarkers; }
    Node* GetFocusMarker() const { return mFocusMarker.Get(); }

    // The root's frame for a map whose root bounds run from minimum with
    // extents x1 and z1, a copy of extents x2 and z2 and local rotation
    // copyRotation, at the element's height; turned half round its box
    // when inverted.
    static void MapFrame(const Vector3f& minimum, float x1, float z1, float x2, float z2, float height,
                         const Matrix3f& copyRotation, bool inverted, Matrix3f& matrix, Vector3f& translation);

protected:
    // The profile's "box_invertradar" game option.
    virtual bool IsInverted();
    // The profile's ghost "show" setting (true without a profile).
    virtual bool AreGhostsShown();
    // The template of a marker ("radar_player", "radar_ghost"); null without one.
    virtual Ptr<Node> GetMarkerTemplate(const char* name);

private:
    RaceMode* mRaceMode;
    GuiModel* mMapElement;
    Array<Ptr<Node>> mMarkers;
    Ptr<Node> mFocusMarker;
    Ptr<Node> mRoot;
    Ptr<Node> mMapCopy;
    // The scale the markers were made with; 0 before any were made.
    float mMarkerScale = 0.0f;
};

} // namespace Ro3
