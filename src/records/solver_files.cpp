/*
 * Reads, checks and writes the files exchanged with an adjustment solver in one directory: KENNDAT
 * with up to 15 counts, the design-row files XMATDAT and XMATBIN, one double per row in YMATDAT
 * and PMATDAT, the weight entries of PMATBIN, the datum files NFREI.A, ABHGNUM, NULRAUM and
 * BMATDAT, and the result files. ReadSolverInput reads KENNDAT first, because its counts bound and
 * check every later file; it then maps PMATBIN entries onto rows, which needs XMATDAT, and last
 * compares XMATBIN with XMATDAT outside the sessions that mapping found. SolverRowFiles owns five
 * temporary files, lets SolverRowWriter append rows to them and renames them into place only on
 * Commit. Binary values are copied as raw native bytes, and every writer goes through a temporary
 * file named with the process id, followed by a rename.
 */
#include "records/solver_files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unistd.h>

#include "text/file_names.h"
#include "text/number_format.h"
#include "text/text_file.h"

namespace lota {

namespace fs = std::filesystem;

namespace {

// Size of the stdio buffer given to each row file and each result file, 1 MiB.
constexpr std::size_t kBufferSize = 1 << 20;

// The index order is the order in which Create hands the files to SolverRowWriter and in which
// Commit renames them.
const char* const kRowFileNames[5] = {"XMATDAT", "XMATBIN", "YMATDAT", "PMATDAT", "PMATBIN"};

fs::path TempName(const fs::path& path) {
  fs::path tmp = path;
  // The suffix holds the process id, so concurrent runs writing the same directory never share a
  // temporary file.
  tmp += ".tmp" + std::to_string(::getpid());
  return tmp;
}

std::string Describe(const fs::path& path) { return path.filename().string(); }

std::string ErrnoText(int e) { return std::strerror(e); }

// The whole file in memory; false with a message when it cannot be read.
bool Slurp(const fs::path& path, std::vector<char>& data, std::string& error) {
  // Fills data with the whole file; data is cleared first and, on failure, holds whatever was
  // read.
  data.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = Describe(path) + ": kann nicht geöffnet werden (" + ErrnoText(errno) + ")";
    return false;
  }
  std::error_code ec;
  // The size only reserves memory; when it is unknown, the vector grows as reading goes on.
  const auto size = fs::file_size(path, ec);
  if (!ec) data.reserve(static_cast<std::size_t>(size));
  char buf[1 << 16];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + got);
  // fread returning 0 means end of file or an error; ferror tells the two apart.
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) {
    error = Describe(path) + ": Lesefehler";
    return false;
  }
  return true;
}

template <typename T>
T Load(const char* p) {
  // memcpy reads a value at any byte offset without alignment or aliasing trouble; the bytes are
  // taken in the machine's own order.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Also strips carriage returns, so files with CR LF line ends read like files with LF line ends.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Splits a line into blank-separated tokens (at most `max`); returns the number found.
int Tokens(std::string_view line, std::string_view* out, int max) {
  // Fills out with at most max tokens and returns max + 1 as soon as a further token appears, so a
  // caller can tell too many from exactly max: "1 2 3" with max 2 gives 3.
  int n = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (n == max) return max + 1;
    out[n++] = line.substr(i, j - i);
    i = j;
  }
  return n;
}

// Turns a 0-based row or entry into the 1-based number shown in messages.
std::string RowText(std::int64_t row) { return std::to_string(row + 1); }

}  // namespace

