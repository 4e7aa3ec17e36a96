#include "ads/world/AdReplacer.h"

namespace Ro3 {

String AdReplacer::MakeAlphaFileName(const String& name)
{
    int32_t dot = 0;
    for (int32_t i = name.GetLength() - 1; i >= 1; --i) {
        if (name.GetText()[i] == '.') {
            dot = i;
            break;
        }
    }
    return name.Mid(0, dot - 1) + "_alpha" + name.MidFrom(dot);
}

String AdReplacer::MakeReplacementFileName(const String& name)
{
    String result(name);
    result.ReplaceAll(".jpg", ".dds");
    result.ReplaceAll(".png", ".dds");
    return result;
}

int32_t AdReplacer::GetLocatorRowHeight(int32_t height, int32_t count)
{
    if (count <= 0)
        return 1;
    const double limit = static_cast<double>(height) / static_cast<double>(count);
    int32_t d = 0;
    while (d < 30 && static_cast<double>(int64_t(1) << (d + 1)) <= limit)
        ++d;
    return 1 << d;
}

} // namespace Ro3
