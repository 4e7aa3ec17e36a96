#pragma once
// The ad-statistics sending state: pushed before the program logs out and
// ends, it sends the collected ad and player statistics to the server, then
// pops itself so that the state below goes on with the logout. Over the
// multiplexed protocol it sends the ad statistics as "stats_omra"; over the
// game's HTTP protocol the first session sends every pending statistics
// command without a session command.
#include "modestates/ModeStateNetwork.h"

namespace Ro3 {

namespace Menu {

class StateOmraSend : public ModeStateNetworkStack {
    RO3_DECLARE_RTTI
public:
    // Opens the connection first when it is closed or broken; sends once it
    // is open (the network base calls Send again when it opens).
    void Send() override;
    String GetTransferKey() const override { return "transfer_start"; }
    void ResponseDone() override;
    // Whether a request went out; with nothing to send the state pops.
    virtual bool SendOmra();
};

} // namespace Menu

} // namespace Ro3
