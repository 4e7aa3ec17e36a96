#pragma once
// The online race's own requests (broadcast start, data and stop) go out on
// the application's first server session, with the state as the answer's
// receiver and the state's mode as its sender.
namespace Ro3 {

class CommandBatch;
class StateMachineState;

// Sends the batch (taken) on the first server session; without one logs
// "<who>: no server session for the broadcast", deletes the batch and
// answers false.
bool SendLiveSessionRequest(CommandBatch* batch, StateMachineState* state, const char* who);

} // namespace Ro3
