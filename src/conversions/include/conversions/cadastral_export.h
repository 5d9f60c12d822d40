// Cadastral exchange files made from a coordinate list of adjusted points: the QZVERM coordinate
// list ("<project number>.QZV"), the ALK point file ("LOTA.ALK") and the EDBS file (the list's
// name with the extension "EDB").
//
// Every exporter takes the coordinates of the list as they stand: the list already holds full
// coordinates, and the header's additive constants are information only. An exchange file is
// written under a temporary name beside its target and renamed over it only when it is complete,
// so a failed export leaves the previous file as it was.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/alk_names.h"
#include "records/coordinate_list.h"
#include "text/encoding.h"

namespace lota::conv {

// The accuracy class of a point from its mean position error: 1 up to 0.02 m, 2 up to 0.04 m,
// 3 above.
int PositionAccuracyClass(double mp);

// One exchange file's contents and what the export reports.
struct ExportText {
  std::string text;                    // lines separated by '\n' (UTF-8)
  int points = 0;                      // point lines written
  std::vector<std::string> skipped;    // points passed over, with the reason
};

// Told of every EDBS record as it is made: the points of the list looked at so far (this one
// included), the number of points in the list, and the record line without its line end.
using EdbsRecordMade = std::function<void(std::size_t done, std::size_t total, std::string_view record)>;

ExportText QzvermText(const CoordinateList& list);
ExportText AlkText(const CoordinateList& list);
ExportText EdbsText(const CoordinateList& list, const EdbsRecordMade& made = {});

enum class ExportKind { kQzverm, kAlk, kEdbs };

// Where an export writes without an explicit output name: beside the list, "<project>.QZV",
// "LOTA.ALK", or the list's name with its extension replaced by "EDB" ("LOTA.KL" -> "LOTA.EDB").
// For QZVERM the project number is `project_number` when given, else the first line of
// "AUFTRAG.DAT" beside the list; nothing (with `error`) when neither gives one.
std::optional<std::filesystem::path> DefaultExportPath(ExportKind kind, const std::filesystem::path& list,
                                                       const std::string& project_number,
                                                       std::string& error);

struct ExportOutcome {
  bool written = false;
  int points = 0;
  std::string message;                // the report when written, the error when not
  std::vector<std::string> skipped;   // points passed over, with the reason
};

// Reads the list and writes the exchange file atomically. A list that cannot be opened gives
// "Keine Ergebnisdatei gefunden!", a list with a line that cannot be read gives its file and line;
// in both cases nothing is written and the previous file stays.
// `made` is called for every EDBS record (other kinds do not call it).
ExportOutcome ExportCoordinateList(ExportKind kind, const std::filesystem::path& list,
                                   const std::filesystem::path& output, const EdbsRecordMade& made = {});

}  // namespace lota::conv
