// The batch mode: the command line read, the job run, the protocol printed.
#include "lotapost/batch.h"

#include <optional>
#include <vector>

#include "lotapost/job.h"
#include "lotapost/settings.h"
#include "text/file_names.h"
#include "text/version.h"

namespace lota::lotapost {

// The usage text ends in a line feed; the window program prints it after its own usage line.
const char kBatchUsage[] =
    "Aufruf: lotapost --batch [--input-type 0|1|2|3] ANSCHLUSSPUNKTE RECHENPLAN.RPL\n"
    "                 [--output-type 0|1|3] [--class 1|2] [--title TEXT] [-o VERZEICHNIS]\n";

namespace {

// Only the exact decimal text of an allowed value matches, so "01" and " 1" are refused.
std::optional<int> Choice(const std::string& text, std::initializer_list<int> allowed) {
  for (int v : allowed)
    if (text == std::to_string(v)) return v;
  return std::nullopt;
}

}  // namespace

int RunBatch(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  std::optional<int> input_type, output_type, lgs;
  std::optional<std::string> title;
  std::optional<fs::path> dir;
  std::vector<std::string> files;
  auto bad = [&](const std::string& why) {
    err << why << "\n" << kBatchUsage;
    return 2;
  };
  std::size_t i = 0;
  // A leading "--batch" is skipped, so callers may pass the arguments with or without it.
  if (i < args.size() && args[i] == "--batch") ++i;
  bool options = true;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options && a == "--") {
      options = false;
      continue;
    }
    // Every option here takes a value, and the next argument is used even if it starts with "-". A
    // lone "-" counts as a file name, and only the first "--" ends the options.
    if (options && !a.empty() && a[0] == '-' && a.size() > 1) {
      if (i + 1 >= args.size()) return bad("Wert fehlt nach " + a);
      const std::string& v = args[++i];
      if (a == "--input-type") {
        input_type = Choice(v, {0, 1, 2, 3});
        if (!input_type) return bad("Unbekannter Eingabetyp " + v);
      } else if (a == "--output-type") {
        output_type = Choice(v, {0, 1, 3});
        if (!output_type) return bad("Unbekannter Ausgabetyp " + v);
      } else if (a == "--class") {
        lgs = Choice(v, {1, 2});
        if (!lgs) return bad("Unbekannte Lagegenauigkeitsklasse " + v);
      } else if (a == "--title") {
        title = v;
      } else if (a == "-o") {
        if (v.empty()) return bad("Leeres Ausgabeverzeichnis");
        dir = fs::path(v);
      } else {
        return bad("Unbekannte Option " + a);
      }
      continue;
    }
    files.push_back(a);
  }
  // Exactly two files, in order: the control points, then the plan.
  if (files.size() != 2) return bad("Anschlusspunktdatei und Rechenplan erwartet");

  // Class and title default to the settings file when there is one.
  if (!lgs || !title) {
    // The settings file is read only when the class or the title is missing from the command line.
    const IniFile ini = LoadSettingsFile(SettingsPath(), ProgramDirectory());
    if (!lgs) {
      const Settings s = SettingsFromIni(ini);
      // The class comes from the settings only when the LGS key is present; otherwise it is 1.
      lgs = ini.Get("Main", "LGS") ? s.lgs : 1;
    }
    if (!title) title = ini.Get("Main", "PROJBEZ").value_or("");
  }

  JobRequest request;
  request.control_points = files[0];
  request.input_type = input_type.value_or(-1);
  request.plan = files[1];
  request.lgs = *lgs;
  request.description = *title;
  request.version = kVersionText;
  // Without -o the output goes next to the plan. A plan given without a directory has an empty
  // parent, which is replaced by ".".
  fs::path out_dir = dir ? *dir : request.plan.parent_path();
  if (out_dir.empty()) out_dir = ".";
  request.outputs.check_tables_dir = out_dir;
  request.outputs.listing_dir = out_dir;
  request.outputs.points_type = output_type.value_or(kTypeList);
  request.outputs.points_file = PointsFileIn(out_dir, request.outputs.points_type);

  const JobOutcome outcome = RunJob(request);
  // The protocol goes to out and is flushed before the messages on err, so the two streams don't
  // interleave within one run.
  for (const ProtocolLine& line : outcome.run.protocol) out << line.text << "\n";
  out.flush();
  if (!outcome.message.empty()) err << outcome.message << "\n";
  // The record count is reported only for these two statuses.
  if (outcome.status == JobStatus::kComputed || outcome.status == JobStatus::kLineFailed)
    err << "Fertig " << outcome.written.records << " Datensätze geschrieben\n";
  return ExitCodeOf(outcome);
}

}  // namespace lota::lotapost
