#pragma once
// A shader runtime without a graphics device: tests declare parameters, and the
// fake records every value set, connection made and error asked for.
#include "platform/ShaderRuntime.h"

#include <map>
#include <vector>

namespace Ro3 {

class FakeShaderRuntime : public ShaderRuntime {
public:
    struct Parameter {
        std::string name;
        std::string semantic;
        std::string typeName;
        ShaderValueType type = ShaderValueType::Other;
        std::vector<float> floats;
        std::vector<int32_t> ints;
        int32_t arraySize = 0;
        std::vector<Handle> elements;
        Handle connectedTo = 0;
        int32_t setCount = 0;
        bool destroyed = false;
    };

    // A new parameter; typeName defaults to a name derived from the type.
    Handle AddParameter(const std::string& name, ShaderValueType type, const std::string& semantic = "",
                        const std::string& typeName = "");
    // An array parameter whose elements are new parameters of elementType.
    Handle AddArrayParameter(const std::string& name, ShaderValueType elementType, int32_t elements,
                             const std::string& semantic = "");
    // The next call that sets, reads or connects a parameter fails with this error.
    void FailNextCall(const std::string& error, const std::string& listing = "");
    // Null for an unknown handle.
    const Parameter* Find(Handle parameter) const;

    bool TakeError(std::string& error, std::string& listing) override;
    ShaderValueType GetParameterType(Handle parameter) override;
    std::string GetParameterTypeName(Handle parameter) override;
    std::string GetParameterName(Handle parameter) override;
    std::string GetParameterSemantic(Handle parameter) override;
    void SetFloats(Handle parameter, const float* values, int32_t count) override;
    void SetInt(Handle parameter, int32_t value) override;
    void SetMatrixRowMajor(Handle parameter, const float* values) override;
    void SetArraySize(Handle parameter, int32_t size) override;
    Handle GetArrayElement(Handle parameter, int32_t index) override;
    void ConnectParameter(Handle from, Handle to) override;
    void DisconnectParameter(Handle parameter) override;
    void DestroyParameter(Handle parameter) override;

private:
    // The live parameter, or null after recording an error for the call.
    Parameter* Use(Handle parameter);

    std::map<Handle, Parameter> mParameters;
    Handle mNextHandle = 1;
    std::string mPendingFailure;
    std::string mPendingListing;
    std::string mError;
    std::string mListing;
};

} // namespace Ro3
