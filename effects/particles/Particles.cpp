/*
 * Turns particle centres into textured, coloured quads for a triangle mesh, four vertices and six
 * indices to a particle. The quads depend on the viewer, so a draw with a camera rebuilds them
 * before the mesh is drawn: the buffers are sized first, then texture frames and colours are
 * filled in, then the corners are placed by the current mode. The camera frame of each build is
 * kept, so the next one can stretch particles by how far they moved on the screen since. Optional
 * per-particle arrays may be absent or short; a default stands in for what they lack.
 */
#include "effects/particles/Particles.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "render/Renderer.h"
#include "scene/Camera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(Particles, "Ro3.Particles", TriMesh);
RO3_REGISTER_FACTORY(Particles);

namespace {

template <class T> int32_t CountOf(const Ptr<SharedArray<T>>& array)
{
    return array ? array->GetQuantity() : 0;
}

// Lets a per-particle array be null or shorter than the particle count: entries past its end read
// as the fallback. Only the upper bound is tested, so the index must not be negative.
template <class T> T ValueAt(const Ptr<SharedArray<T>>& array, int32_t index, T fallback)
{
    return array && index < array->GetQuantity() ? array->GetData()[index] : fallback;
}

// A zero vector comes back as zero instead of being divided by its length, so degenerate axes give
// collapsed quads rather than NaN corners.
Vector3f Unit(const Vector3f& v)
{
    const float length = v.Length();
    return length > 0.0f ? v / length : Vector3f(0, 0, 0);
}

} // namespace

Particles::Particles()
    : mSizeScale(1.0f), mMode(MODE_FACING), mActiveCount(0), mColorA(1, 1, 1), mColorB(1, 1, 1), mPremultiply(false),
      mStretchFactor(1.0f), mFramesPerRow(1), mFrameWidth(1.0f), mFrameHeight(1.0f), mBuiltIndices(0)
{
    SetPrimitiveType(PRIMITIVE_TRIANGLES);
}

// Every position counts as active at first. Sizes may be null, in which case each particle has
// size 1 before the common scale.
Particles::Particles(Vector3fArray* positions, FloatArray* sizes) : Particles()
{
    mPositions = positions;
    mSizes = sizes;
    mActiveCount = positions != nullptr ? positions->GetQuantity() : 0;
}

Particles::~Particles() = default;

// The active count is only a request: with 50 active and 30 positions the result is 30, and
// without positions it is 0. A result above 0 therefore guarantees that mPositions can be read.
int32_t Particles::Shown() const
{
    return std::clamp(std::min(mActiveCount, CountOf(mPositions)), 0, MAX_PARTICLES);
}

// Reallocates whenever the vertex count differs from 4 * count, whether larger or smaller. Indices
// depend on the count alone, so they are written here once and not at every build. After this call
// GetVertices() is not null, even for a count of 0.
void Particles::Reserve(int32_t count)
{
    if (GetVertices() == nullptr || GetVertices()->GetQuantity() != 4 * count) {
        SetVertices(new Vector3fArray(4 * count, new Vector3f[static_cast<size_t>(4 * count)]));
        auto* indices = new int32_t[static_cast<size_t>(6 * count)];
        for (int32_t k = 0; k < count; ++k) {
            // Two triangles share the diagonal from corner 0 to corner 2; particle 2, for example,
            // gets 8, 9, 10 and 8, 10, 11. Every mode must write its corners in order around the
            // quad for this to hold.
            const int32_t order[6] = {0, 1, 2, 0, 2, 3};
            for (int32_t j = 0; j < 6; ++j)
                indices[6 * k + j] = 4 * k + order[j];
        }
        SetIndices(new IntArray(6 * count, indices));
        mColors = new ColorRGBAArray(4 * count, new ColorRGBA[static_cast<size_t>(4 * count)]);
    }
}

