/*
 * Turns the program's arguments into one mode and an optional file, and runs the window-free CSV
 * mode. ParseCommandLine gives back its default kBad result at the first problem it meets, so the
 * caller sees one bad mode for every kind of mistake. RunCsvCommand loads the table, writes it in
 * ID order and maps each failure to exit code 1.
 */
#include "lotatabl/command_line.h"

#include "lotatabl/csv.h"
#include "lotatabl/table_data.h"
#include "text/version.h"

namespace lota::tabl {

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  // --help and --version count only as the sole argument; among other arguments they fall to the
  // unknown-option branch and make the line bad.
  if (args.size() == 1 && args[0] == "--help") {
    line.mode = CommandLine::Mode::kHelp;
    return line;
  }
  if (args.size() == 1 && args[0] == "--version") {
    line.mode = CommandLine::Mode::kVersion;
    return line;
  }
  bool csv = false;
  bool options_done = false;
  std::vector<std::string> files;
  for (const std::string& arg : args) {
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg == "--csv") {
      if (csv) return line;  // twice
      csv = true;
    } else if (!options_done && !arg.empty() && arg[0] == '-') {
      return line;  // an option this program does not have
    } else {
      files.push_back(arg);
    }
  }
  // More than one file, or an empty name, is bad; no file at all is the window mode, which then
  // opens its file dialog.
  if (files.size() > 1 || (files.size() == 1 && files[0].empty())) return line;
  if (csv && files.empty()) return line;
  line.mode = csv ? CommandLine::Mode::kCsv : CommandLine::Mode::kWindow;
  if (!files.empty()) line.file = files[0];
  return line;
}

std::string UsageText() {
  return "usage: lotatabl [<table file>]\n"
         "       lotatabl --csv <table file>\n"
         "       lotatabl --help | --version\n"
         "  Shows a result table of the adjustment (KooTABLE.DB, STRTABLE.DB, ... of a project\n"
         "  directory; the name is found without regard to case) in a window: sorting by a click\n"
         "  on a column title, a filter by point number, the other tables of the project, copy\n"
         "  and CSV export.\n"
         "  --csv  writes the whole table as CSV (UTF-8, comma-separated, \".\" as decimal point,\n"
         "         rows in ID order) to standard output and ends: exit 0 done, 1 when the file is\n"
         "         missing, locked, damaged or no result table, 2 on a bad command line.\n";
}

std::string VersionText() { return std::string("lotatabl ") + kVersionText; }

int RunCsvCommand(const std::string& file, std::ostream& out, std::ostream& err) {
  TableData data;
  std::string error;
  if (!LoadTable(file, data, error)) {
    err << "lotatabl: " << error << '\n';
    return 1;
  }
  const std::vector<std::uint32_t> rows = IdOrder(data);
  WriteCsv(data, rows, out);
  // Flushing first makes a failed write, such as a closed pipe or a full disk, show in the stream
  // state before the exit code is chosen.
  out.flush();
  if (!out) {
    err << "lotatabl: die Tabelle kann nicht ausgegeben werden\n";
    return 1;
  }
  return 0;
}

}  // namespace lota::tabl
