#include "records/point_table.h"
#include "records/point_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lota {
namespace {

TEST(PointSortKey, NumbersLettersAndPrefixes) {
  struct Case {
    const char* number;
    bool fixed;
    const char* key;
  };
  const Case cases[] = {
      {"12/3", false, "A0000000012.300"},
      {"12.3", false, "A0000000012.300"},
      {"12", false, "A0000000012.000"},
      {"999", false, "A0000000999.000"},
      {"1", true, "Z0000000001.000"},
      {"A12", false, "AA000000012.000"},     // a leading letter takes the first blank
      {"100K", false, "A0000000100.000K"},   // a trailing letter is appended
      {"1234T5678", false, "A1234T05678.000"},  // five-character prefix ending in T
      {"AB", false, "AAB00000000.000B"},       // letters only: value 0, letters in their places
      {"1.2.3", false, "A0000000001.200"},   // the longest leading number counts
      {"12345678901234", false, "A12345678901234.000"},
  };
  for (const auto& c : cases) EXPECT_EQ(PointSortKey(c.number, c.fixed), c.key) << c.number;
  EXPECT_LT(PointSortKey("999", false), PointSortKey("1", true));
}

std::vector<std::string> SortedNumbers(const std::vector<std::pair<std::string, bool>>& points) {
  PointTable t;
  for (const auto& [number, fixed] : points) {
    PunktTyp p;
    p.P = number;
    p.Festpunkt = fixed;
    const std::size_t i = t.Add(p);
    t.Levels(i).count = 1;
    t.Levels(i).level[0] = static_cast<int>(i);  // follows its point through the sort
  }
  t.Sort();
  std::vector<std::string> out;
  for (std::size_t i = 0; i < t.Size(); ++i) {
    out.push_back(t[i].P);
    EXPECT_EQ(t.Find(t[i].P), static_cast<long>(i));
  }
  return out;
}

TEST(PointTable, QuicksortOrderIncludingEqualKeys) {
  // Worked by hand through the partition: pivot key of "12.3"; the first swap exchanges "12/3"
  // and "12", the second swaps "12.3" with itself.
  EXPECT_EQ(SortedNumbers({{"12/3", false}, {"12.3", false}, {"12", false}}),
            (std::vector<std::string>{"12", "12.3", "12/3"}));
  EXPECT_EQ(SortedNumbers({{"1", true}, {"999", false}, {"5", false}, {"2", true}}),
            (std::vector<std::string>{"5", "999", "1", "2"}));
}

TEST(PointTable, FindKeepsTheFirstOfEqualNumbers) {
  // Numbers of different lengths, long ones among them (14 characters of two bytes each),
  // numbers that are prefixes of others, each given twice, while the index grows.
  const std::string long_a = "ÄÖÜäöüßÄÖÜäöüß";   // 28 bytes
  const std::string long_b = "ÄÖÜäöüßÄÖÜäöüA";   // differs only in its last character
  std::vector<std::string> numbers = {"100", "10", "1", "", long_a, long_b, "ABCDEFGHIJKLMNOPQRSTUVW",
                                      "ABCDEFGHIJKLMNOPQRSTUVWX"};
  for (int i = 0; i < 3000; ++i) numbers.push_back(std::string("P").append(std::to_string(i)));
  for (bool reserved : {false, true}) {
    PointTable t;
    if (reserved) t.Reserve(2 * numbers.size());
    for (int round = 0; round < 2; ++round) {
      for (const std::string& number : numbers) {
        PunktTyp a;
        a.P = number;
        t.Add(a);
      }
    }
    ASSERT_EQ(t.Size(), 2 * numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      EXPECT_EQ(t.Find(numbers[i]), static_cast<long>(i)) << numbers[i];
    }
    EXPECT_EQ(t.Find("101"), -1);
    EXPECT_EQ(t.Find("ÄÖÜäöüßÄÖÜäöüB"), -1);
    EXPECT_EQ(t.Find("P3000"), -1);
    t.Clear();
    EXPECT_EQ(t.Find("100"), -1);
    PunktTyp a;
    a.P = "100";
    t.Add(a);
    EXPECT_EQ(t.Find("100"), 0);
  }
  // After a sort the first point of a number is found, not the one found before.
  PointTable t;
  for (const char* number : {"7", "5", "5"}) {
    PunktTyp a;
    a.P = number;
    t.Add(a);
  }
  EXPECT_EQ(t.Find("5"), 1);
  t.Sort();
  EXPECT_EQ(t.Find("5"), 0);
}

TEST(PointTable, SortOfManyPointsKeepsLevelsWithTheirPoints) {
  PointTable t;
  for (int i = 0; i < 5000; ++i) {
    PunktTyp p;
    p.P = std::to_string((i * 7919) % 5000);
    p.Festpunkt = i % 3 == 0;
    const std::size_t k = t.Add(p);
    t.Levels(k).count = 1;
    t.Levels(k).height[0] = std::stod(p.P);
  }
  for (std::size_t i = 0; i < t.Size(); ++i) ASSERT_EQ(t.Find(t[i].P), static_cast<long>(i));
  t.Sort();
  for (std::size_t i = 0; i < t.Size(); ++i) {
    EXPECT_EQ(t.Find(t[i].P), static_cast<long>(i));  // nothing found before the sort is kept
    EXPECT_EQ(t.Levels(i).height[0], std::stod(t[i].P));
    if (i > 0) {
      EXPECT_LE(PointSortKey(t[i - 1].P, t[i - 1].Festpunkt), PointSortKey(t[i].P, t[i].Festpunkt));
    }
  }
}

TEST(PointFiles, LineLayoutAndRoundTrip) {
  PunktTyp p;
  p.P = "ABC12345678901";
  p.Niv = 3;
  p.Y = 3512345.6;
  p.X = 5600000.1234;
  p.Phi = 50.123456789012;
  p.Lam = 9.5;
  p.Z = 123.4567;
  p.UNDFLG = 1;
  p.UND = 47.123;
  p.my = 0.002;
  p.mX = 0.002;
  p.mZ = 0.004;
  p.FestpunktArt = F_L;
  p.Festpunkt = true;
  const std::string line = PointFileLine(p);
  EXPECT_EQ(line,
            "ABC12345678901 3    3512345.6000    5600000.1234   50.123456789012    9.500000000000"
            "        123.4567 1    47.123 2.00000000000000E-0003  2.00000000000000E-0003  "
            "4.00000000000000E-0003  2");
  PunktTyp q;
  ASSERT_TRUE(ParsePointFileLine(line, q));
  EXPECT_EQ(q.P, p.P);
  EXPECT_EQ(q.Niv, 3);
  EXPECT_DOUBLE_EQ(q.Y, p.Y);
  EXPECT_DOUBLE_EQ(q.Phi, p.Phi);
  EXPECT_DOUBLE_EQ(q.mZ, 0.004);
  EXPECT_EQ(q.FestpunktArt, F_L);
  EXPECT_TRUE(q.Festpunkt);
  EXPECT_FALSE(ParsePointFileLine("100            0 1 2", q));
}

// Geographic point records: an angle whose degrees, minutes or seconds are negative is negative as
// a whole, as the listings write it ("-9.15 00.000000" is -9.25 degrees).
TEST(PointFields, GeographicAnglesAreNegativeWhenAnyPartIs) {
  RunParams params;
  params.network_type = kNetGeographic;
  struct Case {
    const char* fields;
    double latitude, longitude;
  };
  const Case cases[] = {
      {"0 50 30 0 9 15 0 100 0 0 0.01 0.01 0.02", 50.5, 9.25},
      {"0 -33 52 12 -70 30 0 100 0 0 0.01 0.01 0.02", -(33 + 52 / 60.0 + 12 / 3600.0), -70.5},
      {"0 -0 30 0 0 -15 -0 100 0 0 0.01 0.01 0.02", -0.5, -0.25},
      {"0 -9 -15 -36 9 15 36 100 0 0 0.01 0.01 0.02", -9.26, 9.26},
  };
  for (const Case& c : cases) {
    PunktTyp p;
    FieldReader fields(c.fields, 0);
    ASSERT_TRUE(ReadPointFields(params, fields, p)) << c.fields;
    EXPECT_NEAR(p.Phi, c.latitude, 1e-12) << c.fields;
    EXPECT_NEAR(p.Lam, c.longitude, 1e-12) << c.fields;
    EXPECT_DOUBLE_EQ(p.Z, 100.0) << c.fields;
  }
}

TEST(HeightLevels, RecordLayout) {
  HeightLevels h;
  h.count = 2;
  h.level[0] = 1;
  h.height[0] = 1.0;
  h.level[1] = -2;
  h.height[1] = -2.5;
  const auto b = h.Encode();
  ASSERT_EQ(b.size(), 161u);
  EXPECT_EQ(b[0], 2);
  EXPECT_EQ(b[1], 1);      // entry 1: level at byte 1
  EXPECT_EQ(b[3], 0xFE);   // entry 2: level at byte 3, little-endian -2
  EXPECT_EQ(b[4], 0xFF);
  EXPECT_EQ(b[41], 0x81);  // entry 1: height at byte 41 (= 35 + 6)
  EXPECT_EQ(b[47], 0x82);  // entry 2: height at byte 47
  EXPECT_EQ(b[52], 0xA0);
  const HeightLevels back = HeightLevels::Decode(b.data());
  EXPECT_EQ(back.count, 2);
  EXPECT_EQ(back.level[1], -2);
  EXPECT_EQ(back.height[1], -2.5);
}

std::vector<PunktTyp> PointsAt(const std::vector<std::pair<double, double>>& yx) {
  std::vector<PunktTyp> pts(yx.size());
  for (std::size_t i = 0; i < yx.size(); ++i) {
    pts[i].Y = yx[i].first;
    pts[i].X = yx[i].second;
  }
  return pts;
}

// Groups of coincident points, near neighbours and far points: the listed pairs are the first in
// table order and listed plus further is the number of close pairs counted pair by pair.
TEST(ClosePointPairs, ListedThenCountedLikeThePairwiseRule) {
  std::vector<std::pair<double, double>> yx;
  for (int i = 0; i < 400; ++i) {
    switch (i % 5) {
      case 0: yx.push_back({100.0, 200.0}); break;               // one heap
      case 1: yx.push_back({100.2, 200.0}); break;               // a second heap beside it
      case 2: yx.push_back({-0.0, 0.0}); break;                  // -0 and +0 are one position
      case 3: yx.push_back({0.0, -0.0}); break;
      default: yx.push_back({1000.0 + i * 0.25, 5000.0}); break;  // a row, neighbours 1.25 m apart
    }
  }
  yx.push_back({1000.0 + 4 * 0.25 + 0.1, 5000.0});  // close to one point of the row
  const auto pts = PointsAt(yx);
  std::vector<ClosePair> all;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    for (std::size_t j = i + 1; j < pts.size(); ++j) {
      const double d = std::hypot(pts[j].Y - pts[i].Y, pts[j].X - pts[i].X);
      if (d < 0.3) all.push_back({i, j, d});
    }
  }
  for (const std::size_t bound : {std::size_t{0}, std::size_t{7}, std::size_t{1000}, all.size(), all.size() + 5}) {
    const ClosePairs got = ClosePointPairs(pts, 0.3, bound);
    const std::size_t listed = std::min(bound, all.size());
    ASSERT_EQ(got.listed.size(), listed) << bound;
    for (std::size_t k = 0; k < listed; ++k) {
      EXPECT_EQ(got.listed[k].first, all[k].first) << bound << " " << k;
      EXPECT_EQ(got.listed[k].second, all[k].second) << bound << " " << k;
    }
    EXPECT_FALSE(got.further_at_least);
    EXPECT_EQ(got.further, all.size() - listed) << bound;
    EXPECT_EQ(FurtherClosePairsLine(got).empty(), listed == all.size()) << bound;
  }
}

// Distinct positions crowded within the limit have a number of close pairs quadratic in the
// points; the count stops at a bound of work and says so.
TEST(ClosePointPairs, CrowdOfDistinctPositionsGivesALowerBound) {
  std::vector<std::pair<double, double>> yx;
  constexpr int kPoints = 3000;
  for (int i = 0; i < kPoints; ++i) yx.push_back({1000.0 + i * 1e-5, 2000.0});
  const ClosePairs got = ClosePointPairs(PointsAt(yx), 0.3);
  EXPECT_EQ(got.listed.size(), kMaxListedClosePairs);
  EXPECT_TRUE(got.further_at_least);
  EXPECT_GT(got.further, 0u);
  EXPECT_LE(got.further, 1ULL * kPoints * (kPoints - 1) / 2 - kMaxListedClosePairs);
  EXPECT_EQ(FurtherClosePairsLine(got),
            "Warnung: mindestens " + std::to_string(got.further) +
                " weitere Punktpaare unter dem Mindestabstand nicht aufgeführt");
}

}  // namespace
}  // namespace lota
