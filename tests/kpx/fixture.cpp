#include "fixture.h"

#include <cstdio>
#include <fstream>

namespace lota::kpx::testing {

ProjectDir::ProjectDir() = default;

std::filesystem::path ProjectDir::Write(const std::string& name, const std::string& text) const {
  const std::filesystem::path p = Path() / name;
  std::ofstream out(p, std::ios::binary);
  for (char c : text) {
    if (c == '\n') out << '\r';
    out << c;
  }
  return p;
}

std::string TextbookDir(const std::string& name) { return std::string(LOTA_TEXTBOOK_DIR) + "/" + name; }

LoadResult LoadFourPoints(const KpxSettings& settings) {
  return LoadControlFile(TextbookDir("Benning83_DistanceDirection_fix") + "/LOTA.EIN", settings, 600, 650);
}

std::string PointLine(const std::string& key, const std::string& number, double easting, double northing, int niv) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s %-14s %d %.3f %.3f 0.0 0 0.0 0 0 0", key.c_str(), number.c_str(), niv, easting,
                northing);
  return buf;
}

}  // namespace lota::kpx::testing
