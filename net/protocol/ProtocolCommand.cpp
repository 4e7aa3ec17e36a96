/*
 * Builds a command's request from keys and values and reads the answer from a second packet. The
 * constructor gets both packets from the host's protocol and adds the command word first; callers
 * then add parameters, and GetRequestData encodes them. SetResponseData must decode the answer
 * before OnServerResponse parses it and hands the command to its owner state. Both packets are
 * null when no host or protocol existed at construction, and the methods here check for that.
 */
#include "net/protocol/ProtocolCommand.h"

#include "app/modes/Mode.h"
#include "app/modes/StateMachineState.h"
#include "app/modes/StateManager.h"
#include "core/containers/Array.h"
#include "core/system/Log.h"
#include "core/system/LogCategories.h"
#include "core/text/TextConversion.h"
#include "net/protocol/NetworkEvents.h"
#include "net/protocol/NetworkHost.h"
#include "net/protocol/Protocol.h"
#include "net/protocol/ProtocolPacket.h"

#include <algorithm>
#include <climits>
#include <cwctype>

namespace Ro3 {

RO3_IMPLEMENT_RTTI(ProtocolCommand, "Ro3.ProtocolCommand", RttiObject);

int32_t ParseDecimalInt(const std::wstring& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) {
        negative = text[i] == L'-';
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // One past INT_MAX is kept so that -2147483648 stays reachable, and clamping at each digit
        // keeps a long number from overflowing 64 bits. "-99999999999" gives -2147483648,
        // "99999999999" gives 2147483647.
        if (value > int64_t(INT_MAX) + 1)
            value = int64_t(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int32_t>(value);
}

ProtocolCommand::ProtocolCommand(StateMachineState* owner, const String& name) { Init(owner, name); }

ProtocolCommand::ProtocolCommand(const String& name) { Init(nullptr, name); }

ProtocolCommand::~ProtocolCommand() = default;

void ProtocolCommand::Init(StateMachineState* owner, const String& name)
{
    mOwner = owner;
    mName = name;
    mFailed = false;
    NetworkHost* host = GetNetworkHost();
    Protocol* protocol = host != nullptr ? host->GetProtocol() : nullptr;
    if (protocol != nullptr) {
        mRequest.reset(protocol->CreatePacket());
        mResponse.reset(protocol->CreatePacket());
    }
    // Comes after the packets are made, since without a request packet the value is dropped. The
    // qualified name runs this class's own version even if a derived class overrides AddParam.
    ProtocolCommand::AddParam(String("command"), name);
    mErrorCode = 0;
}

void ProtocolCommand::CopyFrom(const RttiObject& /*other*/) {}

// The error state is not copied, and a packet keeps its contents when the other command has no
// such packet.
void ProtocolCommand::Assign(const ProtocolCommand& other)
{
    mOwner = other.mOwner;
    mName = other.mName;
    if (mRequest && other.mRequest)
        mRequest->Assign(*other.mRequest);
    if (mResponse && other.mResponse)
        mResponse->Assign(*other.mResponse);
}

void ProtocolCommand::SetOwner(StateMachineState* owner) { mOwner = owner; }

bool ProtocolCommand::AddParam(const String& key, int64_t value)
{
    String text;
    StringFormat(text, "%lld", static_cast<long long>(value));
    return AddParam(key, text);
}

bool ProtocolCommand::AddParam(const String& key, int32_t value)
{
    String text;
    StringFormat(text, "%d", value);
    return AddParam(key, text);
}

bool ProtocolCommand::AddParam(const String& key, const String& value)
{
    if (mRequest)
        mRequest->SetNarrow(key, value);
    return true;
}

bool ProtocolCommand::AddParam(const String& key, const std::wstring& value)
{
    if (mRequest)
        mRequest->Set(key, value);
    return true;
}

bool ProtocolCommand::ParseResponse()
{
    if (!GetValueInt("errorcode", mErrorCode))
        return false;
    if (mErrorCode == 0)
        return true;
    // A failure without "errormessage" still sets the failed flag but answers false, so
    // OnServerResponse does not hand it to the owner; "errorurl" is optional.
    const bool hasMessage = GetValue("errormessage", mErrorMessage);
    if (hasMessage)
        GetValue("errorurl", mErrorUrl);
    mFailed = true;
    return hasMessage;
}

bool ProtocolCommand::OnServerResponse()
{
    if (!ParseResponse()) {
        LogErrorTo(gLogNetwork, "ProtocolCommand::OnServerResponse() could not parse response");
        return false;
    }
    if (mOwner != nullptr && mOwner->GetStateManager() != nullptr) {
        Mode* mode = dynamic_cast<Mode*>(mOwner->GetStateManager()->GetOwner());
        StateMachineState* top = mode != nullptr ? mode->GetTopState() : nullptr;
        // Compares types, not addresses, so another state of the owner's type on top also passes.
        // The owner is dereferenced here and must still exist when the answer arrives. A failure
        // that came with a message is handed over too; the handler tells it by IsFailed.
        if (top != nullptr && top->IsDerived(mOwner->GetType())) {
            ProtocolResponseEvent event(this);
            mOwner->HandleEvent(&event);
            return true;
        }
    }
    LogInfoTo(gLogNetwork, "ProtocolCommand::OnServerResponse() not the active state! (no ResponseEvent propagated). command=%s",
              mName.GetText());
    return false;
}

void ProtocolCommand::GetRequestData(std::vector<uint8_t>& out) const
{
    if (!mRequest) {
        LogErrorTo(gLogNetwork, "ProtocolCommand::GetRequestData() mpRequestPacket == NULL!");
        return;
    }
    mRequest->Encode(out);
}

bool ProtocolCommand::SetResponseData(const std::vector<uint8_t>& in)
{
    if (!mResponse) {
        LogErrorTo(gLogNetwork, "ProtocolCommand::SetResponseData() mpResponsePacket == NULL!");
        return false;
    }
    return mResponse->Decode(in);
}

const String& ProtocolCommand::GetName() const { return mName; }

void ProtocolCommand::SetFailed(bool flag) { mFailed = flag; }

bool ProtocolCommand::IsFailed() const { return mFailed; }

bool ProtocolCommand::GetValue(const String& key, std::wstring& out) const
{
    // Asking HasKey first tells a missing key from an empty value. For a missing key out stays
    // untouched, so a caller can preset a default.
    if (!mResponse || !mResponse->HasKey(key))
        return false;
    out = mResponse->GetValue(key);
    return true;
}

bool ProtocolCommand::GetValueInt(const String& key, int32_t& out) const
{
    std::wstring text;
    if (!GetValue(key, text))
        return false;
    out = ParseDecimalInt(text);
    return true;
}

bool ProtocolCommand::GetValueString(const String& key, String& out) const
{
    std::wstring text;
    if (!GetValue(key, text))
        return false;
    WideToAsciiString(out, text);
    return true;
}

int32_t ProtocolCommand::GetColumnCount() const
{
    if (!mResponse)
        return 0;
    // An unanswered command holds no values at all: no columns, not a negative count.
    return std::max(0, mResponse->GetValueCount() - mResponse->GetNamedCount());
}

std::wstring ProtocolCommand::GetColumn(int32_t index) const
{
    // Without a response packet the count is 0, so this check also guards the access below. With 5
    // values, 2 of them named, there are 3 columns, and column 0 is the value at index 2.
    if (index < 0 || index >= GetColumnCount())
        return std::wstring();
    return mResponse->GetValueAt(index + mResponse->GetNamedCount());
}

String ProtocolCommand::GetColumnString(int32_t index) const
{
    String out;
    WideToAsciiString(out, GetColumn(index));
    return out;
}

// A column out of range reads as empty text and so gives 0, the same as a real 0.
int32_t ProtocolCommand::GetColumnInt(int32_t index) const { return ParseDecimalInt(GetColumn(index)); }

void ProtocolCommand::CollectKeys(Array<String>& keys) const
{
    if (!mResponse)
        return;
    for (int32_t i = 0; i < mResponse->GetKeyCount(); ++i) {
        const String& key = mResponse->GetKey(i);
        if (key == "errorcode" || key == "errormessage" || key == "errorurl")
            continue;
        // Adds to what the array already holds; a duplicate key is added once per occurrence.
        keys.Append(key);
    }
}

} // namespace Ro3
