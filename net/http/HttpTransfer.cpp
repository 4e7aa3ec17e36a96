#include "net/http/HttpTransfer.h"

#include "net/http/HTTPConnection.h"

namespace Ro3 {

HttpTransfer::HttpTransfer(HTTPConnection* connection, const String& body)
    : mConnection(connection), mOwnsConnection(false), mDeferredSend(false), mDone(false)
{
    if (mConnection != nullptr)
        mConnection->Send(body);
}

HttpTransfer::HttpTransfer(HTTPConnection* connection, const String& body, bool deferredSend, bool ownsConnection)
    : mConnection(connection), mOwnsConnection(ownsConnection), mDeferredSend(deferredSend), mDone(false)
{
    if (mConnection == nullptr)
        return;
    if (mDeferredSend)
        mDeferredBody = body;
    else
        mConnection->Send(body);
}

HTTPConnection* HttpTransfer::MakeConnection(const String& host, int32_t port, const String& path,
                                             const String& proxyHost, int32_t proxyPort)
{
    auto* connection = new HTTPConnection(false, true);
    connection->SetServer(host, port, path);
    if (!proxyHost.IsEmpty())
        connection->SetProxy(proxyHost, proxyPort);
    return connection;
}

HttpTransfer::HttpTransfer(const String& host, int32_t port, const String& path, const String& body,
                           const String& proxyHost, int32_t proxyPort)
    : HttpTransfer(MakeConnection(host, port, path, proxyHost, proxyPort), body, true, true)
{
}

HttpTransfer::~HttpTransfer()
{
    if (mConnection == nullptr)
        return;
    if (mOwnsConnection) {
        mConnection->Close();
        delete mConnection;
    } else if (!mDone && mConnection->GetState() == HTTPConnection::Sent) {
        mConnection->Close();
    }
}

bool HttpTransfer::IsDone()
{
    if (mConnection == nullptr)
        return true;
    if (mDone)
        return true;
    if (mDeferredSend) {
        if (mConnection->GetState() != HTTPConnection::Opened && mConnection->GetState() != HTTPConnection::Sent &&
            mConnection->GetState() != HTTPConnection::Error) {
            mConnection->PollConnect();
            if (mConnection->GetState() == HTTPConnection::Error)
                return mDone = true;
            return mDone;
        }
        if (mConnection->GetState() == HTTPConnection::Opened) {
            mDeferredSend = false;
            mConnection->Send(mDeferredBody);
            return mDone;
        }
    }
    if (mConnection->GetState() == HTTPConnection::Error)
        return true;
    if (mConnection->Receive(mData))
        mDone = true;
    return mDone;
}

bool HttpTransfer::IsFailed() const { return mConnection == nullptr || mConnection->GetState() == HTTPConnection::Error; }

const uint8_t* HttpTransfer::GetData() const { return mData.empty() ? nullptr : mData.data(); }

int32_t HttpTransfer::GetSize() const { return static_cast<int32_t>(mData.size()); }

std::vector<uint8_t> HttpTransfer::TakeData()
{
    std::vector<uint8_t> data;
    data.swap(mData);
    return data;
}

int32_t HttpTransfer::GetStatusCode() const { return mConnection != nullptr ? mConnection->GetStatusCode() : 0; }

std::wstring HttpTransfer::GetErrorText() const
{
    return mConnection != nullptr ? mConnection->GetErrorText() : std::wstring();
}

int32_t HttpTransfer::GetReceivedSize() const { return mConnection != nullptr ? mConnection->GetReceivedSize() : 0; }

int32_t HttpTransfer::GetContentLength() const { return mConnection != nullptr ? mConnection->GetContentLength() : 0; }

} // namespace Ro3
