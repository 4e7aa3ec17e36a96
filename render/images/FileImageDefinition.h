#pragma once
// A definition naming a picture file, an optional separate alpha picture, and
// how many mip levels to leave out at each texture quality. File names always
// use '/' as separator: backslashes are turned into slashes when the names are
// given and after they are read from an object file.
#include "core/containers/Array.h"
#include "core/text/String.h"
#include "render/images/StaticImageDefinition.h"

#include <cstdint>

namespace Ro3 {

class FileImageDefinition : public StaticImageDefinition {
    RO3_DECLARE_RTTI
public:
    // Empty names (the stream factory's definition).
    FileImageDefinition();
    FileImageDefinition(const char* imageFileName, const char* alphaFileName);
    ~FileImageDefinition() override;

    const String& GetImageFileName() const { return mImageFileName; }
    const String& GetAlphaFileName() const { return mAlphaFileName; }
    void SetImageFileName(const String& name);
    void SetAlphaFileName(const String& name);
    // Entry q - 1: the mip levels to leave out at texture quality q.
    Array<int32_t>& GetMipmapsToOmit() { return mMipmapsToOmit; }
    const Array<int32_t>& GetMipmapsToOmit() const { return mMipmapsToOmit; }

    // The size the picture should have, when a user of the definition records
    // one (a sliced picture cut for the screen); 0 when none is recorded. Not
    // stored in object files.
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    void SetSize(int32_t width, int32_t height)
    {
        mWidth = width;
        mHeight = height;
    }

    // Record after the scene-object part: ImageFileName, AlphaFileName
    // (Strings), int32 m and m int32 entries of MipmapsToOmit.
    void Load(Stream& stream, StreamLink& link) override;
    void Save(Stream& stream) override;
    int32_t GetMemoryUsed() const override;
    int32_t GetDiskUsed(const Stream& stream) const override;

private:
    String mImageFileName;
    String mAlphaFileName;
    Array<int32_t> mMipmapsToOmit;
    int32_t mWidth;
    int32_t mHeight;
};

} // namespace Ro3