bool WriteBinaryAtomically(const fs::path& path, const void* data, std::size_t size) {
  const fs::path tmp = TempName(path);
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  // With size 0 nothing is written, so data may be null for an empty span.
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  // fclose stands first in the && so that it runs even after a failed write.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    // errno is saved around remove, so the caller sees the cause of the failed write, close or
    // rename.
    const int e = errno;
    std::remove(tmp.c_str());
    errno = e;
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Kenndat

int Kenndat::CoordinatesPerPoint() const {
  // network_type 1 gives one coordinate per point, 2 and 4 give two, and any other value gives
  // three.
  switch (network_type) {
    case 1: return 1;
    case 2:
    case 4: return 2;
    default: return 3;
  }
}

long long Kenndat::FirstPointGroupUnknown() const {
  // The point-group unknowns come directly before the orientation unknowns at the end of the
  // 1-based numbering: with 100 unknowns, 10 orientations and 6 group unknowns, the first is 85,
  // so groups use 85 to 90 and orientations 91 to 100.
  return unknowns - orientations - UnknownsPerPointGroup() * gps_point_groups + 1;
}

// ---------------------------------------------------------------------------------------------
// Row writer

void SolverRowWriter::Put(BinaryFile* f, const void* data, std::size_t size) {
  // A null file is skipped, and one failed write leaves failed_ set for good, so callers check
  // Failed once at the end.
  if (f && !f->Write(data, size)) failed_ = true;
}

void SolverRowWriter::Row(BinaryFile* f, std::span<const std::int32_t> unknowns,
                          std::span<const double> coefficients) {
  if (!f) return;
  // Unequal spans would produce a record the reader cannot split, so nothing is written and the
  // writer is marked failed.
  if (unknowns.size() != coefficients.size()) {
    failed_ = true;
    return;
  }
  // Record layout read by ReadDesignRows: an int32 count, then all unknowns as int32, then all
  // coefficients as double; two entries take 4 + 8 + 16 = 28 bytes.
  const std::int32_t c = static_cast<std::int32_t>(unknowns.size());
  Put(f, &c, sizeof c);
  Put(f, unknowns.data(), unknowns.size_bytes());
  Put(f, coefficients.data(), coefficients.size_bytes());
}

void SolverRowWriter::DesignRow(std::span<const std::int32_t> unknowns,
                                std::span<const double> coefficients) {
  // Writes the same row to both design files. Session rows may go separately through DesignRowDat
  // and DesignRowBin; those are the only rows where CheckBinRows lets the two files differ.
  Row(xmatdat_, unknowns, coefficients);
  Row(xmatbin_, unknowns, coefficients);
}

void SolverRowWriter::DesignRowDat(std::span<const std::int32_t> unknowns,
                                   std::span<const double> coefficients) {
  Row(xmatdat_, unknowns, coefficients);
}

void SolverRowWriter::DesignRowBin(std::span<const std::int32_t> unknowns,
                                   std::span<const double> coefficients) {
  Row(xmatbin_, unknowns, coefficients);
}

void SolverRowWriter::PseudoObservation(std::int32_t unknown) {
  // A row with coefficient 1 on one unknown and absolute term 0; no weight is written here.
  const double one = 1.0;
  DesignRow(std::span<const std::int32_t>(&unknown, 1), std::span<const double>(&one, 1));
  AbsoluteTerm(0.0);
}

void SolverRowWriter::AbsoluteTerm(double l) { Put(ymatdat_, &l, sizeof l); }

void SolverRowWriter::Weight(double p) {
  // PMATDAT gets the weight alone; PMATBIN gets an entry of count 1, which MapWeightEntries maps
  // to a single uncorrelated row.
  Put(pmatdat_, &p, sizeof p);
  const std::int16_t q = 1;
  Put(pmatbin_, &q, sizeof q);
  Put(pmatbin_, &p, sizeof p);
}

void SolverRowWriter::SessionWeight(double pmatdat, std::span<const double> weight_row) {
  Put(pmatdat_, &pmatdat, sizeof pmatdat);
  // One row of a session weight matrix: a session of q rows needs q calls with q values each, as
  // MapSession expects.
  const std::int16_t q = static_cast<std::int16_t>(weight_row.size());
  Put(pmatbin_, &q, sizeof q);
  Put(pmatbin_, weight_row.data(), weight_row.size_bytes());
}

// PMATDAT only: in MapWeightEntries, rows that carry a point-group unknown have no PMATBIN entry.
void SolverRowWriter::GpsPointWeight(double p) { Put(pmatdat_, &p, sizeof p); }

// ---------------------------------------------------------------------------------------------
// Row files of a directory

SolverRowFiles::~SolverRowFiles() { Abandon(); }

bool SolverRowFiles::Create(const fs::path& dir, std::string& error) {
  // A set still open from an earlier Create is discarded first.
  Abandon();
  dir_ = dir;
  for (int i = 0; i < 5; ++i) {
    const fs::path final_path = ResolveName(dir, kRowFileNames[i]);
    // The old final file is removed before writing starts, so a failed run leaves no output of an
    // earlier run behind.
    std::remove(final_path.c_str());
    if (!files_[i].Create(TempName(dir / kRowFileNames[i]))) {
      error = std::string(kRowFileNames[i]) + ": kann nicht angelegt werden (" +
              ErrnoText(errno) + ")";
      // Files up to and including the failed one are closed, and their temporary names are
      // removed.
      for (int j = 0; j <= i; ++j) {
        files_[j].Close();
        std::remove(TempName(dir / kRowFileNames[j]).c_str());
      }
      return false;
    }
    buffers_[i] = std::make_unique<char[]>(kBufferSize);
    // setvbuf must run before the first write on the stream; buffers_ keeps the buffers alive
    // while the files are open.
    std::setvbuf(files_[i].Handle(), buffers_[i].get(), _IOFBF, kBufferSize);
  }
  writer_ = SolverRowWriter(&files_[0], &files_[1], &files_[2], &files_[3], &files_[4]);
  open_ = true;
  return true;
}

bool SolverRowFiles::Commit(std::string& error) {
  if (!open_) {
    error = "Lösungsdateien sind nicht angelegt";
    return false;
  }
  // Close stands first in the && so that every file is closed even after a failure.
  bool ok = !writer_.Failed();
  for (auto& f : files_) ok = f.Close() && ok;
  if (ok) {
    // Renaming stops at the first failure; final files already renamed are then removed, so the
    // set appears whole or not at all.
    for (int i = 0; i < 5 && ok; ++i) {
      if (std::rename(TempName(dir_ / kRowFileNames[i]).c_str(),
                      (dir_ / kRowFileNames[i]).c_str()) != 0) {
        ok = false;
        error = std::string(kRowFileNames[i]) + ": kann nicht umbenannt werden (" +
                ErrnoText(errno) + ")";
        for (int j = 0; j < i; ++j) std::remove((dir_ / kRowFileNames[j]).c_str());
      }
    }
  } else {
    error = "Schreibfehler in den Lösungsdateien";
  }
  // Removes the temporary files that were not renamed; renamed ones no longer exist under these
  // names.
  for (int i = 0; i < 5; ++i) std::remove(TempName(dir_ / kRowFileNames[i]).c_str());
  // The writer is reset so that it holds no pointers into the closed files.
  writer_ = SolverRowWriter();
  open_ = false;
  return ok;
}

void SolverRowFiles::Abandon() {
  // Nothing is open before Create or after Commit, so the destructor's call does nothing then.
  if (!open_) return;
  for (int i = 0; i < 5; ++i) {
    files_[i].Close();
    std::remove(TempName(dir_ / kRowFileNames[i]).c_str());
  }
  writer_ = SolverRowWriter();
  open_ = false;
}

// ---------------------------------------------------------------------------------------------
// Whole-file writers

bool WriteKenndat(const fs::path& path, const Kenndat& k) {
  // Fifteen integers, one per line, in the order in which ReadKenndat assigns them back to the
  // fields.
  const long long v[15] = {k.unknowns, k.rows, k.datum_kind, k.new_points, k.connection_points,
                           k.orientations, k.directions, k.distances, k.height_differences,
                           k.gps_vectors, k.network_type, k.highest_vector_group, k.mode,
                           k.gps_points, k.gps_point_groups};
  std::string text;
  for (long long x : v) text += PasStr(x) + "\n";
  return WriteTextFileAtomically(path, text);
}

bool WriteAbhgnum(const fs::path& path, std::span<const int> unknowns) {
  std::string text;
  // Each unknown is right-aligned in seven columns, one per line; ReadAbhgnum trims them.
  for (int u : unknowns) text += PasStr(static_cast<long long>(u), 7) + "\n";
  return WriteTextFileAtomically(path, text);
}

bool WriteNullSpace(const fs::path& path, std::span<const double> columns) {
  // Raw doubles, the datum columns one after another, as ReadDatumColumns reads them.
  return WriteBinaryAtomically(path, columns.data(), columns.size_bytes());
}

bool WriteNfrei(const fs::path& path, int datum_kind) {
  return WriteTextFileAtomically(path, PasStr(static_cast<long long>(datum_kind)) + "\n");
}

// ---------------------------------------------------------------------------------------------
// Readers

bool ReadKenndat(const fs::path& path, Kenndat& k, std::string& error) {
  TextReader r;
  if (!r.Open(path)) {
    error = "KENNDAT: kann nicht geöffnet werden (" + ErrnoText(errno) + ")";
    return false;
  }
  long long v[15] = {};
  int n = 0;
  std::string line;
  while (n < 15 && r.ReadLine(line)) {
    const std::string_view t = Trim(line);
    long long x = 0;
    const auto res = std::from_chars(t.data(), t.data() + t.size(), x);
    // After trimming, a line must be one integer with nothing else; "12x" or an empty line is
    // refused.
    if (t.empty() || res.ec != std::errc() || res.ptr != t.data() + t.size()) {
      error = "KENNDAT: Zeile " + std::to_string(n + 1) + " ist keine ganze Zahl: \"" + line + "\"";
      return false;
    }
    v[n++] = x;
  }
  if (n < 13) {
    error = "KENNDAT: nur " + std::to_string(n) + " Zeilen, erwartet 13 bis 15";
    return false;
  }
  // k is filled before the checks below, so after a failed check it holds the values that were
  // read.
  k = Kenndat{v[0], v[1], v[2],  v[3],  v[4],  v[5],  v[6], v[7],
              v[8], v[9], v[10], v[11], v[12], v[13], v[14]};
  for (int i = 0; i < 15; ++i) {
    if (v[i] < 0 && i != 11) {  // the highest vector group may be −1 when there are no groups
      error = "KENNDAT: Zeile " + std::to_string(i + 1) + " ist negativ (" + std::to_string(v[i]) + ")";
      return false;
    }
  }
  // The bound on unknowns keeps them within the int32 that the row files store; rows is capped at
  // 2^40.
  if (k.unknowns > INT32_MAX || k.rows > (1LL << 40)) {
    error = "KENNDAT: Anzahl der Unbekannten oder Beobachtungen zu groß";
    return false;
  }
  // Together these checks keep FirstPointGroupUnknown at 1 or above.
  if (k.orientations > k.unknowns ||
      k.orientations + k.UnknownsPerPointGroup() * k.gps_point_groups > k.unknowns) {
    error = "KENNDAT: mehr Orientierungs- und Gruppenunbekannte als Unbekannte";
    return false;
  }
  return true;
}

bool ReadDesignRows(const fs::path& path, const Kenndat& k, DesignRows& rows, std::string& error) {
  std::vector<char> data;
  if (!Slurp(path, data, error)) return false;
  const std::string name = Describe(path);
  // Every row takes at least the 4 bytes of its count: a KENNDAT naming more rows than the file
  // can hold is refused before anything of that size is allocated.
  if (static_cast<std::uint64_t>(k.rows) > data.size() / 4) {
    error = name + ": " + std::to_string(data.size()) + " Bytes fassen keine " + std::to_string(k.rows) +
            " Zeilen (KENNDAT Zeile 2)";
    return false;
  }
  // Rows are stored compressed: start holds rows + 1 offsets, and row r owns entries start[r] up
  // to start[r + 1] - 1 of unknown and coefficient.
  rows.start.assign(1, 0);
  rows.unknown.clear();
  rows.coefficient.clear();
  rows.start.reserve(static_cast<std::size_t>(k.rows) + 1);
  // Every row holds at least its count; the entries take 12 bytes each.
  const std::size_t entries_max = data.size() / 12;
  // Reserving for the byte-count bound means the vectors never reallocate while reading.
  rows.unknown.reserve(entries_max);
  rows.coefficient.reserve(entries_max);
  std::size_t pos = 0;
  const std::size_t size = data.size();
  const char* p = data.data();
  std::int64_t row = 0;
  while (pos < size) {
    // A row beyond the count named in KENNDAT is an error; it is not ignored.
    if (row == k.rows) {
      error = name + ": mehr als " + std::to_string(k.rows) + " Zeilen (KENNDAT Zeile 2)";
      return false;
    }
    if (size - pos < 4) {
      error = name + ": Datei endet in Zeile " + RowText(row) + " (abgeschnitten)";
      return false;
    }
    const std::int32_t c = Load<std::int32_t>(p + pos);
    pos += 4;
    // A row may hold from 0 to unknowns entries.
    if (c < 0 || c > k.unknowns) {
      error = name + ": Zeile " + RowText(row) + " hat die unzulässige Anzahl " + std::to_string(c);
      return false;
    }
    // Dividing the remaining bytes instead of multiplying c by 12 keeps the check from
    // overflowing; each entry needs 4 + 8 bytes.
    if ((size - pos) / 12 < static_cast<std::size_t>(c)) {
      error = name + ": Datei endet in Zeile " + RowText(row) + " (abgeschnitten)";
      return false;
    }
    const char* u = p + pos;
    // The coefficients follow all c unknowns of the row and are not interleaved with them.
    const char* x = u + 4 * static_cast<std::size_t>(c);
    for (std::int32_t j = 0; j < c; ++j) {
      const std::int32_t un = Load<std::int32_t>(u + 4 * j);
      const double a = Load<double>(x + 8 * j);
      // Unknowns are numbered from 1.
      if (un < 1 || un > k.unknowns) {
        error = name + ": Zeile " + RowText(row) + " nennt die Unbekannte " + std::to_string(un) +
                " (zulässig 1 bis " + std::to_string(k.unknowns) + ")";
        return false;
      }
      if (!std::isfinite(a)) {
        error = name + ": Zeile " + RowText(row) + " hat einen ungültigen Koeffizienten (" +
                PasReal(a) + ")";
        return false;
      }
      rows.unknown.push_back(un);
      rows.coefficient.push_back(a);
    }
    pos += 12 * static_cast<std::size_t>(c);
    rows.start.push_back(static_cast<std::int64_t>(rows.unknown.size()));
    ++row;
  }
  // Fewer rows than KENNDAT names means the file ended early.
  if (row != k.rows) {
    error = name + ": " + std::to_string(row) + " Zeilen, KENNDAT nennt " + std::to_string(k.rows) +
            " (Datei abgeschnitten?)";
    return false;
  }
  return true;
}

bool ReadDoubles(const fs::path& path, std::int64_t count, bool weights,
                 std::vector<double>& values, std::string& error) {
  std::vector<char> data;
  if (!Slurp(path, data, error)) return false;
  const std::string name = Describe(path);
  if (data.size() % 8 != 0) {
    error = name + ": Länge " + std::to_string(data.size()) +
            " ist kein Vielfaches von 8 (abgeschnitten)";
    return false;
  }
  const std::int64_t n = static_cast<std::int64_t>(data.size() / 8);
  // The file must hold exactly one value per row, e.g. 800 bytes for 100 rows.
  if (n != count) {
    error = name + ": " + std::to_string(n) + " Werte, KENNDAT nennt " + std::to_string(count) +
            " Zeilen";
    return false;
  }
  values.resize(static_cast<std::size_t>(n));
  if (n > 0) std::memcpy(values.data(), data.data(), data.size());
  for (std::int64_t i = 0; i < n; ++i) {
    const double v = values[static_cast<std::size_t>(i)];
    // Weights must be finite and positive; absolute terms need only be finite.
    if (!std::isfinite(v) || (weights && !(v > 0.0))) {
      error = name + ": ungültiges " + (weights ? "Gewicht " : "Absolutglied ") + PasReal(v) +
              " in Zeile " + RowText(i);
      return false;
    }
  }
  return true;
}

bool ReadWeightEntries(const fs::path& path, WeightEntries& entries, std::string& error) {
  std::vector<char> data;
  if (!Slurp(path, data, error)) return false;
  const std::string name = Describe(path);
  // Same compressed layout as the design rows: start has one element more than there are entries.
  entries.start.assign(1, 0);
  entries.value.clear();
  entries.value.reserve(data.size() / 8);
  std::size_t pos = 0;
  const char* p = data.data();
  while (pos < data.size()) {
    // e is the 0-based number of the entry now being read.
    const std::int64_t e = entries.Entries();
    if (data.size() - pos < 2) {
      error = name + ": Datei endet im Eintrag " + RowText(e) + " (abgeschnitten)";
      return false;
    }
    // Each entry is an int16 count of at least 1, followed by that many doubles; a count of 1
    // takes 2 + 8 = 10 bytes.
    const std::int16_t q = Load<std::int16_t>(p + pos);
    pos += 2;
    if (q < 1) {
      error = name + ": Eintrag " + RowText(e) + " hat die unzulässige Anzahl " + std::to_string(q);
      return false;
    }
    if ((data.size() - pos) / 8 < static_cast<std::size_t>(q)) {
      error = name + ": Datei endet im Eintrag " + RowText(e) + " (abgeschnitten)";
      return false;
    }
    for (int j = 0; j < q; ++j) {
      const double v = Load<double>(p + pos + 8 * static_cast<std::size_t>(j));
      if (!std::isfinite(v)) {
        error = name + ": ungültiger Wert " + PasReal(v) + " im Eintrag " + RowText(e);
        return false;
      }
      entries.value.push_back(v);
    }
    pos += 8 * static_cast<std::size_t>(q);
    entries.start.push_back(static_cast<std::int64_t>(entries.value.size()));
  }
  return true;
}

namespace {

bool SameRow(const DesignRows& a, const DesignRows& b, std::int64_t i) {
  // Rows match only with the same unknowns in the same order and coefficients that compare equal
  // with ==.
  const auto a0 = a.start[i], a1 = a.start[i + 1], b0 = b.start[i], b1 = b.start[i + 1];
  if (a1 - a0 != b1 - b0) return false;
  for (std::int64_t j = 0; j < a1 - a0; ++j) {
    if (a.unknown[a0 + j] != b.unknown[b0 + j] || a.coefficient[a0 + j] != b.coefficient[b0 + j]) {
      return false;
    }
  }
  return true;
}

// Whether row i carries an unknown of [first, last).
bool CarriesUnknownIn(const DesignRows& rows, std::int64_t i, long long first, long long last) {
  // Scans the whole row; unknowns are 1-based, and last is excluded.
  bool found = false;
  for (auto j = rows.start[i]; j < rows.start[i + 1]; ++j) {
    const long long u = rows.unknown[j];
    if (u >= first && u < last) found = true;
  }
  return found;
}

// The weight matrix of the session whose q × q values start at entry e must be symmetric with a
// positive diagonal; i is its first row, for the message.
bool CheckSessionWeightMatrix(const WeightEntries& pmatbin, std::int64_t e, int q, std::int64_t i,
                              std::string& error) {
  // The q × q values lie row by row from the entry's start offset; MapSession has checked that q
  // consecutive entries of q values each exist there.
  const double* w = pmatbin.value.data() + pmatbin.start[e];
  for (int a = 0; a < q; ++a) {
    // Non-finite values are refused at read time; this rejects zero and negative diagonals.
    const double d = w[a * q + a];
    if (!(d > 0.0)) {
      error = "PMATBIN: Gewichtsmatrix der Session ab Zeile " + RowText(i) +
              " hat kein positives Diagonalelement";
      return false;
    }
    for (int b = 0; b < a; ++b) {
      // The tolerance scales with the diagonals: diagonals 4 and 9 allow a difference of 1e-9 · 6
      // = 6e-9. The diagonal of b was checked as positive in an earlier pass of the outer loop.
      const double tol = 1e-9 * std::sqrt(d * w[b * q + b]);
      if (std::fabs(w[a * q + b] - w[b * q + a]) > tol) {
        error = "PMATBIN: Gewichtsmatrix der Session ab Zeile " + RowText(i) +
                " ist nicht symmetrisch";
        return false;
      }
    }
  }
  return true;
}

// A session at row i and entry e whose first entry holds q values: q rows, each with an entry of
// q values.
bool MapSession(SolverInput& in, std::int64_t i, std::int64_t e, int q, std::string& error) {
  const Kenndat& k = in.kenndat;
  // A session fills q consecutive rows and q consecutive entries; its size must be a multiple of 3
  // and fit both the rows and the entries.
  if (q % 3 != 0 || i + q > k.rows || e + q > in.pmatbin.Entries()) {
    error = "PMATBIN: Eintrag " + RowText(e) + " mit " + std::to_string(q) +
            " Werten passt zu keiner GPS-Session (Zeile " + RowText(i) + ")";
    return false;
  }
  for (int r = 0; r < q; ++r) {
    // Every entry of the session must hold q values as well, or the matrix would be ragged.
    if (in.pmatbin.Count(e + r) != q) {
      error = "PMATBIN: Session ab Zeile " + RowText(i) + " ist unvollständig (Eintrag " +
              RowText(e + r) + ")";
      return false;
    }
    in.entry_of_row[i + r] = e + r;
  }
  // The weight matrix is checked only when KENNDAT's mode is not 0.
  if (k.mode != 0 && !CheckSessionWeightMatrix(in.pmatbin, e, q, i, error)) return false;
  in.sessions.push_back(GpsSession{i, e, q});
  return true;
}

// Maps the PMATBIN entries to the rows: GPS point rows (those with a point-group unknown) have
// none, an uncorrelated row has one value, the rows of a session one row of its matrix each.
bool MapWeightEntries(SolverInput& in, std::string& error) {
  const Kenndat& k = in.kenndat;
  // The group unknowns form the 1-based range [first_group, last_group).
  const long long first_group = k.FirstPointGroupUnknown();
  const long long last_group = first_group + k.UnknownsPerPointGroup() * k.gps_point_groups;
  // -1 marks a row without a PMATBIN entry.
  in.entry_of_row.assign(static_cast<std::size_t>(k.rows), -1);
  in.sessions.clear();
  std::int64_t e = 0;
  const std::int64_t entries = in.pmatbin.Entries();
  for (std::int64_t i = 0; i < k.rows;) {
    // A row that carries a group unknown uses up no entry.
    if (k.gps_point_groups > 0 && CarriesUnknownIn(in.xmatdat, i, first_group, last_group)) {
      ++i;
      continue;
    }
    if (e >= entries) {
      error = "PMATBIN: zu wenige Einträge (" + std::to_string(entries) + ") für " +
              std::to_string(k.rows) + " Zeilen";
      return false;
    }
    // Example: entry counts 1, 1, 3, 3, 3 map rows 0 and 1 one entry each and rows 2 to 4 as one
    // session.
    const int q = in.pmatbin.Count(e);
    if (q == 1) {
      in.entry_of_row[i] = e++;
      ++i;
      continue;
    }
    if (!MapSession(in, i, e, q, error)) return false;
    i += q;
    e += q;
  }
  // Every entry must be used; entries left over mean PMATBIN does not fit these rows.
  if (e != entries) {
    error = "PMATBIN: " + std::to_string(entries) + " Einträge, erwartet " + std::to_string(e) +
            " (Zeilen ohne GPS-Punkte)";
    return false;
  }
  return true;
}

// XMATBIN differs from XMATDAT only in the rows of sessions.
bool CheckBinRows(const SolverInput& in, std::string& error) {
  // Sessions are in ascending row order, since MapWeightEntries appends them that way, so one
  // pointer walks them alongside the rows.
  std::size_t next_session = 0;
  for (std::int64_t i = 0; i < in.kenndat.rows; ++i) {
    // Skips sessions that end at or before row i.
    while (next_session < in.sessions.size() &&
           in.sessions[next_session].first_row + in.sessions[next_session].size <= i) {
      ++next_session;
    }
    const bool in_session = next_session < in.sessions.size() &&
                            in.sessions[next_session].first_row <= i;
    if (!in_session && !SameRow(in.xmatdat, in.xmatbin, i)) {
      error = "XMATBIN: Zeile " + RowText(i) + " weicht von XMATDAT ab";
      return false;
    }
  }
  return true;
}

}  // namespace

bool ReadSolverInput(const fs::path& dir, SolverInput& in, std::string& error) {
  auto path = [&](const char* name) { return ResolveName(dir, name); };
  // Each step returns at the first error, leaving in partly filled.
  if (!ReadKenndat(path("KENNDAT"), in.kenndat, error)) return false;
  const Kenndat& k = in.kenndat;
  // XMATDAT must be read before MapWeightEntries, which looks for group unknowns in it.
  if (!ReadDesignRows(path("XMATDAT"), k, in.xmatdat, error)) return false;
  if (!ReadDesignRows(path("XMATBIN"), k, in.xmatbin, error)) return false;
  if (!ReadDoubles(path("YMATDAT"), k.rows, false, in.ymatdat, error)) return false;
  if (!ReadDoubles(path("PMATDAT"), k.rows, true, in.pmatdat, error)) return false;
  if (!ReadWeightEntries(path("PMATBIN"), in.pmatbin, error)) return false;
  // These checks run only after all files have been read, because they need xmatdat, xmatbin,
  // pmatbin and the sessions that the mapping builds.
  return MapWeightEntries(in, error) && CheckBinRows(in, error);
}

int DatumColumns(int kind) {
  // Number of datum columns for each defect kind; 0 marks an unknown kind.
  switch (kind) {
    case 1: return 1;
    case 3: return 3;
    case 4: return 4;
    default: return 0;
  }
}

namespace {

// NFREI.A: the datum defect kind in the first line; it must be a known kind and agree with
// KENNDAT.
bool ReadNfrei(const fs::path& path, const Kenndat& k, DatumFiles& datum, std::string& error) {
  TextReader r;
  std::string line;
  if (!r.Open(path)) {
    error = "NFREI.A: kann nicht geöffnet werden (" + ErrnoText(errno) + ")";
    return false;
  }
  long long kind = 0;
  // Only the first line is read; a missing line reads as empty and is refused below.
  const std::string_view t = r.ReadLine(line) ? Trim(line) : std::string_view();
  const auto res = std::from_chars(t.data(), t.data() + t.size(), kind);
  if (t.empty() || res.ec != std::errc() || res.ptr != t.data() + t.size()) {
    error = "NFREI.A: keine Datumsdefektart in der ersten Zeile";
    return false;
  }
  if (DatumColumns(static_cast<int>(kind)) == 0) {
    error = "NFREI.A: unbekannte Datumsdefektart " + std::to_string(kind);
    return false;
  }
  if (kind != k.datum_kind) {
    error = "NFREI.A: Datumsdefektart " + std::to_string(kind) + ", KENNDAT Zeile 3 nennt " +
            std::to_string(k.datum_kind);
    return false;
  }
  datum.kind = static_cast<int>(kind);
  return true;
}

// ABHGNUM: one unknown per non-blank line, each once, as many as the datum has columns.
bool ReadAbhgnum(const fs::path& path, const Kenndat& k, DatumFiles& datum, std::string& error) {
  TextReader r;
  if (!r.Open(path)) {
    error = "ABHGNUM: kann nicht geöffnet werden (" + ErrnoText(errno) + ")";
    return false;
  }
  datum.unknowns.clear();
  std::string line;
  while (r.ReadLine(line)) {
    const std::string_view t = Trim(line);
    // Blank lines are skipped anywhere in the file.
    if (t.empty()) continue;
    long long u = 0;
    const auto res = std::from_chars(t.data(), t.data() + t.size(), u);
    if (res.ec != std::errc() || res.ptr != t.data() + t.size() || u < 1 || u > k.unknowns) {
      error = "ABHGNUM: Zeile " + std::to_string(r.LineNumber()) +
              " nennt keine gültige Unbekannte: \"" + line + "\"";
      return false;
    }
    // A linear search; any duplicate unknown is refused.
    if (std::find(datum.unknowns.begin(), datum.unknowns.end(), u) != datum.unknowns.end()) {
      error = "ABHGNUM: Unbekannte " + std::to_string(u) + " doppelt";
      return false;
    }
    datum.unknowns.push_back(static_cast<int>(u));
  }
  // datum.columns must already be set from the kind, which ReadDatumFiles does before this call.
  if (static_cast<int>(datum.unknowns.size()) != datum.columns) {
    error = "ABHGNUM: " + std::to_string(datum.unknowns.size()) + " Unbekannte, Datumsdefekt " +
            std::to_string(datum.kind) + " verlangt " + std::to_string(datum.columns);
    return false;
  }
  return true;
}

// NULRAUM (`bmatdat` false) or BMATDAT into `out`: d columns of u values, or of u − 1 values
// without the scale unknown, whose entry becomes 0. BMATDAT must leave it out as NULRAUM does.
bool ReadDatumColumns(const fs::path& path, const char* name, bool bmatdat, const Kenndat& k,
                      DatumFiles& datum, std::vector<double>& out, std::string& error) {
  const std::int64_t u = k.unknowns;
  const int d = datum.columns;
  std::vector<char> data;
  if (!Slurp(path, data, error)) return false;
  const std::size_t values = data.size() / 8;
  std::int64_t length = 0;
  // When the size is not a whole number of doubles, or the values do not divide into d columns,
  // length stays 0 and the check below refuses the file.
  if (data.size() % 8 == 0 && values % static_cast<std::size_t>(d) == 0) {
    length = static_cast<std::int64_t>(values / static_cast<std::size_t>(d));
  }
  // Each column holds u values, or u - 1 when the scale unknown's entry is left out.
  if (length != u && length != u - 1) {
    error = std::string(name) + ": " + std::to_string(data.size()) + " Bytes passen nicht zu " +
            std::to_string(d) + " Spalten von " + std::to_string(u) + " Unbekannten";
    return false;
  }
  const bool gap = length == u - 1;
  // NULRAUM is read first and records in scale_entry_added whether the entry was left out; BMATDAT
  // must do the same.
  if (bmatdat && gap != datum.scale_entry_added) {
    error = "BMATDAT: Spaltenlänge weicht von NULRAUM ab";
    return false;
  }
  datum.scale_entry_added = gap;
  // The scale unknown has the 0-based index coordinates per point × points, the first index after
  // all coordinates; e.g. 3 coordinates and 4 points give index 12.
  const std::int64_t scale = k.CoordinatesPerPoint() * k.Points();
  if (gap && (scale < 0 || scale >= u)) {
    error = std::string(name) + ": Spalten ohne Maßstabsunbekannte passen nicht zu KENNDAT";
    return false;
  }
  // out holds d columns of u values one after another; with a gap, the scale entry stays 0.
  out.assign(static_cast<std::size_t>(u * d), 0.0);
  const char* p = data.data();
  for (int c = 0; c < d; ++c) {
    for (std::int64_t i = 0, j = 0; i < u; ++i) {
      // j counts the values read from the file and lags i by one after the skipped scale index:
      // with u = 5 and scale 2, file values 0 to 3 go to i = 0, 1, 3 and 4.
      if (gap && i == scale) continue;
      const double v = Load<double>(p + 8 * static_cast<std::size_t>(c * length + j));
      ++j;
      if (!std::isfinite(v)) {
        error = std::string(name) + ": ungültiger Wert in Spalte " + std::to_string(c + 1);
        return false;
      }
      out[static_cast<std::size_t>(c * u + i)] = v;
    }
  }
  return true;
}

}  // namespace

bool ReadDatumFiles(const fs::path& dir, const Kenndat& k, DatumFiles& datum, std::string& error) {
  auto path = [&](const char* name) { return ResolveName(dir, name); };
  // The order matters: the kind from NFREI.A gives the column count that ABHGNUM and the column
  // readers need, and NULRAUM must be read before BMATDAT.
  if (!ReadNfrei(path("NFREI.A"), k, datum, error)) return false;
  datum.columns = DatumColumns(datum.kind);
  if (!ReadAbhgnum(path("ABHGNUM"), k, datum, error)) return false;
  return ReadDatumColumns(path("NULRAUM"), "NULRAUM", false, k, datum, datum.nulraum, error) &&
         ReadDatumColumns(path("BMATDAT"), "BMATDAT", true, k, datum, datum.bmatdat, error);
}

// ---------------------------------------------------------------------------------------------
// Result files

int FormatDefaultReal(double x, char* out) {
  // Non-finite values are written as PasReal writes them; out must have room for that string.
  if (!std::isfinite(x)) {
    const std::string s = PasReal(x);
    std::memcpy(out, s.data(), s.size());
    return static_cast<int>(s.size());
  }
  // 15 significant digits, correctly rounded from the 17-digit decimal form as PasReal does.
  char buf[40];
  // Example: 1.5 gives "1.5000000000000000e+00", the 17 digits 15000000000000000 and exponent 0,
  // and finally " 1.50000000000000E+0000".
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 16);
  // buf: d.dddddddddddddddde[+-]xx
  char digits[18];
  int nd = 0;
  const char* q = buf;
  for (; q < res.ptr && *q != 'e'; ++q) {
    if (*q != '.') digits[nd++] = *q;
  }
  int exp10 = 0;
  // Parses the exponent after 'e', skipping a '+' that from_chars would refuse.
  std::from_chars(q + 1 + (q[1] == '+' ? 1 : 0), res.ptr, exp10);
  // Round 17 digits to 15, half away from zero on the decimal string.
  char m[16];
  std::memcpy(m, digits, 15);
  // The carry runs through trailing nines; when all 15 digits are nines, the mantissa becomes
  // 1.000… and the exponent rises by one, e.g. 9.999999999999999 becomes 1.00000000000000E+0001.
  if (digits[15] >= '5') {
    int k = 14;
    while (k >= 0 && m[k] == '9') m[k--] = '0';
    if (k >= 0) {
      ++m[k];
    } else {
      m[0] = '1';
      ++exp10;
    }
  }
  // Zero, including -0, is written with a blank sign and exponent 0.
  if (x == 0.0) exp10 = 0;
  int n = 0;
  // Every finite value takes 23 characters: sign or blank, a digit, the point, 14 digits, 'E', the
  // exponent sign and four exponent digits.
  out[n++] = std::signbit(x) && x != 0.0 ? '-' : ' ';
  out[n++] = m[0];
  out[n++] = '.';
  for (int k = 1; k < 15; ++k) out[n++] = m[k];
  out[n++] = 'E';
  out[n++] = exp10 < 0 ? '-' : '+';
  int e = exp10 < 0 ? -exp10 : exp10;
  out[n++] = static_cast<char>('0' + e / 1000 % 10);
  out[n++] = static_cast<char>('0' + e / 100 % 10);
  out[n++] = static_cast<char>('0' + e / 10 % 10);
  out[n++] = static_cast<char>('0' + e % 10);
  return n;
}

