/*
 * Exercises the solver's file set: KENNDAT counts, design rows in XMATDAT and XMATBIN, absolute
 * terms in YMATDAT, weights in PMATDAT and PMATBIN, datum files, and result files. SmallInput
 * writes one small consistent input through SolverRowFiles, and ReadSolverInput reads it back.
 * Most tests then cut, overwrite or recount single bytes and fields and expect a failure whose
 * message names the file and the row or entry. Row files are written with Create, then writer
 * calls row by row, then Commit, and only after Commit do the files exist under their names.
 */
#include "records/solver_files.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "text/number_format.h"
#include "temp_dir.h"

namespace lota {
namespace {

using chain_testing::TempDir;

// A type 3 network of two new points with one orientation, one GPS point group, one GPS session
// of one vector (Baarda mode, decorrelated) and one GPS point row:
//   unknowns 1..6 coordinates, 7..13 point group, 14 orientation.
//   rows: 0 direction, 1..3 session, 4 GPS point row, 5..10 pseudo-observations.
struct SmallInput {
  Kenndat k;
  SmallInput() {
    // There are 6 coordinates for two points, 7 point-group unknowns and 1 orientation, so the
    // total is 14.
    k.unknowns = 14;
    // The 11 rows are the direction row, three session rows, the GPS point row and six
    // pseudo-observations.
    k.rows = 11;
    k.new_points = 2;
    k.orientations = 1;
    k.directions = 1;
    k.gps_vectors = 1;
    k.network_type = 3;
    k.mode = 1;
    k.gps_points = 1;
    k.gps_point_groups = 1;
  }
  // A symmetric 3×3 session weight matrix stored row by row. For example, entries (0,1) and (1,0)
  // are both 1.0, and (1,2) and (2,1) are both 0.25. The reader rejects the file if this symmetry
  // is broken.
  static constexpr double kP[9] = {4.0, 1.0, 0.5, 1.0, 3.0, 0.25, 0.5, 0.25, 2.0};

