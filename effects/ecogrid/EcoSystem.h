#pragma once
// Scatters one eco group over a track: random positions drawn from a feature
// map's density, kept a cell apart by an occupancy grid, dropped onto the
// terrain, typed by weighted chance, spread into neighbours ("infection"),
// and spawned as one scene object each under a single node. Every random
// number comes from the system's own generator in a fixed order, so one seed
// gives the same vegetation in every race.
#include "core/containers/Array.h"
#include "core/math/MathTypes.h"
#include "core/math/MwcRandom.h"
#include "core/objects/Ptr.h"
#include "core/text/String.h"
#include "scene/Node.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Ro3 {

class EcoIncarnation;
class EcoType;
class FeatureMap;
class RayQueryP2;

class EcoInstance {
public:
    EcoInstance() = default;
    EcoInstance(const EcoInstance&) = delete;
    EcoInstance& operator=(const EcoInstance&) = delete;

    void SetPosition(const Vector3f& position) { mPosition = position; }
    const Vector3f& GetPosition() const { return mPosition; }
    // The type, and the incarnation it picks with u (none for no type).
    void SetType(EcoType* type, double u);
    // When this instance's type spreads at u (its infection rate above u),
    // the other takes the type and the incarnation picked with the same u.
    bool Infect(EcoInstance& other, double u) const;
    // A new object of the incarnation placed at the position; none, logged,
    // without an incarnation that has models. A second call is logged and
    // replaces the first object.
    Ptr<Spatial> Spawn(double u);

    EcoType* GetType() const { return mType; }
    EcoIncarnation* GetIncarnation() const { return mIncarnation; }
    Spatial* GetSpawned() const { return mSpawned.Get(); }

private:
    Vector3f mPosition;
    Ptr<Spatial> mSpawned;
    EcoType* mType = nullptr;
    EcoIncarnation* mIncarnation = nullptr;
};

class EcoSystem {
public:
    // Ten failed attempts to place one instance end the placement.
    static constexpr int32_t MAX_ATTEMPTS = 10;

    explicit EcoSystem(const String& name);
    ~EcoSystem();
    EcoSystem(const EcoSystem&) = delete;
    EcoSystem& operator=(const EcoSystem&) = delete;

    // Seeded with 0 at construction; the owner seeds it before Populate.
    MwcRandom& GetRandom() { return mRandom; }
    // Takes the type over (deleted with the system).
    void AddType(EcoType* type);
    // The first type, in the order added, whose running sum of likeliness
    // (a 32-bit float) is not below total x u; none when none reaches it.
    EcoType* PickType(double u) const;
    // The instances in the cells of the window around (row, column), columns
    // outer; the instance in that cell itself is among them. The list may be
    // null.
    int32_t FindInstancesNear(uint32_t row, uint32_t column, int32_t rowRadius, int32_t columnRadius,
                              std::vector<EcoInstance*>* list) const;
    // A vertical query from (x, 10000, z); false without terrain or hit.
    static bool GetGroundHeight(float x, float z, const RayQueryP2* terrain, float& height);
    // Places up to count instances (see the class comment) and answers the
    // node holding their objects, named after the system. Without a density
    // to draw from or without any type nothing is placed (logged).
    Ptr<Node> Populate(uint32_t count, const FeatureMap& map, const RayQueryP2* terrain, float spacing,
                       uint32_t infectionPasses);

    const String& GetName() const { return mName; }
    Node* GetResultNode() const { return mResult.Get(); }
    uint32_t GetColumnCount() const { return mColumns; }
    uint32_t GetRowCount() const { return mRows; }
    float GetTotalLikeliness() const { return mTotalLikeliness; }
    int32_t GetInstanceCount() const { return static_cast<int32_t>(mInstances.size()); }
    EcoInstance* GetInstance(int32_t index) const;
    bool WasMapFull() const { return mMapFull; }
    // The occupancy cell of an instance; false past the instances.
    bool GetInstanceCell(int32_t index, uint32_t& row, uint32_t& column) const;

    // The occupancy key of a cell: row x 4711 + column in 32-bit arithmetic,
    // so with more than 4711 columns two cells can share it.
    static uint32_t CellKey(uint32_t row, uint32_t column) { return row * 4711u + column; }

private:
    struct Cell {
        uint32_t row;
        uint32_t column;
    };

    bool FindFreePlace(const FeatureMap& map, const RayQueryP2* terrain, float spacing, int32_t index,
                       Vector3f& position, Cell& cell);
    void Infect(uint32_t passes);

    MwcRandom mRandom;
    String mName;
    Ptr<Node> mResult;
    uint32_t mColumns = 0;
    uint32_t mRows = 0;
    float mExtentX = 0.0f;
    float mExtentZ = 0.0f;
    std::vector<EcoType*> mTypes;
    std::vector<EcoInstance*> mInstances;
    std::vector<Cell> mCells;
    std::unordered_map<uint32_t, EcoInstance*> mOccupancy;
    float mTotalLikeliness = 0.0f;
    bool mMapFull = false;
};

} // namespace Ro3
