/*
 * Stores the names of a picture and its alpha picture with a list of mip levels to omit, and reads
 * and writes them as an object record. Every path that sets a name goes through NormalizePath.
 * Load and Save must keep the same field order, and GetDiskUsed must match what Save writes.
 */
#include "render/images/FileImageDefinition.h"

#include "core/files/FileRoutines.h"
#include "core/objects/Stream.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(FileImageDefinition, "Ro3.FileImageDefinition", StaticImageDefinition);
RO3_REGISTER_FACTORY(FileImageDefinition);

namespace {
// Fields of the 32-bit layout the memory figure counts.
const int32_t kDefinitionMemoryBytes = 50;
} // namespace

FileImageDefinition::FileImageDefinition() : mMipmapsToOmit(0, 1), mWidth(0), mHeight(0) {}

FileImageDefinition::FileImageDefinition(const char* imageFileName, const char* alphaFileName)
    : mImageFileName(NormalizePath(imageFileName)), mAlphaFileName(NormalizePath(alphaFileName)), mMipmapsToOmit(0, 1),
      mWidth(0), mHeight(0)
{
}

FileImageDefinition::~FileImageDefinition() = default;

void FileImageDefinition::SetImageFileName(const String& name) { mImageFileName = NormalizePath(name); }

void FileImageDefinition::SetAlphaFileName(const String& name) { mAlphaFileName = NormalizePath(name); }

void FileImageDefinition::Load(Stream& stream, StreamLink& link)
{
    SceneObject::Load(stream, link);
    if (stream.GetEnd() == 0 || stream.HasLoadFailed())
        return;
    String imageName;
    String alphaName;
    stream.ReadString(imageName);
    stream.ReadString(alphaName);
    int32_t count = 0;
    if (stream.HasLoadFailed() || !stream.ReadCount(count, 4, "FileImageDefinition mipmap"))
        return;
    // The members change only once both names and the count have been read, so a failure before
    // this point leaves the old values in place.
    mImageFileName = NormalizePath(imageName);
    mAlphaFileName = NormalizePath(alphaName);
    mMipmapsToOmit.SetQuantity(count);
    if (count > 0)
        stream.Read4Array(count, mMipmapsToOmit.GetElements());
}

void FileImageDefinition::Save(Stream& stream)
{
    SceneObject::Save(stream);
    stream.WriteString(mImageFileName);
    stream.WriteString(mAlphaFileName);
    stream.Write4(mMipmapsToOmit.GetQuantity());
    // An empty list is stored as its zero count alone, and Load likewise skips the array read.
    if (mMipmapsToOmit.GetQuantity() > 0)
        stream.Write4Array(mMipmapsToOmit.GetQuantity(), mMipmapsToOmit.GetElements());
}

int32_t FileImageDefinition::GetMemoryUsed() const
{
    return mImageFileName.GetLength() + mAlphaFileName.GetLength() + 4 * mMipmapsToOmit.GetQuantity() +
           kDefinitionMemoryBytes;
}

int32_t FileImageDefinition::GetDiskUsed(const Stream& stream) const
{
    // The 12 bytes are the fixed part, the 4-byte entry count included. Names of 10 and 0
    // characters with one entry add 12 + 10 + 0 + 4 = 26 bytes to the scene-object part.
    return SceneObject::GetDiskUsed(stream) + 12 + mImageFileName.GetLength() + mAlphaFileName.GetLength() +
           4 * mMipmapsToOmit.GetQuantity();
}

} // namespace Ro3
