/*
 * Checks a transform made of a 3 by 3 matrix, a translation and a scale per axis, which is either
 * in rotation-scale form, where the scale counts, or in general form, where the matrix alone does.
 * The setters and SetProduct decide the form and the uniform flag, and the tests follow both
 * through mapping, products, spheres, matrices and the stream. ApplyForward is first checked
 * against numbers worked out by hand and then serves as the reference for other operations. Where
 * exact results matter, bytes are compared instead of values within a tolerance.
 */
#include "scene/Transform.h"

#include "core/math/Sphere.h"
#include "core/streams/StreamBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace TransformTestLocal {

using namespace Ro3;

namespace {

// A positive angle turns x towards y: a quarter turn takes (1, 0, 0) to (0, 1, 0).
Matrix3f RotationZ(float angle) { return Matrix3f::FromAxisAngle(Vector3f(0, 0, 1), angle); }

// The tolerance is absolute and applies to each component, so callers whose values pass through
// several roundings hand in a larger one.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Saves into a buffer of exactly DISK_SIZE bytes and checks that it is filled to the end without
// overrun, so a field added to Save without a new size fails here.
std::vector<uint8_t> Saved(const Transform& transform)
{
    StreamBuffer stream;
    EXPECT_TRUE(stream.BeginSave(Transform::DISK_SIZE));
    transform.Save(stream);
    EXPECT_FALSE(stream.HasOverrun());
    EXPECT_EQ(stream.GetPosition(), Transform::DISK_SIZE);
    int32_t size = 0;
    // The caller owns the buffer after this call, so the bytes are copied out before it is
    // deleted.
    uint8_t* buffer = stream.TakeSavedBuffer(size);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    delete[] buffer;
    return bytes;
}

} // namespace

TEST(Transform, ScaleSettersDecideTheUniformFlagAndLeaveTheForm)
{
    struct Case {
        Vector3f scale;
        bool uniform;
    };
    // The uniform test is exact equality with no tolerance: 2.0000002f is the next float above 2
    // and already counts as different, while 0 and -0 compare equal and count as uniform.
    const Case cases[] = {
        {Vector3f(2.0f, 2.0f, 2.0f), true},
        {Vector3f(2.0f, 2.0f, 2.0000002f), false},
        {Vector3f(1.0f, 2.0f, 3.0f), false},
        {Vector3f(0.0f, -0.0f, 0.0f), true},
    };
    for (const Case& c : cases) {
        Transform rotationScale;
        EXPECT_EQ(rotationScale.SetScale(c.scale), c.uniform);
        EXPECT_EQ(rotationScale.IsUniformScale(), c.uniform);
        EXPECT_TRUE(rotationScale.IsRSMatrix());
        EXPECT_FALSE(rotationScale.IsIdentity());

        // SetMatrix leaves the rotation-scale form even when, as here, the matrix it is given is a
        // pure rotation.
        Transform general;
        general.SetMatrix(RotationZ(0.5f));
        general.SetScale(c.scale);
        EXPECT_FALSE(general.IsRSMatrix()) << "a scale does not bring back the rotation-scale form";
    }
    // A uniform scale must replace all three components as well as the flag, since GetScale
    // returns them all.
    Transform uniform;
    uniform.SetScale(Vector3f(1, 2, 3));
    uniform.SetUniformScale(4.0f);
    EXPECT_TRUE(uniform.IsUniformScale());
    EXPECT_EQ(uniform.GetScale(), Vector3f(4, 4, 4));
}

