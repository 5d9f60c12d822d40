// The command line of kpx and the pieces of its picture export that need no printer: opening a
// control file or a plot file with its result tables, choosing what is drawn, the PNG picture and
// the print scale that fits a page.
#pragma once

#include <QSize>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kpx/loading.h"
#include "kpx/model.h"
#include "kpx/renderer.h"
#include "kpx/settings.h"

namespace lota::kpx {

struct CommandLine {
  bool help = false;
  bool version = false;
  std::optional<std::filesystem::path> picture;  // --export
  bool cad = false;                              // --export-dxf: KPX.DXF and KPX.PLT
  std::optional<std::filesystem::path> print_pdf;  // --print-pdf: printed into a PDF file
  std::optional<long long> print_scale;            // --scale with --print-pdf (a whole number)
  std::optional<std::string> scale_text;         // --scale as given (checked for --export-dxf)
  double resolution = 1016.0;                    // --resolution (with --export-dxf)
  QSize size{1600, 1200};                        // --size
  std::optional<long long> scale;                // --scale (1 : M)
  bool ellipses = true, residuals = true, heights = false, grid = false, legend = true;  // --show
  std::filesystem::path input;
};

// Parses the arguments (without the program name). No value and a message for a bad command
// line.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string& message);
const char* Usage();

// A project opened for a picture: the list with the project's gross errors coloured and the
// adjusted points of its result tables.
struct OpenedPlot {
  Liste list;
  PointResults results;
  std::vector<std::string> messages;  // warnings worth showing; the plot is usable
};

// Opens `input`: a plot file when its extension is ".KPX" (in any case), else a control file.
// False with the message when nothing could be read.
bool OpenPlot(const std::filesystem::path& input, const KpxSettings& settings, QSize picture, OpenedPlot& out,
              std::string& message);

// What the export draws: every point kind, numbers and lines, and the chosen extras.
void ApplyShowList(const CommandLine& cl, Liste& list);

// The smallest M such that the list's world frame fits `page` (dots) at `dpi` and scale 1 : M.
long long FittingScale(const Liste& list, QSize page, double dpi);

// Renders the whole network into an image of `size` ("show all") and saves it; false with a
// message when it cannot be written.
bool ExportImage(Liste list, const KpxSettings& settings, const PointResults& results, QSize size,
                 const std::filesystem::path& path, std::string& message);

}  // namespace lota::kpx
