#pragma once
// One server command: its word, the mode state that sent it (its owner), the
// request and answer packets made by the application's protocol, and the
// failure the server reported. Commands with answers override ParseResponse.
#include "core/objects/RttiObject.h"
#include "core/text/String.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Ro3 {

class ProtocolPacket;
class StateMachineState;
template <class T> class Array;

class ProtocolCommand : public RttiObject {
    RO3_DECLARE_RTTI
public:
    ProtocolCommand(StateMachineState* owner, const String& name);
    explicit ProtocolCommand(const String& name);
    ~ProtocolCommand() override;
    ProtocolCommand(const ProtocolCommand&) = delete;
    ProtocolCommand& operator=(const ProtocolCommand&) = delete;

    void CopyFrom(const RttiObject& other) override;
    // Copies owner and name and the packets' contents.
    virtual void Assign(const ProtocolCommand& other);
    virtual void SetOwner(StateMachineState* owner);
    // The AddParam operations append to the request packet and answer true.
    virtual bool AddParam(const String& key, int64_t value);
    virtual bool AddParam(const String& key, int32_t value);
    virtual bool AddParam(const String& key, const String& value);
    virtual bool AddParam(const String& key, const std::wstring& value);
    // Parses the answer and hands this command to its owner as a response event
    // when the owner's state is on top of its mode; true when it was handed over.
    virtual bool OnServerResponse();
    // The base reads "errorcode" (false when missing), and for a failure
    // "errormessage" and "errorurl"; true when the answer was read.
    virtual bool ParseResponse();
    virtual void GetRequestData(std::vector<uint8_t>& out) const;
    virtual bool SetResponseData(const std::vector<uint8_t>& in);
    virtual const String& GetName() const;
    virtual void SetFailed(bool flag);
    virtual bool IsFailed() const;

    // Answer side, over the response packet.
    bool GetValue(const String& key, std::wstring& out) const;
    bool GetValueInt(const String& key, int32_t& out) const;
    bool GetValueString(const String& key, String& out) const;
    int32_t GetColumnCount() const;
    std::wstring GetColumn(int32_t index) const;
    String GetColumnString(int32_t index) const;
    int32_t GetColumnInt(int32_t index) const;
    // Every answer key except "errorcode", "errormessage" and "errorurl".
    void CollectKeys(Array<String>& keys) const;

    StateMachineState* GetOwner() const { return mOwner; }
    ProtocolPacket* GetRequestPacket() const { return mRequest.get(); }
    ProtocolPacket* GetResponsePacket() const { return mResponse.get(); }
    int32_t GetErrorCode() const { return mErrorCode; }
    void SetErrorCode(int32_t code) { mErrorCode = code; }
    const std::wstring& GetErrorMessage() const { return mErrorMessage; }
    void SetErrorMessage(const std::wstring& message) { mErrorMessage = message; }
    const std::wstring& GetErrorUrl() const { return mErrorUrl; }

protected:
    void Init(StateMachineState* owner, const String& name);

private:
    String mName;
    StateMachineState* mOwner;
    std::unique_ptr<ProtocolPacket> mRequest;
    std::unique_ptr<ProtocolPacket> mResponse;
    bool mFailed;
    int32_t mErrorCode;
    std::wstring mErrorMessage;
    std::wstring mErrorUrl;
};

// The decimal integer at the start of the text (blanks and a sign may lead); 0
// when there is none, clamped to the 32-bit range.
int32_t ParseDecimalInt(const std::wstring& text);

} // namespace Ro3
