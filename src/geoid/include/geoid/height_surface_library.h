// The height reference surface library ("DFHBF"), a plug-in loaded at run time.
//
// The library is the shared object `libdfhbfman.so` in the program directory. It is always loaded
// by its absolute path there, never by a bare name, so that no library lying in a project
// directory (the working directory of the chain's programs) can be executed in its place.
//
// Its five calls, with C linkage; all results are little-endian host values:
//
//   int32_t InitDfhbfDB(const char16_t* name, int32_t mode, int32_t* info)
//       Opens the database `name` (a null-terminated UTF-16 string) for `mode` 2 (reading surface
//       heights). Returns 0 or more on success (and writes the database's format version to
//       *info), -1 when no name was given, -2 when the database could not be initialised, -3
//       when its structure is wrong, -4 when it could not be opened.
//   int32_t GetInfoHBF(void)
//       The library's version number.
//   int32_t GetDeltaM(double* m)
//       Writes the height scale factor m of the surface (dimensionless); 0 on success.
//   int32_t GetNFEMbyLatLongH(double latitude, double longitude, double height, double accuracy,
//                             double* surface, double* above, double* reserved1, double* reserved2)
//       The surface at (latitude, longitude) on GRS 80 (degrees): *surface its height above GRS 80
//       (m), *above = height − *surface; the other two results are 0. `accuracy` (m) is the
//       accuracy the caller asks for. 0 on success.
//   int32_t UnloadDfhbfDB(void* library_handle)
//       Releases the database; the caller passes the handle it loaded the library with and
//       unloads the library afterwards.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lota {

extern "C" {
using InitDfhbfDBFunction = std::int32_t (*)(const char16_t* name, std::int32_t mode, std::int32_t* info);
using GetInfoHBFFunction = std::int32_t (*)();
using GetDeltaMFunction = std::int32_t (*)(double* m);
using GetNFEMbyLatLongHFunction = std::int32_t (*)(double latitude, double longitude, double height,
                                                   double accuracy, double* surface, double* above,
                                                   double* reserved1, double* reserved2);
using UnloadDfhbfDBFunction = std::int32_t (*)(void* library_handle);
}

// The file name of the library in the program directory.
inline constexpr char kHeightSurfaceLibraryName[] = "libdfhbfman.so";
// The access mode the suite opens databases with.
inline constexpr std::int32_t kHeightSurfaceReadMode = 2;

// UTF-8 text as UTF-16 (invalid bytes become U+FFFD).
std::u16string Utf8ToUtf16(std::string_view utf8);

// One loaded copy of the library with its five calls.
class HeightSurfaceLibrary {
 public:
  HeightSurfaceLibrary() = default;
  ~HeightSurfaceLibrary();
  HeightSurfaceLibrary(const HeightSurfaceLibrary&) = delete;
  HeightSurfaceLibrary& operator=(const HeightSurfaceLibrary&) = delete;

  // Loads the library from the absolute path `directory`/libdfhbfman.so and resolves its five
  // calls. False (nothing stays loaded) when the file is missing, cannot be loaded or lacks a
  // call.
  bool Load(const std::filesystem::path& directory);
  bool IsLoaded() const { return handle_ != nullptr; }

  // InitDfhbfDB(name, 2, &info); the call's result.
  std::int32_t Init(std::u16string_view database_name);
  // GetInfoHBF().
  std::int32_t Version();
  // GetDeltaM(&m); the call's result.
  std::int32_t DeltaM(double& m);
  // GetNFEMbyLatLongH(latitude, longitude, 0.0, 0.01, ...): the first result, nothing when the
  // call fails.
  std::optional<double> SurfaceHeight(double latitude, double longitude);
  // UnloadDfhbfDB(handle) and then unloads the library. Nothing when not loaded.
  void Unload();

 private:
  void* handle_ = nullptr;
  InitDfhbfDBFunction init_ = nullptr;
  GetInfoHBFFunction info_ = nullptr;
  GetDeltaMFunction delta_m_ = nullptr;
  GetNFEMbyLatLongHFunction height_ = nullptr;
  UnloadDfhbfDBFunction unload_ = nullptr;
};

}  // namespace lota
