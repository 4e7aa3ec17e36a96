/*
 * Scatters typed instances over a feature map and turns them into scene objects. Populate drives
 * the work: it clears the last run, sizes the occupancy grid, asks FindFreePlace for a spot per
 * instance, gives it a weighted type, lets types spread to neighbours and only then spawns the
 * objects. mInstances and mCells run in step by index, while mOccupancy finds the same instances
 * by cell key. Types have to be added before Populate. The order of the random draws shapes the
 * result, so adding or moving one changes what follows.
 */
#include "effects/ecogrid/EcoSystem.h"

#include "core/system/Log.h"
#include "effects/eco/EcoType.h"
#include "effects/ecomaps/FeatureMap.h"
#include "physics/RayQueryP2.h"

#include <algorithm>
#include <cmath>

namespace Ro3 {

namespace {

// A count of cells from a quotient: truncated, 0 for what is no positive
// number, held below 2^31 so that later sums stay in range.
uint32_t CellCount(double quotient)
{
    if (!(quotient > 0.0))
        return 0;
    return static_cast<uint32_t>(std::min(std::trunc(quotient), 2147483647.0));
}

// A cell index as the occupancy grid takes it: truncated, then taken as an
// unsigned number (a point beyond the map may land past the last cell).
uint32_t PlacementCell(double quotient)
{
    if (!(quotient == quotient))
        return 0;
    // Going through a signed 64-bit integer makes a negative index wrap, -1 becoming 4294967295;
    // casting a negative double straight to an unsigned type is undefined.
    const double held = std::max(-2147483648.0, std::min(std::trunc(quotient), 4294967295.0));
    return static_cast<uint32_t>(static_cast<int64_t>(held));
}

int32_t CellRadius(double quotient)
{
    if (!(quotient > 0.0))
        return 0;
    return static_cast<int32_t>(std::min(std::trunc(quotient), 2147483647.0));
}

} // namespace

void EcoInstance::SetType(EcoType* type, double u)
{
    mType = type;
    mIncarnation = type != nullptr ? type->PickIncarnation(u) : nullptr;
}

bool EcoInstance::Infect(EcoInstance& other, double u) const
{
    // A u that gets past here is below the rate, so with a rate of 0.25 the incarnation is picked
    // with a value under 0.25.
    if (mType == nullptr || !(mType->GetInfectionRate() > u))
        return false;
    other.mType = mType;
    other.mIncarnation = mType->PickIncarnation(u);
    return true;
}

Ptr<Spatial> EcoInstance::Spawn(double u)
{
    if (mSpawned != nullptr)
        LogWarning("EcoInstance::Spawn: should be called only once");
    if (mIncarnation == nullptr || mIncarnation->GetModelCount() == 0) {
        LogError("EcoInstance::Spawn: EcoType has 0 incarnations");
        return Ptr<Spatial>();
    }
    Ptr<Spatial> object = mIncarnation->Instantiate(u);
    if (object == nullptr)
        return object;
    mSpawned = object;
    object->GetLocal().SetTranslate(mPosition);
    return object;
}

EcoSystem::EcoSystem(const String& name) : mRandom(0), mName(name) {}

EcoSystem::~EcoSystem()
{
    for (EcoInstance* instance : mInstances)
        delete instance;
    for (EcoType* type : mTypes)
        delete type;
}

void EcoSystem::AddType(EcoType* type)
{
    if (type == nullptr)
        return;
    mTypes.push_back(type);
    mTotalLikeliness += type->GetLikeliness();
}

EcoType* EcoSystem::PickType(double u) const
{
    // The total was summed in the same order and precision as running is here, so while
    // likelinesses stay unchanged and none is negative, a u from 0 to 1 finds a type. With
    // likelinesses 1 and 3, u 0.25 gives target 1 and the first type, u 0.5 gives 2 and the
    // second.
    const double target = static_cast<double>(mTotalLikeliness) * u;
    float running = 0.0f;
    for (EcoType* type : mTypes) {
        running += type->GetLikeliness();
        if (!(running < target))
            return type;
    }
    return nullptr;
}

EcoInstance* EcoSystem::GetInstance(int32_t index) const
{
    if (index < 0 || index >= GetInstanceCount())
        return nullptr;
    return mInstances[static_cast<size_t>(index)];
}

bool EcoSystem::GetInstanceCell(int32_t index, uint32_t& row, uint32_t& column) const
{
    if (index < 0 || index >= GetInstanceCount())
        return false;
    row = mCells[static_cast<size_t>(index)].row;
    column = mCells[static_cast<size_t>(index)].column;
    return true;
}

int32_t EcoSystem::FindInstancesNear(uint32_t row, uint32_t column, int32_t rowRadius, int32_t columnRadius,
                                     std::vector<EcoInstance*>* list) const
{
    int32_t count = 0;
    // Worked out in 64 bits so that a window reaching below 0 is cut there instead of wrapping:
    // column 1 with radius 3 scans columns 0 to 4. The scan order also fixes the order of the
    // draws in Infect.
    const int64_t lastColumn = static_cast<int64_t>(column) + columnRadius;
    const int64_t lastRow = static_cast<int64_t>(row) + rowRadius;
    for (int64_t c = std::max<int64_t>(static_cast<int64_t>(column) - columnRadius, 0);
         c <= lastColumn && c < mColumns; ++c) {
        for (int64_t r = std::max<int64_t>(static_cast<int64_t>(row) - rowRadius, 0); r <= lastRow && r < mRows;
             ++r) {
            const auto found = mOccupancy.find(CellKey(static_cast<uint32_t>(r), static_cast<uint32_t>(c)));
            if (found == mOccupancy.end())
                continue;
            if (list != nullptr)
                list->push_back(found->second);
            ++count;
        }
    }
    return count;
}

bool EcoSystem::GetGroundHeight(float x, float z, const RayQueryP2* terrain, float& height)
{
    if (terrain == nullptr)
        return false;
    RayHitP2 hit{};
    if (!terrain->CastRay(hit, Vector3f(x, 10000.0f, z), Vector3f(0.0f, -1.0f, 0.0f), 20000.0f, -1))
        return false;
    height = hit.point.y;
    return true;
}

// Once a point is found occupied, the flag stays set through attempts that miss the ground, so all
// further attempts step on from that point. On false, position and cell may hold leftovers of an
// attempt.
bool EcoSystem::FindFreePlace(const FeatureMap& map, const RayQueryP2* terrain, float spacing, int32_t index,
                              Vector3f& position, Cell& cell)
{
    const Vector2f origin = map.GetOrigin();
    const Vector2f pixel = map.GetPixelSize();
    const float ratioX = spacing / pixel.x;
    const float ratioZ = spacing / pixel.y;
    int32_t attempts = 0;
    bool occupied = false;
    bool ground = false;
    do {
        bool placed = false;
        // An axis moves only where the spacing is smaller than the pixel: with spacing 1, pixel 4
        // and a draw of 0.5 the step is 1 + 0.5 x 3 = 2.5.
        if (occupied) {
            // Move on from the occupied point rather than draw afresh; along
            // an axis whose cells are no wider than a pixel nothing moves.
            if (ratioX < 1.0f)
                position.x = position.x + spacing + static_cast<float>(mRandom.NextUnit()) * (pixel.x - spacing);
            if (ratioZ < 1.0f)
                position.z = position.z + spacing + static_cast<float>(mRandom.NextUnit()) * (pixel.y - spacing);
            placed = true;
        } else {
            // Two statements, because C++ leaves open the order in which function arguments are
            // evaluated and the draws must come in a fixed order.
            const float u1 = static_cast<float>(mRandom.NextUnit());
            const float u2 = static_cast<float>(mRandom.NextUnit());
            // A draw the map cannot turn into a position fails the attempt.
            placed = map.RandomPosition(Vector2f(u1, u2), position);
        }
        ground = false;
        if (placed) {
            float height = 0.0f;
            if (!GetGroundHeight(position.x, position.z, terrain, height)) {
                LogError("EcoSystem::Populate: # %d: no height data at position %f,%f", index, position.x,
                         position.z);
            } else {
                ground = true;
                position.y = height;
                // The offset from the origin is scaled to cells: with 50 columns over an extent of
                // 200, a point 50 past the origin gives 12.5 and column 12.
                cell.column = PlacementCell(static_cast<float>(mColumns) * (position.x - origin.x) / mExtentX);
                cell.row = PlacementCell(static_cast<float>(mRows) * (position.z - origin.y) / mExtentZ);
                occupied = mOccupancy.count(CellKey(cell.row, cell.column)) != 0;
            }
        }
        ++attempts;
    } while ((!ground || occupied) && attempts < MAX_ATTEMPTS);
    return ground && !occupied;
}

Ptr<Node> EcoSystem::Populate(uint32_t count, const FeatureMap& map, const RayQueryP2* terrain, float spacing,
                              uint32_t infectionPasses)
{
    mResult = new Node(1, 1);
    mResult->SetName(mName);
    // A repeated call starts from empty containers, but the generator runs on from where it
    // stands, so repeating a layout takes seeding it again.
    for (EcoInstance* instance : mInstances)
        delete instance;
    mInstances.clear();
    mCells.clear();
    mOccupancy.clear();
    mMapFull = false;

    const Vector2f extent = map.GetExtent();
    const Vector2f pixel = map.GetPixelSize();
    // The spacing in pixels: 256 pixels of 4 units at spacing 8 give a ratio of 2 and 128 cells.
    const float ratioX = spacing / pixel.x;
    const float ratioZ = spacing / pixel.y;
    mColumns = CellCount(static_cast<double>(map.GetWidth()) / ratioX);
    mRows = CellCount(static_cast<double>(map.GetHeight()) / ratioZ);
    mExtentX = extent.x;
    mExtentZ = extent.y;

    // Without a density every draw would be 0 / 0, and without a type every
    // instance would stay empty: nothing is placed then.
    uint32_t placeable = count;
    if (placeable > 0 && !map.HasDistribution()) {
        LogError("EcoSystem::Populate: the feature map has no density to draw from");
        placeable = 0;
    }
    if (placeable > 0 && mTypes.empty()) {
        LogError("EcoSystem::Populate: no eco types");
        placeable = 0;
    }
    mInstances.reserve(std::min<uint32_t>(placeable, 1u << 20));
    for (uint32_t i = 0; i < placeable; ++i) {
        Vector3f position;
        Cell cell{};
        // One failure ends the whole loop, so later instances are not tried. Missing ground sets
        // the flag just as occupied cells do.
        if (!FindFreePlace(map, terrain, spacing, static_cast<int32_t>(i), position, cell)) {
            mMapFull = true;
            break;
        }
        auto* instance = new EcoInstance();
        instance->SetPosition(position);
        // The three containers are filled together, because Infect reads mCells with an index into
        // mInstances.
        mInstances.push_back(instance);
        mOccupancy.emplace(CellKey(cell.row, cell.column), instance);
        mCells.push_back(cell);
        EcoType* type = PickType(mRandom.NextUnit());
        instance->SetType(type, mRandom.NextUnit());
    }
    LogInfo("EcoSystem::Populate: created %d/%d instances", GetInstanceCount(), static_cast<int32_t>(count));
    if (mMapFull)
        LogInfo("EcoSystem::Populate: map full");
    // Infection changes incarnations, so it has to finish before Spawn builds objects from them.
    if (!mTypes.empty())
        Infect(infectionPasses);
    for (EcoInstance* instance : mInstances) {
        Ptr<Spatial> object = instance->Spawn(mRandom.NextUnit());
        if (object != nullptr)
            mResult->AttachChild(object.Get());
    }
    return mResult;
}

void EcoSystem::Infect(uint32_t passes)
{
    std::vector<EcoInstance*> near;
    for (uint32_t pass = 0; pass < passes; ++pass) {
        // Types change in place, so an instance infected early in a pass spreads its new type when
        // its own turn comes later in that pass.
        for (size_t k = 0; k < mInstances.size(); ++k) {
            EcoInstance& instance = *mInstances[k];
            const EcoType* type = instance.GetType();
            if (type == nullptr)
                continue;
            const double radius = type->GetInfectionRadius();
            const int32_t columnRadius = CellRadius(mColumns * radius / mExtentX);
            const int32_t rowRadius = CellRadius(mRows * radius / mExtentZ);
            near.clear();
            FindInstancesNear(mCells[k].row, mCells[k].column, rowRadius, columnRadius, &near);
            for (EcoInstance* neighbour : near) {
                // This also passes over the instance itself when its own window returns it. A
                // neighbour without a type differs and can be infected.
                if (neighbour->GetType() != instance.GetType())
                    instance.Infect(*neighbour, mRandom.NextUnit());
            }
        }
    }
}

} // namespace Ro3
