/*
 * Builds tree meshes from separate trunk, top and branch parts. The constructor reads the sizes,
 * finds and measures the parts, then for each tree calls PlanTree, which only draws random numbers
 * into a list of whorls, and BuildTree, which turns that list into one mesh. BuildTree counts
 * vertices and indices first, lets a TreeWriter append the parts one after another, and has Shade
 * colour the finished positions. The measured lengths must be positive before planning starts,
 * because both later stages divide by them.
 */
#include "effects/eco/EcoCompounds.h"

#include "core/math/MwcRandom.h"
#include "core/system/Log.h"
#include "core/xml/XmlTools.h"
#include "render/LockableEffect.h"
#include "render/Renderer.h"
#include "render/textures/LTexture.h"
#include "scene/Node.h"
#include "scene/Transform.h"
#include "scene/geometry/IndexValues.h"
#include "scene/geometry/LMesh.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

namespace Ro3 {

namespace {

using VD = VertexDeclaration;

constexpr const char* kNotGeometric = "EcoCompoundsType: not a valid geometric type";
constexpr float kPi = std::numbers::pi_v<float>;

// Takes the first child that isn't null under the named node. Null stands for a missing node, no
// child, a wrong type or no vertices; the later helpers dereference GetVertices() and rely on this
// test.
LockableGeometry* FindPart(Node* modelScene, const String& path)
{
    Node* node = EcoIncarnation::FindModelNode(modelScene, path);
    Spatial* first = nullptr;
    for (int32_t i = 0; node != nullptr && i < node->GetQuantity() && first == nullptr; ++i)
        first = node->GetChild(i);
    if (first == nullptr || !first->IsDerived(LockableGeometry::TYPE))
        return nullptr;
    LockableGeometry* geometry = static_cast<LockableGeometry*>(first);
    return geometry->GetVertices() != nullptr ? geometry : nullptr;
}

// The largest value of one coordinate over the part's positions.
float LargestCoordinate(LockableGeometry& part, int32_t axis)
{
    // A part without readable FLOAT3 positions returns minus infinity, which the constructor's
    // isfinite check rejects. The value is measured from the part's origin, not as an extent:
    // positions from -3 to 2 give 2.
    float largest = -std::numeric_limits<float>::infinity();
    VertexInterface& vertices = *part.GetVertices();
    VertexAccess* positions = vertices.GetVertexAccess(VertexInterface::READ, VD::USAGE_POSITION, 0, true);
    if (positions != nullptr && positions->GetType() == VD::TYPE_FLOAT3) {
        for (int32_t i = 0; i < vertices.GetVertexQuantity() && i < positions->GetQuantity(); ++i)
            largest = std::max(largest, positions->Get<float>(i)[axis]);
    }
    vertices.ReleaseVertexAccess(positions);
    return largest;
}

int32_t IndexCount(LockableGeometry& part)
{
    return part.GetIndices() != nullptr ? part.GetIndices()->GetIndexQuantity() : 0;
}

// The texture coordinates of the part's first effect, when it has them.
VertexInterface* TexcoordSource(LockableGeometry& part)
{
    const Array<Ptr<LockableEffect>>& effects = part.GetEffects();
    VertexInterface* data = effects.GetQuantity() > 0 && effects[0] ? effects[0]->GetVertexData() : nullptr;
    return data != nullptr && data->HasElement(VD::USAGE_TEXCOORD, 0) ? data : nullptr;
}

// Writes one part into the tree's buffers from the vertex base on.
class TreeWriter {
public:
    TreeWriter(LMesh& mesh, VertexInterface& effectData) : mMesh(mesh), mEffectData(effectData) {}

