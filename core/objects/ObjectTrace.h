#pragma once
// Traces of the object system: info lines on the "objectsystem" category, whose
// default level suppresses them. The level is tested first, so a suppressed trace
// costs one comparison on the hot paths of saving and loading.
#include "core/system/Log.h"
#include "core/system/LogCategories.h"

#define RO3_OBJECT_TRACE(...)                                                                              \
    do {                                                                                                   \
        if (::Ro3::gLogObjectsystem.level >= ::Ro3::LOG_INFO)                                              \
            ::Ro3::LogInfoTo(::Ro3::gLogObjectsystem, __VA_ARGS__);                                        \
    } while (0)
