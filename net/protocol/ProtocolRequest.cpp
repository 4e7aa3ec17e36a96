/*
 * Defines the request's run-time type record, with Object as its base.
 */
#include "net/protocol/ProtocolRequest.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ProtocolRequest, "Ro3.ProtocolRequest", Object);

} // namespace Ro3
