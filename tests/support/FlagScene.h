#pragma once
// A race scene with gates and no track: a course of 100 m down the z axis
// and a "flags" node of the given flag parents, each holding a LOD node, for
// a race mode's SetScene and InitFlags.
#include "core/math/SplineCurve.h"
#include "core/scene/SegmentedCurve.h"
#include "scene/DlodNode.h"
#include "scene/Node.h"

#include <vector>

namespace Ro3Test {

struct FlagScene {
    Ro3::Ptr<Ro3::Node> root{new Ro3::Node()};
    Ro3::Ptr<Ro3::Node> flags{new Ro3::Node()};
    Ro3::Ptr<Ro3::SegmentedCurvef> course{new Ro3::SegmentedCurvef()};

    explicit FlagScene(const std::vector<Ro3::Vector3f>& positions)
    {
        std::vector<Ro3::Vector3f> points;
        for (int i = 0; i <= 10; ++i)
            points.emplace_back(0.0f, 0.0f, 10.0f * float(i));
        Ro3::SplineCurvef curve(static_cast<int32_t>(points.size()), points.data(), 3, false, true);
        course->Build(curve, 1.0f);
        root->AttachChild(new Ro3::Node());
        flags->SetName("flags");
        root->AttachChild(flags.Get());
        for (const Ro3::Vector3f& p : positions) {
            Ro3::Node* parent = new Ro3::Node();
            parent->GetLocal().SetTranslate(p);
            parent->AttachChild(new Ro3::DlodNode());
            flags->AttachChild(parent);
        }
    }
};

} // namespace Ro3Test