bool ParseResultNumber(std::string_view token, double& value) {
  token = Trim(token);
  // The cap keeps the copy within buf, which needs one byte more for an inserted '0'.
  if (token.empty() || token.size() > 64) return false;
  char buf[72];
  std::size_t n = 0;
  std::size_t i = 0;
  // A leading '+' is dropped because from_chars does not accept it.
  if (token[0] == '+') i = 1;
  const bool neg = i < token.size() && token[i] == '-';
  if (neg) buf[n++] = token[i++];
  // ".5" becomes "0.5" and "-.5" becomes "-0.5", since from_chars needs a digit before the point.
  if (i < token.size() && token[i] == '.') buf[n++] = '0';
  for (; i < token.size(); ++i) {
    const char c = token[i];
    // Fortran-style exponents such as 1.5D+03 are read as 1.5E+03.
    buf[n++] = (c == 'D' || c == 'd') ? 'E' : c;
  }
  const auto res = std::from_chars(buf, buf + n, value);
  // The whole token must be used; infinity or NaN text is refused.
  return res.ec == std::errc() && res.ptr == buf + n && std::isfinite(value);
}

ResultTextWriter::~ResultTextWriter() { Abandon(); }

bool ResultTextWriter::Create(const fs::path& path) {
  // A file still open from an earlier Create is discarded together with its temporary name.
  Abandon();
  path_ = path;
  tmp_ = TempName(path);
  failed_ = false;
  file_ = std::fopen(tmp_.c_str(), "wb");
  if (!file_) return false;
  buffer_ = std::make_unique<char[]>(kBufferSize);
  // The buffer must outlive the stream, so it is released only after fclose in Commit or Abandon.
  std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
  return true;
}

