// dfhbfdb: writes a database of the height reference surface library from a text grid.
//
//   dfhbfdb <grid.txt> <database>
//
// The text grid holds blank-separated numbers: rows, columns, southern latitude, western
// longitude, latitude spacing, longitude spacing (degrees), the height scale factor, and then
// rows × columns surface heights above GRS 80 (m), row by row from south to north, each row from
// west to east; "NaN" marks a node without data.
//
// The input is read as a stream of numbers of at most 64 characters each, so that a file that is
// no grid (a device without end, a huge file without blanks) is refused after a few bytes, and
// the heights are stored as they arrive: memory follows what the file holds, not what its header
// claims.
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dfhbf/height_grid.h"

namespace {

constexpr std::size_t kMaxToken = 64;
constexpr double kMaxNodes = static_cast<double>(lota::dfhbf::kMaxNodes);

enum class Token { kNumber, kEnd, kTooLong, kNotANumber };

// The next blank-separated number of the file.
class NumberStream {
 public:
  explicit NumberStream(std::FILE* f) : file_(f) {}

  Token Next(double& value) {
    int c;
    do {
      c = std::getc(file_);
    } while (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v');
    if (c == EOF) return Token::kEnd;
    token_.clear();
    while (c != EOF && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v') {
      if (token_.size() == kMaxToken) return Token::kTooLong;
      token_.push_back(static_cast<char>(c));
      c = std::getc(file_);
    }
    if (token_ == "NaN" || token_ == "nan" || token_ == "NAN") {
      value = std::nan("");
      return Token::kNumber;
    }
    if (token_.find('\0') != std::string::npos) return Token::kNotANumber;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(token_.c_str(), &end);
    if (end == token_.c_str() || *end != '\0' || !std::isfinite(value)) return Token::kNotANumber;
    return Token::kNumber;
  }

  const std::string& Text() const { return token_; }

 private:
  std::FILE* file_;
  std::string token_;
};

int Fail(const char* file, const std::string& why) {
  std::fprintf(stderr, "Fehler in %s: %s\n", file, why.c_str());
  return 9;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C");
  if (argc != 3) {
    std::fprintf(stderr, "Aufruf: dfhbfdb <Textgitter> <Datenbank>\n");
    return 2;
  }
  const char* name = argv[1];
  std::FILE* in = std::fopen(name, "rb");
  if (!in) {
    std::fprintf(stderr, "Kann %s nicht öffnen!\n", name);
    return 9;
  }
  NumberStream numbers(in);
  int result = 0;
  lota::dfhbf::HeightGrid g;
  auto read = [&](double& v) -> bool {
    switch (numbers.Next(v)) {
      case Token::kNumber: return true;
      case Token::kEnd: result = Fail(name, "Gitter unvollständig."); return false;
      case Token::kTooLong: result = Fail(name, "Zahl mit mehr als 64 Zeichen, keine Gitterdatei."); return false;
      case Token::kNotANumber: result = Fail(name, "'" + numbers.Text() + "' ist keine Zahl."); return false;
    }
    return false;
  };

  double rows = 0, columns = 0;
  if (read(rows) && read(columns) && read(g.south) && read(g.west) && read(g.lat_spacing) &&
      read(g.lon_spacing) && read(g.scale)) {
    if (!(rows >= 2 && columns >= 2 && rows == std::trunc(rows) && columns == std::trunc(columns))) {
      result = Fail(name, "Zeilen- und Spaltenzahl müssen ganze Zahlen ab 2 sein.");
    } else if (!(rows * columns <= kMaxNodes)) {
      result = Fail(name, "Mehr als 100000000 Gitterpunkte.");
    } else if (!(g.lat_spacing > 0.0 && g.lon_spacing > 0.0)) {
      result = Fail(name, "Gitterabstände müssen größer als 0 sein.");
    } else if (!(g.scale > -1.0)) {
      result = Fail(name, "Höhenmaßstabsfaktor m muss größer als -1 sein.");
    } else {
      g.rows = static_cast<int>(rows);
      g.columns = static_cast<int>(columns);
      const std::size_t nodes = static_cast<std::size_t>(g.rows) * static_cast<std::size_t>(g.columns);
      double h = 0;
      while (g.heights.size() < nodes && read(h)) g.heights.push_back(h);
      if (result == 0 && numbers.Next(h) != Token::kEnd) {
        result = Fail(name, "Mehr Höhen als Zeilen × Spalten.");
      }
    }
  }
  std::fclose(in);
  if (result != 0) return result;
  if (!lota::dfhbf::WriteHeightGrid(argv[2], g)) {
    std::fprintf(stderr, "Kann %s nicht anlegen!\n", argv[2]);
    return 9;
  }
  return 0;
}
