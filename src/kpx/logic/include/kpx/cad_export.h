// The CAD and plotter export of the plot: "KPX.DXF" (a DXF drawing with only an entities
// section) and "KPX.PLT" (HPGL/2 instructions), written together into the project directory.
//
// The export is a pass of its own over the geometry layer at the export scale: the plot's view is
// not touched and no widget is needed. One picture unit is one plotter unit (1 / resolution
// inch) at the scale 1 : M, so at the default resolution of 1016 units per inch the HPGL/2 file
// plots true to scale. Symbol sizes and text offsets are the screen values, counted in those
// units.
//
// Both files carry point symbols, point numbers, observation lines and their markers; the
// map-sheet and kilometre grids (when switched on) go into the DXF file only. Every DXF vertex is
// in world metres (easting, northing): a vertex built in the picture is carried over from its
// own point, world = point + (vertex - point's picture position) * (Faktor, -Faktor), so the
// rounding to whole units does not shift it and no other point's coordinates are borrowed.
#pragma once

#include <QSize>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kpx/model.h"
#include "kpx/settings.h"

namespace lota::kpx {

inline constexpr double kDefaultPlotterResolution = 1016.0;  // HPGL/2 units per inch (0.025 mm)
inline constexpr long long kDefaultExportScale = 1000;
inline constexpr double kMaxPrintScale = 1e7;

struct CadExportOptions {
  std::string scale = std::to_string(kDefaultExportScale);  // M of 1 : M, as typed
  double resolution = kDefaultPlotterResolution;           // picture units per inch
  QSize picture{1600, 1200};  // the window-sized area (units) whose grid lines are written
  KpxSettings settings;
};

// The print scale as typed: a positive number up to 10^7, none for anything else.
std::optional<double> ParsePrintScale(std::string_view text);

// The two files' contents. Exposed for the tests; the export writes the same text.
struct CadFiles {
  std::string dxf;  // Windows-1252, CR LF
  std::string plt;
};

// Builds both files from `list` at the export scale (the view offsets as they are). False with a
// message for a bad scale or resolution; `list` is never changed.
bool BuildCadFiles(const Liste& list, const CadExportOptions& options, CadFiles& out, std::string& message);

// Writes KPX.DXF and KPX.PLT into `dir`: both through temporary names in `dir`, renamed into
// place only when both were written. On failure neither file is changed, no temporary is left
// behind, and the message says why.
bool ExportCad(const Liste& list, const CadExportOptions& options, const std::filesystem::path& dir,
               std::string& message);

// The message after a successful export.
const char* CadExportDoneMessage();

// The print scale kept in the settings store (group KPXPAR, key "Druckmasstab"), when it holds a
// valid one.
std::optional<long long> StoredPrintScale(QSettings& store);

}  // namespace lota::kpx