void Particles::Draw(Renderer* renderer, bool noCull)
{
    if (renderer != nullptr && renderer->GetCamera() != nullptr)
        GenerateQuads(*renderer->GetCamera());
    TriMesh::Draw(renderer, noCull);
}

// Positions must be set before this call, since their number sizes both expanded arrays. A null
// effect only clears the reference and leaves the texture coordinates as they were.
void Particles::AttachEffect(Effect* effect)
{
    mEffect = effect;
    if (effect == nullptr)
        return;
    const int32_t count = CountOf(mPositions);
    // Per-particle colours become per-vertex colours, four alike.
    if (ColorRGBAArray* colors = effect->GetColorRGBAs(); colors != nullptr && colors->GetQuantity() == count) {
        auto* expanded = new ColorRGBA[static_cast<size_t>(4 * count)];
        for (int32_t i = 0; i < 4 * count; ++i)
            expanded[i] = colors->GetData()[i / 4];
        effect->SetColorRGBAs(new ColorRGBAArray(4 * count, expanded));
    }
    if (effect->GetUVQuantity() > 0) {
        auto* coordinates = new Vector2f[static_cast<size_t>(4 * count)];
        const Vector2f corners[4] = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 1), Vector2f(1, 0)};
        for (int32_t i = 0; i < 4 * count; ++i)
            coordinates[i] = corners[i % 4];
        mTextureCoordinates = new Vector2fArray(4 * count, coordinates);
    }
}

void Particles::SetName(const String& name)
{
    TriMesh::SetName(name);
    for (int32_t i = 0; i < GetEffectQuantity(); ++i)
        if (Effect* effect = GetEffect(i)) {
            // The suffix carries the effect's slot, so a null slot leaves a gap in the numbering.
            // An object named Smoke names its first effect Smoke-TEffect-0.
            char suffix[32];
            std::snprintf(suffix, sizeof(suffix), "-TEffect-%d", i);
            effect->SetName(name + String(suffix));
        }
}

void Particles::WriteFrames(int32_t count)
{
    // With one frame per row the coordinates stay as AttachEffect wrote them. The test also keeps
    // a zero out of the modulo and division below, and the size test prevents writing past an
    // array made for fewer particles.
    if (!mTextureCoordinates || mFramesPerRow <= 1 || mTextureCoordinates->GetQuantity() < 4 * count)
        return;
    Vector2f* coordinates = mTextureCoordinates->GetData();
    for (int32_t k = 0; k < count; ++k) {
        // Frames count along a row first, then down the rows. With 4 per row and frames 0.25 wide
        // and high, frame 6 is column 2 of row 1, so u is 0.5 and v is 0.25. Negative frames are
        // held at 0; there is no upper limit.
        const int32_t frame = std::max(ValueAt(mFrames, k, 0), 0);
        const float u = static_cast<float>(frame % mFramesPerRow) * mFrameWidth;
        const float v = static_cast<float>(frame / mFramesPerRow) * mFrameHeight;
        coordinates[4 * k + 0] = Vector2f(u, v + mFrameHeight);
        coordinates[4 * k + 1] = Vector2f(u, v);
        coordinates[4 * k + 2] = Vector2f(u + mFrameWidth, v);
        coordinates[4 * k + 3] = Vector2f(u + mFrameWidth, v + mFrameHeight);
    }
}

void Particles::WriteColors(int32_t count)
{
    ColorRGBA* colors = mColors->GetData();
    for (int32_t k = 0; k < count; ++k) {
        const float ramp = ValueAt(mRamps, k, 0.0f);
        const float alpha = ValueAt(mAlphas, k, 1.0f);
        // The ramp blends from mColorA at 0 to mColorB at 1 and is not clamped. Red going from 1
        // to 0 at ramp 0.25 gives 0.75; premultiplied by an alpha of 0.5 it becomes 0.375, while
        // the stored alpha stays 0.5.
        ColorRGB colour(mColorA.r + (mColorB.r - mColorA.r) * ramp, mColorA.g + (mColorB.g - mColorA.g) * ramp,
                        mColorA.b + (mColorB.b - mColorA.b) * ramp);
        if (mPremultiply)
            colour = ColorRGB(colour.r * alpha, colour.g * alpha, colour.b * alpha);
        for (int32_t j = 0; j < 4; ++j)
            colors[4 * k + j] = ColorRGBA(colour.r, colour.g, colour.b, alpha);
    }
}

