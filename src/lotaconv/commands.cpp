#include "lotaconv/commands.h"

#include <filesystem>

#include "conversions/measurement_files.h"
#include "conversions/set_means.h"
#include "text/file_names.h"
#include "text/run_clock.h"
#include "text/version.h"

namespace lota::conv {

namespace fs = std::filesystem;

namespace {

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
};

int Usage(std::ostream& err) {
  err << UsageText();
  return kExitUsage;
}

bool WantsHelp(std::span<const std::string> args) {
  return args.size() == 1 && (args[0] == "--help" || args[0] == "-h");
}

}  // namespace

std::span<const Subcommand> Subcommands() { return kSubcommands; }

std::string UsageText() {
  std::string text = "usage:";
  bool first = true;
  for (const Subcommand& sub : kSubcommands) {
    text += first ? " lotaconv " : "       lotaconv ";
    text += sub.synopsis;
    text += '\n';
    first = false;
  }
  text += "       lotaconv --help | --version\n";
  text += "  Converters of raw field data, for scripts and batch work.\n";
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
  if (ReadSetMeanLimits(ResolveName(project, "VIRURUV.PAR"), limits, error) == LimitsFile::kBad) {
    err << "lotaconv: " << error << '\n';
    return kExitProblems;
  }
  const SetMeansOutcome outcome = ComputeSetMeans(files, limits, RunClock::Now());
  for (const std::string& message : outcome.messages) err << "lotaconv: " << message << '\n';
  if (!WriteSetMeans(project, outcome, error)) {
    err << "lotaconv: " << error << '\n';
    return kExitProblems;
  }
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
  for (const fs::path& file : files) {
    const TapeMeasureOutcome outcome = ConvertTapeMeasureFile(file);
    if (outcome.result == TapeMeasureResult::kConverted) {
      ++converted;
      continue;
    }
    ++refused;
    std::string message = outcome.message;
    if (outcome.result == TapeMeasureResult::kAlreadyConverted) {
      message = file.string() + ": Datei wurde bereits umgesetzt!";
    }
    err << "lotaconv: " << message << '\n';
  }
  out << converted << " Dateien umgesetzt, " << refused << " unverändert\n";
  return refused == 0 ? kExitDone : kExitProblems;
}

}  // namespace lota::conv
