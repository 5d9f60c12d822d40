// lotarun: runs the processing chain on a project from the command line.
#include <signal.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "chainrun/chain.h"
#include "text/encoding.h"
#include "text/file_names.h"
#include "text/version.h"

namespace {

namespace fs = std::filesystem;
using lota::chainrun::ChainOptions;
using lota::chainrun::ChainResult;
using lota::chainrun::Step;
using lota::chainrun::StepRun;

// The same value RunChain's ExitStatus gives a refused project directory.
constexpr int kUsageError = 2;

const char* const kHelp = R"(Usage: lotarun [OPTION]... PROJECT/LOTA.EIN
  or:  lotarun [OPTION]... PROJECT
Runs the adjustment chain on the project whose control file is LOTA.EIN: lotasort, then
passes of lotaein, lotamain, lotadatr (free networks only) and lotaaus until lotaaus ends
the iteration. Every program runs in the project directory; the programs are taken from
$LOTA_PROGRAM_DIR, else from the directory of lotarun.

Before the chain, results that a run cut off while putting them in place left
are put in place from its commit record (.lota-commit); then the intermediate
files the chain programs write (solver files, pass files, point exchange files,
solver results) and the temporary files (.NAME.new) of a run cut off before that
are deleted from the project directory, except any that the control file or its
include files name; after success the intermediate files again, and PKTNIV.DAT
and PMAT0.$. The root, the home directory,
the program directory, the user's data directory and any directory above them are
refused as project directories.

Options:
  -k, --keep       leave the intermediate files of a successful run in place
  -h, --help       show this help and exit
      --version    show the version and exit

Each step and pass is shown on standard error. When a step fails the chain stops,
every file stays in place, and lotarun prints the message of the failed step and the
listing to read (LOTAMAIN.LST is also printed).

Exit status: 0 when the chain succeeded; otherwise the exit code of the failed
program (128 + signal number when a signal ended it) or, when it could not be
started, its start error (2 not found, 3 directory not found, 5 no access,
8 out of memory, 11 not an executable); 2 for a bad command line or a refused
project directory; 9 when a commit record cannot be completed.
)";

std::string Quoted(const std::string& arg) {
  // An argument is printed bare only when non-empty and free of blanks, quotes, backslash, '$' and
  // '`'.
  if (!arg.empty() && arg.find_first_of(" \t'\"\\$`") == std::string::npos) return arg;
  std::string out = "'";
  for (char c : arg) {
    // A single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'; an empty argument becomes ''.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

std::string Seconds(double s) {
  char buf[32];
  // Two decimals, e.g. 1.234 becomes "1.23 s".
  std::snprintf(buf, sizeof buf, "%.2f s", s);
  return buf;
}


// The listing as text for the terminal: Windows-1252 to UTF-8, CR dropped.
std::string ListingText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A missing listing gives an empty text, and the frame around it is still printed.
  if (!in) return {};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string text = lota::DecodeTextLine(bytes.str());
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\r') out += c;
  }
  // The last line is ended so that the closing marker starts on a line of its own.
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out;
}

struct CommandLine {
  bool help = false;
  bool version = false;
  bool keep = false;
  std::vector<std::string> operands;
  // Non-empty marks a bad command line; AnswerWithoutChain tests it before help and version.
  std::string error;
};

CommandLine Parse(int argc, char** argv) {
  CommandLine cl;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A lone "-", any word not starting with '-' and everything after "--" are operands.
    if (options_done || a.size() < 2 || a[0] != '-') {
      cl.operands.push_back(a);
    } else if (a == "--") {
      options_done = true;
    } else if (a == "-h" || a == "--help") {
      cl.help = true;
    } else if (a == "--version") {
      cl.version = true;
    } else if (a == "-k" || a == "--keep") {
      cl.keep = true;
    } else {
      cl.error = "unrecognized option '" + a + "'";
      // The first unknown option ends parsing, even when -h came before it.
      return cl;
    }
  }
  // With help or version, the operand count is not checked, so "lotarun --help a b" prints the
  // help.
  if (cl.help || cl.version) return cl;
  if (cl.operands.empty()) cl.error = "missing project (PROJECT/LOTA.EIN or PROJECT)";
  else if (cl.operands.size() > 1) cl.error = "extra operand '" + cl.operands[1] + "'";
  return cl;
}

