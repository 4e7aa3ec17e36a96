#pragma once
// The endpoint of a server connection: host, port and request path, and an
// optional HTTP proxy (none when its host is empty or its port 0). The HTTP
// connection implements the exchange operations.
#include "core/text/String.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Ro3 {

class Connection {
public:
    Connection();
    virtual ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Also clears the proxy.
    virtual void SetServer(const String& host, int32_t port, const String& path);
    virtual void SetProxy(const String& host, int32_t port);
    virtual bool Send(const String& body) = 0;
    virtual bool Receive(std::vector<uint8_t>& out) = 0;
    virtual void Update();
    virtual bool Open();
    virtual bool PollConnect();
    virtual void Close() = 0;
    virtual void Disconnect() = 0;
    virtual int32_t GetStatusCode() const = 0;
    virtual std::wstring GetErrorText() const;
    virtual int32_t GetReceivedSize() const = 0;
    virtual int32_t GetContentLength() const = 0;

    const String& GetHost() const { return mHost; }
    int32_t GetPort() const { return mPort; }
    const String& GetPath() const { return mPath; }
    const String& GetProxyHost() const { return mProxyHost; }
    int32_t GetProxyPort() const { return mProxyPort; }
    bool HasProxy() const { return !mProxyHost.IsEmpty() && mProxyPort > 0; }

protected:
    String mHost;
    int32_t mPort;
    String mProxyHost;
    int32_t mProxyPort;
    String mPath;
};

} // namespace Ro3
