#pragma once
// Reads rows of a local server's sqlite3 database (the game server's), as
// the tests check what a whole-program run left there.
#include <string>

namespace Ro3Test {

// The rows the query selects, in its order, each row's values joined by ':'
// and the rows by ' ' ("ann:1:2 bob:3:4"); "error: ..." when it cannot be read.
std::string DatabaseRows(const std::string& database, const std::string& query);

} // namespace Ro3Test