  // Each row is written as coefficients, then the absolute term, then the weight. The rows are
  // written in the order KENNDAT counts them, so the row numbers checked by the tests below follow
  // from this order.
  void Write(const TempDir& t) const {
    ASSERT_TRUE(WriteKenndat(t.Path("KENNDAT"), k));
    SolverRowFiles files;
    std::string error;
    ASSERT_TRUE(files.Create(t.dir(), error)) << error;
    SolverRowWriter& w = files.Rows();
    // The direction row uses coordinates 1, 2, 4 and 5 and orientation unknown 14.
    const std::int32_t dir_u[5] = {1, 2, 4, 5, 14};
    const double dir_a[5] = {12.5, -3.25, -12.5, 3.25, -1.0};
    w.DesignRow(dir_u, dir_a);
    w.AbsoluteTerm(0.0123);
    w.Weight(1e6);
    // For the session rows, DesignRowDat writes the decorrelated values to XMATDAT and
    // DesignRowBin writes the original -1 and 1 to XMATBIN. For example, row r = 1 gives -2.5 and
    // 2.5 in XMATDAT.
    for (int r = 0; r < 3; ++r) {
      const std::int32_t u[2] = {1 + r, 4 + r};
      const double a[2] = {-1.0, 1.0};
      const double dat[2] = {-1.5 - r, 1.5 + r};
      w.DesignRowDat(u, dat);
      w.DesignRowBin(u, a);
      w.AbsoluteTerm(0.001 * (r + 1));
      // Each session row passes its own row of kP, which starts at offset 3r.
      w.SessionWeight(1.0, std::span<const double>(kP + 3 * r, 3));
    }
    // The GPS point row ties coordinate 4 to group unknowns 7, 11 and 13. Its weight goes to
    // PMATDAT only, with no PMATBIN entry.
    const std::int32_t gp_u[4] = {4, 7, 11, 13};
    const double gp_a[4] = {-0.8, 1.0, -1234.5, 5678.25};
    w.DesignRow(gp_u, gp_a);
    w.AbsoluteTerm(-0.02);
    w.GpsPointWeight(2500.0);
    // One pseudo-observation per coordinate unknown, with weight 1e-32·u, so the last row's weight
    // is 6e-32.
    for (int u = 1; u <= 6; ++u) {
      w.PseudoObservation(u);
      w.Weight(1e-32 * u);
    }
    // Without Commit the row files are discarded.
    ASSERT_TRUE(files.Commit(error)) << error;
  }
};

TEST(SolverFiles, RowsRoundTripWithSessionsAndGpsPointRows) {
  TempDir t;
  SmallInput s;
  s.Write(t);
  SolverInput in;
  std::string error;
  ASSERT_TRUE(ReadSolverInput(t.dir(), in, error)) << error;
  EXPECT_EQ(in.kenndat.unknowns, 14);
  EXPECT_EQ(in.kenndat.gps_point_groups, 1);
  ASSERT_EQ(in.xmatdat.Rows(), 11);
  EXPECT_EQ(std::vector<std::int32_t>(in.xmatdat.unknown.begin(), in.xmatdat.unknown.begin() + 5),
            (std::vector<std::int32_t>{1, 2, 4, 5, 14}));
  // The second coefficient of the direction row.
  EXPECT_EQ(in.xmatdat.coefficient[1], -3.25);
  // Decorrelated and original rows of the session.
  EXPECT_EQ(in.xmatdat.coefficient[in.xmatdat.start[2]], -2.5);
  EXPECT_EQ(in.xmatbin.coefficient[in.xmatbin.start[2]], -1.0);
  EXPECT_EQ(in.ymatdat[4], -0.02);
  EXPECT_EQ(in.pmatdat[4], 2500.0);
  // The weight of the last pseudo-observation row.
  EXPECT_EQ(in.pmatdat[10], 6e-32);
  // PMATBIN: no entry for the GPS point row; one session of size 3 at rows 1..3.
  EXPECT_EQ(in.pmatbin.Entries(), 10);
  // -1 marks the GPS point row. Every other row maps to the next PMATBIN entry in order.
  EXPECT_EQ(in.entry_of_row, (std::vector<std::int64_t>{0, 1, 2, 3, -1, 4, 5, 6, 7, 8, 9}));
  ASSERT_EQ(in.sessions.size(), 1u);
  EXPECT_EQ(in.sessions[0].first_row, 1);
  EXPECT_EQ(in.sessions[0].first_entry, 1);
  EXPECT_EQ(in.sessions[0].size, 3);
  // Entry 2 is the second session row, whose three values are kP[3..5] = 1, 3 and 0.25.
  EXPECT_EQ(in.pmatbin.value[in.pmatbin.start[2] + 2], 0.25);
}

TEST(SolverFiles, BinaryLayoutIsLittleEndianCountsAndValues) {
  TempDir t;
  SmallInput s;
  s.Write(t);
  // XMATDAT starts with int32 5, the five unknown numbers, then five doubles.
  const std::string x = t.Read("XMATDAT");
  // An int32 count, five int32 unknown numbers (20 bytes) and five doubles (40 bytes).
  ASSERT_GE(x.size(), 4u + 20u + 40u);
  std::int32_t c = 0, u5 = 0;
  double a1 = 0;
  std::memcpy(&c, x.data(), 4);
  // The fifth unknown number, read at byte 4 + 4·4, is the orientation unknown 14.
  std::memcpy(&u5, x.data() + 4 + 16, 4);
  // The doubles start at byte 24, so byte 32 holds the second coefficient.
  std::memcpy(&a1, x.data() + 24 + 8, 8);
  EXPECT_EQ(c, 5);
  EXPECT_EQ(u5, 14);
  EXPECT_EQ(a1, -3.25);
  // PMATBIN: int16 1 and the weight, then int16 3 and the first row of the session matrix.
  const std::string p = t.Read("PMATBIN");
  std::int16_t q0 = 0, q1 = 0;
  double w0 = 0, p01 = 0;
  std::memcpy(&q0, p.data(), 2);
  // A single-weight entry takes 10 bytes: a 2-byte size and one double.
  std::memcpy(&w0, p.data() + 2, 8);
  std::memcpy(&q1, p.data() + 10, 2);
  // The session entry begins at byte 10. Its values start at byte 12, so byte 20 holds P(0,1).
  std::memcpy(&p01, p.data() + 12 + 8, 8);
  EXPECT_EQ(q0, 1);
  EXPECT_EQ(w0, 1e6);
  EXPECT_EQ(q1, 3);
  EXPECT_EQ(p01, 1.0);
  // Seven single-weight entries of 10 bytes give 70 bytes. Three session rows of 2 + 3·8 bytes
  // give 78. The total is 148.
  EXPECT_EQ(p.size(), 10u * 6 + 10 + 3 * (2 + 24));
  // One double per row: 11 × 8 = 88 bytes.
  EXPECT_EQ(t.Read("YMATDAT").size(), 11u * 8);
  EXPECT_EQ(t.Read("PMATDAT").size(), 11u * 8);
}

TEST(SolverFiles, TruncatedOrInconsistentFilesAreReportedByName) {
  struct Case {
    const char* file;
    int cut;  // bytes removed from the end
    const char* expect;
  };
  // A pseudo-observation row in XMATDAT takes 16 bytes: a count, one unknown number and one
  // coefficient. Cutting 16 bytes removes it whole, while cutting 1 or 12 bytes ends the file
  // inside it. Likewise, cutting 10 bytes from PMATBIN removes its last entry, while cutting 4 or
  // 9 breaks that entry.
  const Case cases[] = {
      {"XMATDAT", 1, "XMATDAT: Datei endet in Zeile 11"},
      {"XMATDAT", 12, "XMATDAT: Datei endet in Zeile 11"},
      {"XMATDAT", 16, "XMATDAT: 10 Zeilen, KENNDAT nennt 11"},
      {"XMATBIN", 3, "XMATBIN: Datei endet in Zeile 11"},
      {"YMATDAT", 8, "YMATDAT: 10 Werte, KENNDAT nennt 11"},
      {"YMATDAT", 5, "YMATDAT: Länge 83 ist kein Vielfaches von 8"},
      {"PMATDAT", 1, "PMATDAT: Länge 87"},
      {"PMATBIN", 10, "PMATBIN: zu wenige Einträge (9) für 11 Zeilen"},
      {"PMATBIN", 4, "PMATBIN: Datei endet im Eintrag 10"},
      {"PMATBIN", 9, "PMATBIN: Datei endet im Eintrag 10"},
  };
  for (const auto& c : cases) {
    // A fresh directory per case, so each cut is the only damage.
    TempDir t;
    SmallInput s;
    s.Write(t);
    t.Truncate(c.file, t.Read(c.file).size() - static_cast<std::size_t>(c.cut));
    SolverInput in;
    std::string error;
    EXPECT_FALSE(ReadSolverInput(t.dir(), in, error)) << c.file << " " << c.cut;
    EXPECT_NE(error.find(c.expect), std::string::npos) << error;
  }
}

TEST(SolverFiles, EveryTruncationOfEveryRowFileIsAnError) {
  TempDir t;
  SmallInput s;
  s.Write(t);
  for (const char* f : {"XMATDAT", "XMATBIN", "YMATDAT", "PMATDAT", "PMATBIN", "KENNDAT"}) {
    const std::string whole = t.Read(f);
    // A text file without its last line end is still complete.
    const std::size_t end = std::string(f) == "KENNDAT" ? whole.size() - 2 : whole.size();
    for (std::size_t len = 0; len < end; ++len) {
      // Every prefix from 0 bytes up to one short of the whole file must fail with a message.
      t.Write(f, whole.substr(0, len));
      SolverInput in;
      std::string error;
      EXPECT_FALSE(ReadSolverInput(t.dir(), in, error)) << f << " cut to " << len;
      EXPECT_FALSE(error.empty());
    }
    // The file is restored before the next one is cut, so only one file is damaged at a time.
    t.Write(f, whole);
  }
  SolverInput in;
  std::string error;
  // With all files whole again, the set reads without error.
  EXPECT_TRUE(ReadSolverInput(t.dir(), in, error)) << error;
}

TEST(SolverFiles, CountsThatDisagreeWithKenndatAreErrors) {
  struct Case {
    long long rows, unknowns, point_groups;
    const char* expect;
  };
  // The fourth case sets the point-group count to 0 while the written GPS point row is kept.
  const Case cases[] = {
      {12, 14, 1, "XMATDAT: 11 Zeilen, KENNDAT nennt 12"},
      {10, 14, 1, "XMATDAT: mehr als 10 Zeilen"},
      {11, 13, 1, "XMATDAT: Zeile 1 nennt die Unbekannte 14 (zulässig 1 bis 13)"},
      // Without the point group the GPS point row claims a PMATBIN entry.
      {11, 14, 0, "PMATBIN: zu wenige Einträge (10) für 11 Zeilen"},
  };
  for (const auto& c : cases) {
    TempDir t;
    SmallInput s;
    s.Write(t);
    // Only KENNDAT is rewritten with the changed counts; the row files stay as SmallInput wrote
    // them.
    Kenndat k = s.k;
    k.rows = c.rows;
    k.unknowns = c.unknowns;
    k.gps_point_groups = c.point_groups;
    ASSERT_TRUE(WriteKenndat(t.Path("KENNDAT"), k));
    SolverInput in;
    std::string error;
    EXPECT_FALSE(ReadSolverInput(t.dir(), in, error));
    EXPECT_NE(error.find(c.expect), std::string::npos) << error;
  }
}

TEST(SolverFiles, WeightsMustBeFiniteAndPositive) {
  const double bad[] = {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()};
  for (double b : bad) {
    TempDir t;
    SmallInput s;
    s.Write(t);
    std::string p = t.Read("PMATDAT");
    // Byte 8·7 is the weight of the 8th row, a pseudo-observation, which the message names.
    std::memcpy(p.data() + 8 * 7, &b, 8);
    t.Write("PMATDAT", p);
    SolverInput in;
    std::string error;
    EXPECT_FALSE(ReadSolverInput(t.dir(), in, error)) << b;
    EXPECT_NE(error.find("PMATDAT: ungültiges Gewicht"), std::string::npos) << error;
    EXPECT_NE(error.find("Zeile 8"), std::string::npos) << error;
  }
  // A NaN coefficient in the design matrix, and a NaN absolute term.
  {
    TempDir t;
    SmallInput s;
    s.Write(t);
    std::string x = t.Read("XMATDAT");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Bytes 24 + 16 hold the third coefficient of the first row.
    std::memcpy(x.data() + 24 + 16, &nan, 8);
    t.Write("XMATDAT", x);
    // The first row of XMATBIN is replaced with the damaged XMATDAT row (4 + 20 + 40 = 64 bytes),
    // so the two files still agree. The NaN check is therefore what fails, not the comparison
    // between the files.
    t.Write("XMATBIN", x.substr(0, 64) + t.Read("XMATBIN").substr(64));
    SolverInput in;
    std::string error;
    EXPECT_FALSE(ReadSolverInput(t.dir(), in, error));
    EXPECT_NE(error.find("XMATDAT: Zeile 1 hat einen ungültigen Koeffizienten"), std::string::npos)
        << error;
  }
}

TEST(SolverFiles, UnsymmetricSessionWeightsAndChangedRowsAreErrors) {
  {
    TempDir t;
    SmallInput s;
    s.Write(t);
    std::string p = t.Read("PMATBIN");
    const double v = 1.5;  // P(0,1) no longer equals P(1,0)
    // P(0,1) of the session, which becomes 1.5 while P(1,0) stays 1.0.
    std::memcpy(p.data() + 12 + 8, &v, 8);
    t.Write("PMATBIN", p);
    SolverInput in;
    std::string error;
    EXPECT_FALSE(ReadSolverInput(t.dir(), in, error));
    EXPECT_NE(error.find("nicht symmetrisch"), std::string::npos) << error;
  }
  {
    TempDir t;
    SmallInput s;
    s.Write(t);
    std::string x = t.Read("XMATBIN");
    // Flips the low bit of the top byte of the fifth double in the first row.
    x[24 + 8 * 4 + 7] ^= 0x01;  // a coefficient of the direction row
    t.Write("XMATBIN", x);
    SolverInput in;
    std::string error;
    EXPECT_FALSE(ReadSolverInput(t.dir(), in, error));
    EXPECT_NE(error.find("XMATBIN: Zeile 1 weicht von XMATDAT ab"), std::string::npos) << error;
  }
}

TEST(SolverFiles, KenndatOfThirteenToFifteenLines) {
  TempDir t;
  Kenndat k;
  std::string error;
  t.Write("KENNDAT", "5\r\n7\r\n1\r\n5\r\n0\r\n0\r\n0\r\n0\r\n2\r\n0\r\n1\r\n0\r\n1\r\n");
  ASSERT_TRUE(ReadKenndat(t.Path("KENNDAT"), k, error)) << error;
  EXPECT_EQ(k.unknowns, 5);
  EXPECT_EQ(k.rows, 7);
  EXPECT_EQ(k.datum_kind, 1);
  EXPECT_EQ(k.height_differences, 2);
  EXPECT_EQ(k.network_type, 1);
  EXPECT_EQ(k.mode, 1);
  EXPECT_EQ(k.gps_points, 0);
  EXPECT_EQ(k.CoordinatesPerPoint(), 1);

  // LF line ends, a leading blank and all 15 lines are accepted.
  t.Write("KENNDAT", " 5\n7\n1\n5\n0\n0\n0\n0\n2\n0\n1\n0\n1\n0\n0\n");  // LF, blanks
  EXPECT_TRUE(ReadKenndat(t.Path("KENNDAT"), k, error)) << error;

  t.Write("KENNDAT", "5\n7\n1\n5\n0\n0\n0\n0\n2\n0\n1\n0\n");
  EXPECT_FALSE(ReadKenndat(t.Path("KENNDAT"), k, error));
  EXPECT_EQ(error, "KENNDAT: nur 12 Zeilen, erwartet 13 bis 15");

  t.Write("KENNDAT", "5\n7x\n1\n5\n0\n0\n0\n0\n2\n0\n1\n0\n1\n");
  EXPECT_FALSE(ReadKenndat(t.Path("KENNDAT"), k, error));
  EXPECT_NE(error.find("Zeile 2 ist keine ganze Zahl"), std::string::npos) << error;

  EXPECT_FALSE(ReadKenndat(t.Path("FEHLT"), k, error));
  EXPECT_NE(error.find("KENNDAT: kann nicht geöffnet werden"), std::string::npos);
}

TEST(SolverFiles, WrittenKenndatAndDatumFilesRoundTrip) {
  TempDir t;
  // A 2D network: 3 points, scale and addition constant, 1 orientation: u = 6 + 2 + 1 = 9.
  Kenndat k;
  k.unknowns = 9;
  k.rows = 4;
  k.datum_kind = 3;
  k.new_points = 3;
  k.orientations = 1;
  k.network_type = 2;
  k.mode = 1;
  ASSERT_TRUE(WriteKenndat(t.Path("KENNDAT"), k));
  // WriteKenndat writes all 15 lines, with the trailing GPS counts as 0.
  EXPECT_EQ(t.Read("KENNDAT"), "9\r\n4\r\n3\r\n3\r\n0\r\n1\r\n0\r\n0\r\n0\r\n0\r\n2\r\n0\r\n1\r\n0\r\n0\r\n");
  const int abhg[3] = {1, 2, 3};
  ASSERT_TRUE(WriteAbhgnum(t.Path("ABHGNUM"), abhg));
  EXPECT_EQ(t.Read("ABHGNUM"), "      1\r\n      2\r\n      3\r\n");
  ASSERT_TRUE(WriteNfrei(t.Path("NFREI.A"), 3));
  EXPECT_EQ(t.Read("NFREI.A"), "3\r\n");
  // Columns without the scale unknown (number 7): 6 coordinates, addition constant, orientation.
  std::vector<double> g;
  // Three columns of 8 values each; column c holds 10c+1 to 10c+8.
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 8; ++i) g.push_back(c * 10 + i + 1);
  }
  std::vector<double> b = g;
  // The last value of column 3 is zeroed only in BMATDAT, so the two files can be told apart.
  b[2 * 8 + 7] = 0.0;
  ASSERT_TRUE(WriteNullSpace(t.Path("NULRAUM"), g));
  ASSERT_TRUE(WriteNullSpace(t.Path("BMATDAT"), b));

