#include "chain/datum_transfer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace lota::chain {

namespace {
constexpr char kMagic[8] = {'L', 'O', 'T', 'A', 'Q', 'D', '0', '2'};
}

bool WriteDatumTransfer(const std::filesystem::path& path, const DatumTransfer& t) {
  std::filesystem::path tmp = path;
  tmp += ".tmp" + std::to_string(::getpid());
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  const std::int32_t d = t.columns, zero = 0;
  bool ok = std::fwrite(kMagic, 1, 8, f) == 8 && std::fwrite(&t.unknowns, 8, 1, f) == 1 &&
            std::fwrite(&d, 4, 1, f) == 1 && std::fwrite(&zero, 4, 1, f) == 1;
  const std::vector<double> cross = [&] {
    std::vector<double> c = t.cross;
    c.resize(t.diagonal.size(), 0.0);
    return c;
  }();
  for (const auto* v : {&t.increment, &t.diagonal, &cross, &t.q_b}) {
    ok = ok && (v->empty() || std::fwrite(v->data(), sizeof(double), v->size(), f) == v->size());
  }
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    std::remove(tmp.c_str());
    errno = e;
    return false;
  }
  return true;
}

bool ReadDatumTransfer(const std::filesystem::path& path, DatumTransfer& t, std::string& error) {
  const std::string name = path.filename().string();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = name + ": kann nicht geöffnet werden (" + std::strerror(errno) + ")";
    return false;
  }
  char magic[8];
  std::int32_t d = 0, zero = 0;
  bool ok = std::fread(magic, 1, 8, f) == 8 && std::memcmp(magic, kMagic, 8) == 0 &&
            std::fread(&t.unknowns, 8, 1, f) == 1 && std::fread(&d, 4, 1, f) == 1 &&
            std::fread(&zero, 4, 1, f) == 1 && t.unknowns >= 0 && t.unknowns < (1LL << 31) &&
            d >= 0 && d <= 16;
  if (ok) {
    t.columns = d;
    const auto u = static_cast<std::size_t>(t.unknowns);
    t.increment.resize(u);
    t.diagonal.resize(u);
    t.cross.resize(u);
    t.q_b.resize(u * static_cast<std::size_t>(d));
    for (auto* v : {&t.increment, &t.diagonal, &t.cross, &t.q_b}) {
      ok = ok && (v->empty() || std::fread(v->data(), sizeof(double), v->size(), f) == v->size());
    }
    char extra;
    ok = ok && std::fread(&extra, 1, 1, f) == 0;
  }
  std::fclose(f);
  if (!ok) {
    error = name + ": unvollständig oder beschädigt";
    return false;
  }
  return true;
}

}  // namespace lota::chain
