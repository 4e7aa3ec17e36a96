#pragma once
// The two small network states that live beside the network base:
// StateSetProperty stores settings on the server ("setproperty", one command
// per property) and StateGetGhostTournamentInfo asks for a ghost
// tournament's information.
#include "core/objects/Ptr.h"
#include "modestates/ModeStateNetwork.h"

#include <cstdint>
#include <vector>

namespace Ro3 {

class GhostTournamentInfo;

class StateSetProperty : public ModeStateNetworkMix {
    RO3_DECLARE_RTTI
public:
    struct Property {
        String name;
        String value;
    };

    virtual void SetProperties(const std::vector<Property>& properties) { mProperties = properties; }
    // The state is both the next and the cancel state.
    virtual void SetNextState(StateMachineState* state) { SetNextStates(state, state); }
    virtual void SetTransferKey(const String& key) { mTransferKey = key; }
    // The race's way in: a step and one property, given by name and value.
    virtual void SetStep(int32_t step) { mStep = step; }
    virtual void SetName(const String& name);
    virtual void SetValue(const String& value);
    // The stored key, or "transfer_sendsettings".
    String GetTransferKey() const override;
    void Send() override;
    // The login counts as good exactly when no error box is shown; the profile
    // configuration is saved; then the mixed done handling.
    void ResponseDone() override;

    const std::vector<Property>& GetProperties() const { return mProperties; }
    int32_t GetStep() const { return mStep; }
    // The name and value of the first property; empty without one.
    String GetPropertyName() const;
    String GetValue() const;

private:
    Property& SingleProperty();

    std::vector<Property> mProperties;
    String mTransferKey;
    int32_t mStep = 0;
};

class StateGetGhostTournamentInfo : public ModeStateNetworkStack {
    RO3_DECLARE_RTTI
public:
    virtual void SetTournamentId(int32_t id) { mTournamentId = id; }
    virtual Ptr<GhostTournamentInfo> GetInfo() const;
    // Drops the information of an earlier run first.
    void OnActivation(StateMachineState* previous) override;
    void Send() override;
    void ResponseOkay(ProtocolCommand* command) override;

    int32_t GetTournamentId() const { return mTournamentId; }

private:
    int32_t mTournamentId = 0;
    Ptr<GhostTournamentInfo> mInfo;
};

} // namespace Ro3
