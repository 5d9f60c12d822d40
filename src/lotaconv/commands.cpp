/*
 * Dispatches the lotaconv command line to its converters. kSubcommands is the one table that both
 * UsageText and RunLotaconv walk: the first argument picks a row by name, and the remaining
 * arguments go to that row's run function, which parses its own options and returns an exit code.
 * Each parser treats "--" as the end of options and answers unknown dash arguments and empty
 * arguments with the usage text. Messages go to the error stream prefixed "lotaconv: ", and
 * summaries go to the output stream.
 */
#include "lotaconv/commands.h"

#include <filesystem>

#include "conversions/cadastral_export.h"
#include "conversions/measurement_files.h"
#include "conversions/set_means.h"
#include "text/file_names.h"
#include "text/run_clock.h"
#include "text/version.h"

namespace lota::conv {

namespace fs = std::filesystem;

namespace {

// The row order is the order of the usage lines and of the help sections. The edbs description
// carries the exit codes shared by qzv and alk because the descriptions print one after another.
constexpr Subcommand kSubcommands[] = {
    {"satzmittel", "satzmittel [-p PROJECT] FILE.RLF...",
     "      Set means of the total-station recordings, in the order given. The limits come\n"
     "      from PROJECT/VIRURUV.PAR (the defaults of a new project when it is missing).\n"
     "      Writes Viruruv.LST and MESS.DAT into PROJECT (default: the current directory),\n"
     "      both replaced only when everything was written; when a field is no number the\n"
     "      run stops, the listing shows where, and MESS.DAT stays as it was.\n"
     "      Exit 0 when every station was reduced, 1 when a station failed a check, a file\n"
     "      had a bad line or could not be read, or an output could not be written.\n",
     &RunSetMeansCommand},
    {"spannmass", "spannmass FILE...",
     "      Converts each tape-measure file (lines \"number A B millimetres\") in place into\n"
     "      check-distance records (SK). A file already converted, with a line that is not\n"
     "      exactly four numbers, or that cannot be read stays unchanged; the others go on.\n"
     "      Exit 0 when every file was converted, 1 when any was refused.\n",
     &RunTapeMeasureCommand},
    {"qzv", "qzv LIST [-o FILE] [--project-number N]",
     "      QZVERM coordinate list from a coordinate list (.H, .KL, .KLH). Without -o it is\n"
     "      written beside LIST as <N>.QZV, N from --project-number or else from the first\n"
     "      line of AUFTRAG.DAT beside LIST.\n",
     &RunQzvermCommand},
    {"alk", "alk LIST [-o FILE]",
     "      ALK point file from a coordinate list; without -o LOTA.ALK beside LIST.\n",
     &RunAlkCommand},
    {"edbs", "edbs LIST [-o FILE]",
     "      EDBS file from a coordinate list; without -o the name of LIST with the\n"
     "      extension EDB. For qzv, alk and edbs: the coordinates are taken as the list\n"
     "      gives them; the file is replaced only when it was written completely.\n"
     "      Exit 0 when the file was written, 1 when it was not (the previous one stays).\n",
     &RunEdbsCommand},
};

// Every argument error ends here: the full usage goes to standard error, with exit 2.
int Usage(std::ostream& err) {
  err << UsageText();
  return kExitUsage;
}

// Only a lone --help or -h counts. Next to other arguments it is handled as an unknown option.
bool WantsHelp(std::span<const std::string> args) {
  return args.size() == 1 && (args[0] == "--help" || args[0] == "-h");
}

}  // namespace

std::span<const Subcommand> Subcommands() { return kSubcommands; }

std::string UsageText() {
  std::string text = "usage:";
  bool first = true;
  for (const Subcommand& sub : kSubcommands) {
    // The first synopsis follows "usage:" on the same line, and later ones are indented to line up
    // under it.
    text += first ? " lotaconv " : "       lotaconv ";
    text += sub.synopsis;
    text += '\n';
    first = false;
  }
  text += "       lotaconv --help | --version\n";
  text += "  Converters of field data and of coordinate lists, for scripts and batch work.\n";
  for (const Subcommand& sub : kSubcommands) {
    text += "  ";
    text += sub.name;
    text += '\n';
    text += sub.description;
  }
  text += "  Usage errors print this text on standard error and exit 2.\n";
  return text;
}

std::string VersionText() { return std::string("lotaconv ") + kVersionText; }

// Top-level --help and --version work only as the sole argument. "lotaconv satzmittel --help"
// prints the same general usage on standard output with exit 0 and does not run the converter.
int RunLotaconv(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return Usage(err);
  if (WantsHelp(args)) {
    out << UsageText();
    return kExitDone;
  }
  if (args.size() == 1 && args[0] == "--version") {
    out << VersionText() << '\n';
    return kExitDone;
  }
  for (const Subcommand& sub : kSubcommands) {
    if (args[0] == sub.name) {
      if (WantsHelp(args.subspan(1))) {
        out << UsageText();
        return kExitDone;
      }
      return sub.run(args.subspan(1), out, err);
    }
  }
  // An unknown first argument, including an option, gets the usage on standard error.
  return Usage(err);
}

int RunSetMeansCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  fs::path project = ".";
  std::vector<fs::path> files;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg == "-p") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return Usage(err);
      project = args[++i];
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      return Usage(err);
    } else if (arg.empty()) {
      return Usage(err);
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.empty()) return Usage(err);

  SetMeanLimits limits;
  std::string error;
  // Only kBad stops the run. Any other result goes on with limits as ReadSetMeanLimits left them.
  if (ReadSetMeanLimits(ResolveName(project, "VIRURUV.PAR"), limits, error) == LimitsFile::kBad) {
    err << "lotaconv: " << error << '\n';
    return kExitProblems;
  }
  // The computation's messages are printed before writing, so they appear even when WriteSetMeans
  // fails.
  const SetMeansOutcome outcome = ComputeSetMeans(files, limits, RunClock::Now());
  for (const std::string& message : outcome.messages) err << "lotaconv: " << message << '\n';
  if (!WriteSetMeans(project, outcome, error)) {
    err << "lotaconv: " << error << '\n';
    return kExitProblems;
  }
  // This problem note goes to standard error, and the count summary below still goes to standard
  // output.
  if (outcome.failed_stations > 0 || outcome.error_lines > 0) {
    err << "lotaconv: " << outcome.failed_stations << " Standpunkte nicht reduziert, "
        << outcome.error_lines << " Fehlermeldungen; siehe " << (project / kListingName).string()
        << '\n';
  }
  out << outcome.stations << " Standpunkte, davon " << outcome.failed_stations
      << " nicht reduziert; " << outcome.error_lines << " Fehlermeldungen in "
      << (project / kListingName).string() << '\n';
  if (outcome.stopped) out << "MESS.DAT unverändert\n";
  return outcome.AllReduced() ? kExitDone : kExitProblems;
}

int RunTapeMeasureCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  std::vector<fs::path> files;
  bool options_done = false;
  for (const std::string& arg : args) {
    if (!options_done && arg == "--") {
      options_done = true;
    } else if ((!options_done && arg.size() > 1 && arg[0] == '-') || arg.empty()) {
      return Usage(err);
    } else {
      files.emplace_back(arg);
    }
  }
  if (files.empty()) return Usage(err);
  int converted = 0;
  int refused = 0;
  // Each file is handled on its own. A refusal is counted and reported, and the loop goes on, so
  // exit 1 means at least one file was refused.
  for (const fs::path& file : files) {
    const TapeMeasureOutcome outcome = ConvertTapeMeasureFile(file);
    if (outcome.result == TapeMeasureResult::kConverted) {
      ++converted;
      continue;
    }
    ++refused;
    std::string message = outcome.message;
    // An already converted file gets a message naming the file, which replaces the outcome's own
    // message.
    if (outcome.result == TapeMeasureResult::kAlreadyConverted) {
      message = file.string() + ": Datei wurde bereits umgesetzt!";
    }
    err << "lotaconv: " << message << '\n';
  }
  out << converted << " Dateien umgesetzt, " << refused << " unverändert\n";
  return refused == 0 ? kExitDone : kExitProblems;
}

namespace {

// The shared parser of qzv, alk and edbs accepts exactly one LIST and an optional -o.
// --project-number is accepted only for kQzverm; for alk or edbs it falls through to the usage
// error.
int RunExport(ExportKind kind, std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  fs::path list;
  fs::path output;
  std::string project_number;
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool option = !options_done && arg.size() > 1 && arg[0] == '-';
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (option && arg == "-o") {
      if (i + 1 >= args.size() || args[i + 1].empty()) return Usage(err);
      output = args[++i];
    } else if (option && arg == "--project-number" && kind == ExportKind::kQzverm) {
      if (i + 1 >= args.size() || args[i + 1].empty()) return Usage(err);
      project_number = args[++i];
    } else if (option || arg.empty() || !list.empty()) {
      return Usage(err);
    } else {
      list = arg;
    }
  }
  if (list.empty()) return Usage(err);
  // Without -o, DefaultExportPath derives the output from the list. When it fails, its error is
  // printed and the exit is 1 before anything is exported.
  if (output.empty()) {
    std::string error;
    const auto path = DefaultExportPath(kind, list, project_number, error);
    if (!path) {
      err << "lotaconv: " << error << '\n';
      return kExitProblems;
    }
    output = *path;
  }
  const ExportOutcome outcome = ExportCoordinateList(kind, list, output);
  // Skipped entries are reported even when the file is written, and they do not change the exit
  // code.
  for (const std::string& skipped : outcome.skipped) err << "lotaconv: " << skipped << '\n';
  if (!outcome.written) {
    err << "lotaconv: " << outcome.message << '\n';
    return kExitProblems;
  }
  if (!outcome.message.empty()) out << outcome.message << '\n';
  return kExitDone;
}

}  // namespace

// Each wrapper binds RunExport to one export kind so that it fits the run pointer of a table row.
int RunQzvermCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  return RunExport(ExportKind::kQzverm, args, out, err);
}

int RunAlkCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  return RunExport(ExportKind::kAlk, args, out, err);
}

int RunEdbsCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  return RunExport(ExportKind::kEdbs, args, out, err);
}

}  // namespace lota::conv