void ResultTextWriter::Line(std::span<const double> numbers) {
  // Writing without a successful Create marks the writer failed.
  if (!file_) {
    failed_ = true;
    return;
  }
  char buf[256];
  int n = 0;
  bool first = true;
  for (double x : numbers) {
    // Numbers are added while the line is at most 200 characters long; with 23-character numbers
    // that allows nine per line, ending at 215 characters plus the line end, within the 256-byte
    // buffer; any further numbers are left off.
    if (n > 200) break;
    if (!first) buf[n++] = ' ';
    first = false;
    n += FormatDefaultReal(x, buf + n);
  }
  // Lines end in CR LF.
  buf[n++] = '\r';
  buf[n++] = '\n';
  if (std::fwrite(buf, 1, static_cast<std::size_t>(n), file_) != static_cast<std::size_t>(n)) {
    failed_ = true;
  }
}

bool ResultTextWriter::Commit() {
  if (!file_) return false;
  bool ok = !failed_;
  // fclose runs before ok is combined, so the file is closed even after a failed write; errno is
  // kept across remove.
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  buffer_.reset();
  if (!ok || std::rename(tmp_.c_str(), path_.c_str()) != 0) {
    const int e = errno;
    std::remove(tmp_.c_str());
    errno = e;
    return false;
  }
  return true;
}

