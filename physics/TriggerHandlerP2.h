#pragma once
// Told whenever a body's box overlaps a trigger entry during a collision pass.
namespace Ro3 {

class RigidBodyP2;

class TriggerHandlerP2 {
public:
    virtual ~TriggerHandlerP2() = default;
    virtual void OnOverlap(RigidBodyP2* body) = 0;
};

} // namespace Ro3
