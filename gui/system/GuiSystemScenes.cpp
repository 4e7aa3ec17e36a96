// The GUI system's loaded GUI scenes: registering and preparing them and
// finding the pictures and models of elements in them.
#include "gui/system/GuiSystem.h"

#include "core/system/LogCategories.h"
#include "gui/elements/GuiAdAccess.h"
#include "gui/elements/GuiElement.h"
#include "gui/system/GuiFunctions.h"
#include "render/LockableEffect.h"
#include "render/buffers/VertexAccess.h"
#include "render/images/FileImageDefinition.h"
#include "render/textures/LTexture.h"
#include "scene/GeometryNode.h"
#include "scene/Node.h"
#include "scene/SceneUtils.h"
#include "scene/geometry/IndexInterface.h"
#include "scene/geometry/LMesh.h"
#include "scene/geometry/LockableGeometry.h"
#include "scene/geometry/VertexDeclaration.h"
#include "scene/geometry/VertexInterface.h"

#include <cstring>
#include <string>

namespace Ro3 {

namespace {

// Dialog element replacements are followed this far.
constexpr int32_t kMaxReplacementSteps = 10;

// Sets only the third float of each position, at byte 8 of the element, so x, y and a fourth
// component keep their values. Positions in a format other than three or four floats are left as
// they are, and so is a geometry without vertices or without a position channel.
void FlattenVertices(LockableGeometry* geometry)
{
    VertexInterface* vertices = geometry->GetVertices();
    const int32_t count = vertices != nullptr ? vertices->GetVertexQuantity() : 0;
    if (count <= 0)
        return;
    VertexAccess* positions =
        vertices->GetVertexAccess(VertexInterface::READ_WRITE, VertexDeclaration::USAGE_POSITION, 0, false);
    if (positions == nullptr)
        return;
    const int32_t type = positions->GetType();
    if (type == VertexDeclaration::TYPE_FLOAT3 || type == VertexDeclaration::TYPE_FLOAT4) {
        // The loop stays within the smaller of the two counts, since the access may cover fewer
        // elements than the vertex buffer reports.
        const int32_t quantity = count < positions->GetQuantity() ? count : positions->GetQuantity();
        const float zero = 0.0f;
        for (int32_t i = 0; i < quantity; ++i)
            std::memcpy(positions->GetElement(i) + 2 * sizeof(float), &zero, sizeof zero);
    }
    // Also reached when the format was not handled: an access that was obtained is given back on
    // every path.
    vertices->ReleaseVertexAccess(positions);
}

// The first and the last triangle change places.
void SwapFirstAndLastTriangle(LockableGeometry* geometry)
{
    IndexInterface* indices = geometry->GetIndices();
    const int32_t count = indices != nullptr ? indices->GetIndexQuantity() : 0;
    // Below six indices the first three and the last three would overlap or not exist, so there is
    // nothing to exchange.
    if (count < 6)
        return;
    VertexAccess* access = indices->GetIndexAccess(IndexInterface::READ_WRITE, 0, count, false);
    if (access == nullptr)
        return;
    // Indices are either 16 or 32 bits wide; the four-byte buffer in the loop holds one of either
    // kind.
    const size_t size = access->GetType() == VertexDeclaration::TYPE_SHORT1 ? 2 : 4;
    if (access->GetQuantity() >= count) {
        // Index by index, so each triangle keeps its winding. With 12 indices, 0, 1 and 2 change
        // places with 9, 10 and 11.
        for (int32_t i = 0; i < 3; ++i) {
            uint8_t first[4];
            uint8_t* a = access->GetElement(i);
            uint8_t* b = access->GetElement(count - 3 + i);
            std::memcpy(first, a, size);
            std::memcpy(a, b, size);
            std::memcpy(b, first, size);
        }
    }
    indices->ReleaseIndexAccess(access);
}

// An ad's picture file names a file inside the ad folder: no absolute name,
// no way up out of it.
bool IsAdPictureName(const String& file)
{
    // The colon rules out drive names such as "c:x.png". Two dots are refused anywhere in the
    // text, so "a..b.png" fails too, while a subfolder as in "x/y.png" passes.
    const char* text = file.GetText();
    return !file.IsEmpty() && text[0] != '/' && text[0] != '\\' && std::strchr(text, ':') == nullptr &&
           std::strstr(text, "..") == nullptr;
}

// The slot's picture showing the banner: a copy of the geometry whose own
// textures are copies too (the slot's picture in the GUI scene and every
// other copy of it keep theirs), each file picture now read from the ad
// folder. The geometry itself for a picture name that leaves the folder.
Ptr<Object> ShowGuiAdPicture(LockableGeometry* geometry, GuiAdAccess* ad, const String& adFolder)
{
    const String file = ad->GetImageFile();
    if (!IsAdPictureName(file)) {
        LogWarningTo(gLogGui, "GuiSystem::GetElementSceneObject: ad picture name refused: %s", file.GetText());
        return Ptr<Object>(geometry);
    }
    Ptr<Object> copy = geometry->Copy();
    auto* own = dynamic_cast<LockableGeometry*>(copy.Get());
    if (own == nullptr)
        return Ptr<Object>(geometry);
    for (int32_t e = 0; e < own->GetEffects().GetQuantity(); ++e) {
        LockableEffect* effect = own->GetEffects()[e].Get();
        for (int32_t t = 0; effect != nullptr && t < effect->GetTextureQuantity(); ++t) {
            LTexture* texture = effect->GetTexture(t);
            auto* picture = texture != nullptr ? dynamic_cast<FileImageDefinition*>(texture->GetImageDefinition())
                                               : nullptr;
            // Folder and file are joined as they stand, so the folder must bring its own
            // separator. Textures whose image does not come from a file are skipped.
            if (picture != nullptr)
                picture->SetImageFileName(adFolder + file);
        }
    }
    return copy;
}

// A mesh that draws the merged picture's own vertices, indices and effects
// with the picture's states, lights and bound: a copy without copying data.
Ptr<LMesh> ShareMesh(LMesh& merged)
{
    Ptr<LMesh> mesh(new LMesh(merged.GetIndices(), merged.GetVertices()));
    if (!merged.GetName().IsEmpty())
        mesh->SetName(merged.GetName());
    for (const Ptr<LockableEffect>& effect : merged.GetEffects())
        mesh->AttachEffect(effect.Get());
    // Each is put in front: from the last on keeps their order.
    for (int32_t i = merged.GetGlobalStateQuantity() - 1; i >= 0; --i)
        mesh->SetGlobalState(merged.GetGlobalStateAt(i));
    for (int32_t i = merged.GetLightQuantity() - 1; i >= 0; --i)
        mesh->AttachLight(merged.GetLight(i));
    // The bound is copied by value, so each mesh has its own while the vertex data stays common.
    mesh->GetModelBound()->CopyFrom(*merged.GetModelBound());
    return mesh;
}

} // namespace

// The merge happens on the first request for a picture, so later changes to the source geometry do
// not reach the shared copies. RegisterScene therefore has to prepare a scene before its pictures
// are asked for.
Ptr<Object> GuiSystem::SharePicture(LockableGeometry* geometry)
{
    auto entry = mSharedPictures.find(geometry);
    if (entry == mSharedPictures.end()) {
        Ptr<LMesh> merged = SceneUtils::MergeToLMesh(geometry, 4, 4, 2);
        // The entry holds a reference to the source as well: the map is keyed by address, and a
        // freed geometry's address could otherwise be reused by another picture, which would then
        // get the wrong mesh. A failed merge is stored as null and sends each later request to the
        // unshared merge below.
        entry = mSharedPictures.emplace(geometry, SharedPicture{Ptr<Object>(geometry), Ptr<Object>(merged.Get())})
                    .first;
    }
    auto* merged = static_cast<LMesh*>(entry->second.merged.Get());
    // A controller drives one object: such a picture is copied as before.
    if (merged == nullptr || merged->GetControllerQuantity() > 0)
        return SceneUtils::MergeToLMesh(geometry, 4, 4, 2).Get();
    return ShareMesh(*merged).Get();
}

// Scenes are searched in the order they are registered, so for a name found in two of them the
// earlier scene wins. invertDrawOrder must be set before this call, because preparing reads it
// once.
void GuiSystem::RegisterScene(Node* node)
{
    if (node == nullptr)
        return;
    mScenes.Append(Ptr<Node>(node));
    PrepareScene(node);
    DumpSceneTree(node, 0);
}

// Works on everything below the node but not on the node's own translation. Flattening twice does
// no harm, but with mInvertDrawOrder a second run would swap the triangles back, so a scene should
// pass through here once.
void GuiSystem::PrepareScene(Node* node)
{
    if (node == nullptr)
        return;
    for (int32_t i = 0; i < node->GetQuantity(); ++i) {
        Spatial* child = node->GetChild(i);
        if (child == nullptr)
            continue;
        Vector3f translation = child->GetLocal().GetTranslate();
        translation.z = 0.0f;
        child->GetLocal().SetTranslate(translation);
        if (Node* childNode = dynamic_cast<Node*>(child)) {
            PrepareScene(childNode);
        } else if (LockableGeometry* geometry = dynamic_cast<LockableGeometry*>(child)) {
            FlattenVertices(geometry);
            if (mInvertDrawOrder)
                SwapFirstAndLastTriangle(geometry);
        }
    }
}

void GuiSystem::DumpSceneTree(Node* node, int32_t depth)
{
    if (node == nullptr)
        return;
    // A negative depth counts as 0; converted to size_t it would ask for an enormous string.
    const std::string indent(static_cast<size_t>(depth > 0 ? depth : 0), ' ');
    for (int32_t i = 0; i < node->GetQuantity(); ++i) {
        Spatial* child = node->GetChild(i);
        if (child == nullptr)
            continue;
        LogInfoTo(gLogGui, "%s%s", indent.c_str(), child->GetName().GetText());
        if (Node* childNode = dynamic_cast<Node*>(child))
            DumpSceneTree(childNode, depth + 1);
    }
}

Ptr<Node> GuiSystem::WrapSceneNode(Node* node)
{
    if (node == nullptr)
        return Ptr<Node>();
    // Holds the node through the exchange below, where the scene root may drop the last other
    // reference to it.
    Ptr<Node> keep(node);
    Ptr<Node> wrapper(new GeometryNode(10000, 15000, false, 1, 1));
    wrapper->SetName(node->GetName());
    const int32_t quantity = node->GetQuantity();
    for (int32_t i = 0; i < quantity; ++i) {
        // A child is detached before the wrapper takes it, as a spatial has one parent at a time.
        // The original node ends up without children.
        Ptr<Spatial> child = node->DetachChildAt(i);
        if (child)
            wrapper->AttachChild(child.Get());
    }
    // A node that is not directly below the scene root is not replaced; its children still move,
    // and the caller gets a wrapper without a parent.
    if (mSceneRoot && node->GetParent() == mSceneRoot.Get())
        mSceneRoot->ReplaceChild(node, wrapper.Get());
    return wrapper;
}

Ptr<Node> GuiSystem::GetElementSceneObject(const String& name, GuiElement* element, bool shareGeometry)
{
    if (name.IsEmpty())
        return Ptr<Node>();
    String key = name;
    float scale = 1.0f;
    int32_t halign = DialogReplacement::ALIGN_CENTER;
    int32_t valign = DialogReplacement::ALIGN_CENTER;
    float x = 0.0f;
    float y = 0.0f;

    // The ad is looked up by the name asked for, before any replacement changes the key.
    GuiAdAccess* ad = mGuiAdProvider != nullptr ? mGuiAdProvider->FindGuiAd(key) : nullptr;
    if (ad != nullptr && element != nullptr)
        element->SetGuiAd(ad);

    DialogReplacement record;
    if (GetDialogReplacement(key, record)) {
        // Holds the last record found. When a chain ends in a name without a record, that name
        // becomes the key and these values still apply. They replace each other and do not
        // multiply: A to B with scale 0.5, then B to C with 0.8, gives C at 0.8.
        DialogReplacement values = record;
        // A record without a target name ends the chain at once and only supplies scale, alignment
        // and offset for the current key.
        for (int32_t steps = 0; !record.to.IsEmpty(); ++steps) {
            if (steps >= kMaxReplacementSteps) {
                LogWarningTo(gLogGui, "GuiSystem::GetElementSceneObject(%s) replacements run in a cycle, '%s' is used",
                             name.GetText(), key.GetText());
                break;
            }
            key = record.to;
            if (!GetDialogReplacement(key, record))
                break;
            values = record;
        }
        scale = values.scale;
        halign = values.halign;
        valign = values.valign;
        x = values.x;
        y = values.y;
    }

    for (const Ptr<Node>& scene : mScenes) {
        Object* found = scene ? scene->GetObjectByName(key) : nullptr;
        if (found == nullptr)
            continue;
        // Steps through nodes that hold a single child, so that a picture wrapped in nodes is
        // treated as a geometry and can be merged or shared. It stops at a node with several
        // children, which is copied whole. Slots may be empty, hence the search for the used one.
        for (Node* node = dynamic_cast<Node*>(found); node != nullptr && node->GetUsedQuantity() == 1;
             node = dynamic_cast<Node*>(found)) {
            Spatial* only = nullptr;
            for (int32_t i = 0; i < node->GetQuantity() && only == nullptr; ++i)
                only = node->GetChild(i);
            found = only;
        }
        Ptr<Object> copy;
        // An ad's picture is changed for its banner: never shared.
        if (LockableGeometry* geometry = dynamic_cast<LockableGeometry*>(found))
            copy = shareGeometry && ad == nullptr ? SharePicture(geometry)
                                                  : SceneUtils::MergeToLMesh(geometry, 4, 4, 2).Get();
        else if (found != nullptr)
            copy = found->Copy();
        if (ad != nullptr) {
            float width = 0.0f;
            float height = 0.0f;
            ad->GetSize(width, height);
            ad->SetSize(width * scale, height * scale);
            scale *= width * scale;
            if (Node* copiedNode = dynamic_cast<Node*>(copy.Get()))
                copy = copiedNode->GetChild(0);
            if (LockableGeometry* geometry = dynamic_cast<LockableGeometry*>(copy.Get()))
                copy = ShowGuiAdPicture(geometry, ad, mGuiAdProvider->GetAdSystemPath());
        }
        // Comes after the ad has changed the scale, so it also catches an ad of zero width. A
        // scale of zero or less would collapse or mirror the picture.
        if (scale <= 0.0f)
            scale = 1.0f;
        // Scale and offset go on this outer node, so the copy keeps its own local transform. The
        // node is returned even if nothing could be attached to it.
        Ptr<Node> result(new Node(1, 1));
        if (Spatial* spatial = dynamic_cast<Spatial*>(copy.Get()))
            result->AttachChild(spatial);
        // With scale 1 the alignment terms below are all zero, so without an offset the transform
        // can stay untouched.
        if (scale != 1.0f || x != 0.0f || y != 0.0f) {
            result->GetLocal().SetUniformScale(scale);
            // Positions count in units of the element's width. At scale 0.5, centring adds 0.25
            // and right alignment 0.5; any other alignment leaves the picture at the origin side.
            if (halign == DialogReplacement::ALIGN_CENTER)
                x += 0.5f - scale / 2.0f;
            else if (halign == DialogReplacement::ALIGN_RIGHT_BOTTOM)
                x += 1.0f - scale;
            Vector3f size(0.0f, 0.0f, 0.0f);
            // Width over height turns the vertical share into width units: a picture of 2 by 1 has
            // aspect 2, so centring at scale 0.5 adds 0.25 / 2 = 0.125. An unknown size or zero
            // height counts as square, which avoids a division by zero.
            const float aspect = ComputeSceneSize(result.Get(), size) && size.y > 0.0f ? size.x / size.y : 1.0f;
            if (valign == DialogReplacement::ALIGN_CENTER)
                y += (0.5f - scale / 2.0f) / aspect;
            else if (valign == DialogReplacement::ALIGN_RIGHT_BOTTOM)
                y += (1.0f - scale) / aspect;
            result->GetLocal().SetTranslate(Vector3f(x, y, 0.0f));
        }
        return result;
    }
    // Logged only when a replacement changed the key; a plain name found in no scene returns null
    // silently.
    if (key != name)
        LogInfoTo(gLogGui, "GuiSystem::GetElementSceneObject(%s) replacement not found: %s", name.GetText(),
                  key.GetText());
    return Ptr<Node>();
}

} // namespace Ro3
