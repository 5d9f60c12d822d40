// The files between the preprocessor, the least-squares solver and the postprocessor: layouts,
// writers and readers.
//
// All binary numbers are little-endian: 16- and 32-bit signed integers and 8-byte IEEE doubles.
// Text files are written in Windows-1252 with CR LF; the readers accept CR LF or LF.
//
// Solver input (written by the preprocessor, one row per observation equation, all in row order):
//
//   XMATDAT  binary. Per row: int32 c, then c int32 unknown numbers (1-based), then c doubles,
//            the coefficients of those unknowns. In the Baarda mode the rows of a GPS session are
//            the decorrelated rows (Lᵀ A, P = L Lᵀ).
//   XMATBIN  binary, same layout and the same number of rows; the rows of a GPS session are the
//            rows before decorrelation. Every other row equals its XMATDAT row.
//   YMATDAT  binary. One double per row: the absolute term l (observed minus computed; for
//            decorrelated session rows Lᵀ l).
//   PMATDAT  binary. One double per row: the weight p (1.0 for decorrelated session rows).
//   PMATBIN  binary. Per row except the GPS point rows: int16 q, then q doubles. q = 1 and the
//            weight for an uncorrelated row; q = 3 × (vectors of the session) and the row of the
//            session's weight matrix for each of the 3n component rows of a GPS session.
//            GPS point rows are the rows that carry a point-group transformation unknown; they
//            have no entry here.
//   KENNDAT  text, one integer per line, fifteen lines (see Kenndat below; a reader takes a
//            missing line 14 or 15 as 0).
//   ABHGNUM  text, one datum unknown number per line, right-aligned in 7 characters.
//   NULRAUM, BMATDAT  binary doubles: d columns one after the other, one value per unknown
//            except the scale unknown, which has no entry (a column has u or u − 1 values).
//   NFREI.A  text, one line with the datum defect kind; absent when the network is not free.
//
// Solver results (written by the solver and the free-network datum program):
//
//   OMEGA        text. First line (at most 80 characters): Ω = vᵀPv. A reader also takes "D"
//                as the exponent letter ("1.5D+03").
//   QRESI.A      text, one line per row in row order: "σv² v", two numbers separated by a
//   QRESIT.A     blank. σv² = 1/p − a Qxx aᵀ is the cofactor of the residual, v = a x − l.
//                QRESIT.A is the same for the free-network solution.
//   QAUSGABE.A   text, one line per unknown except the orientation unknowns (which are the last
//   QAUSGABD.A   ones), in unknown order: "increment cofactor third". The third number is, for a
//                coordinate unknown of a point with two or three coordinates, the cofactor with the
//                point's next coordinate (northing–easting, easting–height, height–northing:
//                CoordinatePartner), from which the postprocessor forms error ellipses; 0 for
//                every other unknown.
//   RED, QLL     binary doubles. Per GPS session of n vectors, in session order, a 3n × 3n
//                matrix row by row: RED the redundancy matrix Qvv P, QLL the cofactor matrix of
//                the adjusted observations A Qxx Aᵀ, both over the session's original components.
//
// Numbers in the text result files use the default real form (" 1.23456789012345E+0003",
// fifteen significant digits).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/binary_file.h"

namespace lota {

// ---------------------------------------------------------------------------------------------
// Dimensions

// The fifteen lines of KENNDAT.
struct Kenndat {
  long long unknowns = 0;            // 1: u (height network: points)
  long long rows = 0;                // 2: observation equations
  long long datum_kind = 0;          // 3: datum defect kind (0 when not free)
  long long new_points = 0;          // 4
  long long connection_points = 0;   // 5
  long long orientations = 0;        // 6: orientation unknowns (the last ones)
  long long directions = 0;          // 7
  long long distances = 0;           // 8
  long long height_differences = 0;  // 9
  long long gps_vectors = 0;         // 10
  long long network_type = 0;        // 11
  long long highest_vector_group = 0;  // 12
  long long mode = 0;                // 13: computation mode, 0 robust estimation
  long long gps_points = 0;          // 14
  long long gps_point_groups = 0;    // 15

