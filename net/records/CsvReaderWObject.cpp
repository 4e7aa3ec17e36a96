/*
 * Gives a record a fresh tokenizer over its row; the base ReadLine stops there, and derived
 * records then take their fields from it in order.
 */
#include "net/records/CsvReaderWObject.h"

namespace Ro3 {

RO3_IMPLEMENT_RTTI(CsvReaderWObject, "Ro3::Menu.CsvReaderWObject", Object);
RO3_REGISTER_FACTORY(CsvReaderWObject);

CsvReaderWObject::CsvReaderWObject() = default;

CsvReaderWObject::~CsvReaderWObject() = default;

bool CsvReaderWObject::ReadLine(const std::wstring& text)
{
    return SetLine(text);
}

bool CsvReaderWObject::SetLine(const std::wstring& text)
{
    mTokenizer = std::make_unique<BracketTokenizer>(text, L',', L'(', L')');
    return true;
}

} // namespace Ro3