void Particles::GenerateQuads(const Camera& camera)
{
    const int32_t count = Shown();
    Reserve(count);
    WriteFrames(count);
    WriteColors(count);
    CameraFrame now;
    now.right = camera.GetWorldRight();
    now.up = camera.GetWorldUp();
    now.direction = camera.GetWorldDirection();
    now.location = camera.GetWorldLocation();
    camera.GetFrustum(now.frustum[0], now.frustum[1], now.frustum[2], now.frustum[3], now.frustum[4],
                      now.frustum[5]);
    now.valid = true;
    const Matrix3f inverse = GetWorld().GetMatrix().Transpose();
    const Vector3f origin = GetWorld().GetTranslate();
    const Vector3f right = inverse * now.right;
    const Vector3f up = inverse * now.up;
    Vector3f* corners = GetVertices()->GetData();
    // A count of 0 may mean there is no position array at all, so the pointer is taken only when
    // there is something to read.
    const Vector3f* positions = count > 0 ? mPositions->GetData() : nullptr;
    int32_t quads = 0;
    if (mMode == MODE_FACING) {
        const Vector3f a = right + up;
        const Vector3f b = right - up;
        for (int32_t k = 0; k < count; ++k) {
            const Vector3f centre = positions[k] - origin;
            // The size is a half extent: the corners lie s to either side of the centre, so the
            // quad is 2 * s wide and high.
            const float s = ValueAt(mSizes, k, 1.0f) * mSizeScale;
            corners[4 * k + 0] = centre - b * s;
            corners[4 * k + 1] = centre + a * s;
            corners[4 * k + 2] = centre + b * s;
            corners[4 * k + 3] = centre - a * s;
        }
        quads = count;
    } else if (mMode == MODE_AXIS) {
        for (int32_t k = 0; k < count; ++k) {
            const Vector3f centre = positions[k] - origin;
            const float s = ValueAt(mSizes, k, 1.0f) * mSizeScale;
            const Vector3f toCamera = Unit(now.location - positions[k]);
            // In this mode the second point is a direction whose length matters, not a place. An
            // axis of length 3 with s at 0.5 reaches (3 + 1) * 0.5 = 2 to each side of the centre.
            Vector3f axis = ValueAt(mSecondPoints, k, Vector3f(0, 1, 0));
            const float length = axis.Length();
            axis = Unit(axis);
            // The cross product is deliberately left at its own length, the sine of the angle
            // between axis and view, so the quad narrows to nothing as the axis turns towards the
            // camera.
            const Vector3f side = axis.Cross(toCamera);
            const Vector3f a = axis * (length + 1.0f);
            corners[4 * k + 0] = centre - (a + side) * s;
            corners[4 * k + 1] = centre + (a - side) * s;
            corners[4 * k + 2] = centre + (a + side) * s;
            corners[4 * k + 3] = centre - (a - side) * s;
        }
        quads = count;
    } else if (mMode == MODE_STRETCHED || mMode == MODE_STRETCHED_PREVIOUS) {
        const bool previous = mMode == MODE_STRETCHED_PREVIOUS;
        // On the first build there is no earlier frame, so the current one serves as reference and
        // the camera adds no stretch of its own.
        quads = WriteStretched(count, inverse, origin, now, previous && mPrevious.valid ? mPrevious : now, previous);
    }
    // The stretched modes can drop particles, so the index count follows the quads written rather
    // than the particle count. It is 0 for a mode that none of the branches handles.
    mBuiltIndices = 6 * quads;
    // Must come after the corners are written, because WriteStretched may still be reading the old
    // frame through its reference. It is stored in every mode, so a later switch to the
    // previous-frame mode finds a valid one.
    mPrevious = now;
    UpdateMS(true);
}

