// The processing chain: from the control file LOTA.EIN of a project to its listings.
//
//   0. the project directory is checked: a directory that is not a project's (the root, the home
//      directory, the program directory, the user's data directory, one above them, or a relative
//      or empty path) is refused before anything is touched
//   1. a commit of an earlier run that was cut off between its renames is completed (see
//      CompleteInterruptedCommit in text/file_commit.h); when that fails, nothing else runs
//   2. clean-up of the project directory (the intermediate files of the chain and temporary files
//      of a run cut off before its commit, see clean_up.h)
//   3. lotasort <proj>/LOTA.ein
//   4. pass 1, 2, ...:
//        lotaein <proj>/LOTA.srt          (from pass 2 on with the further argument NUL)
//        lotamain
//        lotadatr                         only when NFREI.A exists in the project directory
//        lotaaus <proj>/LOTA.srt          exit code 2: another pass; 0: done
//   5. clean-up again, then PKTNIV.DAT and PMAT0.$
//
// Every program runs with the project directory as its working directory; the caller's own
// working directory is never changed. The first failing step stops the chain and leaves every
// file in place, so that the listing named in the message can be read. There is no bound on the
// number of passes: lotaaus decides when the iteration ends.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "chainrun/directory_guard.h"
#include "chainrun/start_and_wait.h"

namespace lota::chainrun {

namespace fs = std::filesystem;

enum class Step { kSort, kPreprocess, kSolve, kDatum, kPostprocess };

// The program file name of a step ("lotasort", ...) and its name in messages ("LOTASORT", ...).
std::string_view ProgramName(Step step);
std::string_view ModuleName(Step step);

// The listing that tells why a step failed: LOTA.SRT, LOTA.VDA, LOTAMAIN.LST (lotamain and
// lotadatr) or LOTA.NDA.
std::string_view ListingName(Step step);

struct StepRun {
  Step step = Step::kSort;
  int pass = 0;  // 0 for lotasort, else the pass number
  fs::path program;
  std::vector<std::string> args;
  StartResult result;  // filled in when the step has ended
};

struct ChainOptions {
  fs::path program_dir;  // where lotasort, lotaein, ... are
  fs::path project_dir;  // holds LOTA.EIN; must be absolute
  bool keep_intermediate = false;  // skip the clean-up after success
  // Called before each step starts (result still empty) and after it has ended.
  std::function<void(const StepRun&)> on_step_start;
  std::function<void(const StepRun&)> on_step_end;
};

struct ChainResult {
  bool ok = false;
  // The project directory was refused; nothing ran and nothing was deleted. The message then
  // has two lines: "Projektverzeichnis <dir> ist nicht zulässig." and the reason.
  bool refused = false;
  // A commit record in the project directory could not be completed; nothing ran. The message
  // is the one line that names the file and the reason.
  bool unfinished_commit = false;
  int passes = 0;  // passes begun
  std::vector<StepRun> steps;  // every step run, in order

  // On failure: the failing step, the error of its start (0 when it ran), the last exit code as
  // the message shows it, the German message and the listing to read.
  Step failed_step = Step::kSort;
  int start_error = 0;
  int exit_code = 0;
  std::string message;
  fs::path listing;
  // True when the listing is to be shown to the user before the message (lotamain, lotadatr).
  bool show_listing_first = false;

  // The code a command-line caller ends with: 0 on success, else the failing program's exit
  // code, or its start error when it did not start (never 0 on failure); 2 for a refused project
  // directory, as for a bad command line; 9 for a commit record that could not be completed.
  int ExitStatus() const;
};

// The message of a failed step, `error` being the start error (0 when the program ran) and
// `exit_code` the last exit code.
std::string FailureMessage(Step step, int error, int exit_code);

ChainResult RunChain(const ChainOptions& options);

}  // namespace lota::chainrun
