/*
 * Makes copies of one model at random scales and, when asked, wraps each in a BillboardNode. All
 * the work is in the constructor: it scales the shared source, copies it and appends the result,
 * so the scale must be set before Copy. Without a source no models are made.
 */
#include "effects/eco/EcoSimpleModels.h"

#include "core/math/MwcRandom.h"
#include "core/xml/XmlTools.h"
#include "scene/Node.h"
#include "scene/billboards/BillboardNode.h"
#include "scene/geometry/LockableGeometry.h"

#include <tinyxml.h>

namespace Ro3 {

EcoSimpleModel::EcoSimpleModel(TiXmlElement* element, Node* modelScene, MwcRandom& random)
{
    Node* modelNode = nullptr;
    Spatial* source = ReadCommon(element, modelScene, "pPlane1", &modelNode);
    const String path = XmlTools::GetStringAttribute(element, "model", "pPlane1");
    const int32_t modelCount = CheckedCount(XmlTools::GetIntAttribute(element, "modelcount", 1), MAX_SIMPLE_MODELS,
                                            "EcoSimpleModel", "modelcount");
    const float scaleMin =
        CheckedFloat(XmlTools::GetDoubleAttribute(element, "scale_min", 1.0), 1.0f, "EcoSimpleModel", "scale_min");
    const float scaleMax =
        CheckedFloat(XmlTools::GetDoubleAttribute(element, "scale_max", 1.0), 1.0f, "EcoSimpleModel", "scale_max");
    const bool billboard = XmlTools::GetIntAttribute(element, "billboard", 0) != 0;
    if (source == nullptr)
        return;
    for (int32_t m = 0; m < modelCount; ++m) {
        float scale = scaleMin;
        // Equal bounds use no random number, leaving the generator's sequence as it was. With 0.8
        // to 1.2, a draw of 0.25 gives 0.9.
        if (scaleMax != scaleMin)
            scale = static_cast<float>(scaleMin + random.NextUnit() * (scaleMax - scaleMin));
        // The source keeps the scale for the following copies.
        if (scale != 1.0f)
            source->GetLocal().SetScale(Vector3f(scale, scale, scale));
        Ptr<Object> copied = source->Copy();
        // A failed copy is skipped, so there can be fewer models than modelcount.
        if (!copied || !copied->IsDerived(Spatial::TYPE))
            continue;
        Ptr<Spatial> copy(static_cast<Spatial*>(copied.Get()));
        if (copy->IsDerived(LockableGeometry::TYPE))
            static_cast<LockableGeometry*>(copy.Get())->UpdateModelBound();
        if (!billboard) {
            AppendModel(copy.Get());
            continue;
        }
        // The holder takes modelNode's local transform and the copy keeps its own beneath it, so
        // the node's placement and the random scale combine.
        Ptr<BillboardNode> holder(new BillboardNode());
        if (modelNode != nullptr)
            holder->SetLocal(modelNode->GetLocal());
        holder->AttachChild(copy.Get());
        holder->SetName(path);
        AppendModel(holder.Get());
    }
}

EcoSimpleModel::~EcoSimpleModel() = default;

EcoIncarnation* EcoSimpleType::CreateIncarnation(TiXmlElement* element, Node* modelScene, MwcRandom& random)
{
    return new EcoSimpleModel(element, modelScene, random);
}

} // namespace Ro3
