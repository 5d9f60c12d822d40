// The command line of lotatabl and its window-free mode:
//
//   lotatabl [<table file>]        the viewer window (a file dialog without a file)
//   lotatabl --csv <table file>    the whole table as CSV on standard output, rows in ID order
//   lotatabl --help | --version    on standard output
//
// Exit codes of the CSV mode: 0 written, 1 the file is missing, locked, damaged or no table of
// the suite (message on standard error), 2 a bad command line (usage on standard error).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace lota::tabl {

struct CommandLine {
  enum class Mode { kWindow, kCsv, kHelp, kVersion, kBad };
  Mode mode = Mode::kBad;
  std::string file;  // the table file; empty in the window mode without one
};

// The arguments after the program name. "--" ends the options, so a file may start with '-'.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string UsageText();
std::string VersionText();  // "lotatabl a.b.c.d"

// The CSV mode: writes the table to `out`, messages to `err`; gives the exit code.
int RunCsvCommand(const std::string& file, std::ostream& out, std::ostream& err);

}  // namespace lota::tabl
