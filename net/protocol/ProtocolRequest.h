#pragma once
// A request of the protocol as the platform system hands it out: a counted
// object that carries one empty command batch for the caller to fill.
#include "core/objects/Object.h"
#include "net/protocol/CommandBatch.h"

namespace Ro3 {

class ProtocolRequest : public Object {
    RO3_DECLARE_RTTI
public:
    ProtocolRequest() = default;

    CommandBatch& GetBatch() { return mBatch; }

private:
    CommandBatch mBatch;
};

} // namespace Ro3
