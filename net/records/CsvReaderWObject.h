#pragma once
// The base of the records that read one row of a server answer: comma-separated
// fields, nested records in round brackets. Each record takes its fields from
// the tokens in a fixed order in its ReadLine, which starts with SetLine.
#include "core/objects/Object.h"
#include "core/text/BracketTokenizer.h"

#include <memory>
#include <string>

namespace Ro3 {

class CsvReaderWObject : public Object {
    RO3_DECLARE_RTTI
public:
    CsvReaderWObject();
    ~CsvReaderWObject() override;

    // Reads the record's fields from one row; false only when SetLine fails.
    virtual bool ReadLine(const std::wstring& text);
    // Replaces the tokenizer with a new one over the text (separator ",",
    // brackets "(" and ")"; one pair around the whole text is dropped).
    bool SetLine(const std::wstring& text);

protected:
    // The current tokenizer; null before the first SetLine.
    BracketTokenizer* GetTokenizer() const { return mTokenizer.get(); }

private:
    std::unique_ptr<BracketTokenizer> mTokenizer;
};

} // namespace Ro3