    // Appends one part at the current bases. The target buffers must be sized for the sum of all
    // parts, and the mesh and the effect data need equal vertex counts, since one vertex base
    // addresses both.
    void Write(LockableGeometry& part, const Transform& transform)
    {
        VertexInterface& source = *part.GetVertices();
        const int32_t count = source.GetVertexQuantity();
        const int32_t indexCount = IndexCount(part);
        // A part's indices count from its own first vertex, so they are shifted by the vertices
        // already written: after a trunk of 40 vertices, index 3 of the next part becomes 43.
        if (indexCount > 0) {
            VertexAccess* from = part.GetIndices()->GetIndexAccess(IndexInterface::READ, 0, indexCount, true);
            VertexAccess* to = mMesh.GetIndices()->GetIndexAccess(IndexInterface::WRITE, mIndexBase, indexCount, true);
            if (from != nullptr && to != nullptr)
                for (int32_t i = 0; i < indexCount && i < from->GetQuantity() && i < to->GetQuantity(); ++i)
                    WriteIndexValue(*to, i, ReadIndexValue(*from, i) + static_cast<uint32_t>(mVertexBase));
            mMesh.GetIndices()->ReleaseIndexAccess(to);
            part.GetIndices()->ReleaseIndexAccess(from);
        }
        WriteVectors(source, VD::USAGE_POSITION, count, transform, true);
        WriteVectors(source, VD::USAGE_NORMAL, count, transform, false);
        if (VertexInterface* texcoords = TexcoordSource(part)) {
            VertexAccess* from = texcoords->GetVertexAccess(VertexInterface::READ, VD::USAGE_TEXCOORD, 0, true);
            VertexAccess* to =
                mEffectData.GetVertexAccess(VertexInterface::WRITE, VD::USAGE_TEXCOORD, 0, mVertexBase, count, true);
            if (from != nullptr && to != nullptr && from->GetType() == VD::TYPE_FLOAT2)
                for (int32_t i = 0; i < count && i < from->GetQuantity() && i < to->GetQuantity(); ++i) {
                    to->Get<float>(i)[0] = from->Get<float>(i)[0];
                    to->Get<float>(i)[1] = from->Get<float>(i)[1];
                }
            mEffectData.ReleaseVertexAccess(to);
            texcoords->ReleaseVertexAccess(from);
        }
        // The bases move by the full counts even where a stream was missing or had another type,
        // so the next part still lands in its own range. They move last because the writes above
        // use the old values.
        mVertexBase += count;
        mIndexBase += indexCount;
    }

private:
    // With points set the whole transform applies, translation included; normals get only the
    // matrix, as a direction must not shift with the part's position.
    void WriteVectors(VertexInterface& source, int32_t usage, int32_t count, const Transform& transform, bool points)
    {
        VertexAccess* from = source.GetVertexAccess(VertexInterface::READ, usage, 0, true);
        VertexAccess* to =
            mMesh.GetVertices()->GetVertexAccess(VertexInterface::WRITE, usage, 0, mVertexBase, count, true);
        if (from != nullptr && to != nullptr && from->GetType() == VD::TYPE_FLOAT3) {
            for (int32_t i = 0; i < count && i < from->GetQuantity() && i < to->GetQuantity(); ++i) {
                const float* v = from->Get<float>(i);
                const Vector3f value(v[0], v[1], v[2]);
                const Vector3f result =
                    points ? transform.ApplyForward(value) : transform.GetMatrix().TimesVector(value);
                float* out = to->Get<float>(i);
                out[0] = result.x;
                out[1] = result.y;
                out[2] = result.z;
            }
        }
        mMesh.GetVertices()->ReleaseVertexAccess(to);
        source.ReleaseVertexAccess(from);
    }

