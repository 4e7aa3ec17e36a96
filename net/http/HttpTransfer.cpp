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

int32_t HttpTransfer::GetStatusCode() const { return mConnection != nullptr ? mConnection->GetStatusCode() : 0; }

std::wstring HttpTransfer::GetErrorText() const
{
    return mConnection != nullptr ? mConnection->GetErrorText() : std::wstring();
}

int32_t HttpTransfer::GetReceivedSize() const { return mConnection != nullptr ? mConnection->GetReceivedSize() : 0; }

int32_t HttpTransfer::GetContentLength() const { return mConnection != nullptr ? mConnection->GetContentLength() : 0; }

} // namespace Ro3