// Each case is mapped forward and then back, so the inverse is tested on the forward result by
// every route: point, array and vector.
TEST(Transform, ForwardAndInverseMapPoints)
{
    struct Case {
        const char* name;
        Transform transform;
        Vector3f point;
        Vector3f forward;
    };
    std::vector<Case> cases;
    cases.push_back({"identity", Transform(), Vector3f(1, 2, 3), Vector3f(1, 2, 3)});
    // The order is scale, rotate, translate: (1, 0, 0) becomes (2, 0, 0), then (0, 2, 0), then
    // (10, 2, 0).
    Transform uniform;
    uniform.SetRotate(RotationZ(Mathf::HALF_PI));
    uniform.SetUniformScale(2.0f);
    uniform.SetTranslate(Vector3f(10, 0, 0));
    cases.push_back({"uniform", uniform, Vector3f(1, 0, 0), Vector3f(10, 2, 0)});
    Transform nonUniform;
    nonUniform.SetScale(Vector3f(1, 2, 4));
    nonUniform.SetTranslate(Vector3f(0, 0, 1));
    cases.push_back({"non-uniform", nonUniform, Vector3f(1, 1, 1), Vector3f(1, 2, 5)});
    // The matrix rows give 1 + 1, 1 and 2 for the point (1, 1, 1), and the translation makes that
    // (3, 2, 3). Had the scale of 7 counted, the first component would be 15.
    Transform general;
    general.SetMatrix(Matrix3f(1, 1, 0, 0, 1, 0, 0, 0, 2));
    general.SetScale(Vector3f(7, 7, 7));
    general.SetTranslate(Vector3f(1, 1, 1));
    cases.push_back({"general ignores the scale", general, Vector3f(1, 1, 1), Vector3f(3, 2, 3)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector3f mapped = c.transform.ApplyForward(c.point);
        ExpectNear(mapped, c.forward);
        ExpectNear(c.transform.ApplyInverse(mapped), c.point);
        Vector3f output[2];
        // Both inputs are the same and the second output is checked, which shows that the loop
        // goes past the first element.
        const Vector3f input[2] = {mapped, mapped};
        c.transform.ApplyInverseToArray(2, input, output);
        ExpectNear(output[1], c.point);
        // The vector inverse does not undo the translation, so it is subtracted beforehand to
        // arrive at the same point.
        ExpectNear(c.transform.ApplyInverseVector(mapped - c.transform.GetTranslate()), c.point);
    }
}

// Dividing by a zero scale would give infinity or NaN. The inverse gives the largest finite float
// in each component instead, whatever the point was.
TEST(Transform, InverseOfAZeroUniformScaleIsTheLargestFloat)
{
    Transform flat;
    flat.SetUniformScale(0.0f);
    const Vector3f inverse = flat.ApplyInverse(Vector3f(1, 2, 3));
    EXPECT_EQ(inverse, Vector3f(3.4028235e38f, 3.4028235e38f, 3.4028235e38f));
}

// The comparison is exact, so the other operand must come through with its form and flags
// unchanged. The uniform flag is false although no scale was set, because SetMatrix cleared it.
TEST(Transform, ProductWithAnIdentityOperandIsAnExactCopy)
{
    Transform other;
    other.SetMatrix(Matrix3f(1, 2, 3, 4, 5, 6, 7, 8, 10));
    other.SetTranslate(Vector3f(1, 2, 3));
    Transform identity;
    Transform left;
    left.SetProduct(identity, other);
    EXPECT_EQ(left, other);
    Transform right;
    right.SetProduct(other, identity);
    EXPECT_EQ(right, other);
    EXPECT_FALSE(right.IsRSMatrix());
    EXPECT_FALSE(right.IsUniformScale());
}

// SetProduct(a, b) applies b first and then a, so each product is checked against
// a.ApplyForward(b.ApplyForward(point)).
TEST(Transform, ProductFormsAndNorms)
{
    Transform a;
    a.SetRotate(RotationZ(0.3f));
    a.SetTranslate(Vector3f(1, 2, 3));
    Transform b;
    b.SetRotate(RotationZ(0.4f));
    b.SetTranslate(Vector3f(-1, 0, 2));
    b.SetScale(Vector3f(1, 2, 3));
    const Vector3f point(0.5f, -2.0f, 1.5f);

    // A uniform first operand keeps the rotation-scale form.
    a.SetUniformScale(2.0f);
    // A single factor can be moved past b's rotation, so the rotations multiply on their own and
    // the scales become 2 · (1, 2, 3) = (2, 4, 6). The norm of this form is the largest of them,
    // 6.
    Transform kept;
    kept.SetProduct(a, b);
    EXPECT_TRUE(kept.IsRSMatrix());
    EXPECT_FALSE(kept.IsUniformScale());
    EXPECT_EQ(kept.GetScale(), Vector3f(2, 4, 6));
    EXPECT_FLOAT_EQ(kept.GetNorm(), 6.0f);
    ExpectNear(kept.ApplyForward(point), a.ApplyForward(b.ApplyForward(point)), 1e-4f);

    // Both uniform: still uniform, scales multiplied.
    Transform c;
    c.SetUniformScale(3.0f);
    Transform both;
    both.SetProduct(a, c);
    EXPECT_TRUE(both.IsUniformScale());
    EXPECT_EQ(both.GetScale(), Vector3f(6, 6, 6));

    // A non-uniform first operand gives the general form; its norm is the
    // largest absolute column sum.
    a.SetScale(Vector3f(1, 1, 5));
    // A different factor per axis cannot be moved past b's rotation, so the scales are folded into
    // the matrix and the uniform flag is cleared.
    Transform general;
    general.SetProduct(a, b);
    EXPECT_FALSE(general.IsRSMatrix());
    EXPECT_FALSE(general.IsUniformScale());
    EXPECT_FALSE(general.IsIdentity());
    ExpectNear(general.ApplyForward(point), a.ApplyForward(b.ApplyForward(point)), 1e-4f);
    float largest = 0.0f;
    for (int column = 0; column < 3; ++column) {
        const Matrix3f& m = general.GetMatrix();
        largest = std::max(largest, std::fabs(m(0, column)) + std::fabs(m(1, column)) + std::fabs(m(2, column)));
    }
    EXPECT_FLOAT_EQ(general.GetNorm(), largest);
    // Column 2 of rotation × diag(1, 2, 3) × diag(1, 1, 5)-scaled parts is the
    // one along z: 3 · 5 = 15.
    EXPECT_NEAR(general.GetNorm(), 15.0f, 1e-5f);

    // An operand may be the result itself.
    Transform self = a;
    // SetProduct must have read what it needs from its operands before it overwrites them, or the
    // later terms would use new values.
    self.SetProduct(self, b);
    ExpectNear(self.ApplyForward(point), general.ApplyForward(point));
}

namespace {

// The rotation-scale product written out one float at a time, in the order
// the formulas are stated: the fast path must give exactly these bits.
struct ScalarProduct {
    Matrix3f matrix;
    Vector3f translate;
    Vector3f scale;
    bool uniform;
};

// Holds only when both operands are in rotation-scale form and a is uniform. The matrices are
// indexed by row, and each sum runs from left to right, because float addition in another order
// may round differently.
ScalarProduct ComputeScalarProduct(const Transform& a, const Transform& b)
{
    ScalarProduct product;
    const float* l = a.GetMatrix().m;
    const float* r = b.GetMatrix().m;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            product.matrix.m[3 * row + column] =
                l[3 * row] * r[column] + l[3 * row + 1] * r[3 + column] + l[3 * row + 2] * r[6 + column];
    // One component stands for the whole scale of a, which is why a must be uniform.
    const float s = a.GetScale().x;
    const Vector3f moved = a.GetMatrix().TimesVector(b.GetTranslate());
    product.translate = Vector3f(moved.x * s + a.GetTranslate().x, moved.y * s + a.GetTranslate().y,
                                 moved.z * s + a.GetTranslate().z);
    // The flag of b decides, not its components. If it is set, x alone gives the result. If not,
    // the products are compared afterwards, so they can turn out uniform even when b is not.
    if (b.IsUniformScale()) {
        const float uniform = s * b.GetScale().x;
        product.scale = Vector3f(uniform, uniform, uniform);
        product.uniform = true;
    } else {
        product.scale = Vector3f(b.GetScale().x * s, b.GetScale().y * s, b.GetScale().z * s);
        product.uniform = product.scale.x == product.scale.y && product.scale.y == product.scale.z;
    }
    return product;
}

// Stricter than == on floats: 0 and -0 differ here, and a NaN equals another with the same bits.
bool SameBits(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

} // namespace

// Each first operand is in rotation-scale form with a uniform scale, as ComputeScalarProduct
// requires.
TEST(Transform, RotationScaleProductGivesTheScalarFormulasBitForBit)
{
    struct Case {
        const char* name;
        Transform a;
        Transform b;
    };
    std::vector<Case> cases;
    Transform rotated;
    rotated.SetRotate(Matrix3f::FromAxisAngle(Vector3f(0.36f, 0.48f, 0.8f), 1.1f));
    rotated.SetTranslate(Vector3f(-40.5f, 3.25f, 17.0f));
    // The -0.0 is there for its sign bit, which an ordinary float comparison would not notice.
    Transform leaf;
    leaf.SetTranslate(Vector3f(6.0f, -0.0f, -8.0f));
    cases.push_back({"rotated group and a moved leaf", rotated, leaf});
    Transform scaled = rotated;
    scaled.SetUniformScale(0.37f);
    Transform nonUniform;
    nonUniform.SetRotate(RotationZ(-2.5f));
    nonUniform.SetScale(Vector3f(0.5f, -3.0f, 7.0f));
    nonUniform.SetTranslate(Vector3f(1e-3f, 2e5f, -7.0f));
    cases.push_back({"uniform scale and a non-uniform operand", scaled, nonUniform});
    // With a zero factor the scales 0.5, -3 and 7 become 0, -0 and 0. They compare equal, so the
    // product is uniform although b is not.
    Transform zero = rotated;
    zero.SetUniformScale(0.0f);
    cases.push_back({"a zero scale makes every scale equal", zero, nonUniform});
    Transform flipped;
    // Flips y through the entry at row 1, column 1, and puts a negative zero at row 0, column 1.
    // SetRotate is given it although a mirror is not a proper rotation.
    Matrix3f mirror;
    mirror.MakeIdentity();
    mirror.m[1] = -0.0f;
    mirror.m[4] = -1.0f;
    flipped.SetRotate(mirror);
    flipped.SetUniformScale(-2.0f);
    cases.push_back({"negative zeros and a negative scale", flipped, scaled});
    // The scales still fit, 3.0e38 · 0.37 being about 1.1e38, but the moved translation is tens of
    // units long and overflows to infinity in at least one component.
    Transform huge = rotated;
    huge.SetUniformScale(3.0e38f);
    cases.push_back({"products past the largest float", huge, scaled});
    // A uniform flag over unequal components, as a file may hold: the
    // product takes the first component, as SetUniformScale would.
    Transform unequal;
    unequal.SetRotate(RotationZ(0.75f));
    unequal.SetScale(Vector3f(2.0f, 5.0f, 9.0f));
    std::vector<uint8_t> bytes = Saved(unequal);
    // Fifteen floats fill bytes 0 to 59 and three flag bytes follow, the last of them the uniform
    // flag. Setting it by hand gives a state that SetScale would not leave: flagged uniform with
    // 2, 5 and 9. The product with 0.37 must then be about 0.74 on all axes.
    bytes[62] = 1;
    StreamBuffer stream;
    stream.BeginLoad(bytes.data(), static_cast<int32_t>(bytes.size()));
    Transform loaded;
    loaded.Load(stream);
    // Fatal on purpose: without the flag the case would test an ordinary non-uniform operand under
    // the wrong name.
    ASSERT_TRUE(loaded.IsUniformScale());
    cases.push_back({"a stored uniform flag over unequal components", scaled, loaded});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScalarProduct expected = ComputeScalarProduct(c.a, c.b);
        Transform product;
        product.SetProduct(c.a, c.b);
        EXPECT_TRUE(SameBits(&product.GetMatrix(), &expected.matrix, sizeof(Matrix3f)));
        EXPECT_TRUE(SameBits(&product.GetTranslate(), &expected.translate, sizeof(Vector3f)));
        EXPECT_TRUE(SameBits(&product.GetScale(), &expected.scale, sizeof(Vector3f)));
        EXPECT_EQ(product.IsUniformScale(), expected.uniform);
        EXPECT_TRUE(product.IsRSMatrix());
        EXPECT_FALSE(product.IsIdentity());
        // Written over a transform that held something else, the same bits.
        Transform reused;
        // Starts from the general form with other values, so any field or flag that SetProduct
        // fails to write would show in the comparison or in the saved bytes.
        reused.SetMatrix(Matrix3f(9, 9, 9, 9, 9, 9, 9, 9, 9));
        reused.SetProduct(c.a, c.b);
        EXPECT_EQ(reused, product);
        EXPECT_EQ(Saved(reused), Saved(product));
    }
}

// ApplyToSphere must agree to the last bit with the two separate calls, ApplyForward for the
// centre and GetNorm times the radius, so either way can be used without results drifting apart.
TEST(Transform, SphereMapsAsApplyForwardAndTheNormBitForBit)
{
    // The first stays an identity. The others are a rigid motion, a negative uniform scale, a
    // non-uniform scale, a general matrix and a product. That product keeps the rotation-scale
    // form, since its first operand is uniform.
    std::vector<Transform> transforms(6);
    transforms[1].SetRotate(Matrix3f::FromAxisAngle(Vector3f(0.6f, 0.0f, 0.8f), 0.9f));
    transforms[1].SetTranslate(Vector3f(12.5f, -3.0f, 0.125f));
    transforms[2] = transforms[1];
    transforms[2].SetUniformScale(-1.75f);
    transforms[3] = transforms[1];
    transforms[3].SetScale(Vector3f(0.5f, -4.0f, 2.0f));
    transforms[4].SetMatrix(Matrix3f(1, 2, 0, 0, 1, 0, 3, 0, 1));
    transforms[4].SetTranslate(Vector3f(1, 1, 1));
    transforms[5].SetProduct(transforms[2], transforms[3]);
    // The radii include zero and a negative one, which is multiplied like any other and not
    // clamped.
    const Sphere spheres[] = {Sphere(Vector3f(0.5f, -1.5f, 2.0f), 0.75f), Sphere(Vector3f(-0.0f, 0.0f, 1e20f), 0.0f),
                              Sphere(Vector3f(3.0f, 4.0f, 5.0f), -1.0f)};
    for (size_t t = 0; t < transforms.size(); ++t) {
        for (const Sphere& sphere : spheres) {
            SCOPED_TRACE(testing::Message() << "transform " << t << ", radius " << sphere.radius);
            const Vector3f center = transforms[t].ApplyForward(sphere.center);
            const float radius = transforms[t].GetNorm() * sphere.radius;
            Sphere mapped;
            transforms[t].ApplyToSphere(sphere, mapped);
            EXPECT_TRUE(SameBits(&mapped.center, &center, sizeof(Vector3f)));
            EXPECT_TRUE(SameBits(&mapped.radius, &radius, sizeof(float)));
            // In place.
            Sphere same = sphere;
            // Input and output may be the same sphere, so no part of the input may be overwritten
            // while it is still needed.
            transforms[t].ApplyToSphere(same, same);
            EXPECT_TRUE(SameBits(&same, &mapped, sizeof(Sphere)));
        }
    }
}

// The upper three rows must map a point as ApplyForward does, with the translation in the last
// column. The scale of 9 on the general transform must leave no trace.
TEST(Transform, HomogeneousMatrixFoldsTheScaleOfTheRotationScaleForm)
{
    const Vector3f point(0.25f, -1.0f, 2.0f);
    Transform uniform;
    uniform.SetRotate(RotationZ(0.7f));
    uniform.SetUniformScale(3.0f);
    Transform nonUniform = uniform;
    nonUniform.SetScale(Vector3f(1, 2, 3));
    nonUniform.SetTranslate(Vector3f(4, 5, 6));
    Transform general;
    general.SetMatrix(Matrix3f(1, 2, 0, 0, 1, 0, 3, 0, 1));
    general.SetScale(Vector3f(9, 9, 9));
    for (const Transform* transform : {&uniform, &nonUniform, &general}) {
        const Matrix4f h = transform->GetHomogeneous();
        const Vector3f expected = transform->ApplyForward(point);
        for (int row = 0; row < 3; ++row) {
            // The point takes part with a fourth coordinate of 1, so the last column is added
            // unscaled.
            const float value = h(row, 0) * point.x + h(row, 1) * point.y + h(row, 2) * point.z + h(row, 3);
            EXPECT_NEAR(value, expected[row], 1e-5f);
        }
        EXPECT_EQ(h(3, 0), 0.0f);
        EXPECT_EQ(h(3, 1), 0.0f);
        EXPECT_EQ(h(3, 2), 0.0f);
        EXPECT_EQ(h(3, 3), 1.0f);
    }
}

// The renderers hand this matrix to the device as the world's rotation part:
// a rotation-scale form's columns scaled by x, y and z, a general matrix as it
// stands (its scale is ignored), and it maps a direction as ApplyForward does.
TEST(Transform, ScaledMatrixScalesTheRotationsColumnsByTheScale)
{
    struct Case {
        const char* name;
        Transform transform;
        Matrix3f expected;
    };
    Matrix3f identity;
    identity.MakeIdentity();
    // Not a real rotation: SetRotate keeps what it is given, and small whole numbers let the
    // products be compared exactly.
    const Matrix3f rotation(1, 2, 3, 4, 5, 6, 7, 8, 9);
    std::vector<Case> cases;
    cases.push_back({"identity", Transform(), identity});
    Case uniform{"uniform scale", Transform(), Matrix3f(3, 6, 9, 12, 15, 18, 21, 24, 27)};
    uniform.transform.SetRotate(rotation);
    uniform.transform.SetUniformScale(3.0f);
    cases.push_back(uniform);
    // Columns are scaled, not rows: the first row (1, 2, 3) becomes (1 · 2, 2 · 3, 3 · 4) = (2, 6,
    // 12). The translation must not show in the result.
    Case nonUniform{"non-uniform scale", Transform(), Matrix3f(2, 6, 12, 8, 15, 24, 14, 24, 36)};
    nonUniform.transform.SetRotate(rotation);
    nonUniform.transform.SetScale(Vector3f(2, 3, 4));
    nonUniform.transform.SetTranslate(Vector3f(-1, 5, 0.5f));
    cases.push_back(nonUniform);
    Case general{"general matrix", Transform(), rotation};
    general.transform.SetMatrix(rotation);
    general.transform.SetScale(Vector3f(2, 3, 4));
    cases.push_back(general);

    const Vector3f direction(0.25f, -1.0f, 2.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Matrix3f scaled = c.transform.GetScaledMatrix();
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                EXPECT_EQ(scaled(row, column), c.expected(row, column)) << row << "," << column;
        // Subtracting the image of the origin removes the translation, which a direction must not
        // receive.
        ExpectNear(scaled.TimesVector(direction),
                   c.transform.ApplyForward(direction) - c.transform.ApplyForward(Vector3f(0, 0, 0)));
    }
}

// Fixes the stored layout: nine matrix floats, three for the translation and three for the scale,
// then one byte for each of three flags, so 15 · 4 + 3 = 63. Files already written depend on this
// order.
TEST(Transform, IdentityIsWrittenAsSixtyThreeBytes)
{
    const std::vector<uint8_t> bytes = Saved(Transform());
    // Fatal because the reads below reach up to byte 62.
    ASSERT_EQ(bytes.size(), 63u);
    const float expected[15] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1};
    for (int i = 0; i < 15; ++i) {
        float value;
        std::memcpy(&value, bytes.data() + 4 * i, 4);
        EXPECT_EQ(value, expected[i]) << "float " << i;
    }
    EXPECT_EQ(bytes[60], 1);
    EXPECT_EQ(bytes[61], 1);
    EXPECT_EQ(bytes[62], 1);
}

// The values and all three flags differ from those of a new transform, so a field that Load skips
// would keep its default and fail the comparison. The scale is stored even though the general form
// ignores it.
TEST(Transform, StreamFormRoundTripsEveryField)
{
    Transform transform;
    transform.SetMatrix(Matrix3f(1, 2, 3, 4, 5, 6, 7, 8, 9));
    transform.SetTranslate(Vector3f(-1, -2, -3));
    transform.SetScale(Vector3f(0.5f, 0.25f, 2));
    const std::vector<uint8_t> bytes = Saved(transform);
    EXPECT_EQ(bytes[60], 0);
    EXPECT_EQ(bytes[61], 0);
    EXPECT_EQ(bytes[62], 0);
    StreamBuffer stream;
    stream.BeginLoad(bytes.data(), static_cast<int32_t>(bytes.size()));
    Transform loaded;
    loaded.Load(stream);
    EXPECT_FALSE(stream.HasOverrun());
    EXPECT_EQ(loaded, transform);
}

} // namespace TransformTestLocal
