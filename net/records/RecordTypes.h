#pragma once
// Type records of server records that no class of the program has: the narrow
// twin of the row reader and the old tournament record. Object files and the
// script bridge may still name them.
#include "core/objects/Rtti.h"
#include "net/records/CsvReaderWObject.h"

namespace Ro3 {

const Rtti& CsvReaderObjectType();
const Rtti& TournamentInfoType();

} // namespace Ro3
