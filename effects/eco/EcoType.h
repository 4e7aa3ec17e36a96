#pragma once
// A kind of object the eco system scatters over a track (a tree, a bush, a
// spectator, a fan flag): weighted incarnations, each holding a few models
// prepared once when the type is read and copied for every spawned instance,
// plus how often the kind is chosen and how it spreads to its neighbours.
#include "core/containers/Array.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "scene/Spatial.h"

#include <cstdint>

class TiXmlElement;

namespace Ro3 {

class MwcRandom;
class Node;

// One variant of an eco type.
class EcoIncarnation {
public:
    EcoIncarnation();
    virtual ~EcoIncarnation();
    EcoIncarnation(const EcoIncarnation&) = delete;
    EcoIncarnation& operator=(const EcoIncarnation&) = delete;

    const String& GetName() const { return mName; }
    float GetLikeliness() const { return mLikeliness; }
    float GetArea() const { return mArea; }
    // Prepared entries, empty ones (a tree that got no whorls) included.
    int32_t GetModelCount() const { return mModels.GetQuantity(); }
    Spatial* GetModel(int32_t index) const;

    // InstantiateModel (truncate(model count × u)).
    Ptr<Spatial> Instantiate(double u);
    // A deep copy of the model at the index clamped into range; null when
    // there is no model or the entry is empty.
    virtual Ptr<Spatial> InstantiateModel(int32_t index);

    // Reads name, likeliness and area, then follows the "model" path (with
    // that default) from the model scene: the node reached must be a Node,
    // and its first child is answered (null, logged, otherwise).
    // modelNode, when given, receives the node reached.
    Spatial* ReadCommon(TiXmlElement* element, Node* modelScene, const char* defaultModel,
                        Node** modelNode = nullptr);

    // Sets the likeliness directly: for types built in code.
    void SetLikeliness(float likeliness) { mLikeliness = likeliness; }
    void AppendModel(Spatial* model);

    // The path text split at "/", double quotes keeping a name whole (a
    // quoted name may hold "/"); empty names dropped.
    static Array<String> SplitModelPath(const String& path);
    // The node the path reaches from the scene, when it is a Node.
    static Node* FindModelNode(Node* modelScene, const String& path);

    // Holds a count read from content to [0, limit], logging a line naming
    // the attribute when it had to.
    static int32_t CheckedCount(int32_t value, int32_t limit, const char* owner, const char* attribute);
    // A float read from content that is not a number or infinite becomes the
    // fallback, logged.
    static float CheckedFloat(double value, float fallback, const char* owner, const char* attribute);

    // The most models one incarnation prepares.
    static constexpr int32_t MAX_MODELS = 256;

protected:
    String mName;
    float mLikeliness;
    float mArea;
    Array<Ptr<Spatial>> mModels;
};

// The type: name, likeliness, infection rate and radius, and the
// incarnations in element order.
class EcoType {
public:
    EcoType();
    virtual ~EcoType();
    EcoType(const EcoType&) = delete;
    EcoType& operator=(const EcoType&) = delete;

    // Reads the attributes (missing ones are written back with their
    // defaults) and one incarnation per child element, in document order.
    void ReadXml(TiXmlElement* element, Node* modelScene, MwcRandom& random);

    const String& GetName() const { return mName; }
    float GetLikeliness() const { return mLikeliness; }
    float GetInfectionRate() const { return mInfectionRate; }
    float GetInfectionRadius() const { return mInfectionRadius; }
    float GetTotalIncarnationWeight() const { return mTotalWeight; }
    int32_t GetIncarnationCount() const { return mIncarnations.GetQuantity(); }
    EcoIncarnation* GetIncarnation(int32_t index) const;

    // The first incarnation whose running sum of likeliness reaches
    // total weight × u; null when the list ends first.
    EcoIncarnation* PickIncarnation(double u) const;

    // Takes an incarnation made elsewhere (types built in code).
    void AddIncarnation(EcoIncarnation* incarnation);

    // The most incarnations one type reads.
    static constexpr int32_t MAX_INCARNATIONS = 256;

protected:
    virtual EcoIncarnation* CreateIncarnation(TiXmlElement* element, Node* modelScene, MwcRandom& random) = 0;

private:
    String mName;
    float mLikeliness;
    float mInfectionRate;
    float mInfectionRadius;
    Array<EcoIncarnation*> mIncarnations;
    float mTotalWeight;
};

} // namespace Ro3
