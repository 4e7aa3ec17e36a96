// The model element: its camera fitted to the element when the layout is
// complete, the frustum's vertical extent divided by the zoom and the
// horizontal one following the element's width over its height.
#include "gui/widgets/GuiModel.h"

#include "gui/widgets/WidgetTestSupport.h"
#include "scene/CameraProjections.h"
#include "scene/Node.h"

#include <gtest/gtest.h>

#include <string>

namespace GuiModelTestLocal {

using namespace Ro3;
using namespace Ro3WidgetTest;

struct Frustum {
    float rMin, rMax, uMin, uMax, dMin, dMax;
};

Frustum FrustumOf(const Camera& camera)
{
    Frustum f{};
    camera.GetFrustum(f.rMin, f.rMax, f.uMin, f.uMax, f.dMin, f.dMax);
    return f;
}

TEST(GuiModel, TheZoomDividesTheVerticalExtentAndTheWidthFollowsTheElement)
{
    struct Case {
        const char* zoom; // the attribute, empty for none
        float divisor;
    };
    const Case cases[] = {{"", 1.0f}, {"2", 2.0f}, {"0.5", 0.5f}, {"4", 4.0f}, {"0", 1.0f}};
    for (const Case& c : cases) {
        const std::string zoom = *c.zoom != '\0' ? std::string(" zoom='") + c.zoom + "'" : std::string();
        const std::string document = "<gui><dialog id='d' width='1'><model id='m' width='0.4' height='0.5'" + zoom +
                                     "/></dialog></gui>";
        WidgetScope scope(document.c_str());
        GuiDialog* dialog = scope.Build("d");
        ASSERT_NE(dialog, nullptr) << c.zoom;
        GuiModel* model = scope.Find<GuiModel>(dialog, "m");
        ASSERT_NE(model, nullptr) << c.zoom;
        EXPECT_FLOAT_EQ(model->GetZoom(), c.divisor) << c.zoom;

        Ptr<Node> scene(new Node());
        Ptr<PerspectiveCamera> camera(new PerspectiveCamera());
        camera->SetName("cam");
        scene->AttachChild(camera.Get());
        model->SetModel(scene.Get(), "cam");
        ASSERT_TRUE(model->HasCamera()) << c.zoom;
        camera->SetFrustum(-0.8f, 0.8f, -0.6f, 0.6f, 1.0f, 500.0f);

        const float width = model->GetWidth();
        const float height = model->GetHeight();
        ASSERT_GT(height, 0.0f);
        ASSERT_NE(width, height) << "a square element would hide which extent the zoom divides";
        GuiEventLayoutComplete complete;
        model->OnGuiEvent(&complete);
        const Frustum fitted = FrustumOf(*camera);
        EXPECT_FLOAT_EQ(fitted.uMin, -0.6f / c.divisor) << c.zoom;
        EXPECT_FLOAT_EQ(fitted.uMax, 0.6f / c.divisor) << c.zoom;
        EXPECT_FLOAT_EQ(fitted.rMin, -0.6f / c.divisor * width / height) << c.zoom;
        EXPECT_FLOAT_EQ(fitted.rMax, 0.6f / c.divisor * width / height) << c.zoom;
        EXPECT_FLOAT_EQ(fitted.dMin, 1.0f) << c.zoom;
        EXPECT_FLOAT_EQ(fitted.dMax, 500.0f) << c.zoom;

        // Without the flag only the viewport follows the element.
        GuiEventLayoutComplete placed;
        placed.SetFlag(0);
        model->OnGuiEvent(&placed);
        const Frustum kept = FrustumOf(*camera);
        EXPECT_FLOAT_EQ(kept.uMax, fitted.uMax) << c.zoom;
        EXPECT_FLOAT_EQ(kept.rMax, fitted.rMax) << c.zoom;
    }
}

} // namespace GuiModelTestLocal
