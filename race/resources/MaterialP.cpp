/*
 * Fills a physics material from a fixed table by name, and reads and writes it as a binary record.
 * SetMaterialName looks the name up with FindRow and copies the row into the fields. Load reads
 * into a temporary material through ReadFlag and ReadNumber, which mark the stream as failed on a
 * bad value, and takes the result over at the end. Load, Save and GetDiskUsed share one field
 * order and size, so a new field has to enter all three.
 */
#include "race/resources/MaterialP.h"

#include "core/objects/Stream.h"
#include "core/system/Log.h"

#include <cmath>
#include <string>

namespace Ro3 {

// The track makes its materials itself: no object file makes one by name.
RO3_IMPLEMENT_RTTI(MaterialP, "MaterialP", PhysicsMaterial);

namespace {

// The table's small coefficients were single-precision constants widened to
// double, so they are written as floats here to keep exactly those values.
constexpr double kHundredth = static_cast<double>(0.01f);
constexpr double kTenth = static_cast<double>(0.1f);

enum GroundRule { KEEP_GROUND, SET_GROUND };

struct MaterialRow {
    const char* name;
    GroundRule ground;
    double first;
    double second;
    double third;
    double fourth;
    bool solid;
    int32_t surfaceClass;
};

// Names match exactly, so physObstac and physObstacle each need a row. The first four rows are not
// solid and carry surface class -1; the last four are solid with class 0 or 2.
const MaterialRow kRows[] = {
    {"physHandrails", KEEP_GROUND, kHundredth, 1.0, 50.0, 0.0, false, -1},
    {"physObstac", KEEP_GROUND, kHundredth, 1.0, 50.0, 0.0, false, -1},
    {"physObstacle", KEEP_GROUND, kHundredth, 1.0, 50.0, 0.0, false, -1},
    {"physWall", KEEP_GROUND, kTenth, 1.0, 50.0, 0.0, false, -1},
    {"physOffroad", SET_GROUND, kTenth, 1.0, 1.0, 0.4, true, 0},
    {"physStreet", SET_GROUND, kTenth, 1.0, 40.0, 0.0, true, 2},
    {"physTrack", SET_GROUND, kTenth, 1.0, 1.0, 0.0, true, 0},
    {"physWood", KEEP_GROUND, kTenth, 1.0, 1.0, 0.0, true, 0},
};

const MaterialRow* FindRow(const String& name)
{
    for (const MaterialRow& row : kRows)
        if (name == row.name)
            return &row;
    return nullptr;
}

// Bytes of the record after the base's, without the name's text.
constexpr int32_t kFixedRecordBytes = 1 + 3 * 8 + 1 + 3 * 8 + 1 + 1 + 8 + 4 + 4 + 4;

bool ReadFlag(Stream& stream, bool& flag, const char* what)
{
    // The flag is read as a raw byte so that a value such as 7 can be refused instead of being
    // taken for true.
    uint8_t byte = 0;
    stream.ReadBytes(1, &byte);
    if (stream.HasLoadFailed())
        return false;
    if (byte > 1) {
        LogError("MaterialP::Load: %s byte %d is no flag", what, static_cast<int32_t>(byte));
        stream.FailLoad();
        return false;
    }
    flag = byte == 1;
    return true;
}

bool ReadNumber(Stream& stream, double& value, const char* what)
{
    stream.Read8(value);
    if (stream.HasLoadFailed())
        return false;
    // Catches NaN and infinity, which would otherwise spread through every calculation that uses
    // the coefficient.
    if (!std::isfinite(value)) {
        LogError("MaterialP::Load: %s is not a finite number", what);
        stream.FailLoad();
        return false;
    }
    return true;
}

} // namespace

MaterialP::MaterialP()
    : mGround(false), mFirst(0.0), mSecond(0.0), mThird(0.0), mFlag(false), mVector{0.0, 0.0, 0.0}, mSolid(true),
      mSet(false), mFourth(0.0), mValue(0), mSurfaceClass(0)
{
}

MaterialP::MaterialP(const String& name) : MaterialP() { SetMaterialName(name); }

MaterialP::~MaterialP() = default;

bool MaterialP::IsKnownName(const String& name) { return FindRow(name) != nullptr; }

void MaterialP::SetMaterialName(const String& name)
{
    mMaterialName = name;
    const MaterialRow* row = FindRow(name);
    if (row == nullptr)
        return;
    // A KEEP_GROUND row leaves the flag alone instead of clearing it: a material renamed from
    // physStreet to physWall still has mGround true.
    if (row->ground == SET_GROUND)
        mGround = true;
    SetCoefficients(row->first, row->second, row->third, row->fourth);
    mSolid = row->solid;
    mSet = true;
    mSurfaceClass = row->surfaceClass;
}

void MaterialP::SetCoefficients(double first, double second, double third, double fourth)
{
    mFirst = first;
    mSecond = second;
    mThird = third;
    mFourth = fourth;
}

void MaterialP::SetVector(double x, double y, double z)
{
    mVector[0] = x;
    mVector[1] = y;
    mVector[2] = z;
}

void MaterialP::Load(Stream& stream, StreamLink& link)
{
    // The base's part comes first in the record, so this part must not read on after a failure
    // there.
    PhysicsMaterial::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    // Read aside and taken over only when the whole record is sound.
    MaterialP read;
    // The operands stand in file order, and the first failing read ends the chain, so nothing
    // after a bad field is read.
    if (!ReadFlag(stream, read.mGround, "ground flag") || !ReadNumber(stream, read.mFirst, "first coefficient") ||
        !ReadNumber(stream, read.mSecond, "second coefficient") ||
        !ReadNumber(stream, read.mThird, "third coefficient") || !ReadFlag(stream, read.mFlag, "flag") ||
        !ReadNumber(stream, read.mVector[0], "vector x") || !ReadNumber(stream, read.mVector[1], "vector y") ||
        !ReadNumber(stream, read.mVector[2], "vector z") || !ReadFlag(stream, read.mSolid, "solid flag") ||
        !ReadFlag(stream, read.mSet, "set flag") || !ReadNumber(stream, read.mFourth, "fourth coefficient"))
        return;
    stream.Read4(read.mValue);
    stream.Read4(read.mSurfaceClass);
    int32_t nameLength = 0;
    stream.Read4(nameLength);
    if (stream.HasLoadFailed())
        return;
    // Tested before the string is allocated: a damaged length of 2000000000 with 10 bytes left
    // fails here instead of asking for 2 GB.
    if (nameLength < 0 || nameLength > stream.GetRemaining()) {
        LogError("MaterialP::Load: name length %d does not fit into the %d bytes left", nameLength,
                 stream.GetRemaining());
        stream.FailLoad();
        return;
    }
    if (nameLength > 0) {
        std::string text(static_cast<size_t>(nameLength), '\0');
        stream.ReadBytes(nameLength, text.data());
        read.mMaterialName = String(nameLength, text.data());
    }
    if (stream.HasLoadFailed())
        return;
    // From here on nothing can fail, so the material's own fields change together or not at all.
    mGround = read.mGround;
    SetCoefficients(read.mFirst, read.mSecond, read.mThird, read.mFourth);
    mFlag = read.mFlag;
    SetVector(read.mVector[0], read.mVector[1], read.mVector[2]);
    mSolid = read.mSolid;
    mSet = read.mSet;
    mValue = read.mValue;
    mSurfaceClass = read.mSurfaceClass;
    mMaterialName = read.mMaterialName;
}

void MaterialP::Save(Stream& stream)
{
    PhysicsMaterial::Save(stream);
    stream.WriteBool(mGround);
    stream.Write8(mFirst);
    stream.Write8(mSecond);
    stream.Write8(mThird);
    stream.WriteBool(mFlag);
    for (double component : mVector)
        stream.Write8(component);
    stream.WriteBool(mSolid);
    stream.WriteBool(mSet);
    stream.Write8(mFourth);
    stream.Write4(mValue);
    stream.Write4(mSurfaceClass);
    stream.WriteString(mMaterialName);
}

int32_t MaterialP::GetDiskUsed(const Stream& stream) const
{
    // The fixed part is 72 bytes: 1 + 24 + 1 + 24 + 1 + 1 + 8 + 4 + 4 + 4, the last 4 for the
    // name's length. With physWall, 8 characters, this class adds 80 bytes.
    return PhysicsMaterial::GetDiskUsed(stream) + kFixedRecordBytes + mMaterialName.GetLength();
}

} // namespace Ro3
