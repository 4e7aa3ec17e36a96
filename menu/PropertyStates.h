#pragma once
// Three small network states of the menu: reading the player's named
// properties from the server into the active profile, waiting for the server
// to create a match (the acquire wait, which hands the match to the state
// below when it pops) and giving a match up again.
#include "core/objects/Ptr.h"
#include "modestates/ModeStateNetwork.h"

#include <string>
#include <vector>

namespace Ro3 {

// "getproperty" once per name (one with an empty name when none is given);
// every answer goes to the active profile. The names last one activation.
class StateGetProperty : public ModeStateNetworkMix {
    RO3_DECLARE_RTTI
public:
    virtual void SetPropertyNames(const std::vector<String>& names) { mNames = names; }
    virtual void AddPropertyName(const String& name) { mNames.push_back(name); }
    void OnDeactivation(StateMachineState* next) override;
    void Send() override;
    void ResponseOkay(ProtocolCommand* command) override;

    const std::vector<String>& GetPropertyNames() const { return mNames; }

private:
    std::vector<String> mNames;
};

// The wait for a match ("acquire"): it sends no command of its own and stays
// after its batch's answer until the server pushes the created match, which
// it keeps and pops with. A cancel gives the match up (the un-acquire state).
class StateAcquire : public ModeStateNetworkStack {
    RO3_DECLARE_RTTI
public:
    // How often a waiting player asks for the match made for him.
    static constexpr double kPollSeconds = 2.0;

    virtual Ptr<Object> GetMatch() const { return mMatch; }
    // The tracks ("1,3") of the quick tournament the player waits in: the
    // wait's first batch tells the server with "selectquicktournament", so
    // that it matches him with a player waiting in the same Cup. Empty sends
    // no selection (the server knows it already).
    virtual void SetQuickTournamentTracks(const String& tracks) { mTracks = tracks; }
    bool HandleEvent(Event* event) override;
    void Update(double frameTime) override;
    bool ShowWaitBox() override;
    void Send() override;
    String GetTransferKey() const override { return "transfer_acquire"; }
    void Cancel() override;
    void ResponseDone() override {}
    bool BadConnection() override;

    // The wait's clock as the box shows it: minutes and seconds, "03:07".
    static std::wstring FormatWaitTime(double seconds);

private:
    Ptr<Object> mMatch;
    String mTracks;
    double mPollWait = 0.0;
    // How long the player has waited in this box.
    double mWaited = 0.0;
};

// "unacquirematch": pops with the answer or a match created meanwhile; a
// cancel pops and shows the bad-connection page.
class StateUnAcquire : public ModeStateNetworkStack {
    RO3_DECLARE_RTTI
public:
    // The server's code for a match that can only be given up.
    static constexpr int32_t kGiveUpError = 700;

    virtual Ptr<Object> GetMatch() const { return mMatch; }
    bool HandleEvent(Event* event) override;
    void ShowNetworkError(ProtocolCommand* command) override;
    bool ShowWaitBox() override;
    void Send() override;
    String GetTransferKey() const override { return "transfer_unacquire"; }
    void Cancel() override;
    void ResponseOkay(ProtocolCommand* command) override;
    // The stack variant's, unless the answer already popped the state: a
    // second pop would take the state below with it.
    void ResponseDone() override;
    bool BadConnection() override;

private:
    Ptr<Object> mMatch;
};

} // namespace Ro3