// Projects each particle's centre and its second point, then lengthens the quad along the line
// between them on the screen. The second point is seen from the reference frame, so in the
// previous-frame mode camera movement stretches particles too, even those without a second point.
// Returns the number of quads written.
int32_t Particles::WriteStretched(int32_t count, const Matrix3f& /*inverse*/, const Vector3f& origin,
                                  const CameraFrame& now, const CameraFrame& reference, bool previous)
{
    if (count <= 0)
        return 0;
    const float* f = now.frustum;
    const float near = f[4];
    auto toCamera = [](const CameraFrame& frame, const Vector3f& point) {
        const Vector3f d = point - frame.location;
        return Vector3f(d.Dot(frame.right), d.Dot(frame.up), d.Dot(frame.direction));
    };
    // The frustum's projection of a camera-space point onto the screen square.
    auto project = [&](const Vector3f& p) {
        // Maps the near-plane limits f[0] and f[1] to -1 and 1. With limits -1 and 1 and near at
        // 1, a point at x = 1, z = 2 lands on 0.5. The division needs a z other than 0, which the
        // caller tests.
        const float x = (2.0f * near * p.x / p.z - (f[1] + f[0])) / (f[1] - f[0]);
        const float y = (2.0f * near * p.y / p.z - (f[3] + f[2])) / (f[3] - f[2]);
        return Vector2f(x, y);
    };
    const float limit = previous ? 8.0f : 4.0f;
    const float fade = previous ? 3.0f : 0.5f;
    const Vector3f* positions = mPositions->GetData();
    Vector3f* corners = GetVertices()->GetData();
    int32_t quads = 0;
    for (int32_t k = 0; k < count; ++k) {
        const Vector3f centre = toCamera(now, positions[k]);
        const Vector3f second = toCamera(reference, ValueAt(mSecondPoints, k, positions[k]));
        // With one end in front of the camera and the other not, the projected line between them
        // would have no meaning, so the particle is left out.
        if ((centre.z > 0.0f) != (second.z > 0.0f))
            continue;
        const float s = ValueAt(mSizes, k, 1.0f) * mSizeScale;
        float stretch = 0.0f;
        // These axes serve when there is no usable motion: the quad is then a plain square facing
        // the camera, with the corners in the same order as in the facing mode.
        Vector3f longAxis = -now.right;
        Vector3f shortAxis = now.up;
        if (centre.z != 0.0f && second.z != 0.0f) {
            const Vector2f a = project(centre);
            const Vector2f b = project(second);
            const Vector2f d(a.x - b.x, a.y - b.y);
            // A screen movement of (0.3, 0.4) has length 0.5; with a factor of 2 the stretch is 1
            // and the half length becomes 2 * s. The limit caps that at 5 * s, or 9 * s in the
            // previous-frame mode.
            stretch = std::sqrt(d.x * d.x + d.y * d.y) * mStretchFactor;
            if (stretch > 0.001f) {
                longAxis = Unit(now.right * d.x + now.up * d.y);
                shortAxis = Unit(longAxis.Cross(Unit(now.location - positions[k])));
                stretch = std::min(stretch, limit);
            } else {
                stretch = 0.0f;
            }
        }
        const float depth = centre.z;
        // Stretch grows linearly with distance beyond the near plane, so streaks close to the eye
        // don't sweep across the view. With near at 1 and a fade of 0.5, a depth of 1.25 halves
        // it.
        if (depth - near < fade && depth > near)
            stretch *= (depth - near) / fade;
        const Vector3f c = positions[k] - origin;
        const Vector3f along = longAxis * ((stretch + 1.0f) * s);
        const Vector3f across = shortAxis * s;
        // Indexed by quads written, not by particle, so skipped particles leave no gap and the
        // first 6 * quads indices cover exactly these corners.
        corners[4 * quads + 0] = c + along + across;
        corners[4 * quads + 1] = c + along - across;
        corners[4 * quads + 2] = c - along - across;
        corners[4 * quads + 3] = c - along + across;
        ++quads;
    }
    return quads;
}

