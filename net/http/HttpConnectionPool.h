#pragma once
// Connections for one server: hands out an idle connection that matches the
// pool's proxy choice, or a new non-persistent, blocking one.
#include "core/text/String.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Ro3 {

class HTTPConnection;

class HttpConnectionPool {
public:
    HttpConnectionPool(const String& host, int32_t port, const String& proxyHost, int32_t proxyPort);
    ~HttpConnectionPool();
    HttpConnectionPool(const HttpConnectionPool&) = delete;
    HttpConnectionPool& operator=(const HttpConnectionPool&) = delete;

    void SetUseProxy(bool flag) { mUseProxy = flag; }
    // The pool keeps the connection.
    HTTPConnection* GetConnection();
    void CloseAll();
    int32_t GetCount() const { return static_cast<int32_t>(mConnections.size()); }

private:
    std::vector<std::unique_ptr<HTTPConnection>> mConnections;
    String mHost;
    String mProxyHost;
    int32_t mPort;
    int32_t mProxyPort;
    bool mUseProxy;
};

} // namespace Ro3
