/*
 * Stores a DatumTransfer as one binary file and reads it back. The layout is an 8-byte tag, an
 * 8-byte unknown count, a 4-byte column count and a 4-byte zero. After that come the increment,
 * diagonal, cross and q_b values as raw doubles, in that order. The writer builds the whole image
 * in memory and passes it to WriteBinaryAtomically. The reader checks the tag, the ranges and the
 * exact file size before it sizes any vector.
 */
#include "chain/datum_transfer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "records/solver_files.h"

namespace lota::chain {

namespace {
constexpr char kMagic[8] = {'L', 'O', 'T', 'A', 'Q', 'D', '0', '2'};
}

bool WriteDatumTransfer(const std::filesystem::path& path, const DatumTransfer& t) {
  std::string bytes;
  const auto put = [&bytes](const void* p, std::size_t n) {
    if (n) bytes.append(static_cast<const char*>(p), n);
  };
  // Columns are narrowed to a 32-bit header field, followed by 4 zero bytes.
  const std::int32_t d = t.columns, zero = 0;
  put(kMagic, 8);
  put(&t.unknowns, 8);
  put(&d, 4);
  put(&zero, 4);
  std::vector<double> cross = t.cross;
  // cross is zero-padded or cut to the diagonal's length, so the file holds as many cross values
  // as diagonal values.
  cross.resize(t.diagonal.size(), 0.0);
  const std::vector<double>* const parts[] = {&t.increment, &t.diagonal, &cross, &t.q_b};
  for (const auto* v : parts) {
    put(v->data(), v->size() * sizeof(double));
  }
  return WriteBinaryAtomically(path, bytes.data(), bytes.size());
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
    // The header's sizes must agree with the file before they size anything.
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(path, ec);
    const auto u = static_cast<std::uintmax_t>(t.unknowns);
    // The header is 24 bytes. With 1000 unknowns and 3 columns the file must be 24 + 8 × (3000 +
    // 3000) = 48024 bytes.
    ok = !ec && bytes == 24 + 8 * (3 * u + u * static_cast<std::uintmax_t>(d));
  }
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
    // One more read must return nothing, so the file ends exactly after q_b.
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