    LMesh& mMesh;
    VertexInterface& mEffectData;
    int32_t mVertexBase = 0;
    int32_t mIndexBase = 0;
};

// Grey from white (the lit side) to black along a fixed light direction.
void Shade(LMesh& mesh, VertexInterface& effectData)
{
    VertexInterface& vertices = *mesh.GetVertices();
    const int32_t count = vertices.GetVertexQuantity();
    std::vector<float> shade(static_cast<size_t>(count), 0.0f);
    VertexAccess* positions = vertices.GetVertexAccess(VertexInterface::READ, VD::USAGE_POSITION, 0, true);
    if (positions == nullptr)
        return;
    float smallest = std::numeric_limits<float>::infinity();
    float largest = -std::numeric_limits<float>::infinity();
    for (int32_t i = 0; i < count && i < positions->GetQuantity(); ++i) {
        const float* p = positions->Get<float>(i);
        // The minus sign gives the vertex farthest along (0.099, 0.321, 0.37) the smallest shade,
        // which ends up white. For vertices at 0, 5 and 10 on the Y axis, s is 0, -1.605 and
        // -3.21, the range is 3.21 and the greys are 0, 0.5 and 1.
        const float s = -(0.099f * p[0] + 0.321f * p[1] + 0.37f * p[2]);
        shade[static_cast<size_t>(i)] = s;
        smallest = std::min(smallest, s);
        largest = std::max(largest, s);
    }
    vertices.ReleaseVertexAccess(positions);
    VertexAccess* colors = effectData.GetVertexAccess(VertexInterface::WRITE, VD::USAGE_COLOR, 0, true);
    if (colors == nullptr)
        return;
    const float range = largest - smallest;
    for (int32_t i = 0; i < count && i < colors->GetQuantity(); ++i) {
        // One vertex, or all at one shade: the range is 0 and the tree is white.
        const float t = range > 0.0f ? 1.0f - (shade[static_cast<size_t>(i)] - smallest) / range : 1.0f;
        const float grey = std::clamp(t, 0.0f, 1.0f);
        *colors->Get<uint32_t>(i) = Renderer::PackColorForRenderer(ColorRGBA(grey, grey, grey, 1.0f));
    }
    effectData.ReleaseVertexAccess(colors);
}

} // namespace

// A failed check on the parts or the density leaves the object constructed, with an error logged
// and no tree appended.
EcoCompound::EcoCompound(TiXmlElement* element, Node* modelScene, MwcRandom& random)
    : mTrunkHeight(0.0f), mTopWidth(0.0f)
{
    ReadCommon(element, modelScene, "");
    auto number = [element](const char* name, double fallback) {
        return CheckedFloat(XmlTools::GetDoubleAttribute(element, name, fallback), static_cast<float>(fallback),
                            "EcoCompound", name);
    };
    const String trunkPath = XmlTools::GetStringAttribute(element, "trunk", "tree_fir_trunk");
    const String topPath = XmlTools::GetStringAttribute(element, "top", "tree_fir_top");
    mParameters.height = number("height", 10.0);
    mParameters.heightVariance = number("heightvariance", 1.0);
    const String branchPrefix = XmlTools::GetStringAttribute(element, "branch", "tree_fir_branch");
    const int32_t branchModels =
        CheckedCount(XmlTools::GetIntAttribute(element, "branchmodels", 5), MAX_BRANCH_MODELS, "EcoCompound",
                     "branchmodels");
    mParameters.branchBegin = number("branchbegin", 1.0);
    mParameters.branchDensity = number("branchdensity", 4.0);
    mParameters.branchBeginWidth = number("branchbeginwidth", 3.0);
    mParameters.branchCenterWidth = number("branchcenterwidth", 2.0);
    mParameters.branchTopWidth = number("branchtopwidth", 1.0);
    mParameters.branchWidthVariance = number("branchwidthvariance", 0.2);
    number("sickheight", 0.0);
    number("sickheightvariance", 0.0);
    const String sickPath = XmlTools::GetStringAttribute(element, "sickbranch", "tree_larch_branch_1");
    mParameters.pitchBottom = number("pitchbottom", 10.0);
    mParameters.pitchTop = number("pitchtop", -10.0);
    const int32_t treeCount =
        CheckedCount(XmlTools::GetIntAttribute(element, "modelcount", 1), MAX_TREES, "EcoCompound", "modelcount");

    mTrunk = FindPart(modelScene, trunkPath);
    mTop = FindPart(modelScene, topPath);
    bool valid = mTrunk && mTop && branchModels >= 1;
    // Branch models are numbered from 1: the prefix "tree_fir_branch" with a count of 5 needs
    // tree_fir_branch1 to tree_fir_branch5. The first one missing rejects the whole element.
    for (int32_t i = 1; valid && i <= branchModels; ++i) {
        const std::string name = std::string(branchPrefix.GetText()) + std::to_string(i);
        LockableGeometry* branch = FindPart(modelScene, String(name.c_str()));
        valid = branch != nullptr;
        if (valid)
            mBranches.Append(Ptr<LockableGeometry>(branch));
    }
    LockableGeometry* sick = valid ? FindPart(modelScene, sickPath) : nullptr;
    valid = valid && sick != nullptr;
    if (valid) {
        mBranches.Append(Ptr<LockableGeometry>(sick));
        // Trunk height is read along Y, the top's width and the branch lengths along Z, so the
        // parts have to be modelled in that orientation.
        mTrunkHeight = LargestCoordinate(*mTrunk, 1);
        mTopWidth = LargestCoordinate(*mTop, 2);
        // Entry i measures mBranches[i]; Whorl::model indexes both arrays, so their order must
        // match.
        for (int32_t i = 0; i < branchModels; ++i)
            mBranchLengths.push_back(LargestCoordinate(*mBranches[i], 2));
        // Lengths measure the parts and divide the sizes: none may be 0.
        auto usable = [](float length) { return std::isfinite(length) && length > 0.0f; };
        valid = usable(mTrunkHeight) && usable(mTopWidth) &&
                std::all_of(mBranchLengths.begin(), mBranchLengths.end(), usable);
    }
    // PlanTree divides by the density. The negated comparison also turns away NaN, which a test
    // for <= 0 would let through.
    if (valid && !(mParameters.branchDensity > 0.0f)) {
        LogError("EcoCompound '%s': branchdensity must be above 0", mName.GetText());
        valid = false;
    }
    if (!valid) {
        LogError("%s", kNotGeometric);
        return;
    }

    // The total is tested before a tree is planned, and the tree that crosses the limit is still
    // built whole: with 8191 whorls used, one more tree of up to 1024 is admitted, giving at most
    // 9215.
    int32_t whorlTotal = 0;
    for (int32_t t = 0; t < treeCount; ++t) {
        if (whorlTotal >= MAX_INCARNATION_WHORLS) {
            LogWarning("EcoCompound '%s': more than %d whorls in all, trees %d to %d left empty", mName.GetText(),
                       MAX_INCARNATION_WHORLS, t, treeCount - 1);
            // Null entries for the remaining trees keep the number of entries at treeCount. This
            // loop carries on the outer counter.
            for (; t < treeCount; ++t)
                AppendModel(nullptr);
            break;
        }
        float treeHeight = 0.0f;
        std::vector<Whorl> whorls;
        const bool planned = PlanTree(mParameters, mBranchLengths, random, treeHeight, whorls);
        whorlTotal += static_cast<int32_t>(whorls.size());
        if (!planned) {
            // The entry stays empty: instantiating it gives nothing.
            AppendModel(nullptr);
            continue;
        }
        Ptr<LMesh> tree = BuildTree(treeHeight, whorls);
        AppendModel(tree.Get());
    }
}

EcoCompound::~EcoCompound() = default;

// Makes one draw for the height, then five per whorl in this order: azimuth, model, pitch, scale,
// step. Adding, dropping or reordering a draw changes the whorls after it and, as the trees share
// one generator, the later trees too. A false return has used one draw and already set treeHeight.
bool EcoCompound::PlanTree(const Parameters& p, const std::vector<float>& branchLengths, MwcRandom& random,
                           float& treeHeight, std::vector<Whorl>& whorls)
{
    whorls.clear();
    auto signedUnit = [&random]() { return static_cast<float>(2.0 * random.NextUnit() - 1.0); };
    const float H = signedUnit() * p.heightVariance + p.height;
    treeHeight = H;
    // A first whorl below the top also guarantees that both halves of the width profile have a
    // length above zero.
    if (!(p.branchBegin < H) || branchLengths.empty())
        return false;
    const int32_t modelCount = static_cast<int32_t>(branchLengths.size());
    const float middle = (H + p.branchBegin) / 2.0f;
    float q = p.branchBegin / H;
    float azimuth = 0.0f;
    while (q < 1.0f) {
        if (static_cast<int32_t>(whorls.size()) >= MAX_WHORLS) {
            LogWarning("EcoCompound: a tree of more than %d whorls is cut there", MAX_WHORLS);
            break;
        }
        Whorl whorl;
        // The first heading is drawn from the full circle. Later whorls turn on from the one
        // before: a signed draw of -1 adds 63 degrees, 0 adds 90 and +1 adds 117.
        if (whorls.empty())
            azimuth = static_cast<float>(random.NextUnit()) * 2.0f * kPi;
        else
            azimuth += (signedUnit() * 0.3f + 1.0f) * kPi / 2.0f;
        whorl.azimuth = azimuth;
        const float h = q * H;
        whorl.height = h;
        whorl.model = std::clamp(static_cast<int32_t>(random.NextUnit() * (modelCount - 1)), 0, modelCount - 1);
        // The pitch runs over the whole height, not from the first whorl, plus a signed draw in
        // degrees. With pitches of 10 and -10 and a draw of 0, h / H = 0.1 gives 8 degrees and h /
        // H = 0.5 gives 0.
        whorl.pitch = (signedUnit() + h / H * (p.pitchTop - p.pitchBottom) + p.pitchBottom) * kPi / 180.0f;
        float width = 0.0f;
        // Two linear pieces meet at middle. With H = 10, branchBegin = 1 and widths 3, 2 and 1,
        // middle is 5.5: h = 3.25 gives 2.5, h = 5.5 gives 2 and h = 7.75 gives 1.5.
        if (h < middle) {
            const float f = (h - p.branchBegin) / (middle - p.branchBegin);
            width = f * p.branchCenterWidth + (1.0f - f) * p.branchBeginWidth;
        } else {
            const float f = (h - middle) / (H - middle);
            width = f * p.branchTopWidth + (1.0f - f) * p.branchCenterWidth;
        }
        // Wanted width over modelled length: width 2, a signed draw of 1 at variance 0.2 and a
        // length of 4 give 2.4 / 4 = 0.6.
        whorl.scale = width * (signedUnit() * p.branchWidthVariance + 1.0f) /
                      branchLengths[static_cast<size_t>(whorl.model)];
        whorls.push_back(whorl);
        // Dividing by H turns a spacing in height units into a fraction of the tree. With H = 10
        // and density 4 the middle step is 1 / 40 = 0.025, or 0.25 units, so the density is
        // roughly whorls per unit of height.
        const float step = (signedUnit() * 0.2f + 1.0f) / (H * p.branchDensity);
        // A step lost to rounding would never end the walk.
        if (!(q + step > q))
            break;
        q += step;
    }
    return true;
}

Ptr<LMesh> EcoCompound::BuildTree(float treeHeight, const std::vector<Whorl>& whorls)
{
    // Sized from the branch models each whorl chose, which may differ.
    int64_t vertexCount = mTrunk->GetVertices()->GetVertexQuantity() + mTop->GetVertices()->GetVertexQuantity();
    int64_t indexCount = IndexCount(*mTrunk) + IndexCount(*mTop);
    for (const Whorl& whorl : whorls) {
        vertexCount += mBranches[whorl.model]->GetVertices()->GetVertexQuantity();
        indexCount += IndexCount(*mBranches[whorl.model]);
    }
    // Summing in 64 bits keeps many whorls from wrapping the totals before this test; past it, the
    // casts to int32_t are exact. The null result becomes an empty entry.
    if (vertexCount > INT32_MAX / 16 || indexCount > INT32_MAX / 4) {
        LogError("EcoCompound '%s': a tree of %lld vertices is too large", mName.GetText(),
                 static_cast<long long>(vertexCount));
        return Ptr<LMesh>();
    }
    if (vertexCount > LockableGeometry::MAX_SHORT_INDEX_VERTICES)
        LogError("EcoCompound '%s': tree with %d vertices does not fit 16-bit index buffers.", mName.GetText(),
                 static_cast<int32_t>(vertexCount));
    Ptr<LMesh> mesh(new LMesh(static_cast<int32_t>(indexCount), static_cast<int32_t>(vertexCount),
                              IndexBuffer::HINT_STATIC, VD::HINT_STATIC, VD::HINT_STATIC));
    mesh->SetName(mName);
    // Texture coordinates and colours live in the effect's vertex data, positions and normals in
    // the mesh; vertex i of one belongs to vertex i of the other.
    Ptr<VertexDeclaration> effectDeclaration(new VertexDeclaration());
    effectDeclaration->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 0, VD::HINT_STATIC);
    effectDeclaration->AddElement(VD::USAGE_COLOR, VD::TYPE_PACKED_COLOR, 0, VD::HINT_STATIC);
    Ptr<VertexInterface> effectData(new VertexInterface(effectDeclaration.Get(), static_cast<int32_t>(vertexCount)));
    Ptr<LockableEffect> effect(new LockableEffect(effectData.Get(), nullptr));