  Kenndat back;
  std::string error;
  ASSERT_TRUE(ReadKenndat(t.Path("KENNDAT"), back, error)) << error;
  DatumFiles d;
  ASSERT_TRUE(ReadDatumFiles(t.dir(), back, d, error)) << error;
  EXPECT_EQ(d.kind, 3);
  EXPECT_EQ(d.columns, 3);
  EXPECT_EQ(d.unknowns, (std::vector<int>{1, 2, 3}));
  // The reader inserts a 0 at scale position 7, making 9 values per column and 27 in all.
  EXPECT_TRUE(d.scale_entry_added);
  ASSERT_EQ(d.nulraum.size(), 27u);
  // Column 2 (0-based 1): values 11..16 at the coordinates, 0 at the scale, 17, 18 after it.
  EXPECT_EQ(d.nulraum[9 + 5], 16.0);
  EXPECT_EQ(d.nulraum[9 + 6], 0.0);
  EXPECT_EQ(d.nulraum[9 + 7], 17.0);
  // The last value of column 3: 2·10 + 8 = 28.
  EXPECT_EQ(d.nulraum[18 + 8], 28.0);
  EXPECT_EQ(d.bmatdat[18 + 8], 0.0);

  // Failures: kind disagreeing with KENNDAT, a short column file, a duplicate datum unknown.
  ASSERT_TRUE(WriteNfrei(t.Path("NFREI.A"), 4));
  EXPECT_FALSE(ReadDatumFiles(t.dir(), back, d, error));
  EXPECT_NE(error.find("KENNDAT Zeile 3 nennt 3"), std::string::npos) << error;
  ASSERT_TRUE(WriteNfrei(t.Path("NFREI.A"), 3));
  // 23 doubles, one fewer than the 3 × 8 that were written.
  t.Truncate("BMATDAT", 8 * 23);
  EXPECT_FALSE(ReadDatumFiles(t.dir(), back, d, error));
  EXPECT_NE(error.find("BMATDAT"), std::string::npos) << error;
  ASSERT_TRUE(WriteNullSpace(t.Path("BMATDAT"), b));
  t.Write("ABHGNUM", "      1\r\n      1\r\n      3\r\n");
  EXPECT_FALSE(ReadDatumFiles(t.dir(), back, d, error));
  EXPECT_EQ(error, "ABHGNUM: Unbekannte 1 doppelt");
}

