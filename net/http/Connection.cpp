/*
 * Stores the endpoint and gives derived connections do-nothing defaults: Update has no work, Open
 * and PollConnect report success at once, and the error text is empty.
 */
#include "net/http/Connection.h"

namespace Ro3 {

Connection::Connection() : mPort(0), mProxyPort(0) {}

Connection::~Connection() = default;

void Connection::SetServer(const String& host, int32_t port, const String& path)
{
    mHost = host;
    mPort = port;
    mPath = path;
    mProxyHost = String();
    mProxyPort = 0;
}

void Connection::SetProxy(const String& host, int32_t port)
{
    mProxyHost = host;
    mProxyPort = port;
}

void Connection::Update() {}

bool Connection::Open() { return true; }

bool Connection::PollConnect() { return true; }

std::wstring Connection::GetErrorText() const { return std::wstring(); }

} // namespace Ro3
