// The drawable box volume's eight-point test and its class attributes.
#include "scene/DrawableBoxBV.h"

#include "core/objects/AttributeDeclaration.h"
#include "core/objects/AttributeValues.h"
#include "core/objects/Ptr.h"

#include <gtest/gtest.h>

#include <string>

namespace DrawableBoxBVTestLocal {

using namespace Ro3;

TEST(DrawableBoxBV, PointsOnAFaceAreContainedAndOneOutsideIsNot)
{
    Ptr<DrawableBoxBV> box(new DrawableBoxBV());
    box->SetCenter(Vector3f(10, 0, 0));
    // Sets each half extent to 2, so the box covers x from 8 to 12 and y and z from -2 to 2. The
    // corners and face centres below lie exactly on that limit and must still count as inside.
    box->SetRadius(2.0f);
    Vector3f corners[8];
    box->GetCorners(corners);
    EXPECT_TRUE(box->ContainsAllPoints(corners));
    Vector3f onFaces[8] = {Vector3f(12, 0, 0), Vector3f(8, 0, 0),  Vector3f(10, 2, 0), Vector3f(10, -2, 0),
                           Vector3f(10, 0, 2), Vector3f(10, 0, -2), Vector3f(10, 0, 0), Vector3f(11, 1, 1)};
    EXPECT_TRUE(box->ContainsAllPoints(onFaces));
    for (int32_t i = 0; i < 8; ++i) {
        Vector3f points[8];
        for (int32_t k = 0; k < 8; ++k)
            points[k] = onFaces[k];
        // Only 0.001 beyond the face at x = 12. Moving the outlier through all eight slots catches
        // a test that skips an index or stops early.
        points[i] = Vector3f(12.001f, 1, 1);
        EXPECT_FALSE(box->ContainsAllPoints(points)) << i;
    }
}

TEST(DrawableBoxBV, TheFourClassAttributesAreDeclaredInOrder)
{
    const Rtti& type = DrawableBoxBV::TYPE;
    ASSERT_EQ(type.GetClassAttributeQuantity(), 4);
    struct Expected {
        const char* name;
        const Rtti* attributeType;
    };
    const Expected expected[] = {{"BoxMesh", &AttributeObject::TYPE},
                                 {"VertexInterface", &AttributeObject::TYPE},
                                 {"IndexInterface", &AttributeObject::TYPE},
                                 {"UseOcclusionQuery", &AttributeBool::TYPE}};
    for (int32_t i = 0; i < 4; ++i) {
        const ClassAttributeDeclaration* declaration = type.GetClassAttribute(i);
        ASSERT_NE(declaration, nullptr);
        EXPECT_EQ(declaration->GetName(), String(expected[i].name));
        // Compares addresses: a type is identified by its one TYPE object.
        EXPECT_EQ(&declaration->GetAttributeType(), expected[i].attributeType);
        // The declared index must equal the position in the list, so reordering the declarations
        // fails here.
        EXPECT_EQ(declaration->GetIndex(), i);
        EXPECT_EQ(declaration->GetFlags(), 2u);
    }
}

TEST(DrawableBoxBV, ACopyCarriesItsMeshThroughTheAttributes)
{
    Ptr<DrawableBoxBV> box(new DrawableBoxBV());
    box->SetCenter(Vector3f(1, 2, 3));
    Ptr<Object> copied = box->Copy();
    ASSERT_TRUE(copied);
    ASSERT_TRUE(copied->IsDerived(DrawableBoxBV::TYPE));
    // The cast is unchecked; the IsDerived assertion before it makes it valid.
    auto* copy = static_cast<DrawableBoxBV*>(copied.Get());
    EXPECT_EQ(copy->GetCenter(), Vector3f(1, 2, 3));
    ASSERT_NE(copy->GetBoxMesh(), nullptr);
    // The copy must have a mesh of its own, not share the original's.
    EXPECT_NE(copy->GetBoxMesh(), box->GetBoxMesh());
    // The links inside the copy have to agree: its mesh uses the same vertex and index objects
    // that the copied box itself returns.
    EXPECT_EQ(copy->GetBoxMesh()->GetVertices(), copy->GetVertexInterface());
    EXPECT_EQ(copy->GetBoxMesh()->GetIndices(), copy->GetIndexInterface());
    EXPECT_EQ(copy->GetUseOcclusionQuery(), box->GetUseOcclusionQuery());
}

} // namespace DrawableBoxBVTestLocal
