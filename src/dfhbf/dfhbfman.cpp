// libdfhbfman.so: the height reference surface library. It keeps one database open between
// InitDfhbfDB and UnloadDfhbfDB; the calls and their results are described in
// common/height_surface_library.h, the database format in dfhbf/height_grid.h.
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <type_traits>

#include "geoid/height_surface_library.h"
#include "dfhbf/height_grid.h"

namespace {

using lota::dfhbf::HeightGrid;

constexpr std::int32_t kLibraryVersion = 1;

// Results of GetNFEMbyLatLongH and GetDeltaM.
constexpr std::int32_t kOk = 0;
constexpr std::int32_t kNoDatabase = 1;
constexpr std::int32_t kOutsideSurface = 2;
constexpr std::int32_t kBadArgument = 4;

// Results of InitDfhbfDB.
constexpr std::int32_t kNoName = -1;
constexpr std::int32_t kCannotInitialise = -2;
constexpr std::int32_t kWrongStructure = -3;
constexpr std::int32_t kCannotOpen = -4;

// The database of the library between InitDfhbfDB and UnloadDfhbfDB. The library's interface is a
// set of plain calls without a handle, so the open database is the library's own state.
std::optional<HeightGrid>& OpenDatabase() {
  static std::optional<HeightGrid> database;
  return database;
}

std::string Utf16ToUtf8(const char16_t* s) {
  std::string out;
  for (; *s; ++s) {
    char32_t cp = *s;
    if (cp >= 0xD800 && cp <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[1] - 0xDC00);
      ++s;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | cp >> 6));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | cp >> 12));
      out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | cp >> 18));
      out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace

#define DFHBF_EXPORT extern "C" __attribute__((visibility("default")))

DFHBF_EXPORT std::int32_t InitDfhbfDB(const char16_t* name, std::int32_t mode, std::int32_t* info) {
  try {
    if (!name || !*name) return kNoName;
    if (mode != lota::kHeightSurfaceReadMode) return kCannotInitialise;
    OpenDatabase().reset();
    HeightGrid grid;
    switch (lota::dfhbf::ReadHeightGrid(Utf16ToUtf8(name), grid)) {
      case lota::dfhbf::ReadStatus::kCannotOpen: return kCannotOpen;
      case lota::dfhbf::ReadStatus::kMalformed: return kWrongStructure;
      case lota::dfhbf::ReadStatus::kOk: break;
    }
    OpenDatabase() = std::move(grid);
    if (info) *info = lota::dfhbf::kFormatVersion;
    return kOk;
  } catch (...) {
    return kCannotInitialise;  // out of memory for the grid
  }
}

DFHBF_EXPORT std::int32_t GetInfoHBF() { return kLibraryVersion; }

DFHBF_EXPORT std::int32_t GetDeltaM(double* m) {
  if (!m) return kBadArgument;
  if (!OpenDatabase()) return kNoDatabase;
  *m = OpenDatabase()->scale;
  return kOk;
}

DFHBF_EXPORT std::int32_t GetNFEMbyLatLongH(double latitude, double longitude, double height, double accuracy,
                                            double* surface, double* above, double* reserved1,
                                            double* reserved2) {
  (void)accuracy;  // the grid has one accuracy: that of its nodes
  if (!surface || !std::isfinite(latitude) || !std::isfinite(longitude) || !std::isfinite(height)) {
    return kBadArgument;
  }
  if (!OpenDatabase()) return kNoDatabase;
  const std::optional<double> hs = lota::dfhbf::SurfaceHeight(*OpenDatabase(), latitude, longitude);
  if (!hs) return kOutsideSurface;
  *surface = *hs;
  if (above) *above = height - *hs;
  if (reserved1) *reserved1 = 0.0;
  if (reserved2) *reserved2 = 0.0;
  return kOk;
}

DFHBF_EXPORT std::int32_t UnloadDfhbfDB(void* library_handle) {
  (void)library_handle;  // the caller unloads the library itself
  OpenDatabase().reset();
  return kOk;
}

// The exported calls have exactly the types the loader expects.
static_assert(std::is_same_v<decltype(&InitDfhbfDB), lota::InitDfhbfDBFunction>);
static_assert(std::is_same_v<decltype(&GetInfoHBF), lota::GetInfoHBFFunction>);
static_assert(std::is_same_v<decltype(&GetDeltaM), lota::GetDeltaMFunction>);
static_assert(std::is_same_v<decltype(&GetNFEMbyLatLongH), lota::GetNFEMbyLatLongHFunction>);
static_assert(std::is_same_v<decltype(&UnloadDfhbfDB), lota::UnloadDfhbfDBFunction>);
