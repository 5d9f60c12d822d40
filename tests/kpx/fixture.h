// Shared pieces of the plot tests: a temporary project directory and the four-point network of
// the first textbook example (points 1, 2 at northing 1000, points 3, 4 at northing 0, eastings
// 0 and 1000; directions and distances between them).
#pragma once

#include <QTemporaryDir>
#include <filesystem>
#include <string>

#include "kpx/dialogs.h"
#include "kpx/loading.h"
#include "kpx/settings.h"

namespace lota::kpx::testing {

class ProjectDir {
 public:
  ProjectDir();
  std::filesystem::path Path() const { return dir_.path().toStdString(); }
  // Writes a file with CR LF line ends; `text` uses '\n'.
  std::filesystem::path Write(const std::string& name, const std::string& text) const;

 private:
  QTemporaryDir dir_;
};

std::string TextbookDir(const std::string& name);

// The four-point network, loaded into a picture of 600 × 650.
LoadResult LoadFourPoints(const KpxSettings& settings = KpxSettings());

// A point record line: key, number in columns 5 to 18, level, easting, northing and the other
// fields of a grid point record.
// A plot built in code with Gauss-Krüger coordinates (eastings about 3.5e6, northings about
// 5.6e6): six points, one of each symbol, and lines of every direction state, GPS vectors,
// distance ticks and both kinds of height-difference dash. Every kind and switch on, "show all"
// done for a picture of 1600 × 1200.
Liste GaussKruegerPlot();

std::string PointLine(const std::string& key, const std::string& number, double easting, double northing, int niv = 0);

// The seven result tables of an adjustment in `dir`, with rows around the point "12'3" (a quote
// in its number), the point "7", the points "12" and "123" (which only look alike) and the point
// "x') OR ('1'='1". Each table's rows get the IDs 1, 2, ... in this order:
//   KooTABLE, WGSTABLE, WGSYXTABLE: 12, 12'3, 7, 123
//   GPSTABLE, STRTABLE, DHTABLE (P1 → P2) and RTGTABLE (PS → PZ):
//     12'3 → 7, 7 → 12'3, 7 → 8, 12 → 7, 8 → 12'3, x') OR ('1'='1 → 7
// False with the message when a table cannot be written.
bool WriteResultTables(const std::filesystem::path& dir, std::string& error);

// The states of the "Beobachtungstyp" dialog, numbered 0 … kLineDialogStates − 1: distance, GPS,
// height difference (three), indirect and direction (four) in every combination.
inline constexpr int kLineDialogStates = 4 * 3 * 2 * 4;
BeobTyp LineDialogState(int state);

}  // namespace lota::kpx::testing