  // Coordinate unknowns per point: 1 (type 1), 2 (types 2, 4), 3 (all others).
  int CoordinatesPerPoint() const;
  long long Points() const { return new_points + connection_points; }
  // Unknowns per GPS point group: 4 (type 2), 7 (others).
  int UnknownsPerPointGroup() const { return network_type == 2 ? 4 : 7; }
  // The point-group transformation unknowns occupy the 1-based numbers
  // [FirstPointGroupUnknown(), FirstPointGroupUnknown() + UnknownsPerPointGroup() × groups).
  long long FirstPointGroupUnknown() const;
  // Lines of QAUSGABE.A: the unknowns without the orientation unknowns.
  long long ResultUnknowns() const { return unknowns - orientations; }
};

// The 0-based unknown whose cofactor with unknown i (0-based) stands as the third number of
// QAUSGABE.A: the point's next coordinate, cyclically; -1 for an unknown that is not a coordinate
// or belongs to a point with one coordinate.
long long CoordinatePartner(const Kenndat& k, long long i);

// ---------------------------------------------------------------------------------------------
// Writers

// Appends rows to the five row files. The files are owned elsewhere (any of them may be null,
// then nothing is written to it); each call is a few buffered writes and allocates nothing.
// Failed() reports whether any write failed since construction.
class SolverRowWriter {
 public:
  SolverRowWriter() = default;
  SolverRowWriter(BinaryFile* xmatdat, BinaryFile* xmatbin, BinaryFile* ymatdat,
                  BinaryFile* pmatdat, BinaryFile* pmatbin)
      : xmatdat_(xmatdat), xmatbin_(xmatbin), ymatdat_(ymatdat), pmatdat_(pmatdat),
        pmatbin_(pmatbin) {}

  // One design row to XMATDAT and XMATBIN: c = unknowns.size() = coefficients.size().
  void DesignRow(std::span<const std::int32_t> unknowns, std::span<const double> coefficients);
  // One design row to XMATDAT only, or to XMATBIN only (a decorrelated session row goes to
  // XMATDAT and its undecorrelated row to XMATBIN).
  void DesignRowDat(std::span<const std::int32_t> unknowns, std::span<const double> coefficients);
  void DesignRowBin(std::span<const std::int32_t> unknowns, std::span<const double> coefficients);
  // A coordinate pseudo-observation: one entry, coefficient 1.0, absolute term 0.0 (the weight
  // follows with Weight()).
  void PseudoObservation(std::int32_t unknown);
  // One absolute term to YMATDAT.
  void AbsoluteTerm(double l);
  // The weight of an uncorrelated row: p to PMATDAT, q = 1 and p to PMATBIN.
  void Weight(double p);
  // The weight of a GPS session component row: `pmatdat` to PMATDAT (the diagonal element in
  // robust mode, 1.0 in the Baarda mode) and q = weight_row.size() with the row of the session's
  // weight matrix to PMATBIN.
  void SessionWeight(double pmatdat, std::span<const double> weight_row);
  // The weight of a GPS point row: PMATDAT only.
  void GpsPointWeight(double p);

  bool Failed() const { return failed_; }

 private:
  void Put(BinaryFile* f, const void* data, std::size_t size);
  void Row(BinaryFile* f, std::span<const std::int32_t> unknowns,
           std::span<const double> coefficients);
  BinaryFile* xmatdat_ = nullptr;
  BinaryFile* xmatbin_ = nullptr;
  BinaryFile* ymatdat_ = nullptr;
  BinaryFile* pmatdat_ = nullptr;
  BinaryFile* pmatbin_ = nullptr;
  bool failed_ = false;
};

// The five row files of a directory, created under temporary names and renamed into place by
// Commit(), so a reader never sees half of them. Destroying an uncommitted set removes the
// temporary files.
class SolverRowFiles {
 public:
  SolverRowFiles() = default;
  ~SolverRowFiles();
  SolverRowFiles(const SolverRowFiles&) = delete;
  SolverRowFiles& operator=(const SolverRowFiles&) = delete;

  // Creates the temporary files in `dir` (the final ones are removed first); false with a
  // message naming the file otherwise.
  bool Create(const std::filesystem::path& dir, std::string& error);
  SolverRowWriter& Rows() { return writer_; }
  // Closes the files and renames them to XMATDAT ... PMATBIN; false with a message when a write,
  // the close or a rename failed (then none of them is left behind).
  bool Commit(std::string& error);
  void Abandon();