// The project directory named by the operand, or an empty path and `error` set.
fs::path ProjectDirectory(const std::string& operand, std::string& error) {
  std::error_code ec;
  const fs::path given(operand);
  // A directory operand is used as it is; any other operand must be named LOTA.EIN in any case.
  if (fs::is_directory(given, ec)) return fs::absolute(given, ec);
  if (lota::AsciiUpper(given.filename().string()) != "LOTA.EIN") {
    error = "'" + operand + "' is neither a project directory nor its control file LOTA.EIN";
    return {};
  }
  fs::path dir = given.parent_path();
  // A bare "lota.ein" has an empty parent, which stands for the current directory.
  if (dir.empty()) dir = ".";
  if (!fs::is_directory(dir, ec)) {
    error = "'" + dir.string() + "' is not a directory";
    return {};
  }
  // Made absolute because ChainOptions requires an absolute project directory.
  return fs::absolute(dir, ec);
}

// Answers --help, --version and a bad command line; returns the exit code, or -1 when the chain
// is to run.
int AnswerWithoutChain(const CommandLine& cl) {
  if (!cl.error.empty()) {
    std::cerr << "lotarun: " << cl.error << "\nTry 'lotarun --help' for more information.\n";
    return kUsageError;
  }
  if (cl.help) {
    std::cout << kHelp;
    return 0;
  }
  if (cl.version) {
    std::cout << "lotarun " << lota::kVersionText << "\n";
    return 0;
  }
  return -1;
}

// Shows every step on standard error: the pass when a new one begins, the command line when the
// step starts, and how it ended. `shown_pass` must live as long as the chain runs.
void ShowSteps(ChainOptions& options, int& shown_pass) {
  // shown_pass starts at 0, the pass of lotasort, so the first "pass" line appears at the first
  // lotaein.
  options.on_step_start = [&shown_pass](const StepRun& run) {
    if (run.pass != shown_pass) {
      shown_pass = run.pass;
      std::cerr << "lotarun: pass " << run.pass << "\n";
    }
    std::string line = "lotarun: ";
    line += Quoted(run.program.string());
    for (const auto& a : run.args) {
      line += ' ';
      line += Quoted(a);
    }
    // endl flushes, so the command is shown before the program starts writing to the same stream.
    std::cerr << line << std::endl;
  };
  options.on_step_end = [](const StepRun& run) {
    std::cerr << "lotarun: " << lota::chainrun::ProgramName(run.step);
    // A step that never started has no meaningful exit code, and a failed wait stores its errno
    // there, so these two cases are reported apart.
    if (!run.result.Started()) {
      std::cerr << " not started: errno " << run.result.start_errno << ", start error " << run.result.start_error;
    } else if (run.result.wait_errno != 0) {
      std::cerr << " not waited for: errno " << run.result.wait_errno;
    } else {
      std::cerr << " ended with " << run.result.exit_code;
    }
    std::cerr << " after " << Seconds(run.result.seconds) << std::endl;
  };
}

// As system() does: SIGINT and SIGQUIT from the terminal end the running program (which gets
// the default dispositions back), while lotarun stays to report the step they ended.
void IgnoreTerminalSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Only the two terminal signals are ignored, and only once the chain is about to run.
  sigaction(SIGINT, &ignore, nullptr);
  sigaction(SIGQUIT, &ignore, nullptr);
}

