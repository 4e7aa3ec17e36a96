/*
 * Opens one multiplexed link at a time, trying direct TCP first and HTTP when TCP ends before it
 * has opened. OpenConnection starts the attempt; Update must then be called repeatedly, because
 * its state machine polls the link to notice an opening, fall back to HTTP or finish a close. The
 * server's name, index and ports must be set before opening, since a link is given them when it is
 * made. A link dropped while its own update is running is kept until that update returns.
 */
#include "net/mux/MuxManager.h"

#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "net/mux/MuxBiConnection.h"
#include "net/mux/MuxConnection.h"
#include "net/mux/MuxListener.h"
#include "net/mux/MuxTcpConnection.h"

namespace Ro3 {

MuxManager& MuxManager::Instance()
{
    static MuxManager manager;
    return manager;
}

// A port of -1 means not set yet; OpenConnection reports any negative port.
MuxManager::MuxManager()
    : mInLinkUpdate(false), mState(Closed), mListener(nullptr), mTcpPort(-1), mHttpPort(-1), mEncrypted(true)
{
}

MuxManager::~MuxManager() = default;

void MuxManager::SetListener(MuxListener* listener)
{
    mListener = listener;
    if (mLink)
        mLink->SetListener(listener);
}

void MuxManager::SetLinkFactories(LinkFactory tcp, LinkFactory http)
{
    mTcpFactory = std::move(tcp);
    mHttpFactory = std::move(http);
}

std::unique_ptr<MuxConnection> MuxManager::MakeTcpLink() const
{
    if (mTcpFactory)
        return mTcpFactory();
    return std::make_unique<MuxTcpConnection>();
}

std::unique_ptr<MuxConnection> MuxManager::MakeHttpLink() const
{
    if (mHttpFactory)
        return mHttpFactory();
    return std::make_unique<MuxBiConnection>();
}

void MuxManager::DropLink()
{
    if (!mLink)
        return;
    // The link's Update is still on the call stack, so deleting it here would leave that call
    // running on a dead object. It waits in mRetired, and the reset below then finds mLink already
    // empty.
    if (mInLinkUpdate)
        mRetired.push_back(std::move(mLink));
    mLink.reset();
}

void MuxManager::OpenConnection()
{
    // An attempt in progress, an open link or a pending close makes this call do nothing; a failed
    // HTTP attempt may be started afresh, again with TCP first.
    if (mState != Closed && mState != HttpFailed)
        return;
    if (mListener == nullptr)
        LogWarningTo(gLogNetwork, "MuxManager::OpenConnection: Warning, no callback listener set!");
    // Missing settings are logged but do not stop the attempt.
    if (mTcpPort < 0)
        LogErrorTo(gLogNetwork, "MuxManager::OpenConnection: Error, no server tcp port set");
    if (mHttpPort < 0)
        LogErrorTo(gLogNetwork, "MuxManager::OpenConnection: Error, no server http port set");
    if (mServerIndex.IsEmpty())
        LogErrorTo(gLogNetwork, "MuxManager::OpenConnection: Error, no server index set");
    if (mServerName.IsEmpty())
        LogErrorTo(gLogNetwork, "MuxManager::OpenConnection: Error, no server name set");
    DropLink();
    mState = TcpOpening;
    mLink = MakeTcpLink();
    mLink->SetListener(mListener);
    mLink->SetServer(mServerName, mTcpPort, mServerIndex);
    mLink->Open(mEncrypted);
}

void MuxManager::Update(double time)
{
    if (!mLink)
        return;
    mInLinkUpdate = true;
    mLink->Update(time);
    mInLinkUpdate = false;
    mRetired.clear();
    // A callback during the link's update may have dropped it through CloseConnection or
    // DestroyConnection.
    if (!mLink)
        return;
    const int32_t linkState = mLink->GetState();
    const bool ended = linkState == MuxConnection::LinkClosed || linkState == MuxConnection::LinkClosing ||
                       linkState == MuxConnection::LinkBad;
    switch (mState) {
    case Closed:
        LogInfoTo(gLogNetwork, "MuxManager: TCP connection was closed.");
        break;
    case TcpOpening:
        if (linkState == MuxConnection::LinkOpen) {
            mState = TcpOpen;
            LogInfoTo(gLogNetwork, "MuxManager: TCP connection opened");
        } else if (ended) {
            if (linkState == MuxConnection::LinkClosed)
                LogInfoTo(gLogNetwork, "MuxManager: TCP connection closed");
            if (linkState != MuxConnection::LinkBad)
                LogInfoTo(gLogNetwork, "MuxManager: TCP connection closing");
            else
                LogErrorTo(gLogNetwork, "Muxmanager: ERROR, TCP, bad connection");
            // TCP ended before opening, so the same server name and index are tried over HTTP on
            // the HTTP port. The listener is handed to the new link as well.
            mLink->Destroy();
            mLink.reset();
            mState = HttpOpening;
            mLink = MakeHttpLink();
            mLink->SetListener(mListener);
            mLink->SetServer(mServerName, mHttpPort, mServerIndex);
            mLink->Open(mEncrypted);
        }
        break;
    case HttpOpening:
        if (linkState == MuxConnection::LinkOpen) {
            mState = HttpOpen;
            LogInfoTo(gLogNetwork, "MuxManager: HTTP connection opened");
        } else if (ended) {
            if (linkState == MuxConnection::LinkClosed)
                LogInfoTo(gLogNetwork, "MuxManager: HTTP connection closed");
            if (linkState != MuxConnection::LinkBad)
                LogInfoTo(gLogNetwork, "MuxManager: HTTP connection closing");
            else
                LogErrorTo(gLogNetwork, "MuxManager: ERROR, HTTP, bad connection");
            // State and mLink are settled before Destroy, so a call back into the manager finds no
            // link and may open a new one. The local pointer deletes the old link at the end of
            // this block.
            mState = HttpFailed;
            std::unique_ptr<MuxConnection> link = std::move(mLink);
            link->Destroy();
        }
        break;
    case Closing:
        // CloseConnection only asks for the close; the link is kept and updated until it reports
        // closed. A link that goes bad meanwhile is destroyed and counts as closed too.
        if (linkState == MuxConnection::LinkClosed) {
            mState = Closed;
            mLink.reset();
        } else if (linkState == MuxConnection::LinkBad) {
            mState = Closed;
            std::unique_ptr<MuxConnection> link = std::move(mLink);
            link->Destroy();
        }
        break;
    // In TcpOpen and HttpOpen nothing is done about the link's state: the fallback to HTTP applies
    // while opening, and an open link stays in place until CloseConnection or DestroyConnection.
    default:
        break;
    }
}

void MuxManager::CloseConnection()
{
    if (!mLink)
        return;
    // A bad link is destroyed at once instead of going through Closing. The state is Closed before
    // the listener is told, so the listener may call OpenConnection from within the callback.
    if (mLink->GetState() == MuxConnection::LinkBad) {
        mLink->Destroy();
        DropLink();
        mState = Closed;
        if (mListener != nullptr)
            mListener->OnConnectionClosed();
        return;
    }
    mLink->Close();
    mState = Closing;
}

void MuxManager::DestroyConnection()
{
    if (mLink)
        mLink->Destroy();
    DropLink();
    mState = Closed;
}

MuxConnection* MuxManager::GetConnection() const
{
    // Links that are opening, closing or bad are returned too, so the caller must check the state.
    // The manager keeps ownership, and the pointer is good only until the link is dropped.
    return mLink && mLink->GetState() != MuxConnection::LinkClosed ? mLink.get() : nullptr;
}

} // namespace Ro3