 private:
  std::filesystem::path dir_;
  BinaryFile files_[5];
  std::unique_ptr<char[]> buffers_[5];
  SolverRowWriter writer_;
  bool open_ = false;
};

// Writes size bytes to path through a temporary name in the same directory and a rename. False
// with errno set when it fails (nothing is left behind then).
bool WriteBinaryAtomically(const std::filesystem::path& path, const void* data, std::size_t size);

// Whole-file writers; each writes a temporary file and renames it. False with errno set when it
// fails (nothing is left behind then).
bool WriteKenndat(const std::filesystem::path& path, const Kenndat& k);
bool WriteAbhgnum(const std::filesystem::path& path, std::span<const int> unknowns);
// `columns` holds d columns of `column_length` values one after the other (NULRAUM, BMATDAT).
bool WriteNullSpace(const std::filesystem::path& path, std::span<const double> columns);
bool WriteNfrei(const std::filesystem::path& path, int datum_kind);

// ---------------------------------------------------------------------------------------------
// Readers. Each returns false with a message naming the file and the place when the file is
// missing, truncated, holds something that is not a number, or disagrees with KENNDAT.

bool ReadKenndat(const std::filesystem::path& path, Kenndat& k, std::string& error);

// Design rows in compressed form: row i has the entries [start[i], start[i+1]) of `unknown`
// (1-based numbers, as in the file) and `coefficient`.
struct DesignRows {
  std::vector<std::int64_t> start{0};
  std::vector<std::int32_t> unknown;
  std::vector<double> coefficient;
  std::int64_t Rows() const { return static_cast<std::int64_t>(start.size()) - 1; }
};
// Reads XMATDAT or XMATBIN: exactly k.rows rows with unknown numbers in 1 .. k.unknowns and
// finite coefficients.
bool ReadDesignRows(const std::filesystem::path& path, const Kenndat& k, DesignRows& rows,
                    std::string& error);

// YMATDAT or PMATDAT: exactly `count` doubles. With `weights` every value must be finite and
// greater than 0; otherwise every value must be finite.
bool ReadDoubles(const std::filesystem::path& path, std::int64_t count, bool weights,
                 std::vector<double>& values, std::string& error);

// PMATBIN: entry e has the values [start[e], start[e+1]).
struct WeightEntries {
  std::vector<std::int64_t> start{0};
  std::vector<double> value;
  std::int64_t Entries() const { return static_cast<std::int64_t>(start.size()) - 1; }
  int Count(std::int64_t e) const { return static_cast<int>(start[e + 1] - start[e]); }
};
bool ReadWeightEntries(const std::filesystem::path& path, WeightEntries& entries,
                       std::string& error);

// A GPS session: its component rows first_row .. first_row + size − 1 and their PMATBIN entries
// first_entry .. first_entry + size − 1 (each holding one row of the size × size weight matrix).
struct GpsSession {
  std::int64_t first_row = 0;
  std::int64_t first_entry = 0;
  int size = 0;  // 3 × vectors
};

// Everything the solver reads, checked against each other.
struct SolverInput {
  Kenndat kenndat;
  DesignRows xmatdat;
  DesignRows xmatbin;
  std::vector<double> ymatdat;
  std::vector<double> pmatdat;
  WeightEntries pmatbin;
  // entry_of_row[i]: the PMATBIN entry of row i, −1 for a GPS point row.
  std::vector<std::int64_t> entry_of_row;
  std::vector<GpsSession> sessions;
};
// Reads the six row and count files of `dir` (names found without regard to case). Checks that
// all hold KENNDAT's number of rows, that PMATBIN has one entry per row that is not a GPS point
// row, that session entries come in complete groups whose weight matrix is symmetric, that
// XMATBIN differs from XMATDAT only in session rows, and that the weights are finite and positive.
bool ReadSolverInput(const std::filesystem::path& dir, SolverInput& in, std::string& error);

// Datum files of a free network.
struct DatumFiles {
  int kind = 0;                 // NFREI.A
  std::vector<int> unknowns;    // ABHGNUM, 1-based
  int columns = 0;              // d
  // NULRAUM and BMATDAT as d columns of k.unknowns values each (column-major); the entry of the
  // scale unknown, which the files leave out, is 0.
  std::vector<double> nulraum;
  std::vector<double> bmatdat;
  bool scale_entry_added = false;  // the files had u − 1 values per column
};
// Number of null-space columns of a datum defect kind: 1, 3 or 4 (0 for any other kind).
int DatumColumns(int kind);
// Reads NFREI.A, ABHGNUM, NULRAUM and BMATDAT of `dir`. The kind must equal KENNDAT line 3 and
// be 1, 3 or 4; ABHGNUM must list d distinct unknowns; the scale unknown, when the columns are one
// value short, is the first unknown after the point coordinates.
bool ReadDatumFiles(const std::filesystem::path& dir, const Kenndat& k, DatumFiles& datum,
                    std::string& error);

// ---------------------------------------------------------------------------------------------
// Result files

struct ResidualLine {
  double variance = 0.0;  // σv²
  double residual = 0.0;  // v
};
struct UnknownLine {
  double increment = 0.0;
  double cofactor = 0.0;
  double third = 0.0;
};

// Streams a text result file through a temporary name; Commit() renames it into place.
// Destroying an uncommitted file removes the temporary file.
class ResultTextWriter {
 public:
  ResultTextWriter() = default;
  ~ResultTextWriter();
  ResultTextWriter(const ResultTextWriter&) = delete;
  ResultTextWriter& operator=(const ResultTextWriter&) = delete;
  bool Create(const std::filesystem::path& path);
  // Writes the numbers in the default real form, separated by one blank, and CR LF.
  void Line(std::span<const double> numbers);
  void Line(double a, double b) { const double v[2] = {a, b}; Line(v); }
  void Line(double a, double b, double c) { const double v[3] = {a, b, c}; Line(v); }
  bool Commit();
  void Abandon();

