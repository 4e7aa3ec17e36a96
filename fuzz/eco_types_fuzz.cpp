// Eco type definitions as a track's eco groups bring them: the root element
// names the group type ("billboards", "animated_billboards", "compounds",
// "fanflags", "simple"; another name picks one by the input's length) and
// each child element is one type whose children are its incarnations. The
// model scene holds every default part name. Whatever the text, reading must
// stay within the limits, and picking, instantiating and animating the
// models must work on what was read.
#include "core/math/MwcRandom.h"
#include "core/objects/Ptr.h"
#include "effects/eco/EcoAnimatedBillboardsController.h"
#include "effects/eco/EcoType.h"
#include "effects/eco/EcoTypeFactory.h"
#include "render/LockableEffect.h"
#include "scene/Node.h"
#include "scene/animation/VertexAnimationController.h"
#include "scene/geometry/IndexValues.h"
#include "scene/geometry/LMesh.h"

#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace EcoTypesFuzzLocal {

namespace {

using namespace Ro3;
using VD = VertexDeclaration;

const size_t kMaxInputSize = 4096;
const int32_t kMaxTypes = 8;
const int32_t kInstantiated = 4;

// A four-vertex quad with normals, indices and texture coordinates in its
// first effect.
Ptr<LMesh> Quad(float size)
{
    Ptr<LMesh> mesh(new LMesh(6, 4, IndexBuffer::HINT_STATIC, VD::HINT_STATIC, VD::HINT_STATIC));
    VertexInterface& vertices = *mesh->GetVertices();
    VertexAccess* positions = vertices.GetVertexAccess(VertexInterface::WRITE, VD::USAGE_POSITION, 0, true);
    VertexAccess* normals = vertices.GetVertexAccess(VertexInterface::WRITE, VD::USAGE_NORMAL, 0, true);
    const float corners[4][3] = {{0, 0, 0}, {size, 0, 0}, {0, size, size}, {size, size, size}};
    for (int32_t i = 0; i < 4; ++i) {
        for (int32_t k = 0; k < 3; ++k) {
            positions->Get<float>(i)[k] = corners[i][k];
            normals->Get<float>(i)[k] = k == 1 ? 1.0f : 0.0f;
        }
    }
    vertices.ReleaseVertexAccess(normals);
    vertices.ReleaseVertexAccess(positions);
    VertexAccess* indices = mesh->GetIndices()->GetIndexAccess(IndexInterface::WRITE, true);
    const uint32_t order[6] = {0, 1, 2, 2, 1, 3};
    for (int32_t i = 0; i < 6; ++i)
        WriteIndexValue(*indices, i, order[i]);
    mesh->GetIndices()->ReleaseIndexAccess(indices);
    Ptr<VertexDeclaration> declaration(new VertexDeclaration());
    declaration->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 0, VD::HINT_STATIC);
    Ptr<VertexInterface> own(new VertexInterface(declaration.Get(), 4));
    mesh->AttachEffect(new LockableEffect(own.Get(), nullptr));
    return mesh;
}

void Hold(Node& scene, const std::string& name, Spatial* model)
{
    Ptr<Node> holder(new Node());
    holder->SetName(String(name.c_str()));
    holder->AttachChild(model);
    scene.AttachChild(holder.Get());
}

Ptr<Node> ModelScene()
{
    Ptr<Node> scene(new Node());
    Hold(*scene, "pPlane1", Quad(1.0f).Get());
    Hold(*scene, "tree_fir_trunk", Quad(2.0f).Get());
    Hold(*scene, "tree_fir_top", Quad(0.5f).Get());
    for (int32_t i = 1; i <= 5; ++i)
        Hold(*scene, "tree_fir_branch" + std::to_string(i), Quad(1.0f + 0.25f * static_cast<float>(i)).Get());
    Hold(*scene, "tree_larch_branch_1", Quad(1.0f).Get());
    // A flat mesh (degenerate: no height, no depth) and a flag with a
    // vertex animation.
    Hold(*scene, "flat", Quad(0.0f).Get());
    Ptr<LMesh> flag = Quad(1.0f);
    flag->AttachController(new VertexAnimationController());
    Hold(*scene, "flag", flag.Get());
    Ptr<Node> group(new Node());
    group->SetName("group");
    Hold(*group, "inner", Quad(1.0f).Get());
    scene->AttachChild(group.Get());
    return scene;
}

const char* const kGroupTypes[] = {"billboards", "animated_billboards", "compounds", "fanflags", "simple"};

void Exercise(EcoType& type)
{
    for (const double u : {0.0, 0.3, 1.0})
        type.PickIncarnation(u);
    for (int32_t i = 0; i < type.GetIncarnationCount() && i < kInstantiated; ++i) {
        EcoIncarnation* incarnation = type.GetIncarnation(i);
        for (const double u : {0.0, 0.999, 1.0}) {
            Ptr<Spatial> copy = incarnation->Instantiate(u);
            if (!copy)
                continue;
            for (int32_t c = 0; c < copy->GetControllerQuantity(); ++c)
                if (Controller* controller = copy->GetController(c))
                    if (controller->IsDerived(EcoAnimatedBillboardsController::TYPE))
                        controller->Update(0.37);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInputSize)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    TiXmlDocument document;
    document.Parse(text.c_str());
    TiXmlElement* root = document.RootElement();
    if (root == nullptr)
        return 0;
    std::unique_ptr<EcoType> probe = CreateEcoType(String(root->Value()));
    const String groupType = probe ? String(root->Value()) : String(kGroupTypes[size % 5]);
    Ptr<Node> scene = ModelScene();
    MwcRandom random(static_cast<uint32_t>(size));
    int32_t types = 0;
    for (TiXmlElement* element = root->FirstChildElement(); element != nullptr && types < kMaxTypes;
         element = element->NextSiblingElement(), ++types) {
        std::unique_ptr<EcoType> type = CreateEcoType(groupType);
        if (!type)
            return 0;
        type->ReadXml(element, scene.Get(), random);
        Exercise(*type);
    }
    return 0;
}

} // namespace EcoTypesFuzzLocal
