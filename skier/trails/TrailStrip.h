#pragma once
// One trail on the snow being laid: the open fragment (a decal strip of quads)
// and the rule by which it grows. Each new centre either slides the strip's
// end pair or, once the end has moved far enough (or turned), fixes it and
// opens a new end pair there, so that quads stay a few metres long however
// often the racer is sampled. A full fragment is continued by a new one that
// starts from its last pair; an ended fragment gets a closing quad. Fragments
// go into a shared decal mesh, which keeps them after the strip lets go.
// Racing lines use one strip; ski tracks one per ski, with texture
// coordinates whose V runs up and down a band of the track texture.
#include "core/math/MathTypes.h"
#include "core/objects/Ptr.h"
#include "scene/generated/Decal.h"
#include "scene/generated/DecalLMesh.h"

#include <cstdint>

namespace Ro3 {

class TrailStrip {
public:
    // How a trail is laid and which texts report its failures.
    struct Style {
        float halfWidth = 0.35f;
        // Ski tracks: U 0 and 0.333 across every pair, V along the band.
        bool skiTrackUv = false;
        // "RacingLines" or "VehicleSkidmarks".
        const char* logName = "RacingLines";
        // The text when a fragment has no room for two more triangles.
        const char* triangleFailure = "RacingLines: failed to add line tri";
    };

    // Room of one fragment: vertices, and triangles (three indices each).
    static constexpr int32_t MAX_VERTICES = 1000;
    static constexpr int32_t MAX_TRIANGLES = 1000;
    // The segment rule's lengths and direction change.
    static constexpr float START_LENGTH = 1.25f;
    static constexpr float SEGMENT_LENGTH = 2.5f;
    static constexpr float TURN_LENGTH = 0.5f;
    static constexpr float TURN_CHANGE = 0.07f;
    // The ski-track texture's bands: 0 to 0.125 begins a track, 0.875 to 1
    // ends it, the strip runs up and down in between.
    static constexpr float V_LOW = 0.125f;
    static constexpr float V_HIGH = 0.875f;
    static constexpr float U_SECOND = 0.333f;

    TrailStrip(DecalLMesh* mesh, const Style& style);
    ~TrailStrip();
    TrailStrip(const TrailStrip&) = delete;
    TrailStrip& operator=(const TrailStrip&) = delete;

    bool IsOpen() const { return mFragment; }
    bool IsStarting() const { return mStarting; }
    // A new fragment with its first pair at the centre, across the racer's
    // side axis laid into the terrain plane.
    void Start(const Vector3f& centre, const Vector3f& normal, const Vector3f& racerSide, const ColorRGBA& color);
    // The segment rule for a new centre of the open fragment.
    void Continue(const Vector3f& centre, const Vector3f& normal, const ColorRGBA& color);
    // Closes the open fragment (a closing quad when it has room) and lets it go.
    void End();
    // The decal mesh draws a fragment only when the camera sees its bound, and
    // a decal is never updated by a scene walk: the strip fits the bound
    // around the vertices of a fragment it lets go, and of the open fragment
    // when asked (once a drawn frame; every physics step would cost the
    // skier's step a pass over the fragment).
    void UpdateBound();
    // Clears the open fragment's changed mark.
    void ClearChanged();

    Decal* GetFragment() const { return mFragment.Get(); }
    const Vector3f& GetLastDirection() const { return mLastDirection; }
    float GetSegmentLength() const { return mSegmentLength; }
    bool IsVUp() const { return mVUp; }

    // The next pair's V from the pair before it (previous) and the step along
    // the band; up tells and keeps the direction the band is run in.
    static float NextV(float previous, float step, bool& up);

private:
    Decal* NewFragment();
    // The side axis of a pair at the centre, at right angles to the segment
    // within the terrain plane; the previous pair's when there is no segment.
    Vector3f SideAt(const Vector3f& centre, const Vector3f& normal) const;
    // Writes the pair at the vertex index (positions, colours, U and V).
    void WritePair(Decal& decal, int32_t vertex, const Vector3f& centre, const Vector3f& side,
                   const ColorRGBA& color, float v);
    // Swaps the pair before vertex when the new side would turn the quad over.
    void KeepFacing(Decal& decal, int32_t vertex, const Vector3f& side);
    // The end pair moved to the centre.
    void MoveEnd(const Vector3f& centre, const Vector3f& normal, const ColorRGBA& color);
    // The end pair fixed at the centre, a new end pair opened there.
    void AddQuad(const Vector3f& centre, const Vector3f& normal, const ColorRGBA& color);
    // Appends a pair at the centre with the two triangles of its quad.
    void AppendPair(const Vector3f& centre, const Vector3f& side, const ColorRGBA& color, float v);
    bool AddTriangles(Decal& decal, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f);
    // A full fragment continues in a new one starting from its last pair.
    void ContinueFragment();
    float GetV(const Decal& decal, int32_t vertex) const;

    Ptr<DecalLMesh> mMesh;
    Style mStyle;
    Ptr<Decal> mFragment;
    bool mStarting;
    bool mVUp;
    Vector3f mLastDirection;
    float mSegmentLength;
    // The midpoint of the last fixed pair, where the segment rule measures from.
    Vector3f mFixedCentre;
    uint32_t mNextCreationIndex;
};

} // namespace Ro3
