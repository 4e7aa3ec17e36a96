#include "app/java/FerixInterface.h"

namespace Ro3 {

// No factory: a bridge is made only by the start function, never from a file.
RO3_IMPLEMENT_RTTI(FerixInterface, "Ro3.FerixInterface", Object);

} // namespace Ro3
