#include "skier/trails/TrailStrip.h"

#include "core/system/Log.h"

#include <algorithm>

namespace Ro3 {

namespace {

Vector3f Unit(Vector3f vector)
{
    vector.Normalize();
    return vector;
}

// The vector laid into the plane of the normal.
Vector3f InPlane(const Vector3f& vector, const Vector3f& normal)
{
    return vector - normal * vector.Dot(normal);
}

} // namespace

TrailStrip::TrailStrip(DecalLMesh* mesh, const Style& style)
    : mMesh(mesh), mStyle(style), mStarting(false), mVUp(true), mLastDirection(0.0f, 0.0f, 0.0f),
      mSegmentLength(0.0f), mFixedCentre(0.0f, 0.0f, 0.0f), mNextCreationIndex(0)
{
}

TrailStrip::~TrailStrip() = default;

float TrailStrip::NextV(float previous, float step, bool& up)
{
    if (up) {
        if (previous + step <= V_HIGH)
            return previous + step;
        const float reversed = std::max(previous - step, V_LOW);
        if (step - (V_HIGH - previous) <= step - (previous - reversed))
            return V_HIGH;
        up = false;
        return reversed;
    }
    if (previous - step >= V_LOW)
        return previous - step;
    const float reversed = std::min(previous + step, V_HIGH);
    if (step - (previous - V_LOW) <= step - (reversed - previous))
        return V_LOW;
    up = true;
    return reversed;
}

Decal* TrailStrip::NewFragment()
{
    mFragment = new Decal(MAX_VERTICES, MAX_TRIANGLES, false, true);
    mFragment->CreationIndex = mNextCreationIndex++;
    mFragment->Open = true;
    mFragment->Changed = true;
    return mFragment.Get();
}

float TrailStrip::GetV(const Decal& decal, int32_t vertex) const
{
    const Vector2fArray* coordinates = decal.GetTextureCoordinates();
    if (!mStyle.skiTrackUv || coordinates == nullptr || vertex < 0 || vertex >= coordinates->GetQuantity())
        return 0.0f;
    return coordinates->GetData()[vertex].y;
}

void TrailStrip::WritePair(Decal& decal, int32_t vertex, const Vector3f& centre, const Vector3f& side,
                           const ColorRGBA& color, float v)
{
    Vector3f* positions = decal.GetVertices()->GetData();
    positions[vertex] = centre - side * mStyle.halfWidth;
    positions[vertex + 1] = centre + side * mStyle.halfWidth;
    if (ColorRGBAArray* colors = decal.GetColors()) {
        colors->GetData()[vertex] = color;
        colors->GetData()[vertex + 1] = color;
    }
    if (Vector2fArray* coordinates = decal.GetTextureCoordinates()) {
        coordinates->GetData()[vertex] = Vector2f(0.0f, mStyle.skiTrackUv ? v : 0.0f);
        coordinates->GetData()[vertex + 1] = Vector2f(mStyle.skiTrackUv ? U_SECOND : 0.0f, mStyle.skiTrackUv ? v : 0.0f);
    }
    decal.Changed = true;
}

void TrailStrip::KeepFacing(Decal& decal, int32_t vertex, const Vector3f& side)
{
    if (vertex < 2)
        return;
    Vector3f* positions = decal.GetVertices()->GetData();
    const Vector3f previousSide = positions[vertex - 1] - positions[vertex - 2];
    if (previousSide.Dot(side) >= 0.0f)
        return;
    std::swap(positions[vertex - 2], positions[vertex - 1]);
    if (ColorRGBAArray* colors = decal.GetColors())
        std::swap(colors->GetData()[vertex - 2], colors->GetData()[vertex - 1]);
    decal.Changed = true;
}

Vector3f TrailStrip::SideAt(const Vector3f& centre, const Vector3f& normal) const
{
    const Vector3f direction = Unit(InPlane(centre - mFixedCentre, normal));
    Vector3f side = Unit(direction.Cross(normal));
    if (side.SquaredLength() == 0.0f && mFragment && mFragment->GetVertexQuantity() >= 2) {
        const int32_t last = mFragment->GetVertexQuantity() - 2;
        const Vector3f* positions = mFragment->GetVertices()->GetData();
        side = Unit(positions[last + 1] - positions[last]);
    }
    return side;
}

void TrailStrip::Start(const Vector3f& centre, const Vector3f& normal, const Vector3f& racerSide,
                       const ColorRGBA& color)
{
    if (mFragment)
        End();
    Decal* fragment = NewFragment();
    mStarting = true;
    mVUp = true;
    mFixedCentre = centre;
    mSegmentLength = 0.0f;
    WritePair(*fragment, 0, centre, Unit(InPlane(racerSide, normal)), color, 0.0f);
    fragment->SetVertexQuantity(2);
    fragment->SetIndexQuantity(0);
}

bool TrailStrip::AddTriangles(Decal& decal, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f)
{
    const int32_t count = decal.GetIndexQuantity();
    IntArray* indices = decal.GetIndices();
    if (indices == nullptr || count + 6 > indices->GetQuantity()) {
        LogWarning("%s", mStyle.triangleFailure);
        return false;
    }
    int32_t* data = indices->GetData() + count;
    data[0] = a;
    data[1] = b;
    data[2] = c;
    data[3] = d;
    data[4] = e;
    data[5] = f;
    decal.SetIndexQuantity(count + 6);
    decal.Changed = true;
    return true;
}

void TrailStrip::AppendPair(const Vector3f& centre, const Vector3f& side, const ColorRGBA& color, float v)
{
    Decal& decal = *mFragment;
    const int32_t vertex = decal.GetVertexQuantity();
    KeepFacing(decal, vertex, side);
    WritePair(decal, vertex, centre, side, color, v);
    decal.SetVertexQuantity(vertex + 2);
    const int32_t n = vertex + 2;
    AddTriangles(decal, n - 4, n - 3, n - 2, n - 3, n - 1, n - 2);
}

void TrailStrip::MoveEnd(const Vector3f& centre, const Vector3f& normal, const ColorRGBA& color)
{
    Decal& decal = *mFragment;
    const int32_t vertex = decal.GetVertexQuantity() - 2;
    if (vertex < 2) {
        LogWarning("%s::Move%sFragmentEnd: too few vertices found", mStyle.logName,
                   mStyle.skiTrackUv ? "Skidmark" : "Line");
        return;
    }
    const Vector3f side = SideAt(centre, normal);
    const float v = mStyle.skiTrackUv ? NextV(GetV(decal, vertex - 2), mSegmentLength / 10.0f, mVUp) : 0.0f;
    KeepFacing(decal, vertex, side);
    WritePair(decal, vertex, centre, side, color, v);
}

void TrailStrip::AddQuad(const Vector3f& centre, const Vector3f& normal, const ColorRGBA& color)
{
    MoveEnd(centre, normal, color);
    mFixedCentre = centre;
    if (mFragment->GetVertexQuantity() + 2 > MAX_VERTICES) {
        ContinueFragment();
        return;
    }
    const int32_t last = mFragment->GetVertexQuantity() - 2;
    const Vector3f* positions = mFragment->GetVertices()->GetData();
    const Vector3f side = Unit(positions[last + 1] - positions[last]);
    const float v = mStyle.skiTrackUv ? NextV(GetV(*mFragment, last), 0.0f, mVUp) : 0.0f;
    AppendPair(centre, side, color, v);
}

void TrailStrip::ContinueFragment()
{
    Ptr<Decal> full = mFragment;
    const int32_t last = full->GetVertexQuantity() - 2;
    Decal* fragment = NewFragment();
    const Vector3f* from = full->GetVertices()->GetData();
    Vector3f* to = fragment->GetVertices()->GetData();
    const ColorRGBA* fromColors = full->GetColors() != nullptr ? full->GetColors()->GetData() : nullptr;
    ColorRGBAArray* toColors = fragment->GetColors();
    const float v = GetV(*full, last);
    for (int32_t pair = 0; pair < 2; ++pair) {
        to[2 * pair] = from[last];
        to[2 * pair + 1] = from[last + 1];
        if (fromColors != nullptr && toColors != nullptr) {
            toColors->GetData()[2 * pair] = fromColors[last];
            toColors->GetData()[2 * pair + 1] = fromColors[last + 1];
        }
        if (Vector2fArray* coordinates = fragment->GetTextureCoordinates()) {
            coordinates->GetData()[2 * pair] = Vector2f(0.0f, v);
            coordinates->GetData()[2 * pair + 1] = Vector2f(mStyle.skiTrackUv ? U_SECOND : 0.0f, v);
        }
    }
    fragment->SetVertexQuantity(4);
    fragment->SetIndexQuantity(0);
    AddTriangles(*fragment, 0, 1, 2, 1, 3, 2);
    mStarting = false;
    full->Open = false;
    full->Changed = true;
    full->UpdateModelBound();
    fragment->UpdateModelBound();
    if (mMesh)
        mMesh->AddDecal(fragment);
}

void TrailStrip::Continue(const Vector3f& centre, const Vector3f& normal, const ColorRGBA& color)
{
    if (!mFragment)
        return;
    Decal& decal = *mFragment;
    const Vector3f offset = centre - mFixedCentre;
    const float length = offset.Length();
    mSegmentLength = length;
    const Vector3f direction = Unit(offset);
    const float change = (direction - mLastDirection).Length();

    if (mStarting) {
        if (decal.GetVertexQuantity() == 2) {
            const Vector3f side = SideAt(centre, normal);
            const float v = mStyle.skiTrackUv ? NextV(GetV(decal, 0), length / 10.0f, mVUp) : 0.0f;
            AppendPair(centre, side, color, v);
            if (mMesh)
                mMesh->AddDecal(&decal);
            return;
        }
        if (length >= START_LENGTH) {
            mStarting = false;
            AddQuad(centre, normal, color);
        } else {
            MoveEnd(centre, normal, color);
        }
        return;
    }
    if (length > SEGMENT_LENGTH || (change > TURN_CHANGE && length > TURN_LENGTH)) {
        AddQuad(centre, normal, color);
        mLastDirection = direction;
    } else {
        MoveEnd(centre, normal, color);
    }
}

void TrailStrip::End()
{
    if (!mFragment)
        return;
    Decal& decal = *mFragment;
    const int32_t n = decal.GetVertexQuantity();
    const IntArray* indices = decal.GetIndices();
    const int32_t indexRoom = indices != nullptr ? indices->GetQuantity() : 0;
    if (n > 4 && n < MAX_VERTICES - 2 && decal.GetIndexQuantity() < indexRoom - 6) {
        Vector3f* positions = decal.GetVertices()->GetData();
        positions[n] = positions[n - 2];
        positions[n + 1] = positions[n - 1];
        positions[n - 2] = positions[n - 4];
        positions[n - 1] = positions[n - 3];
        if (ColorRGBAArray* colors = decal.GetColors()) {
            ColorRGBA* data = colors->GetData();
            data[n] = data[n - 2];
            data[n + 1] = data[n - 1];
            data[n - 2] = data[n - 4];
            data[n - 1] = data[n - 3];
        }
        if (Vector2fArray* coordinates = decal.GetTextureCoordinates()) {
            Vector2f* data = coordinates->GetData();
            const float u = mStyle.skiTrackUv ? U_SECOND : 0.0f;
            data[n - 2] = Vector2f(0.0f, mStyle.skiTrackUv ? V_HIGH : 0.0f);
            data[n - 1] = Vector2f(u, mStyle.skiTrackUv ? V_HIGH : 0.0f);
            data[n] = Vector2f(0.0f, mStyle.skiTrackUv ? 1.0f : 0.0f);
            data[n + 1] = Vector2f(u, mStyle.skiTrackUv ? 1.0f : 0.0f);
        }
        decal.SetVertexQuantity(n + 2);
        AddTriangles(decal, n - 2, n - 1, n, n - 1, n + 1, n);
    }
    decal.Open = false;
    decal.Changed = true;
    decal.UpdateModelBound();
    mFragment = nullptr;
    mStarting = false;
}

void TrailStrip::UpdateBound()
{
    if (mFragment)
        mFragment->UpdateModelBound();
}

void TrailStrip::ClearChanged()
{
    if (mFragment)
        mFragment->Changed = false;
}

} // namespace Ro3
