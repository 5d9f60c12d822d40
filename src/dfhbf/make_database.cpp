// dfhbfdb: writes a database of the height reference surface library from a text grid.
//
//   dfhbfdb <grid.txt> <database>
//
// The text grid holds blank-separated numbers: rows, columns, southern latitude, western
// longitude, latitude spacing, longitude spacing (degrees), the height scale factor, and then
// rows × columns surface heights above GRS 80 (m), row by row from south to north, each row from
// west to east; "NaN" marks a node without data.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <clocale>
#include <cmath>

#include "dfhbf/height_grid.h"

namespace {

bool ReadNumber(std::istream& in, double& value) {
  std::string token;
  if (!(in >> token)) return false;
  if (token == "NaN" || token == "nan" || token == "NAN") {
    value = std::nan("");
    return true;
  }
  std::istringstream s(token);
  s.imbue(std::locale::classic());
  return static_cast<bool>(s >> value) && s.eof();
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C");
  if (argc != 3) {
    std::fprintf(stderr, "Aufruf: dfhbfdb <Textgitter> <Datenbank>\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "Kann %s nicht öffnen!\n", argv[1]);
    return 9;
  }
  lota::dfhbf::HeightGrid g;
  double rows = 0, columns = 0;
  bool ok = ReadNumber(in, rows) && ReadNumber(in, columns) && ReadNumber(in, g.south) &&
            ReadNumber(in, g.west) && ReadNumber(in, g.lat_spacing) && ReadNumber(in, g.lon_spacing) &&
            ReadNumber(in, g.scale) && rows >= 2 && columns >= 2 && rows * columns <= 1e8;
  if (ok) {
    g.rows = static_cast<int>(rows);
    g.columns = static_cast<int>(columns);
    g.heights.resize(static_cast<std::size_t>(g.rows) * static_cast<std::size_t>(g.columns));
    for (double& h : g.heights) ok = ok && ReadNumber(in, h);
  }
  if (!ok) {
    std::fprintf(stderr, "Fehler in %s: Gitter unvollständig oder nicht lesbar.\n", argv[1]);
    return 9;
  }
  if (!lota::dfhbf::WriteHeightGrid(argv[2], g)) {
    std::fprintf(stderr, "Kann %s nicht anlegen!\n", argv[2]);
    return 9;
  }
  return 0;
}