void ResultTextWriter::Abandon() {
  // Does nothing once Commit or Abandon has closed the file.
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  buffer_.reset();
  std::remove(tmp_.c_str());
}

bool WriteOmega(const fs::path& path, double omega) {
  ResultTextWriter w;
  if (!w.Create(path)) return false;
  // One number on one line.
  w.Line(std::span<const double>(&omega, 1));
  return w.Commit();
}

bool WriteResiduals(const fs::path& path, std::span<const ResidualLine> lines) {
  ResultTextWriter w;
  if (!w.Create(path)) return false;
  for (const auto& l : lines) w.Line(l.variance, l.residual);
  return w.Commit();
}

bool WriteUnknowns(const fs::path& path, std::span<const UnknownLine> lines) {
  ResultTextWriter w;
  if (!w.Create(path)) return false;
  for (const auto& l : lines) w.Line(l.increment, l.cofactor, l.third);
  return w.Commit();
}

bool WriteSessionMatrices(const fs::path& path, std::span<const double> values) {
  return WriteBinaryAtomically(path, values.data(), values.size_bytes());
}

bool ReadOmega(const fs::path& path, double& omega, std::string& error) {
  TextReader r;
  if (!r.Open(path)) {
    error = Describe(path) + ": kann nicht geöffnet werden (" + ErrnoText(errno) + ")";
    return false;
  }
  std::string line;
  if (!r.ReadLine(line)) {
    error = Describe(path) + ": leer";
    return false;
  }
  // Only the first 80 characters are considered.
  if (line.size() > 80) line.resize(80);
  std::string_view tok[2];
  // With max 1, Tokens returns 2 when more tokens follow, so trailing text on the first line is
  // ignored; only tok[0] is filled.
  if (Tokens(line, tok, 1) < 1 || !ParseResultNumber(tok[0], omega)) {
    error = Describe(path) + ": erste Zeile ist keine Zahl: \"" + line + "\"";
    return false;
  }
  // Ω is a sum of p·v² with positive weights.
  if (omega < 0) {
    // Zero is accepted.
    error = Describe(path) + ": Omega ist negativ: \"" + line + "\"";
    return false;
  }
  return true;
}

