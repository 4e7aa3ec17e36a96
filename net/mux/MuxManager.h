#pragma once
// Owns the one multiplexed link of the process: it opens the direct TCP link
// first and falls back to the HTTP link when that fails, and hands the link's
// reports to one listener. A link that is dropped while it is being updated
// (a listener closing the protocol from inside a report) is kept until its
// update has returned.
#include "core/text/String.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Ro3 {

class MuxConnection;
class MuxListener;

class MuxManager {
public:
    enum State { Closed = 0, TcpOpening = 1, HttpOpening = 2, TcpOpen = 3, HttpOpen = 4, HttpFailed = 5, Closing = 6 };
    using LinkFactory = std::function<std::unique_ptr<MuxConnection>()>;

    // The process-wide manager, made on first use.
    static MuxManager& Instance();

    MuxManager();
    ~MuxManager();
    MuxManager(const MuxManager&) = delete;
    MuxManager& operator=(const MuxManager&) = delete;

    void SetServerName(const String& name) { mServerName = name; }
    void SetTcpPort(int32_t port) { mTcpPort = port; }
    void SetHttpPort(int32_t port) { mHttpPort = port; }
    void SetServerIndex(const String& index) { mServerIndex = index; }
    void SetEncrypted(bool flag) { mEncrypted = flag; }
    // Also the current link's listener, so that a listener going away is
    // never called by a link it made.
    void SetListener(MuxListener* listener);
    // Replace the links the manager makes (tests); null restores the real ones.
    void SetLinkFactories(LinkFactory tcp, LinkFactory http);

    void OpenConnection();
    void CloseConnection();
    void DestroyConnection();
    void Update(double time);
    // The link while it is not closed, else null.
    MuxConnection* GetConnection() const;

    int32_t GetState() const { return mState; }
    MuxListener* GetListener() const { return mListener; }
    const String& GetServerName() const { return mServerName; }
    int32_t GetTcpPort() const { return mTcpPort; }
    int32_t GetHttpPort() const { return mHttpPort; }
    const String& GetServerIndex() const { return mServerIndex; }
    bool IsEncrypted() const { return mEncrypted; }

private:
    void DropLink();
    std::unique_ptr<MuxConnection> MakeTcpLink() const;
    std::unique_ptr<MuxConnection> MakeHttpLink() const;

    std::unique_ptr<MuxConnection> mLink;
    std::vector<std::unique_ptr<MuxConnection>> mRetired;
    bool mInLinkUpdate;
    int32_t mState;
    MuxListener* mListener;
    String mServerName;
    int32_t mTcpPort;
    int32_t mHttpPort;
    String mServerIndex;
    bool mEncrypted;
    LinkFactory mTcpFactory;
    LinkFactory mHttpFactory;
};

} // namespace Ro3