TEST(SolverFiles, DefaultRealFormMatchesPasReal) {
  std::vector<double> values = {0.0, 1.0, -1.0, 1e16, 0.1, 2.0 / 3.0, -1e-32, 1e20, 999999999999999.5,
                                9.999999999999995, 0.99999999999999995, 123456.78901234567,
                                std::numeric_limits<double>::denorm_min(), 1.7976931348623157e308};
  // The fixed seed makes the 2000 random values the same on every run. Their magnitudes range over
  // about 10^-40 to 10^41.
  std::mt19937_64 gen(7);
  std::uniform_real_distribution<double> mant(-10.0, 10.0);
  std::uniform_int_distribution<int> ex(-40, 40);
  for (int i = 0; i < 2000; ++i) values.push_back(mant(gen) * std::pow(10.0, ex(gen)));
  for (double x : values) {
    char buf[32];
    const int n = FormatDefaultReal(x, buf);
    // FormatDefaultReal writes n characters into buf; they must equal PasReal's text for the same
    // value.
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), PasReal(x)) << x;
  }
}

TEST(SolverFiles, ResultNumbersAcceptDExponentAndBareDecimalPoint) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {" 1.5D+03", true, 1500.0}, {"1.5d-2", true, 0.015},  {" .5", true, 0.5},
      {"-.25", true, -0.25},      {"+2", true, 2.0},        {"1.0E+0016", true, 1e16},
      {"1,5", false, 0},          {"", false, 0},           {"Nan", false, 0},
      {"1.5DD3", false, 0},
  };
  for (const auto& c : cases) {
    // v starts at -7 and is compared only when parsing succeeds.
    double v = -7.0;
    EXPECT_EQ(ParseResultNumber(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(SolverFiles, ResultFilesRoundTrip) {
  TempDir t;
  std::string error;
  ASSERT_TRUE(WriteOmega(t.Path("OMEGA"), 12.345678901234567));
  // Fifteen significant digits with a four-digit exponent and CRLF.
  EXPECT_EQ(t.Read("OMEGA"), " 1.23456789012346E+0001\r\n");
  double omega = 0;
  ASSERT_TRUE(ReadOmega(t.Path("OMEGA"), omega, error)) << error;
  // Reading gives back the rounded printed value, not the value that was written.
  EXPECT_EQ(omega, 12.3456789012346);
  // A D exponent and trailing text on the line are accepted.
  t.Write("OMEGA", "  0.123456D+02   rest of the line\n");
  ASSERT_TRUE(ReadOmega(t.Path("OMEGA"), omega, error)) << error;
  EXPECT_EQ(omega, 12.3456);

  const std::vector<ResidualLine> res = {{1e-6, -0.0012}, {0.5, 3.0}, {1e32, -1e-20}};
  ASSERT_TRUE(WriteResiduals(t.Path("QRESI.A"), res));
  // Two 23-character fields, each preceded by a blank, plus CRLF make 49 characters.
  EXPECT_EQ(t.Read("QRESI.A").substr(0, 49), " 1.00000000000000E-0006 -1.20000000000000E-0003\r\n");
  std::vector<ResidualLine> rback;
  ASSERT_TRUE(ReadResiduals(t.Path("QRESI.A"), 3, rback, error)) << error;
  ASSERT_EQ(rback.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(rback[i].variance, res[i].variance, 1e-14 * std::fabs(res[i].variance));
    EXPECT_NEAR(rback[i].residual, res[i].residual, 1e-14 * std::fabs(res[i].residual));
  }
  EXPECT_FALSE(ReadResiduals(t.Path("QRESI.A"), 4, rback, error));
  EXPECT_EQ(error, "QRESI.A: 3 Zeilen, erwartet 4");
  // Both too few and too many lines are rejected.
  EXPECT_FALSE(ReadResiduals(t.Path("QRESI.A"), 2, rback, error));
  EXPECT_EQ(error, "QRESI.A: mehr als 2 Zeilen");
  // A count from a damaged KENNDAT is checked against the file, not allocated.
  EXPECT_FALSE(ReadResiduals(t.Path("QRESI.A"), 1000000000000, rback, error));
  EXPECT_EQ(error, "QRESI.A: 3 Zeilen, erwartet 1000000000000");

  // The third field is the square root of the second.
  const std::vector<UnknownLine> unk = {{0.01, 2e-6, std::sqrt(2e-6)}, {-3.5, 0.25, 0.5}};
  ASSERT_TRUE(WriteUnknowns(t.Path("QAUSGABE.A"), unk));
  std::vector<UnknownLine> uback;
  ASSERT_TRUE(ReadUnknowns(t.Path("QAUSGABE.A"), 2, uback, error)) << error;
  EXPECT_NEAR(uback[0].third, std::sqrt(2e-6), 1e-17);
  EXPECT_DOUBLE_EQ(uback[1].increment, -3.5);
  // A line that is cut off in the middle, and one that is not a number.
  t.Write("QAUSGABD.A", " 1.0E+0000 2.0E+0000 3.0E+0000\r\n 1.0E+0000\r\n");
  EXPECT_FALSE(ReadUnknowns(t.Path("QAUSGABD.A"), 2, uback, error));
  EXPECT_NE(error.find("Zeile 2 ist unlesbar"), std::string::npos) << error;
  t.Write("QAUSGABD.A", " .5 .25\r\n-1 x 2\r\n");
  EXPECT_FALSE(ReadUnknowns(t.Path("QAUSGABD.A"), 2, uback, error));
  EXPECT_NE(error.find("Zeile 2 ist unlesbar"), std::string::npos) << error;

  // Sessions of size 3 and 6 stored as full matrices: 9 + 36 = 45 values.
  const std::vector<double> red = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
                                   19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34,
                                   35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45};
  ASSERT_TRUE(WriteSessionMatrices(t.Path("RED"), red));
  const int sizes[2] = {3, 6};
  std::vector<double> back;
  ASSERT_TRUE(ReadSessionMatrices(t.Path("RED"), sizes, back, error)) << error;
  EXPECT_EQ(back, red);
  const int wrong[1] = {6};
  EXPECT_FALSE(ReadSessionMatrices(t.Path("RED"), wrong, back, error));
  // 45 × 8 = 360 bytes are present, but a single 6×6 session needs 36 × 8 = 288.
  EXPECT_EQ(error, "RED: 360 Bytes, erwartet 288");
}

TEST(SolverFiles, RowFilesAppearOnlyOnCommit) {
  TempDir t;
  t.Write("XMATDAT", "stale");
  // Create removes stale row files before anything is written.
  t.Write("pmatdat", "stale");  // found without regard to case and removed as well
  std::string error;
  {
    SolverRowFiles files;
    ASSERT_TRUE(files.Create(t.dir(), error)) << error;
    EXPECT_FALSE(t.Exists("XMATDAT"));
    EXPECT_FALSE(t.Exists("pmatdat"));
    // Writing without Commit must leave the directory empty once files is destroyed.
    files.Rows().Weight(1.0);
  }  // abandoned
  for (const auto& e : std::filesystem::directory_iterator(t.dir())) {
    ADD_FAILURE() << "left behind: " << e.path();
  }
  SolverRowFiles files;
  ASSERT_TRUE(files.Create(t.dir(), error)) << error;
  files.Rows().Weight(1.0);
  ASSERT_TRUE(files.Commit(error)) << error;
  for (const char* n : {"XMATDAT", "XMATBIN", "YMATDAT", "PMATDAT", "PMATBIN"}) {
    EXPECT_TRUE(t.Exists(n)) << n;
  }
  // One single-weight entry: a 2-byte size and an 8-byte double.
  EXPECT_EQ(t.Read("PMATBIN").size(), 10u);
  // Exactly the five row files remain, with nothing else left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.dir()), {}), 5);
}

}  // namespace
}  // namespace lota