namespace {

// Reads count lines of min_numbers to N numbers each into Line objects; N must be 2 or 3 to match
// the branches below.
template <typename Line, int N>
bool ReadNumberLines(const fs::path& path, std::int64_t count, int min_numbers,
                     std::vector<Line>& lines, std::string& error) {
  TextReader r;
  if (!r.Open(path)) {
    error = Describe(path) + ": kann nicht geöffnet werden (" + ErrnoText(errno) + ")";
    return false;
  }
  lines.clear();
  // A line holds at least two numbers and a line end: the count (from KENNDAT) is trusted for
  // the reservation only as far as the file can hold that many lines.
  std::error_code ec;
  // Each line needs at least 4 bytes, so size / 4 caps the reservation; when the size cannot be
  // read, nothing is reserved.
  const auto bytes = fs::file_size(path, ec);
  const std::int64_t fit = ec ? 0 : static_cast<std::int64_t>(bytes / 4);
  lines.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, fit)));
  std::string line;
  while (r.ReadLine(line)) {
    std::string_view tok[N];
    const int n = Tokens(line, tok, N);
    if (n == 0 && Trim(line).empty()) {
      // Trailing empty lines are tolerated; an empty line in between is an error below.
      std::string rest;
      // A blank line ends the data; only blank lines may follow it.
      bool more = false;
      while (r.ReadLine(rest)) {
        if (!Trim(rest).empty()) more = true;
      }
      if (more) {
        error = Describe(path) + ": leere Zeile " + std::to_string(lines.size() + 1);
        return false;
      }
      break;
    }
    // Numbers a line leaves out stay 0, e.g. a line of two numbers in a file of three-number lines
    // gets 0 as its third.
    double v[N] = {};
    bool ok = n >= min_numbers && n <= N;
    for (int i = 0; ok && i < n; ++i) ok = ParseResultNumber(tok[i], v[i]);
    if (!ok) {
      error = Describe(path) + ": Zeile " + std::to_string(lines.size() + 1) +
              " ist unlesbar: \"" + line + "\"";
      return false;
    }
    // The surplus check comes after parsing, so an unreadable extra line is reported as
    // unreadable.
    if (static_cast<std::int64_t>(lines.size()) == count) {
      error = Describe(path) + ": mehr als " + std::to_string(count) + " Zeilen";
      return false;
    }
    Line l;
    if constexpr (N == 2) {
      l = Line{v[0], v[1]};
    } else {
      l = Line{v[0], v[1], v[2]};
    }
    lines.push_back(l);
  }
  if (static_cast<std::int64_t>(lines.size()) != count) {
    error = Describe(path) + ": " + std::to_string(lines.size()) + " Zeilen, erwartet " +
            std::to_string(count);
    return false;
  }
  return true;
}

}  // namespace

