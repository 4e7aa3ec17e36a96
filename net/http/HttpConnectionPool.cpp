/*
 * Reuses connections to one server by scanning for an idle one whose proxy setting matches the
 * current choice, and adds a connection only when none fits.
 */
#include "net/http/HttpConnectionPool.h"

#include "net/http/HTTPConnection.h"

namespace Ro3 {

HttpConnectionPool::HttpConnectionPool(const String& host, int32_t port, const String& proxyHost, int32_t proxyPort)
    : mHost(host), mProxyHost(proxyHost), mPort(port), mProxyPort(proxyPort), mUseProxy(false)
{
}

HttpConnectionPool::~HttpConnectionPool() { CloseAll(); }

HTTPConnection* HttpConnectionPool::GetConnection()
{
    // Nothing marks a connection as handed out: two calls in a row return the same one until its
    // state changes.
    for (const auto& connection : mConnections) {
        const int32_t state = connection->GetState();
        if ((state == HTTPConnection::Closed || state == HTTPConnection::Opened) &&
            (connection->GetProxyPort() != 0) == mUseProxy)
            return connection.get();
    }
    auto connection = std::make_unique<HTTPConnection>(false, false);
    connection->SetServer(mHost, mPort, String());
    if (mUseProxy)
        connection->SetProxy(mProxyHost, mProxyPort);
    mConnections.push_back(std::move(connection));
    return mConnections.back().get();
}

void HttpConnectionPool::CloseAll()
{
    for (const auto& connection : mConnections)
        connection->Close();
    // Destroys the connections, so pointers from GetConnection dangle afterwards.
    mConnections.clear();
}

} // namespace Ro3
