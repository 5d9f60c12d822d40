/*
 * Converts UTF-8 database names to UTF-16 and wraps the run-time loaded height surface library.
 * Load resolves the five entry points into function pointers. Init, Version, DeltaM and
 * SurfaceHeight forward to them only while handle_ is set. Unload, also run by the destructor and
 * at the start of Load, releases the database and the library and resets every pointer.
 */
#include "geoid/height_surface_library.h"

#include <dlfcn.h>

namespace lota {

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    auto cont = [&](std::size_t k) {
      // This check is bounds-safe. A sequence cut off at the end of the input falls through to
      // U+FFFD and consumes only its first byte.
      return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    if (b0 < 0x80) {
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0 && cont(1)) {
      cp = (b0 & 0x1Fu) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      len = 2;
      // Overlong forms, surrogates and values above U+10FFFF are replaced by U+FFFD but still
      // consume their full length. A bad lead byte or a missing continuation byte consumes one
      // byte.
      if (cp < 0x80) cp = 0xFFFD;
    } else if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
      cp = (b0 & 0x0Fu) << 12 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6 |
           (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
      len = 3;
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    } else if ((b0 & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
      cp = (b0 & 0x07u) << 18 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12 |
           (static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6 | (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
      len = 4;
      if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
    }
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      // Supplementary code points become a surrogate pair, for example U+10000 becomes D800 DC00.
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

HeightSurfaceLibrary::~HeightSurfaceLibrary() { Unload(); }

bool HeightSurfaceLibrary::Load(const std::filesystem::path& directory) {
  Unload();
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::absolute(directory, ec);
  if (ec) return false;
  const std::filesystem::path path = dir / kHeightSurfaceLibraryName;
  // An absolute path: dlopen does not search anywhere else.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return false;
  init_ = reinterpret_cast<InitDfhbfDBFunction>(::dlsym(handle, "InitDfhbfDB"));
  info_ = reinterpret_cast<GetInfoHBFFunction>(::dlsym(handle, "GetInfoHBF"));
  delta_m_ = reinterpret_cast<GetDeltaMFunction>(::dlsym(handle, "GetDeltaM"));
  height_ = reinterpret_cast<GetNFEMbyLatLongHFunction>(::dlsym(handle, "GetNFEMbyLatLongH"));
  unload_ = reinterpret_cast<UnloadDfhbfDBFunction>(::dlsym(handle, "UnloadDfhbfDB"));
  // handle_ is still null here because it is set only once all five symbols are present.
  if (!init_ || !info_ || !delta_m_ || !height_ || !unload_) {
    ::dlclose(handle);
    init_ = nullptr;
    info_ = nullptr;
    delta_m_ = nullptr;
    height_ = nullptr;
    unload_ = nullptr;
    return false;
  }
  handle_ = handle;
  return true;
}

std::int32_t HeightSurfaceLibrary::Init(std::u16string_view database_name) {
  // When the library is not loaded, this returns the library's own "could not be initialised"
  // code.
  if (!handle_) return -2;
  const std::u16string name(database_name);  // null-terminated
  std::int32_t info = 0;
  // The format version written to info is discarded.
  return init_(name.c_str(), kHeightSurfaceReadMode, &info);
}

std::int32_t HeightSurfaceLibrary::Version() { return handle_ ? info_() : 0; }

// When the library is not loaded, m is left unchanged.
std::int32_t HeightSurfaceLibrary::DeltaM(double& m) { return handle_ ? delta_m_(&m) : -1; }

std::optional<double> HeightSurfaceLibrary::SurfaceHeight(double latitude, double longitude) {
  if (!handle_) return std::nullopt;
  double results[4] = {0.0, 0.0, 0.0, 0.0};
  // The call gets height 0 and an accuracy of 0.01 m. Only the surface height is kept.
  if (height_(latitude, longitude, 0.0, 0.01, &results[0], &results[1], &results[2], &results[3]) != 0) {
    return std::nullopt;
  }
  return results[0];
}

void HeightSurfaceLibrary::Unload() {
  if (!handle_) return;
  // This runs before dlclose because unload_ points into the library.
  unload_(handle_);
  ::dlclose(handle_);
  handle_ = nullptr;
  init_ = nullptr;
  info_ = nullptr;
  delta_m_ = nullptr;
  height_ = nullptr;
  unload_ = nullptr;
}

}  // namespace lota