    TreeWriter writer(*mesh, *effectData);
    Transform trunk;
    // A uniform scale thickens the trunk as it grows: modelled 5 high, it is scaled by 2.2 in all
    // directions for a tree of 11.
    trunk.SetUniformScale(treeHeight / mTrunkHeight);
    writer.Write(*mTrunk, trunk);
    Transform top;
    // Scaled so that the top's reach along Z equals branchTopWidth, the value at which the width
    // profile ends.
    top.SetUniformScale(mParameters.branchTopWidth / mTopWidth);
    top.SetTranslate(Vector3f(0.0f, treeHeight, 0.0f));
    writer.Write(*mTop, top);
    for (const Whorl& whorl : whorls) {
        // The right-hand factor acts first: the branch, modelled along Z, is pitched about X and
        // then turned about Y. Swapped, the tilt would depend on the heading.
        Transform placed;
        placed.SetRotate(Matrix3f::FromAxisAngle(Vector3f(0.0f, 1.0f, 0.0f), whorl.azimuth) *
                         Matrix3f::FromAxisAngle(Vector3f(1.0f, 0.0f, 0.0f), whorl.pitch));
        placed.SetUniformScale(whorl.scale);
        placed.SetTranslate(Vector3f(0.0f, whorl.height, 0.0f));
        writer.Write(*mBranches[whorl.model], placed);
    }
    // Must follow the last Write, because the greys are scaled between the extremes of the whole
    // tree.
    Shade(*mesh, *effectData);

    mesh->AttachEffect(effect.Get());
    mesh->UpdateMS(true);
    const Array<Ptr<LockableEffect>>& trunkEffects = mTrunk->GetEffects();
    // The merged tree uses one texture, the trunk's first, so the coordinates copied from the top
    // and branches apply to it too. SetApplyMode changes the texture object the trunk itself uses,
    // not a copy.
    if (trunkEffects.GetQuantity() > 0 && trunkEffects[0] && trunkEffects[0]->GetTextureQuantity() > 0) {
        LTexture* texture = trunkEffects[0]->GetTexture(0);
        effect->AppendTexture(texture);
        if (texture != nullptr)
            texture->SetApplyMode(2);
    }
    return mesh;
}

// Returns an object even when no tree could be built; nothing here keeps the pointer.
EcoIncarnation* EcoCompoundsType::CreateIncarnation(TiXmlElement* element, Node* modelScene, MwcRandom& random)
{
    return new EcoCompound(element, modelScene, random);
}

} // namespace Ro3
