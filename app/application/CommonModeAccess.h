#pragma once
// The common mode's racing flag: when it changes and notify is set, the chat
// presence follows.
namespace Ro3 {

class CommonModeAccess {
public:
    virtual ~CommonModeAccess() = default;
    virtual void SetRacing(bool racing, bool notify) = 0;
};

} // namespace Ro3
