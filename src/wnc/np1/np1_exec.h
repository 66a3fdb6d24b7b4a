/*
 * Running the scripts and programs the N+1 programs start by name.  Every command is
 * an argument vector run with fork/exec (never a shell line); the program path is a
 * system path and is resolved through the root prefix.
 */
#ifndef QUOR_WNC_NP1_NP1_EXEC_H
#define QUOR_WNC_NP1_NP1_EXEC_H

#include <string>
#include <vector>

/* Runs argv and waits.  Returns the wait status (as system() does) or -1 when the
 * program could not be started.  With quiet, the program's standard output goes to
 * /dev/null. */
int np1_run(const std::vector<std::string>& argv, bool quiet = false);

/* Starts argv in the background without waiting for it (no zombie is left).  With
 * report, the caller logs "Forking command: <program>" and, when the program cannot be
 * run, "Could not exec process with <program>. errno: <n>(<text>)" (the started process
 * itself logs nothing before its exec: a lock another thread held at the fork would
 * never be released there). */
bool np1_spawn(const std::vector<std::string>& argv, bool report = false);

/* The exit code of a wait status, -1 when the program did not exit normally. */
int np1_exit_code(int status);

/* argv joined with blanks, for log lines. */
std::string np1_cmd_text(const std::vector<std::string>& argv);

#endif
