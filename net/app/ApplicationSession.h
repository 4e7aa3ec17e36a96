#pragma once
// A server session as the application keeps it: the application's session list
// holds counted objects, so each session rides in one of these.
#include "core/objects/Object.h"

#include <memory>

namespace Ro3 {

class Session;

class ApplicationSession : public Object {
    RO3_DECLARE_RTTI
public:
    // Takes the session.
    explicit ApplicationSession(Session* session);
    ~ApplicationSession() override;

    Session* GetSession() const { return mSession.get(); }

private:
    std::unique_ptr<Session> mSession;
};

} // namespace Ro3
