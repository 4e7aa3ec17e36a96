/*
 * Runs a short Python script over the database and returns the text it leaves in rows.txt. The
 * database path, the query and the output path travel as arguments, so none of them needs quoting
 * inside the script.
 */
#include "support/DatabaseRows.h"

#include "support/ProgramRun.h"
#include "support/TempFolder.h"

#include <fstream>
#include <iterator>

namespace Ro3Test {

std::string DatabaseRows(const std::string& database, const std::string& query)
{
    TempFolder folder;
    std::ofstream(folder.Path() + "query.py")
        << "import sqlite3, sys\n"
           "try:\n"
           "    rows = sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchall()\n"
           "    text = ' '.join(':'.join(str(value) for value in row) for row in rows)\n"
           "except sqlite3.Error as error:\n"
           "    text = 'error: %s' % error\n"
           "open(sys.argv[3], 'w').write(text)\n";
    RunProgramInFolder("/usr/bin/python3", {folder.Path() + "query.py", database, query, folder.Path() + "rows.txt"},
                       folder.Path(), {});
    // Without a rows.txt the result is empty, just as for a query that selects no rows.
    std::ifstream in(folder.Path() + "rows.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace Ro3Test