bool ReadResiduals(const fs::path& path, std::int64_t count, std::vector<ResidualLine>& lines,
                   std::string& error) {
  return ReadNumberLines<ResidualLine, 2>(path, count, 2, lines, error);
}

bool ReadUnknowns(const fs::path& path, std::int64_t count, std::vector<UnknownLine>& lines,
                  std::string& error) {
  // Unknown lines hold two or three numbers.
  if (!ReadNumberLines<UnknownLine, 3>(path, count, 2, lines, error)) return false;
  // The cofactors are the diagonal of the inverse of a positive definite matrix. Below zero by
  // no more than rounding (relative to the largest) they are taken as 0; anything more is no
  // result of an adjustment.
  double largest = 0.0;
  // largest starts at 0, so when no cofactor is positive, any negative one is refused.
  for (const auto& l : lines) largest = std::max(largest, l.cofactor);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].cofactor >= 0.0) continue;
    // Example: with largest 4, a cofactor is refused only below -4 · kResultRounding; a smaller
    // negative becomes 0.
    if (lines[i].cofactor < -kResultRounding * largest) {
      error = Describe(path) + ": Zeile " + std::to_string(i + 1) + ": negativer Kofaktor " +
              std::string(Trim(PasReal(lines[i].cofactor)));
      return false;
    }
    lines[i].cofactor = 0.0;
  }
  return true;
}

