#pragma once
// Replaces the running application's tokens in a text. The string table asks it
// after every reference it expands; the application supplies it.
#include <string>

namespace Ro3 {

class TokenReplacer {
public:
    virtual ~TokenReplacer() = default;
    virtual void ReplaceTokensWide(std::wstring& text) = 0;
};

} // namespace Ro3
