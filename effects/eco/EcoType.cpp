/*
 * Reads weighted variants of scattered scenery from XML, chooses among them by a fraction and
 * hands out copies of their prepared models. ReadXml fills the type's attributes and then asks the
 * subclass's CreateIncarnation for one incarnation per child element, while AddIncarnation keeps
 * the list and its weight total in step. Spawning takes two choices: PickIncarnation selects the
 * variant and Instantiate the model within it. Both take the fraction u from the caller; the
 * random generator is only passed on to CreateIncarnation. Attribute numbers pass through checks
 * that log and replace unusable values.
 */
#include "effects/eco/EcoType.h"

#include "core/math/MwcRandom.h"
#include "core/system/Log.h"
#include "core/xml/XmlTools.h"
#include "scene/Node.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>

namespace Ro3 {

namespace {

// Weights below 0 or not numbers would let a later incarnation's running sum
// fall back below the target; they count as 0.
float CheckedWeight(double value, const char* owner, const char* attribute)
{
    if (std::isfinite(value) && value >= 0.0)
        return static_cast<float>(value);
    LogWarning("%s: attribute \"%s\" is not a usable weight, taken as 0", owner, attribute);
    return 0.0f;
}

} // namespace

// ---- EcoIncarnation

EcoIncarnation::EcoIncarnation() : mName("<not set>"), mLikeliness(0.0f), mArea(0.0f) {}

EcoIncarnation::~EcoIncarnation() = default;

Spatial* EcoIncarnation::GetModel(int32_t index) const
{
    // Null stands for two cases: an index out of range, and an entry that was stored empty.
    return index >= 0 && index < mModels.GetQuantity() ? mModels[index].Get() : nullptr;
}

Ptr<Spatial> EcoIncarnation::Instantiate(double u)
{
    const double scaled = static_cast<double>(GetModelCount()) * u;
    // With 4 models, u = 0.6 gives 2.4 and so index 2, while u = 1 gives 4, which InstantiateModel
    // pulls back to 3. The clamp comes before the cast because converting a double outside the
    // int32_t range is undefined.
    const int32_t index = std::isfinite(scaled) ? static_cast<int32_t>(std::clamp(scaled, -1.0, 1.0e9)) : 0;
    return InstantiateModel(index);
}

Ptr<Spatial> EcoIncarnation::InstantiateModel(int32_t index)
{
    // Has to come before the clamp: without models the upper bound would be -1, below the lower
    // bound 0, which std::clamp does not allow.
    if (mModels.GetQuantity() == 0)
        return Ptr<Spatial>();
    Spatial* model = mModels[std::clamp(index, 0, mModels.GetQuantity() - 1)].Get();
    if (model == nullptr)
        return Ptr<Spatial>();
    Ptr<Object> copy = model->Copy();
    if (!copy || !copy->IsDerived(Spatial::TYPE))
        return Ptr<Spatial>();
    return Ptr<Spatial>(static_cast<Spatial*>(copy.Get()));
}

void EcoIncarnation::AppendModel(Spatial* model)
{
    // A null model is stored as an empty entry. It still counts in GetModelCount, so it takes its
    // share of the picks and then spawns nothing.
    mModels.Append(Ptr<Spatial>(model));
}

Array<String> EcoIncarnation::SplitModelPath(const String& path)
{
    // The path trees/"oak/old"//big gives trees, oak/old and big. The quotes themselves are
    // dropped, and a quote left open keeps the rest of the text in one name.
    Array<String> names;
    std::string current;
    bool quoted = false;
    auto flush = [&]() {
        if (!current.empty())
            names.Append(String(current.c_str()));
        current.clear();
    };
    for (const char* c = path.GetText(); c != nullptr && *c != '\0'; ++c) {
        if (*c == '"')
            quoted = !quoted;
        else if (*c == '/' && !quoted)
            flush();
        else
            current.push_back(*c);
    }
    // The last name has no "/" behind it, so it is added here.
    flush();
    return names;
}

Node* EcoIncarnation::FindModelNode(Node* modelScene, const String& path)
{
    if (modelScene == nullptr)
        return nullptr;
    const Array<String> names = SplitModelPath(path);
    if (names.GetQuantity() == 0)
        return nullptr;
    Spatial* found = modelScene->GetChildByPathRecursive(names, 0);
    return found != nullptr && found->IsDerived(Node::TYPE) ? static_cast<Node*>(found) : nullptr;
}

Spatial* EcoIncarnation::ReadCommon(TiXmlElement* element, Node* modelScene, const char* defaultModel,
                                    Node** modelNode)
{
    mName = XmlTools::GetStringAttribute(element, "name", "<not set>");
    mLikeliness = CheckedWeight(XmlTools::GetDoubleAttribute(element, "likeliness", 0.0), "EcoIncarnation",
                                "likeliness");
    mArea = CheckedFloat(XmlTools::GetDoubleAttribute(element, "area", 0.0), 0.0f, "EcoIncarnation", "area");
    const String path = XmlTools::GetStringAttribute(element, "model", defaultModel);
    Node* node = FindModelNode(modelScene, path);
    // Written even when the path led nowhere, so the caller's pointer is null then and not left
    // unset.
    if (modelNode != nullptr)
        *modelNode = node;
    Spatial* model = nullptr;
    // Empty child slots are skipped. The child found stays in the model scene and is answered as
    // it is, not as a copy.
    for (int32_t i = 0; node != nullptr && i < node->GetQuantity() && model == nullptr; ++i)
        model = node->GetChild(i);
    if (model == nullptr)
        LogError("EcoIncarnation '%s': model '%s' not found", mName.GetText(), path.GetText());
    return model;
}

int32_t EcoIncarnation::CheckedCount(int32_t value, int32_t limit, const char* owner, const char* attribute)
{
    // With a limit of 64, a value of 100 becomes 64 and -3 becomes 0.
    const int32_t held = std::clamp(value, 0, limit);
    if (held != value)
        LogWarning("%s: attribute \"%s\" = %d held to %d", owner, attribute, value, held);
    return held;
}

float EcoIncarnation::CheckedFloat(double value, float fallback, const char* owner, const char* attribute)
{
    // Finite values beyond 1e9 in either direction are refused as well; they become the fallback
    // and are not cut to the limit.
    if (std::isfinite(value) && std::fabs(value) <= 1.0e9)
        return static_cast<float>(value);
    LogWarning("%s: attribute \"%s\" is not a usable number, taken as %g", owner, attribute,
               static_cast<double>(fallback));
    return fallback;
}

// ---- EcoType

EcoType::EcoType()
    : mName("<not set>"), mLikeliness(0.0f), mInfectionRate(0.0f), mInfectionRadius(0.0f), mTotalWeight(0.0f)
{
}

EcoType::~EcoType()
{
    // The type owns its incarnations, including those given to AddIncarnation, so they must come
    // from new and must not be deleted elsewhere.
    for (EcoIncarnation* incarnation : mIncarnations)
        delete incarnation;
}

void EcoType::ReadXml(TiXmlElement* element, Node* modelScene, MwcRandom& random)
{
    if (element == nullptr)
        return;
    mName = XmlTools::GetStringAttribute(element, "name", "<not set>");
    mLikeliness = CheckedWeight(XmlTools::GetDoubleAttribute(element, "likeliness", 0.0), "EcoType", "likeliness");
    mInfectionRate = EcoIncarnation::CheckedFloat(XmlTools::GetDoubleAttribute(element, "infectionrate", 0.0), 0.0f,
                                                  "EcoType", "infectionrate");
    mInfectionRadius = EcoIncarnation::CheckedFloat(XmlTools::GetDoubleAttribute(element, "infectionradius", 0.0),
                                                    0.0f, "EcoType", "infectionradius");
    for (TiXmlElement* child = element->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        // Tested before the next incarnation is created, so surplus elements are never built and
        // the warning appears once. Elements for which CreateIncarnation answers null do not count
        // towards the limit.
        if (mIncarnations.GetQuantity() >= MAX_INCARNATIONS) {
            LogWarning("EcoType '%s': more than %d incarnations, the rest ignored", mName.GetText(),
                       MAX_INCARNATIONS);
            break;
        }
        AddIncarnation(CreateIncarnation(child, modelScene, random));
    }
}

EcoIncarnation* EcoType::GetIncarnation(int32_t index) const
{
    return index >= 0 && index < mIncarnations.GetQuantity() ? mIncarnations[index] : nullptr;
}

EcoIncarnation* EcoType::PickIncarnation(double u) const
{
    // With weights 1 and 3 the total is 4: u = 0.25 gives target 1, which the first incarnation
    // reaches, and u = 0.5 gives target 2, which needs the second.
    const double target = static_cast<double>(mTotalWeight) * u;
    // Summed in the same order and precision as the total, so u = 1 reaches
    // the last incarnation of positive weight.
    float sum = 0.0f;
    for (EcoIncarnation* incarnation : mIncarnations) {
        sum += incarnation->GetLikeliness();
        if (static_cast<double>(sum) >= target)
            return incarnation;
    }
    // Reached with an empty list, a target above the total, or a u that is not a number, since
    // every comparison with it fails.
    return nullptr;
}

void EcoType::AddIncarnation(EcoIncarnation* incarnation)
{
    if (incarnation == nullptr)
        return;
    mIncarnations.Append(incarnation);
    // The likeliness is added once, here, so SetLikeliness has to be called before the incarnation
    // is handed over; a later change would leave the total behind.
    mTotalWeight += incarnation->GetLikeliness();
}

} // namespace Ro3
