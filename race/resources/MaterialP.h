#pragma once
// The physics surface material of a track ("MaterialP"): the coefficients and
// surface class the skier's physics reads for the ground it stands on. A name
// from the table of known materials sets its values; any other name keeps the
// constructor's zeros.
#include "core/text/String.h"
#include "physics/streamed/PhysicsMaterial.h"

#include <cstdint>

namespace Ro3 {

class MaterialP : public PhysicsMaterial {
    RO3_DECLARE_RTTI
public:
    // Every number 0, solid, not set, no name.
    MaterialP();
    // As above, then SetMaterialName.
    explicit MaterialP(const String& name);
    ~MaterialP() override;

    // Keeps the name and applies the table's row of that exact name (the first
    // that matches); a name without a row leaves the values as they are.
    void SetMaterialName(const String& name);
    const String& GetMaterialName() const { return mMaterialName; }
    // Whether a row of the table has exactly this name.
    static bool IsKnownName(const String& name);

    bool IsGround() const { return mGround; }
    void SetGround(bool ground) { mGround = ground; }
    double GetFirst() const { return mFirst; }
    double GetSecond() const { return mSecond; }
    double GetThird() const { return mThird; }
    double GetFourth() const { return mFourth; }
    void SetCoefficients(double first, double second, double third, double fourth);
    bool GetFlag() const { return mFlag; }
    void SetFlag(bool flag) { mFlag = flag; }
    const double* GetVector() const { return mVector; }
    void SetVector(double x, double y, double z);
    bool IsSolid() const { return mSolid; }
    void SetSolid(bool solid) { mSolid = solid; }
    bool IsSet() const { return mSet; }
    void SetSet(bool set) { mSet = set; }
    int32_t GetValue() const { return mValue; }
    void SetValue(int32_t value) { mValue = value; }
    int32_t GetSurfaceClass() const { return mSurfaceClass; }
    void SetSurfaceClass(int32_t surfaceClass) { mSurfaceClass = surfaceClass; }

    // Record after the base's: ground flag (byte), first, second and third
    // coefficient (doubles), flag (byte), vector (three doubles), solid and
    // set flags (bytes), fourth coefficient (double), value and surface class
    // (int32), material name (String). A flag byte other than 0 or 1 or a
    // number that is not finite fails the load, logged, and the material
    // keeps what it held.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    bool mGround;
    double mFirst;
    double mSecond;
    double mThird;
    bool mFlag;
    double mVector[3];
    bool mSolid;
    bool mSet;
    double mFourth;
    int32_t mValue;
    int32_t mSurfaceClass;
    String mMaterialName;
};

} // namespace Ro3