 private:
  std::FILE* file_ = nullptr;
  std::filesystem::path path_, tmp_;
  std::unique_ptr<char[]> buffer_;
  bool failed_ = false;
};

bool WriteOmega(const std::filesystem::path& path, double omega);
bool WriteResiduals(const std::filesystem::path& path, std::span<const ResidualLine> lines);
bool WriteUnknowns(const std::filesystem::path& path, std::span<const UnknownLine> lines);
// RED and QLL: the matrices of all sessions one after the other, row by row.
bool WriteSessionMatrices(const std::filesystem::path& path, std::span<const double> values);

// The default real form (" 1.23456789012345E+0003") into `out` (at least 24 characters), without
// allocating; returns the length. Equals PasReal(x).
int FormatDefaultReal(double x, char* out);
// One number of a result file: blanks around it are ignored, "D" or "d" is taken as the exponent
// letter, and a leading "." (".5", "-.5") is accepted.
bool ParseResultNumber(std::string_view token, double& value);

// A variance or cofactor of the results that should not be negative may be so by rounding: by
// no more than this fraction of its scale (1/p for σv², the largest cofactor for Qxx).
inline constexpr double kResultRounding = 1e-9;

// The first number of OMEGA; a negative Ω is an error.
bool ReadOmega(const std::filesystem::path& path, double& omega, std::string& error);
// Exactly `count` lines of two numbers (QRESI.A, QRESIT.A).
bool ReadResiduals(const std::filesystem::path& path, std::int64_t count,
                   std::vector<ResidualLine>& lines, std::string& error);
// Exactly `count` lines of three numbers (QAUSGABE.A, QAUSGABD.A); a line with two numbers gets
// 0 as the third. A cofactor (second number) below zero by rounding becomes 0; one further below
// is an error.
bool ReadUnknowns(const std::filesystem::path& path, std::int64_t count,
                  std::vector<UnknownLine>& lines, std::string& error);
// RED or QLL for sessions of the given sizes (3n each): exactly Σ size² doubles, returned as one
// flat array in file order.
bool ReadSessionMatrices(const std::filesystem::path& path, std::span<const int> sizes,
                         std::vector<double>& values, std::string& error);

}  // namespace lota
