#pragma once
// Type records of server records: the narrow twin of the row reader, which no
// class of the program has, and the tournament record's (TournamentInfo).
// Object files and the script bridge may name them.
#include "core/objects/Rtti.h"
#include "net/records/CsvReaderWObject.h"

namespace Ro3 {

const Rtti& CsvReaderObjectType();
const Rtti& TournamentInfoType();

} // namespace Ro3
