#include "chainrun/chain.h"

#include <system_error>

#include "chainrun/clean_up.h"
#include "text/file_commit.h"
#include "text/file_names.h"

namespace lota::chainrun {

std::string_view ProgramName(Step step) {
  switch (step) {
    case Step::kSort: return "lotasort";
    case Step::kPreprocess: return "lotaein";
    case Step::kSolve: return "lotamain";
    case Step::kDatum: return "lotadatr";
    case Step::kPostprocess: return "lotaaus";
  }
  return "";
}

std::string_view ModuleName(Step step) {
  switch (step) {
    case Step::kSort: return "LOTASORT";
    case Step::kPreprocess: return "LOTAEIN";
    case Step::kSolve: return "LOTAMAIN";
    case Step::kDatum: return "LOTADATR";
    case Step::kPostprocess: return "LOTAAUS";
  }
  return "";
}

std::string_view ListingName(Step step) {
  switch (step) {
    case Step::kSort: return "LOTA.SRT";
    case Step::kPreprocess: return "LOTA.VDA";
    case Step::kSolve:
    case Step::kDatum: return "LOTAMAIN.LST";
    case Step::kPostprocess: return "LOTA.NDA";
  }
  return "";
}

std::string FailureMessage(Step step, int error, int exit_code) {
  const std::string head = "Fehler " + std::to_string(error) + " in Modul " + std::string(ModuleName(step));
  const std::string code = " ExitCode: " + std::to_string(exit_code);
  switch (step) {
    case Step::kSort: return head + ", Fehlerhinweise in LOTA.SRT beachten.";
    case Step::kPreprocess: return head + code + ". Fehlerhinweise in LOTA.VDA beachten.";
    case Step::kSolve:
    case Step::kDatum: return head + code;
    case Step::kPostprocess: return head + code + ". Fehlerhinweise in LOTA.NDA beachten.";
  }
  return head;
}

int ChainResult::ExitStatus() const {
  if (ok) return 0;
  if (refused) return 2;
  if (unfinished_commit) return 9;
  if (start_error != 0) return start_error;
  return exit_code != 0 ? exit_code : 1;
}

namespace {

class ChainRun {
 public:
  explicit ChainRun(const ChainOptions& options) : options_(options), project_(options.project_dir) {
    std::error_code ec;
    programs_ = fs::absolute(options.program_dir, ec);
    if (ec) programs_ = options.program_dir;
  }

  ChainResult Run() {
    if (const auto why = ProjectDirectoryRefusal(project_, GuardedDirectoriesFor(programs_))) {
      result_.refused = true;
      result_.message = RefusedDirectoryMessage(project_) + "\n" + *why;
      return Finish();
    }
    // The results of a run that was cut off between its renames are completed before anything
    // reads the project (and before the clean-up, which deletes temporary files left without a
    // record).
    if (std::string error; !CompleteInterruptedCommit(project_, error)) {
      result_.unfinished_commit = true;
      result_.message = error;
      return Finish();
    }
    CleanUpBeforeChain(project_);

    const std::string control = (project_ / "LOTA.ein").string();
    const std::string sorted = (project_ / "LOTA.srt").string();

    if (!Execute(Step::kSort, 0, {control})) return Finish();

    for (int pass = 1;; ++pass) {
      result_.passes = pass;
      std::vector<std::string> ein_args{sorted};
      if (pass > 1) ein_args.emplace_back("NUL");
      if (!Execute(Step::kPreprocess, pass, ein_args)) return Finish();

      // lotamain's message shows its own exit code, never one left over from an earlier step.
      last_exit_code_ = 0;
      if (!Execute(Step::kSolve, pass, {})) return Finish();

      std::error_code ec;
      if (fs::exists(project_ / "NFREI.A", ec)) {
        if (!Execute(Step::kDatum, pass, {})) return Finish();
      }

      if (!Execute(Step::kPostprocess, pass, {sorted}, /*another_pass_code=*/2)) return Finish();
      if (last_exit_code_ != 2) break;
    }

    result_.ok = true;
    if (!options_.keep_intermediate) CleanUpAfterChain(project_);
    return Finish();
  }

 private:
  // Runs one step; false when the chain has to stop. `another_pass_code`, when not 0, is an exit
  // code that counts as success.
  bool Execute(Step step, int pass, std::vector<std::string> args, int another_pass_code = 0) {
    StepRun run;
    run.step = step;
    run.pass = pass;
    run.program = FindProgram(programs_, ProgramName(step));
    run.args = std::move(args);
    if (options_.on_step_start) options_.on_step_start(run);
    run.result = StartAndWait(run.program, run.args, project_);
    // A program that did not start leaves the last exit code as it was.
    if (run.result.Started()) last_exit_code_ = run.result.exit_code;
    if (options_.on_step_end) options_.on_step_end(run);
    result_.steps.push_back(run);

    const bool ok = run.result.Started() &&
                    (run.result.exit_code == 0 || (another_pass_code != 0 && run.result.exit_code == another_pass_code));
    if (ok) return true;
    result_.failed_step = step;
    result_.start_error = run.result.start_error;
    result_.exit_code = run.result.Started() ? run.result.exit_code : last_exit_code_;
    result_.message = FailureMessage(step, result_.start_error, result_.exit_code);
    // lotasort writes its hints under exactly that name; "LOTA.srt", the sorted file, differs only
    // in case and must not be found in its place.
    result_.listing = step == Step::kSort ? project_ / ListingName(step)
                                          : ResolveName(project_, std::string(ListingName(step)));
    result_.show_listing_first = step == Step::kSolve || step == Step::kDatum;
    return false;
  }

  ChainResult Finish() { return std::move(result_); }

  const ChainOptions& options_;
  fs::path project_;
  fs::path programs_;
  int last_exit_code_ = 0;
  ChainResult result_;
};

}  // namespace

ChainResult RunChain(const ChainOptions& options) { return ChainRun(options).Run(); }

}  // namespace lota::chainrun
