#include "scene/Transform.h"

#include "core/streams/StreamBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace Ro3;

namespace {

Matrix3f RotationZ(float angle) { return Matrix3f::FromAxisAngle(Vector3f(0, 0, 1), angle); }

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

std::vector<uint8_t> Saved(const Transform& transform)
{
    StreamBuffer stream;
    EXPECT_TRUE(stream.BeginSave(Transform::DISK_SIZE));
    transform.Save(stream);
    EXPECT_FALSE(stream.HasOverrun());
    EXPECT_EQ(stream.GetPosition(), Transform::DISK_SIZE);
    int32_t size = 0;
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

        Transform general;
        general.SetMatrix(RotationZ(0.5f));
        general.SetScale(c.scale);
        EXPECT_FALSE(general.IsRSMatrix()) << "a scale does not bring back the rotation-scale form";
    }
    Transform uniform;
    uniform.SetScale(Vector3f(1, 2, 3));
    uniform.SetUniformScale(4.0f);
    EXPECT_TRUE(uniform.IsUniformScale());
    EXPECT_EQ(uniform.GetScale(), Vector3f(4, 4, 4));
}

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
    Transform uniform;
    uniform.SetRotate(RotationZ(Mathf::HALF_PI));
    uniform.SetUniformScale(2.0f);
    uniform.SetTranslate(Vector3f(10, 0, 0));
    cases.push_back({"uniform", uniform, Vector3f(1, 0, 0), Vector3f(10, 2, 0)});
    Transform nonUniform;
    nonUniform.SetScale(Vector3f(1, 2, 4));
    nonUniform.SetTranslate(Vector3f(0, 0, 1));
    cases.push_back({"non-uniform", nonUniform, Vector3f(1, 1, 1), Vector3f(1, 2, 5)});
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
        const Vector3f input[2] = {mapped, mapped};
        c.transform.ApplyInverseToArray(2, input, output);
        ExpectNear(output[1], c.point);
        ExpectNear(c.transform.ApplyInverseVector(mapped - c.transform.GetTranslate()), c.point);
    }
}

TEST(Transform, InverseOfAZeroUniformScaleIsTheLargestFloat)
{
    Transform flat;
    flat.SetUniformScale(0.0f);
    const Vector3f inverse = flat.ApplyInverse(Vector3f(1, 2, 3));
    EXPECT_EQ(inverse, Vector3f(3.4028235e38f, 3.4028235e38f, 3.4028235e38f));
}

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
    self.SetProduct(self, b);
    ExpectNear(self.ApplyForward(point), general.ApplyForward(point));
}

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
            const float value = h(row, 0) * point.x + h(row, 1) * point.y + h(row, 2) * point.z + h(row, 3);
            EXPECT_NEAR(value, expected[row], 1e-5f);
        }
        EXPECT_EQ(h(3, 0), 0.0f);
        EXPECT_EQ(h(3, 1), 0.0f);
        EXPECT_EQ(h(3, 2), 0.0f);
        EXPECT_EQ(h(3, 3), 1.0f);
    }
}

TEST(Transform, IdentityIsWrittenAsSixtyThreeBytes)
{
    const std::vector<uint8_t> bytes = Saved(Transform());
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
