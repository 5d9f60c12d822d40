// Reading the inputs of a job, writing its outputs, and the job as a whole.
#include "lotapost/job.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <system_error>

#include "records/alk_names.h"
#include "records/coordinate_list.h"
#include "tables/result_tables.h"
#include "tables/table_file.h"
#include "text/encoding.h"
#include "text/file_commit.h"
#include "text/file_names.h"
#include "text/number_format.h"
#include "text/run_clock.h"
#include "text/text_file.h"

namespace lota::lotapost {

namespace {

// Returns the index of the field with exactly that name in the descriptor, or -1 when no field has
// it.
int ColumnOf(const tables::TableDescriptor& d, std::string_view name) {
  for (std::size_t i = 0; i < d.fields.size(); ++i)
    if (d.fields[i].name == name) return static_cast<int>(i);
  return -1;
}

// Reads the points table as control points. Rows without a name or a position are skipped. An
// unreadable file and a table of another kind both give the same first message line. The second
// line is the reader's error, or, when the reader reported none, the file name with "keine
// Koordinatentabelle".
bool ReadPointTable(const fs::path& file, std::vector<Point>& points, std::string& message) {
  tables::TableFileContents contents;
  std::string error;
  if (!tables::ReadTableFile(file, contents, error) ||
      contents.table != tables::TableId::kPoints) {
    message = "Kann Anschlusspunktdatei nicht öffnen.\n";
    if (error.empty()) {
      message += file.string();
      message += ": keine Koordinatentabelle";
    } else {
      message += error;
    }
    return false;
  }
  const tables::TableDescriptor& d = tables::Describe(tables::TableId::kPoints);
  // The columns are looked up by name in the points table's descriptor, so the row loop below does
  // not depend on the order of the fields.
  const int pkt = ColumnOf(d, "PKT"), niv = ColumnOf(d, "NIV"), y = ColumnOf(d, "Y"),
            x = ColumnOf(d, "X"), ml = ColumnOf(d, "mL");
  for (std::size_t r = 0; r < contents.row_count; ++r) {
    const double py = contents.columns[y].numbers[r], px = contents.columns[x].numbers[r];
    const std::string& name = contents.columns[pkt].texts[r];
    // A row without a name or a position cannot serve as a control point.
    if (name.empty() || std::isnan(py) || std::isnan(px)) continue;
    Point p;
    p.name = name;
    const double code = contents.columns[niv].numbers[r];
    // A missing code (NaN) becomes 0; any other value is cut to an int.
    p.code = std::isnan(code) ? 0 : static_cast<int>(code);
    p.y = py;
    p.x = px;
    const double ml_mm = contents.columns[ml].numbers[r];
    // mL is stored in millimetres and compared in metres. For example, 25 mm gives 0.025 > 0.02,
    // so class 3; 20 mm gives exactly 0.02, so class 2; an empty mL also gives class 2.
    p.lgs = !std::isnan(ml_mm) && ml_mm / 1000.0 > 0.02 ? 3 : 2;
    p.status = kStatusControl;
    p.has_coordinates = true;
    points.push_back(std::move(p));
  }
  return true;
}

// Date and time as the suite's listings write them: "13.12.2026" and " 10.15".
void Today(std::string& date, std::string& time) {
  // Fills only the fields the caller left empty, so a given date or time is kept unchanged.
  const RunClock now = RunClock::Now();
  if (date.empty()) date = now.date;
  if (time.empty()) time = PasStr(now.time, 6, 2);
}

// A row of MLTABLE or STRKTRTable; the two differ only in the names of the end-point fields.
template <class Row>
Row CheckTableRow(const CheckRow& c, std::string Row::*first, std::string Row::*second) {
  Row r;
  r.ID = c.id;
  r.*first = c.p1;
  r.*second = c.p2;
  r.Sgem = c.measured;
  r.Sger = c.grid;
  r.vS = c.difference;
  r.Dzul = c.admissible;
  r.LG = c.lg;
  r.GF = c.exceeded;
  return r;
}

// The points the ALK point file takes: measurement-line points whose names hold neither "H" nor
// "T".
bool GoesToAlkFile(const Point& p) {
  // find_first_of matches either letter anywhere in the name, and the match is case-sensitive.
  // Points of any other status never go to the ALK file.
  return p.status == kStatusMeasurementLine && p.name.find_first_of("HT") == std::string::npos;
}

}  // namespace

std::optional<int> InputTypeOfFile(const fs::path& file) {
  // The extension is upper-cased first, so "plan.klh" gives ".KLH" and type 2. A name without a
  // known extension gives nullopt.
  const std::string ext = AsciiUpper(file.extension().string());
  if (ext == ".DB") return kTypeTable;
  if (ext == ".KL") return kTypeList;
  if (ext == ".KLH") return kTypeListHeights;
  if (ext == ".ASC") return kTypeAlk;
  return std::nullopt;
}

bool ReadControlPoints(const fs::path& file, int type, std::vector<Point>& points,
                       std::string& message) {
  // Cleared first, so every failing path leaves `points` empty. The list branch assigns only on
  // success.
  points.clear();
  switch (type) {
    case kTypeTable:
      return ReadPointTable(file, points, message);
    case kTypeList:
    case kTypeListHeights: {
      CoordinateList list;
      std::string error;
      if (ReadCoordinateList(file, list, error) != CoordinateListRead::kRead) {
        message = "Kann Anschlusspunktdatei nicht öffnen.\n" + error;
        return false;
      }
      std::optional<std::vector<Point>> read = ControlPointsFromList(list);
      if (!read) {
        message = "Kann Anschlusspunktdatei nicht verwenden: die Koordinatenliste vom Typ " +
                  std::to_string(list.header.type) + " enthält keine Lagekoordinaten.";
        return false;
      }
      points = std::move(*read);
      return true;
    }
    // The ALK file is opened only to show that it can be read. It yields no control points, so the
    // run starts with an empty list.
    case kTypeAlk: {
      TextReader reader;
      if (!reader.Open(file)) {
        message = "Kann Anschlusspunktdatei nicht öffnen.";
        return false;
      }
      return true;
    }
    default:
      message = "Unbekannter Dateityp " + std::to_string(type) + ".";
      return false;
  }
}

bool ReadPlanFile(const fs::path& file, std::vector<std::string>& lines, std::string& message) {
  lines.clear();
  TextReader reader;
  // A directory is refused even where opening it would succeed.
  if (!reader.Open(file) || fs::is_directory(file)) {
    message = "Kann Rechenplananweisungen nicht öffnen.";
    return false;
  }
  std::string line;
  while (reader.ReadLine(line)) lines.push_back(line);
  return true;
}

// Type 2 and unknown types give an empty path, which OutputTargets treats as "not written".
fs::path PointsFileIn(const fs::path& dir, int type) {
  switch (type) {
    case kTypeTable:
      return tables::TableFilePath(dir, tables::TableId::kPostPoints);
    case kTypeList:
      return ResolveName(dir, kListOutputName);
    case kTypeAlk:
      return ResolveName(dir, kAlkOutputName);
    default:
      return {};
  }
}

std::string ListTitle(const std::string& description, std::string date, std::string time) {
  Today(date, time);
  // The time carries its own leading blank, so " 10.15" becomes "-  10.15 Uhr." with two blanks.
  return description + " Berechnet: " + date + " - " + time + " Uhr.";
}

std::string CoordinateListText(const std::vector<Point>& points, const std::string& title) {
  // A count of six digits or more is set apart from the type, so that the line still reads as
  // type and count.
  std::string out = Format(points.size() > 99999 ? "2 %d" : "2%5d", {points.size()});
  out += " 0 0  100 100 1 9 0 0\n";
  out += title + "\n";
  out += "PUNKTNUMMER        NIV        Y           X   vY vX vP mY mX mP  A  B Phi ST\n";
  for (const Point& p : points) {
    // Each point is written with its name left-aligned in 16 columns and Y and X with three
    // decimals (millimetres). The status column is always written as NP.
    out += Format("%-16s %5d %11.3f %11.3f 0  0  0  0  0  0  0  0  0  NP\n",
                  {p.name, p.code, p.y, p.x});
  }
  return out;
}

std::string AlkPointFileText(const std::vector<Point>& points) {
  // The header line is followed by an underline of 89 '=' characters.
  std::string out =
      "NBZ     PAT   PNR    VAT   BOS BEV    LST LGS   KOR        KOH       HGB      S  "
      "Funktion\n";
  out += std::string(89, '=') + "\n";
  for (const Point& p : points) {
    if (!GoesToAlkFile(p)) continue;
    // The name from AlkPointName is cut into the NBZ, PAT and PNR columns: the first eight
    // characters, the ninth, and the last five (counted in UTF-8).
    const std::string name = AlkPointName(p.name, p.y, p.x);
    // The columns in order are: VAT the point's code, BOS 0, BEV +0.0, LST 100, LGS the point's
    // class, KOR Y, KOH X, HGB 0.000, S 0.
    out += Format("%8s %1s   %5s   %3.3d    0 +0.0    %3d %1d %11.3f %11.3f %8.3f  0  **FU0000\n",
                  {CopyText(name, 1, 8), CopyText(name, 9, 1), Utf8Right(name, 5), p.code, 100, p.lgs,
                   p.y, p.x, 0.0});
  }
  return out;
}

bool WriteOutputs(const RunResult& result, const OutputTargets& targets, WriteReport& report,
                  std::string& error) {
  // The report is reset first, so after a failure it holds no files and no count.
  report = WriteReport{};
  // The tables by directory: one set of new files per directory.
  std::map<fs::path, std::vector<tables::TableId>> table_dirs;
  if (!targets.check_tables_dir.empty()) {
    // The keys are normalized so that paths naming the same directory share one set of new table
    // files and one writer.
    auto& ids = table_dirs[targets.check_tables_dir.lexically_normal()];
    ids.push_back(tables::TableId::kMeasuringLines);
    ids.push_back(tables::TableId::kDistanceChecks);
  }
  const bool points_table = targets.points_type == kTypeTable && !targets.points_file.empty();
  if (points_table) {
    fs::path dir = targets.points_file.parent_path();
    // A bare file name puts the points table in the current directory.
    if (dir.empty()) dir = ".";
    table_dirs[dir.lexically_normal()].push_back(tables::TableId::kPostPoints);
  }

  std::vector<std::unique_ptr<tables::NewTableFiles>> table_sets;
  int records = 0;
  for (const auto& [dir, ids] : table_dirs) {
    auto files = std::make_unique<tables::NewTableFiles>();
    // Any return before the locking below leaves every existing file untouched, because only new
    // files under temporary names have been built so far.
    if (!files->Build(dir, ids, error)) return false;
    tables::ResultTablesWriter writer;
    if (!writer.Open(*files, ids, error)) return false;
    for (const tables::TableId id : ids) {
      bool ok = true;
      if (id == tables::TableId::kMeasuringLines) {
        using Row = tables::MeasuringLineRow;
        for (const CheckRow& c : result.measurement_lines) {
          // Once `ok` is false, the `&&` skips the remaining appends, so `error` keeps the first
          // failure.
          ok = ok && writer.Append(CheckTableRow(c, &Row::PA, &Row::PE), error);
        }
      } else if (id == tables::TableId::kDistanceChecks) {
        using Row = tables::DistanceCheckRow;
        for (const CheckRow& c : result.distance_checks) {
          ok = ok && writer.Append(CheckTableRow(c, &Row::P1, &Row::P2), error);
        }
      } else {
        // PostKooTABLE IDs run from 1 in the sorted order of new_points.
        int next = 0;
        for (const Point& p : result.new_points) {
          tables::PostPointRow row;
          row.ID = ++next;
          row.PKT = p.name;
          row.NIV = p.code;
          row.Y = p.y;
          row.X = p.x;
          row.LG = p.lgs;
          row.ST = p.status;
          ok = ok && writer.Append(row, error);
        }
        records = next;
      }
      if (!ok) return false;
    }
    if (!writer.Commit(error)) return false;
    // The set is kept until the install step; its new files are not in place yet.
    table_sets.push_back(std::move(files));
  }

  FileCommitSet texts;
  auto stage = [&](const fs::path& target, const std::string& text) {
    if (texts.StageText(target, text)) return true;
    error = "Kann " + target.string() + " nicht schreiben.";
    return false;
  };
  if (!targets.listing_dir.empty()) {
    std::string text;
    // The listing is the protocol text only; the red flags are dropped.
    for (const ProtocolLine& l : result.protocol) text += l.text + "\n";
    if (!stage(ResolveName(targets.listing_dir, kListingName), text)) return false;
  }
  if (targets.points_type == kTypeList && !targets.points_file.empty()) {
    if (!stage(targets.points_file, CoordinateListText(result.new_points, targets.list_title)))
      return false;
    records = static_cast<int>(result.new_points.size());
  } else if (targets.points_type == kTypeAlk && !targets.points_file.empty()) {
    if (!stage(targets.points_file, AlkPointFileText(result.new_points))) return false;
    // For the ALK file, only points that pass GoesToAlkFile are counted, matching the lines
    // AlkPointFileText writes.
    records = static_cast<int>(
        std::count_if(result.new_points.begin(), result.new_points.end(), GoesToAlkFile));
  }

  // Every table another program holds is waited for before anything is replaced.
  std::vector<StagedFile> renamed_first;
  // Every set is locked before any file is replaced. Each staged table file is paired with its
  // final path and handed to the text set's Prepare.
  for (const auto& files : table_sets) {
    if (!files->LockCurrent(error)) return false;
    for (const tables::TableId id : tables::kCoordinateToolTables) {
      const fs::path staged = files->NewFilePath(id);
      if (!staged.empty()) renamed_first.push_back({staged, tables::TableFilePath(files->Directory(), id)});
    }
  }
  if (!texts.Prepare(error, renamed_first)) return false;
  for (const auto& files : table_sets) {
    // If a table set cannot be installed, the staged texts are discarded, so no text file replaces
    // its old one.
    if (!files->Install(error)) {
      texts.Discard();
      return false;
    }
  }
  // Texts are committed only after every table set is installed.
  if (!texts.Commit(error)) return false;
  // The report lists final paths: tables by directory, then the listing, then a list or ALK points
  // file.
  for (const auto& [dir, ids] : table_dirs)
    for (const tables::TableId id : ids) report.files.push_back(tables::TableFilePath(dir, id));
  if (!targets.listing_dir.empty()) report.files.push_back(ResolveName(targets.listing_dir, kListingName));
  if ((targets.points_type == kTypeList || targets.points_type == kTypeAlk) &&
      !targets.points_file.empty())
    report.files.push_back(targets.points_file);
  report.records = records;
  return true;
}

JobOutcome RunJob(const JobRequest& request) {
  JobOutcome out;
  // Sets the status and message and returns a copy of `out`. Whatever was already filled in (such
  // as the run) goes along with it.
  auto fail = [&](JobStatus status, std::string message) {
    out.status = status;
    out.message = std::move(message);
    return out;
  };
  if (request.control_points.empty()) return fail(JobStatus::kInputFailed, "Keine Anschlusspunktdatei gesetzt.");
  if (request.plan.empty()) return fail(JobStatus::kInputFailed, "Keine Rechenanweisungen gesetzt.");
  int type = request.input_type;
  if (type < 0) {
    const std::optional<int> guessed = InputTypeOfFile(request.control_points);
    if (!guessed)
      return fail(JobStatus::kInputFailed,
                  "Kann den Dateityp von " + request.control_points.string() + " nicht erkennen.");
    type = *guessed;
  }
  std::vector<std::string> plan;
  std::string message;
  std::vector<Point> control;
  // Control points are read before the plan. Because `||` short-circuits, the message comes from
  // whichever read fails first, and the plan is not read after a control-point failure.
  if (!ReadControlPoints(request.control_points, type, control, message) ||
      !ReadPlanFile(request.plan, plan, message))
    return fail(JobStatus::kInputFailed, message);

  std::string date = request.date, time = request.time;
  // One date and time serve both the protocol header and the list title, so the two always agree.
  Today(date, time);
  RunSettings settings;
  settings.lgs = request.lgs;
  settings.version = request.version;
  settings.timestamp = date + " " + time;
  settings.description = request.description;
  out.run = RunPlan(control, plan, settings);
  // An aborted run returns before WriteOutputs, so no table or text file is replaced.
  if (out.run.aborted) return fail(JobStatus::kInputFailed, out.run.message);

  OutputTargets targets = request.outputs;
  targets.list_title = ListTitle(request.description, date, time);
  std::string error;
  if (!WriteOutputs(out.run, targets, out.written, error)) return fail(JobStatus::kOutputFailed, error);
  // Failed plan lines do not stop the outputs: they are written, and only the status records the
  // failure.
  out.status = out.run.any_line_failed ? JobStatus::kLineFailed : JobStatus::kComputed;
  return out;
}

// Every status other than kComputed, including kLineFailed, gives exit code 1.
int ExitCodeOf(const JobOutcome& outcome) { return outcome.status == JobStatus::kComputed ? 0 : 1; }

}  // namespace lota::lotapost
