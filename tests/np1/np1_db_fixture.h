/* Real SQLite files for the N+1 tests, in the agent's journal mode (the rollback journal
 * kept between transactions): databases of numbered rows, statements run on them, and a
 * writer killed inside a large commit so that its journal is left hot beside the file. */
#ifndef QUOR_TESTS_NP1_NP1_DB_FIXTURE_H
#define QUOR_TESTS_NP1_NP1_DB_FIXTURE_H

#include <sys/types.h>

#include <string>

namespace np1test {

/* Runs sql on the database file path; the first column of the last row it gave, or
 * "(error) ..." / "(cannot open)". */
std::string Sql(const std::string& path, const std::string& sql);

/* Writes a database of table t(id, v, pad): rows 1..rows with v = value, beside an empty
 * configuration table (NosCfgMark), so that it is installed as a configuration database.
 * False when it could not be made. */
bool MakeDatabase(const std::string& path, int rows, const std::string& value);

/* Writes at path a file of the given kind, as an install can be handed one: "sound" (as
 * MakeDatabase, 2000 rows of v = value), "empty" (no bytes), "table-less" (a database
 * without any table) or "written over" (a sound one whose pages after the first are
 * overwritten).  What the check of a database file says of it: "" for a sound one, else
 * the words of its reason; "(cannot make)" when it could not be written. */
std::string MakeInstallCandidate(const std::string& path, const std::string& kind,
                                 const std::string& value);

/* Runs a large transaction on path in a child process and kills it with SIGKILL once the
 * transaction's pages have reached the file (its journal beside it is then a hot one).
 * "" when done, else what went wrong. */
std::string KillInsideCommit(const std::string& path);

/* The size of a file, -1 when it does not exist. */
off_t SizeOf(const std::string& path);

}  // namespace np1test

#endif
