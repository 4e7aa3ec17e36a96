#include "render/shaders/CgContext.h"

#include "core/system/LogCategories.h"
#include "platform/ShaderRuntime.h"

#include <string>

namespace Ro3 {

namespace {

CgContext* gCurrentContext = nullptr;

} // namespace

CgContext::CgContext(Renderer* renderer, ShaderRuntime* runtime) : mRenderer(renderer), mRuntime(runtime)
{
    CheckError("CgContext::CgContext:");
}

CgContext::~CgContext()
{
    CheckError("CgContext::~CgContext:");
    if (gCurrentContext == this)
        gCurrentContext = nullptr;
}

bool CgContext::CheckError(const char* prefix)
{
    if (mRuntime == nullptr)
        return false;
    std::string error;
    std::string listing;
    if (!mRuntime->TakeError(error, listing))
        return false;
    LogErrorTo(gLogRenderer2, "%s, CG error %s", prefix, error.c_str());
    LogErrorTo(gLogRenderer2, "listing: %s", listing.c_str());
    return true;
}

int32_t CgContext::AddDefinition(ShaderDef* definition)
{
    for (int32_t i = 0; i < mDefinitions.GetQuantity(); ++i)
        if (mDefinitions[i] == definition)
            return i;
    mDefinitions.Append(definition);
    return mDefinitions.GetQuantity() - 1;
}

CgContext* CgContext::GetCurrent()
{
    return gCurrentContext;
}

void CgContext::SetCurrent(CgContext* context)
{
    gCurrentContext = context;
}

} // namespace Ro3
