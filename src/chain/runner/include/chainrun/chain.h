// The processing chain: from the control file LOTA.EIN of a project to its listings.
//
//   1. clean-up of the project directory (files with extension ".A" and files without extension)
//   2. lotasort <proj>/LOTA.ein
//   3. pass 1, 2, ...:
//        lotaein <proj>/LOTA.srt          (from pass 2 on with the further argument NUL)
//        lotamain
//        lotadatr                         only when NFREI.A exists in the project directory
//        lotaaus <proj>/LOTA.srt          exit code 2: another pass; 0: done
//   4. clean-up again, then PKTNIV.DAT and PMAT0.$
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
  fs::path project_dir;  // holds LOTA.EIN; made absolute before use
  bool keep_intermediate = false;  // skip the clean-up after success
  // Called before each step starts (result still empty) and after it has ended.
  std::function<void(const StepRun&)> on_step_start;
  std::function<void(const StepRun&)> on_step_end;
};

struct ChainResult {
  bool ok = false;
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
  // code, or its start error when it did not start (never 0 on failure).
  int ExitStatus() const;
};

// The message of a failed step, `error` being the start error (0 when the program ran) and
// `exit_code` the last exit code.
std::string FailureMessage(Step step, int error, int exit_code);

ChainResult RunChain(const ChainOptions& options);

}  // namespace lota::chainrun
