// A stand-in for the height reference surface library that checks the values it is called with:
// a database name ending in "fail-N" makes InitDfhbfDB return −N, GetDeltaM always fails (writing
// 1.0 into its result), and the surface is 47.5 m everywhere, but only for the height 0.0 and the
// accuracy 0.01 that the suite passes.
#include <cstdint>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT std::int32_t InitDfhbfDB(const char16_t* name, std::int32_t mode, std::int32_t* info) {
  std::string ascii;
  for (const char16_t* p = name; p && *p; ++p) ascii.push_back(static_cast<char>(*p));
  const auto at = ascii.rfind("fail-");
  if (at != std::string::npos) return -std::stoi(ascii.substr(at + 5));
  if (mode != 2 || !info) return -2;
  *info = 1;
  return 0;
}

EXPORT std::int32_t GetInfoHBF() { return 77; }

EXPORT std::int32_t GetDeltaM(double* m) {
  *m = 1.0;
  return 1;
}

EXPORT std::int32_t GetNFEMbyLatLongH(double, double, double height, double accuracy, double* surface,
                                      double* above, double* r3, double* r4) {
  if (height != 0.0 || accuracy != 0.01 || !above || !r3 || !r4) return 5;
  *surface = 47.5;
  *above = -1000.0;
  *r3 = -2000.0;
  *r4 = -3000.0;
  return 0;
}

EXPORT std::int32_t UnloadDfhbfDB(void* handle) { return handle ? 0 : 1; }
