#include "ObjectFileFuzzing.h"

#include "core/objects/StartupPhases.h"

#include <cstdlib>

namespace Ro3Fuzz {

int FuzzObjectFile(const uint8_t* data, size_t size, const ObjectFileFuzzing& how)
{
    static const bool started = (Ro3::RunPreMainInitializers(), true);
    (void)started;
    if (size > how.maxSize)
        return 0;
    Ro3::Stream stream;
    if (!stream.Load(data, static_cast<int32_t>(size)))
        return 0;
    stream.LinkOnly();
    {
        Ro3::Stream out;
        for (int32_t i = 0; i < stream.GetTopLevelQuantity(); ++i) {
            Ro3::Object* object = stream.GetTopLevel(i);
            if (how.checkTopLevel)
                how.checkTopLevel(*object);
            out.Insert(object);
        }
        out.RemoveAll();
        uint8_t* buffer = nullptr;
        int32_t saved = 0;
        if (out.Save(buffer, saved))
            delete[] buffer;
        else if (how.saveMustSucceed)
            std::abort();
    }
    if (how.afterSave)
        how.afterSave(stream);
    return 0;
}

} // namespace Ro3Fuzz