bool ReadSessionMatrices(const fs::path& path, std::span<const int> sizes,
                         std::vector<double>& values, std::string& error) {
  std::vector<char> data;
  if (!Slurp(path, data, error)) return false;
  std::size_t expected = 0;
  // The file holds each s × s matrix in turn: sizes 3 and 6 need 9 + 36 = 45 doubles, 360 bytes.
  for (int s : sizes) expected += static_cast<std::size_t>(s) * static_cast<std::size_t>(s);
  if (data.size() != 8 * expected) {
    error = Describe(path) + ": " + std::to_string(data.size()) + " Bytes, erwartet " +
            std::to_string(8 * expected);
    return false;
  }
  values.resize(expected);
  if (expected > 0) std::memcpy(values.data(), data.data(), data.size());
  return true;
}

long long CoordinatePartner(const Kenndat& k, long long i) {
  const long long per_point = k.CoordinatesPerPoint();
  // Points with one coordinate have no partner, and indices outside the coordinate unknowns give
  // -1.
  if (per_point < 2 || i < 0 || i >= per_point * k.Points()) return -1;
  const long long point = i / per_point;
  // Cycles to the next coordinate of the same point, 0-based: with three coordinates per point, 7
  // gives 8 and 8 gives 6.
  return point * per_point + (i % per_point + 1) % per_point;
}

}  // namespace lota
