// Starting an outside program and waiting for it to end.
//
// The program gets an argument vector (never a command line, never a shell), the given working
// directory, stdin from /dev/null, the caller's environment and stdout/stderr, no other open file
// descriptors, and default signal dispositions with nothing blocked. The wait has no time-out.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lota::chainrun {

namespace fs = std::filesystem;

struct StartResult {
  // 0 when the program was started; otherwise the start-error code of the failed start (see
  // StartErrorCode), never 0.
  int start_error = 0;
  // The errno of the failed start, 0 when it started.
  int start_errno = 0;
  // The program's exit status; 128 + signal number when a signal ended it; the errno of the
  // failed wait when waiting failed (never 0 then). Meaningless when the start failed.
  int exit_code = 0;
  // The errno of a failed wait, 0 when the wait succeeded.
  int wait_errno = 0;
  // Wall time from the start to the end of the wait, seconds.
  double seconds = 0.0;

  bool Started() const { return start_error == 0; }
  bool Succeeded() const { return start_error == 0 && exit_code == 0; }
};

struct StartOptions {
  // When not empty, the program's stdout and stderr go to this file (created or truncated)
  // instead of the caller's.
  fs::path output;
};

// Starts `program` (a path; it is not looked up in PATH) with `args` (argv[1] on) in
// `working_dir` (the caller's when empty) and waits for it to end. A wait interrupted by a
// signal is resumed.
StartResult StartAndWait(const fs::path& program, const std::vector<std::string>& args,
                         const fs::path& working_dir, const StartOptions& options = {});

// The start-error code for the errno of a failed start: ENOENT 2, ENOTDIR 3, EACCES and EPERM 5,
// ENOMEM 8, ENOEXEC 11, ELIBBAD 20; any other errno is its own code.
int StartErrorCode(int errno_value);

// The German text of a start-error code ("" for a code without text). Code 0 has a text of its
// own: it is what the report of a program that started but failed shows.
std::string_view StartErrorText(int code);

// The text for the errno of a failed start: the text of its code when the errno is one of the
// mapped ones, "" otherwise (an unmapped errno keeps its number but never borrows a text).
std::string_view StartErrorTextForErrno(int errno_value);

// The report of a single outside program that failed: "<CAPTION>: " followed by the text of the
// failed start, or by the text of code 0 when the program ran and ended with a non-zero code.
std::string ProgramFailureText(std::string_view caption, const StartResult& result);

// The program `name` in `dir`: `dir/name` when that exists, else `dir/name.exe` when that
// exists, else `dir/name` (so a failed start reports the plain name).
fs::path FindProgram(const fs::path& dir, std::string_view name);

}  // namespace lota::chainrun
