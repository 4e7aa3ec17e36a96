/*
 * Creates and destroys the counted holder that owns one session.
 */
#include "net/app/ApplicationSession.h"

#include "net/protocol/Session.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ApplicationSession, "Ro3.ApplicationSession", Object);

ApplicationSession::ApplicationSession(Session* session) : mSession(session) {}

// Defined here, where Session is a complete type, because the unique_ptr has to delete it.
ApplicationSession::~ApplicationSession() = default;

} // namespace Ro3