// Time per program, in chain order, one line each; `total` gets the sum.
std::string ProgramTimes(const ChainResult& result, double& total) {
  // The fixed order keeps the report in chain order; steps are summed per program over all passes.
  const Step order[] = {Step::kSort, Step::kPreprocess, Step::kSolve, Step::kDatum, Step::kPostprocess};
  std::string times;
  total = 0.0;
  for (Step step : order) {
    int count = 0;
    double seconds = 0.0;
    for (const auto& run : result.steps) {
      if (run.step != step) continue;
      ++count;
      seconds += run.result.seconds;
    }
    total += seconds;
    // A program that never ran, such as lotadatr in a network that is not free, gets no line, e.g.
    // two lotamain runs of 3.0 and 2.5 s give "  lotamain 5.50 s (2x)".
    if (count > 0) {
      times += "  ";
      times += lota::chainrun::ProgramName(step);
      times += ' ';
      times += Seconds(seconds);
      times += " (";
      times += std::to_string(count);
      times += "x)\n";
    }
  }
  return times;
}

void ReportSuccess(const ChainResult& result, const fs::path& project) {
  double total = 0.0;
  const std::string times = ProgramTimes(result, total);
  std::cerr << "lotarun: chain finished after " << result.passes << (result.passes == 1 ? " pass" : " passes")
            << " in " << Seconds(total) << ":\n"
            << times;
  // The listing names are looked up in the project directory through ResolveName.
  std::cerr << "lotarun: listings " << lota::ResolveName(project, "LOTA.VDA").string() << " and "
            << lota::ResolveName(project, "LOTA.NDA").string() << "\n";
}

// The listing to read first (when the failed step asks for it), the message, the start error and
// where the listing is.
void ReportFailure(const ChainResult& result) {
  // These two failures come before any step, so there is no listing to show or name.
  if (result.refused || result.unfinished_commit) {
    std::cerr << "lotarun: " << result.message << "\n";
    return;
  }
  if (result.show_listing_first) {
    std::cerr << "----- " << result.listing.filename().string() << " -----\n"
              << ListingText(result.listing) << "----- end of " << result.listing.filename().string() << " -----\n";
  }
  std::cerr << result.message << "\n";
  if (result.start_error != 0) {
    // The chain stops at the failing step, so the last StepRun is the one that did not start; an
    // unmapped errno prints an empty text.
    const std::string_view text = lota::chainrun::StartErrorTextForErrno(result.steps.back().result.start_errno);
    std::cerr << lota::AsciiUpper(lota::chainrun::ProgramName(result.failed_step)) << ": " << text << "\n";
  }
  std::error_code ec;
  std::cerr << "lotarun: read " << result.listing.string()
            << (fs::exists(result.listing, ec) ? "" : " (not written)") << "\n";
}

int Run(int argc, char** argv) {
  const CommandLine cl = Parse(argc, argv);
  // Any non-negative code means help, version or a usage error was answered and nothing else runs.
  if (const int code = AnswerWithoutChain(cl); code >= 0) return code;
  std::string error;
  const fs::path project = ProjectDirectory(cl.operands[0], error);
  if (project.empty()) {
    std::cerr << "lotarun: " << error << "\n";
    return kUsageError;
  }

  ChainOptions options;
  options.project_dir = project;
  options.program_dir = lota::ProgramDirectory();
  options.keep_intermediate = cl.keep;
  // shown_pass lives in this frame, which lasts until RunChain returns, as the callbacks require.
  int shown_pass = 0;
  ShowSteps(options, shown_pass);
  IgnoreTerminalSignals();

  std::cerr << "lotarun: project " << project.string() << "\n";
  const ChainResult result = lota::chainrun::RunChain(options);
  if (!result.ok) {
    ReportFailure(result);
    return result.ExitStatus();
  }
  ReportSuccess(result, project);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The C locale keeps number formatting and character handling independent of the environment.
  std::setlocale(LC_ALL, "C");
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lotarun: unexpected error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "lotarun: unexpected error\n");
  }
  // Reached only after an exception; 1 distinguishes it from a usage error.
  return 1;
}
