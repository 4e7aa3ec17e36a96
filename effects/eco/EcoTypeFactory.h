#pragma once
// The eco type class for an eco group's type name: "billboards",
// "animated_billboards", "compounds", "fanflags" or "simple".
#include "core/text/String.h"

#include <memory>

namespace Ro3 {

class EcoType;

// A new, unread type of the group's class; null for another name.
std::unique_ptr<EcoType> CreateEcoType(const String& groupTypeName);

} // namespace Ro3