Object* Particles::GetObjectByName(const String& name)
{
    Object* found = TriMesh::GetObjectByName(name);
    if (found == nullptr && mPositions)
        found = mPositions->GetObjectByName(name);
    if (found == nullptr && mSizes)
        found = mSizes->GetObjectByName(name);
    return found;
}

void Particles::GetAllObjectsByName(const String& name, Array<Object*>& objects)
{
    TriMesh::GetAllObjectsByName(name, objects);
    if (mPositions)
        mPositions->GetAllObjectsByName(name, objects);
    if (mSizes)
        mSizes->GetAllObjectsByName(name, objects);
}

void Particles::Load(Stream& stream, StreamLink& link)
{
    TriMesh::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    stream.Read4(mSizeScale);
    stream.Read4(mActiveCount);
    // The three references are positions, sizes and effect. Save writes them and Link resolves
    // them in this same order, so a change to one must be made in all three.
    for (int32_t i = 0; i < 3; ++i) {
        uint32_t id = 0;
        stream.Read4(id);
        link.Add(id);
    }
    if (stream.HasLoadFailed())
        return;
    // The scale multiplies every corner offset, so a single non-finite value would spoil the whole
    // mesh.
    if (!std::isfinite(mSizeScale)) {
        LogWarningTo(gLogParticles, "Particles::Load: '%s' size scale taken as 1", GetName().GetText());
        mSizeScale = 1.0f;
    }
    // Only the fixed range can be checked here, as the positions are not linked yet; Shown() later
    // holds the count to their real number.
    if (mActiveCount < 0 || mActiveCount > MAX_PARTICLES) {
        LogWarningTo(gLogParticles, "Particles::Load: '%s' active count %i held", GetName().GetText(), mActiveCount);
        mActiveCount = std::clamp(mActiveCount, 0, MAX_PARTICLES);
    }
}

void Particles::Link(Stream& stream, StreamLink& link)
{
    TriMesh::Link(stream, link);
    link.LinkNext(stream, mPositions);
    link.LinkNext(stream, mSizes);
    link.LinkNext(stream, mEffect);
}

bool Particles::Register(Stream& stream, Object* owner, const char* referenceText)
{
    if (!TriMesh::Register(stream, owner, referenceText))
        return false;
    if (mPositions)
        stream.RegisterReference(mPositions.Get(), this, referenceText);
    if (mSizes)
        stream.RegisterReference(mSizes.Get(), this, referenceText);
    if (mEffect)
        stream.RegisterReference(mEffect.Get(), this, referenceText);
    return true;
}

void Particles::Save(Stream& stream)
{
    TriMesh::Save(stream);
    stream.Write4(mSizeScale);
    stream.Write4(mActiveCount);
    stream.WritePointer(mPositions.Get());
    stream.WritePointer(mSizes.Get());
    stream.WritePointer(mEffect.Get());
}

// The 20 bytes are the size scale, the active count and three references of 4 bytes each, and must
// change along with Save.
int32_t Particles::GetDiskUsed(const Stream& stream) const { return TriMesh::GetDiskUsed(stream) + 20; }

// Without positions Shown() gives 0, so a later draw builds no quads even though the active count
// is kept.
void Particles::BreakLinks()
{
    TriMesh::BreakLinks();
    mPositions = nullptr;
    mSizes = nullptr;
    mEffect = nullptr;
    mSecondPoints = nullptr;
}

} // namespace Ro3
