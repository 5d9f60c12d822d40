#include "tables/result_tables.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <array>
#include <functional>
#include <fstream>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "row_fields.h"
#include "table_test_support.h"

namespace lota::tables {
namespace {

using testing::ProjectDir;
using testing::RawExecute;
using testing::RawValue;

// A row whose every field holds a value that depends on the row's ID and the field's position,
// so a value read into the wrong member or row shows.
template <class Row>
Row SampleRow(std::int32_t id) {
  Row row;
  const TableDescriptor& table = Describe(detail::RowTable<Row>::kId);
  auto members = detail::FieldsOf(row);
  std::size_t k = 0;
  const auto fill = [&](auto& member) {
    using M = std::remove_cvref_t<decltype(member)>;
    const FieldDescriptor& field = table.fields[k];
    if constexpr (std::is_same_v<M, std::int32_t>) {
      member = k == 0 ? id : -((id % 100000) * 100 + static_cast<std::int32_t>(k));
    } else if constexpr (std::is_same_v<M, double>) {
      member = id * 1000.0 + static_cast<double>(k) / 8.0 + 0.0625;
    } else if constexpr (std::is_same_v<M, bool>) {
      member = (static_cast<long long>(id) + static_cast<long long>(k)) % 2 != 0;
    } else if (field.type == FieldType::kDateTime) {
      member = "2001-03-" + std::to_string(10 + (id % 18 + 18) % 18) + "T14:30:" + std::to_string(10 + k);
    } else if (field.size >= 14) {
      member = "P" + std::to_string(id) + "'x" + std::to_string(k);
    } else {
      member = std::string(1, static_cast<char>('A' + (id + k) % 26)) + "P";
    }
    ++k;
  };
  std::apply([&](auto&... m) { (fill(m), ...); }, members);
  return row;
}

template <class Row>
bool SameRow(const Row& a, const Row& b) {
  return detail::FieldsOf(a) == detail::FieldsOf(b);
}

template <class Row>
std::vector<Row> Read(const fs::path& dir) {
  std::vector<Row> rows;
  std::string error;
  EXPECT_TRUE(ReadRows(dir, rows, error)) << error;
  return rows;
}

template <class Row>
class EveryTable : public ::testing::Test {};
using RowTypes = ::testing::Types<GpsVectorRow, DistanceRow, HeightDifferenceRow, DirectionRow,
                                  PointRow, WgsPointRow, StartSystemPointRow, MeasuringLineRow,
                                  DistanceCheckRow, PostPointRow>;
TYPED_TEST_SUITE(EveryTable, RowTypes);

// Rows come back with every value, in the order of their IDs whatever the order of writing, and
// only the committed table is marked complete.
TYPED_TEST(EveryTable, RowsRoundTripOrderedById) {
  ProjectDir project;
  std::string error;
  ASSERT_TRUE(RecreateAllTables(project.dir(), error)) << error;
  const TableId id = detail::RowTable<TypeParam>::kId;
  const std::vector<TypeParam> written = {SampleRow<TypeParam>(30), SampleRow<TypeParam>(-7),
                                          SampleRow<TypeParam>(2147483647),
                                          SampleRow<TypeParam>(12)};
  {
    ResultTablesWriter writer;
    ASSERT_TRUE(writer.Open(project.dir(), kAllTables, error)) << error;
    for (const auto& row : written) ASSERT_TRUE(writer.Append(row, error)) << error;
    ASSERT_TRUE(writer.Commit(error)) << error;
  }
  const auto rows = Read<TypeParam>(project.dir());
  ASSERT_EQ(rows.size(), 4u);
  const std::vector<std::int32_t> order = {-7, 12, 30, 2147483647};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].ID, order[i]);
    EXPECT_TRUE(SameRow(rows[i], SampleRow<TypeParam>(order[i]))) << "row " << i;
  }
  for (TableId other : kAllTables) {
    TableState state;
    ASSERT_TRUE(ReadTableState(project.dir(), other, state, error)) << error;
    EXPECT_EQ(state, TableState::kComplete) << Describe(other).name;
  }
  // The file holds the table under the suite's names.
  const fs::path file = project.dir() / std::string(Describe(id).file_name);
  EXPECT_EQ(RawValue(file, "SELECT name FROM sqlite_schema WHERE type = 'table'"),
            Describe(id).name);
}

// Each case writes one row with one member set and reads the field by its stored name, so a
// member bound to the wrong column shows even between two fields of the same type.
TEST(ResultTables, MembersLandInTheFieldsOfTheirName) {
  struct Case {
    TableId table;
    std::string field;
    std::function<bool(ResultTablesWriter&, std::string&)> append;
    std::string stored;
  };
  // Each case's row gets its own ID, the case's position.
  std::int32_t next_id = 0;
  const auto with = [&next_id](auto row, auto set) {
    row.ID = ++next_id;
    set(row);
    return [row](ResultTablesWriter& w, std::string& e) { return w.Append(row, e); };
  };
  const std::vector<Case> cases = {
      {TableId::kPoints, "X", with(PointRow{}, [](auto& r) { r.X = 5432.5; }), "5432.5"},
      {TableId::kPoints, "Y", with(PointRow{}, [](auto& r) { r.Y = 3456.25; }), "3456.25"},
      {TableId::kPoints, "H", with(PointRow{}, [](auto& r) { r.H = 98.5; }), "98.5"},
      {TableId::kPoints, "ST", with(PointRow{}, [](auto& r) { r.ST = "FP"; }), "FP"},
      {TableId::kPoints, "Phi", with(PointRow{}, [](auto& r) { r.Phi = 199.5; }), "199.5"},
      {TableId::kPoints, "LS", with(PointRow{}, [](auto& r) { r.LS = 4; }), "4"},
      {TableId::kWgsPoints, "Y", with(WgsPointRow{}, [](auto& r) { r.Y = 11.5; }), "11.5"},
      {TableId::kWgsPoints, "X(GPS)", with(WgsPointRow{}, [](auto& r) { r.X_GPS = 3.75e6; }),
       "3750000.0"},
      {TableId::kWgsPoints, "vZ(GPS)", with(WgsPointRow{}, [](auto& r) { r.vZ_GPS = -2.5; }),
       "-2.5"},
      {TableId::kWgsPoints, "EGRZWH", with(WgsPointRow{}, [](auto& r) { r.EGRZWH = 7.5; }), "7.5"},
      {TableId::kWgsPoints, "Zeit",
       with(WgsPointRow{}, [](auto& r) { r.Zeit = "1999-12-31T23:59:58"; }),
       "1999-12-31T23:59:58"},
      {TableId::kStartSystemPoints, "EVY",
       with(StartSystemPointRow{}, [](auto& r) { r.EVY = 42.5; }), "42.5"},
      {TableId::kStartSystemPoints, "X", with(StartSystemPointRow{}, [](auto& r) { r.X = 8.5; }),
       "8.5"},
      {TableId::kGpsVectors, "EGRZWX", with(GpsVectorRow{}, [](auto& r) { r.EGRZWX = 1.5; }),
       "1.5"},
      {TableId::kGpsVectors, "NKDZ", with(GpsVectorRow{}, [](auto& r) { r.NKDZ = true; }), "1"},
      {TableId::kGpsVectors, "NIVP2", with(GpsVectorRow{}, [](auto& r) { r.NIVP2 = 3; }), "3"},
      {TableId::kGpsVectors, "GFQ", with(GpsVectorRow{}, [](auto& r) { r.GFQ = 6.5; }), "6.5"},
      {TableId::kDistances, "RI", with(DistanceRow{}, [](auto& r) { r.RI = 123.4567; }),
       "123.4567"},
      {TableId::kDistances, "NK", with(DistanceRow{}, [](auto& r) { r.NK = true; }), "1"},
      {TableId::kHeightDifferences, "EH",
       with(HeightDifferenceRow{}, [](auto& r) { r.EH = 0.5; }), "0.5"},
      {TableId::kHeightDifferences, "ST",
       with(HeightDifferenceRow{}, [](auto& r) { r.ST = 250.5; }), "250.5"},
      {TableId::kDirections, "Satz", with(DirectionRow{}, [](auto& r) { r.Satz = 2; }), "2"},
      {TableId::kDirections, "QA", with(DirectionRow{}, [](auto& r) { r.QA = 4.5; }), "4.5"},
      {TableId::kDirections, "PZ", with(DirectionRow{}, [](auto& r) { r.PZ = "Ziel"; }), "Ziel"},
      {TableId::kMeasuringLines, "PE", with(MeasuringLineRow{}, [](auto& r) { r.PE = "E1"; }),
       "E1"},
      {TableId::kMeasuringLines, "GF", with(MeasuringLineRow{}, [](auto& r) { r.GF = true; }),
       "1"},
      {TableId::kDistanceChecks, "Dzul",
       with(DistanceCheckRow{}, [](auto& r) { r.Dzul = 0.25; }), "0.25"},
      {TableId::kPostPoints, "X", with(PostPointRow{}, [](auto& r) { r.X = 77.5; }), "77.5"},
      {TableId::kPostPoints, "ST", with(PostPointRow{}, [](auto& r) { r.ST = 3; }), "3"},
  };
  ProjectDir project;
  std::string error;
  ASSERT_TRUE(RecreateAllTables(project.dir(), error)) << error;
  {
    ResultTablesWriter writer;
    ASSERT_TRUE(writer.Open(project.dir(), kAllTables, error)) << error;
    for (const Case& c : cases) ASSERT_TRUE(c.append(writer, error)) << error;
    ASSERT_TRUE(writer.Commit(error)) << error;
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const TableDescriptor& t = Describe(c.table);
    EXPECT_EQ(RawValue(project.dir() / std::string(t.file_name),
                       "SELECT " + QuoteIdentifier(c.field) + " FROM " + QuoteIdentifier(t.name) +
                           " WHERE ID = " + std::to_string(i + 1)),
              c.stored)
        << t.name << "." << c.field;
  }
}

// A second run recreates the tables and leaves exactly its own rows; tables it writes no row to
// (a network without GPS) are empty and complete.
TEST(ResultTables, SecondRunLeavesOnlyItsOwnRows) {
  ProjectDir project;
  std::string error;
  const auto run = [&](std::int32_t first, int points, int vectors) {
    ASSERT_TRUE(RecreateAllTables(project.dir(), error)) << error;
    ResultTablesWriter writer;
    ASSERT_TRUE(writer.Open(project.dir(), kAdjustmentTables, error)) << error;
    for (int i = 0; i < points; ++i) {
      ASSERT_TRUE(writer.Append(SampleRow<PointRow>(first + i), error)) << error;
    }
    for (int i = 0; i < vectors; ++i) {
      ASSERT_TRUE(writer.Append(SampleRow<GpsVectorRow>(first + i), error)) << error;
    }
    ASSERT_TRUE(writer.Commit(error)) << error;
  };
  run(1, 5, 4);
  run(3, 2, 0);
  const auto points = Read<PointRow>(project.dir());
  ASSERT_EQ(points.size(), 2u);
  EXPECT_TRUE(SameRow(points[0], SampleRow<PointRow>(3)));
  EXPECT_TRUE(SameRow(points[1], SampleRow<PointRow>(4)));
  for (TableId gps : {TableId::kGpsVectors, TableId::kWgsPoints, TableId::kStartSystemPoints}) {
    TableState state;
    ASSERT_TRUE(ReadTableState(project.dir(), gps, state, error)) << error;
    EXPECT_EQ(state, TableState::kComplete);
  }
  EXPECT_TRUE(Read<GpsVectorRow>(project.dir()).empty());
  // The coordinate tools' tables were only recreated.
  TableState state;
  ASSERT_TRUE(ReadTableState(project.dir(), TableId::kMeasuringLines, state, error)) << error;
  EXPECT_EQ(state, TableState::kAwaitingRows);
}

// Text fields hold at most their size in characters (not bytes): such a text is stored whole,
// one character more is refused with a message, nothing of the row is stored, and the run goes
// on. The file refuses it too when another program writes it.
TEST(ResultTables, TextFieldsHoldTheirSizeInCharacters) {
  struct Case {
    std::string text;
    bool stored;
  };
  const std::vector<Case> cases = {
      {"ABCDEFGHIJ1234", true},
      {"ÄÖÜäöüßÄÖÜäöüß", true},  // 14 characters, 28 bytes
      {"ABCDEFGHIJ12345", false},
      {"ÄÖÜäöüßÄÖÜäöüßX", false},
  };
  for (const Case& c : cases) {
    ProjectDir project;
    std::string error;
    ASSERT_TRUE(RecreateTables(project.dir(), std::array{TableId::kPoints}, error)) << error;
    ResultTablesWriter writer;
    ASSERT_TRUE(writer.Open(project.dir(), std::array{TableId::kPoints}, error)) << error;
    PointRow row;
    row.ID = 7;
    row.PKT = c.text;
    error.clear();
    EXPECT_EQ(writer.Append(row, error), c.stored) << c.text;
    if (!c.stored) {
      EXPECT_NE(error.find("KooTABLE.DB"), std::string::npos) << error;
      EXPECT_NE(error.find("PKT"), std::string::npos) << error;
      EXPECT_NE(error.find("14"), std::string::npos) << error;
    }
    row.ID = 8;
    row.PKT = "next";
    ASSERT_TRUE(writer.Append(row, error)) << error;
    ASSERT_TRUE(writer.Commit(error)) << error;
    const auto rows = Read<PointRow>(project.dir());
    ASSERT_EQ(rows.size(), c.stored ? 2u : 1u);
    if (c.stored) {
      EXPECT_EQ(rows[0].PKT, c.text);
    }
  }

  ProjectDir project;
  std::string error;
  ASSERT_TRUE(RecreateAllTables(project.dir(), error)) << error;
  const fs::path koo = project.dir() / "KooTABLE.DB";
  EXPECT_NE(RawExecute(koo, "INSERT INTO KooTABLE (ID, PKT) VALUES (1, 'ABCDEFGHIJ12345')"), "");
  EXPECT_NE(RawExecute(koo, "INSERT INTO KooTABLE (ID, ST) VALUES (1, 'NPX')"), "");
  EXPECT_NE(RawExecute(project.dir() / "STRTABLE.DB", "INSERT INTO STRTABLE (ID, FF) VALUES (1, 2)"),
            "");
  EXPECT_NE(RawExecute(project.dir() / "WGSTABLE.DB",
                       "INSERT INTO WGSTABLE (ID, Zeit) VALUES (1, '12.03.2001 14:30')"),
            "");
  EXPECT_EQ(RawExecute(koo, "INSERT INTO KooTABLE (ID, PKT, ST) VALUES (1, 'ABCDEFGHIJ1234', 'NP')"),
            "");
}

// Values reach the engine only as bound parameters: quotes and SQL in names, and a project path
// with quotes and blanks, are stored and found literally.
TEST(ResultTables, QuotesAndSqlInValuesAreStoredLiterally) {
  ProjectDir project("it's \"the\" project; DROP");
  std::string error;
  ASSERT_TRUE(RecreateAllTables(project.dir(), error)) << error;
  const std::vector<std::string> names = {"A'B\"C;--DROP", "'); DROP --", "x\" OR 1=1", "%_\\?1"};
  {
    ResultTablesWriter writer;
    ASSERT_TRUE(writer.Open(project.dir(), kAllTables, error)) << error;
    for (std::size_t i = 0; i < names.size(); ++i) {
      DistanceRow row;
      row.ID = static_cast<std::int32_t>(i + 1);
      row.P1 = names[i];
      row.P2 = names[names.size() - 1 - i];
      ASSERT_TRUE(writer.Append(row, error)) << error;
    }
    ASSERT_TRUE(writer.Commit(error)) << error;
  }
  const auto rows = Read<DistanceRow>(project.dir());
  ASSERT_EQ(rows.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(rows[i].P1, names[i]);
    EXPECT_EQ(rows[i].P2, names[names.size() - 1 - i]);
  }
}

// A value already in the table under the same ID is refused with the engine's reason; the rows
// before and after it are kept.
TEST(ResultTables, DuplicateIdIsRefusedAndTheRunGoesOn) {
  ProjectDir project;
  std::string error;
  ASSERT_TRUE(RecreateAllTables(project.dir(), error)) << error;
  ResultTablesWriter writer;
  ASSERT_TRUE(writer.Open(project.dir(), kAdjustmentTables, error)) << error;
  ASSERT_TRUE(writer.Append(SampleRow<DirectionRow>(1), error)) << error;
  error.clear();
  EXPECT_FALSE(writer.Append(SampleRow<DirectionRow>(1), error));
  EXPECT_NE(error.find("RTGTABLE.DB"), std::string::npos) << error;
  EXPECT_NE(error.find("UNIQUE"), std::string::npos) << error;
  ASSERT_TRUE(writer.Append(SampleRow<DirectionRow>(2), error)) << error;
  ASSERT_TRUE(writer.Commit(error)) << error;
  const auto rows = Read<DirectionRow>(project.dir());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(SameRow(rows[0], SampleRow<DirectionRow>(1)));
}

// Numbers at the edges of their types, and the absence of a value.
TEST(ResultTables, ExtremeValuesRoundTrip) {
  ProjectDir project;
  std::string error;
  ASSERT_TRUE(RecreateAllTables(project.dir(), error)) << error;
  WgsPointRow row;
  row.ID = std::numeric_limits<std::int32_t>::min();
  row.NIV = std::numeric_limits<std::int32_t>::max();
  row.X = std::numeric_limits<double>::quiet_NaN();
  row.Y = std::numeric_limits<double>::infinity();
  row.H = -0.0;
  row.X_GPS = 4.0e-310;  // subnormal
  row.vX_GPS = 1.0 / 3.0;
  row.Zeit = "";
  {
    ResultTablesWriter writer;
    ASSERT_TRUE(writer.Open(project.dir(), kAdjustmentTables, error)) << error;
    ASSERT_TRUE(writer.Append(row, error)) << error;
    ASSERT_TRUE(writer.Commit(error)) << error;
  }
  const auto rows = Read<WgsPointRow>(project.dir());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].ID, row.ID);
  EXPECT_EQ(rows[0].NIV, row.NIV);
  EXPECT_TRUE(std::isnan(rows[0].X));
  EXPECT_EQ(rows[0].Y, row.Y);
  EXPECT_EQ(rows[0].X_GPS, row.X_GPS);
  EXPECT_EQ(rows[0].vX_GPS, row.vX_GPS);
  EXPECT_EQ(rows[0].Zeit, "");
  EXPECT_EQ(RawValue(project.dir() / "WGSTABLE.DB", "SELECT Zeit FROM WGSTABLE"), "<null>");
  EXPECT_EQ(RawValue(project.dir() / "WGSTABLE.DB", "SELECT X FROM WGSTABLE"), "<null>");
}

// A writer that ends without its commit leaves every table as the creation left it: no rows and
// not complete, also in the tables it has not touched.
TEST(ResultTables, WriterEndedWithoutCommitLeavesNothing) {
  ProjectDir project;
  std::string error;
  ASSERT_TRUE(RecreateAllTables(project.dir(), error)) << error;
  {
    ResultTablesWriter writer;
    ASSERT_TRUE(writer.Open(project.dir(), kAdjustmentTables, error)) << error;
    for (std::int32_t id = 1; id <= 500; ++id) {
      ASSERT_TRUE(writer.Append(SampleRow<PointRow>(id), error)) << error;
      ASSERT_TRUE(writer.Append(SampleRow<DistanceRow>(id), error)) << error;
    }
  }
  for (TableId id : kAllTables) {
    TableState state;
    ASSERT_TRUE(ReadTableState(project.dir(), id, state, error)) << error;
    EXPECT_EQ(state, TableState::kAwaitingRows) << Describe(id).name;
  }
  EXPECT_TRUE(Read<PointRow>(project.dir()).empty());
  EXPECT_TRUE(Read<DistanceRow>(project.dir()).empty());
}

// The run's rows go to new files beside the current tables. Refused rows there are undone as in
// any table and the rows around them are kept; nothing is visible, and no journal lies on disk,
// until the files are installed. A writer that ends without its commit leaves the new files as
// they were built.
TEST(ResultTables, NewFilesTakeTheRowsAndReplaceTheTablesWhenInstalled) {
  ProjectDir project;
  std::string error;
  ASSERT_TRUE(RecreateAllTables(project.dir(), error)) << error;
  {
    ResultTablesWriter writer;
    ASSERT_TRUE(writer.Open(project.dir(), kAdjustmentTables, error)) << error;
    ASSERT_TRUE(writer.Append(SampleRow<PointRow>(100), error)) << error;
    ASSERT_TRUE(writer.Commit(error)) << error;
  }
  const auto current_only = [&] {
    const auto rows = Read<PointRow>(project.dir());
    return rows.size() == 1 && SameRow(rows[0], SampleRow<PointRow>(100));
  };

  {
    NewTableFiles files;
    ASSERT_TRUE(files.Build(project.dir(), kAllTables, error)) << error;
    ResultTablesWriter writer;
    ASSERT_TRUE(writer.Open(files, kAdjustmentTables, error)) << error;
    for (std::int32_t id = 1; id <= 2000; ++id) {
      ASSERT_TRUE(writer.Append(SampleRow<PointRow>(id), error)) << error;
      ASSERT_TRUE(writer.Append(SampleRow<DirectionRow>(id), error)) << error;
    }
    EXPECT_FALSE(writer.Append(SampleRow<PointRow>(5), error));  // the ID is taken
    PointRow too_long = SampleRow<PointRow>(2001);
    too_long.PKT = "ABCDEFGHIJ12345";
    EXPECT_FALSE(writer.Append(too_long, error));
    ASSERT_TRUE(writer.Append(SampleRow<PointRow>(2002), error)) << error;
    ASSERT_TRUE(writer.Commit(error)) << error;
    EXPECT_TRUE(current_only());
    for (const auto& entry : fs::directory_iterator(project.dir())) {
      EXPECT_EQ(entry.path().string().find("journal"), std::string::npos) << entry.path();
    }
    ASSERT_TRUE(files.Install(error)) << error;
  }
  const auto points = Read<PointRow>(project.dir());
  ASSERT_EQ(points.size(), 2001u);
  EXPECT_TRUE(SameRow(points[4], SampleRow<PointRow>(5)));
  EXPECT_TRUE(SameRow(points[2000], SampleRow<PointRow>(2002)));
  EXPECT_EQ(Read<DirectionRow>(project.dir()).size(), 2000u);
  TableState state;
  ASSERT_TRUE(ReadTableState(project.dir(), TableId::kPoints, state, error)) << error;
  EXPECT_EQ(state, TableState::kComplete);

  // Without the commit the new files stay empty; installed, they replace the tables as such.
  NewTableFiles files;
  ASSERT_TRUE(files.Build(project.dir(), kAllTables, error)) << error;
  {
    ResultTablesWriter writer;
    ASSERT_TRUE(writer.Open(files, kAdjustmentTables, error)) << error;
    for (std::int32_t id = 1; id <= 2000; ++id) {
      ASSERT_TRUE(writer.Append(SampleRow<PointRow>(id), error)) << error;
    }
  }
  ASSERT_TRUE(files.Install(error)) << error;
  EXPECT_TRUE(Read<PointRow>(project.dir()).empty());
  ASSERT_TRUE(ReadTableState(project.dir(), TableId::kPoints, state, error)) << error;
  EXPECT_EQ(state, TableState::kAwaitingRows);
}

// Rows stored by the second thread: every answer of Append, the rows stored and the commit are the
// same as when the caller's thread stores them, whether a row in the middle of many is refused
// (a text too long, a taken ID, an ID below the last) or none is; and a writer ended without its
// commit stores nothing.
TEST(ResultTables, BackgroundStoringAnswersAsTheCallersThread) {
  enum class Refused { kNone, kLongText, kTakenId, kLowerId };
  struct Outcome {
    std::vector<std::string> answers;  // "" for a stored row, else the message
    std::vector<PointRow> points;
    std::size_t directions = 0;
  };
  const auto run = [](bool background, Refused refused, bool commit) {
    ProjectDir project;
    std::string error;
    EXPECT_TRUE(RecreateAllTables(project.dir(), error)) << error;
    Outcome out;
    {
      NewTableFiles files;
      EXPECT_TRUE(files.Build(project.dir(), kAllTables, error)) << error;
      ResultTablesWriter writer;
      EXPECT_TRUE(writer.Open(files, kAdjustmentTables, error)) << error;
      if (background) writer.StoreInBackground();
      const auto answer = [&](bool stored) { out.answers.push_back(stored ? "" : error); };
      for (std::int32_t id = 1; id <= 6000; ++id) {
        PointRow point = SampleRow<PointRow>(id);
        if (id == 2500 && refused == Refused::kLongText) point.PKT = "ABCDEFGHIJ12345";
        if (id == 2500 && refused == Refused::kTakenId) point.ID = 17;
        if (id == 2500 && refused == Refused::kLowerId) point.ID = -5;  // free, but below the last
        answer(writer.Append(point, error));
        answer(writer.Append(SampleRow<DirectionRow>(id), error));
      }
      if (commit) {
        EXPECT_TRUE(writer.Commit(error)) << error;
        EXPECT_TRUE(files.Install(error)) << error;
      }
    }
    out.points = Read<PointRow>(project.dir());
    out.directions = Read<DirectionRow>(project.dir()).size();
    return out;
  };
  for (Refused refused : {Refused::kNone, Refused::kLongText, Refused::kTakenId, Refused::kLowerId}) {
    for (bool commit : {true, false}) {
      const Outcome caller = run(false, refused, commit);
      const Outcome thread = run(true, refused, commit);
      EXPECT_EQ(thread.answers, caller.answers);
      ASSERT_EQ(thread.points.size(), caller.points.size());
      for (std::size_t i = 0; i < caller.points.size(); ++i) EXPECT_TRUE(SameRow(thread.points[i], caller.points[i]));
      EXPECT_EQ(thread.directions, caller.directions);
      const bool one_refused = refused == Refused::kLongText || refused == Refused::kTakenId;
      EXPECT_EQ(std::count(caller.answers.begin(), caller.answers.end(), ""), one_refused ? 11999 : 12000);
      EXPECT_EQ(caller.points.size(), commit ? (one_refused ? 5999u : 6000u) : 0u);
    }
  }
}

// A process that dies in the middle of writing, after the engine has already written pages to
// the files, leaves a journal; whoever opens a table next gets it rolled back to the empty,
// incomplete table. A new creation replaces the file and its journal cleanly.
TEST(ResultTablesDeathTest, ProcessDyingMidRunLeavesNoCompleteTable) {
  // The child must write into this test's directory: fork, do not re-run the test.
  ::testing::FLAGS_gtest_death_test_style = "fast";
  ProjectDir project;
  std::string error;
  ASSERT_TRUE(RecreateAllTables(project.dir(), error)) << error;
  const fs::path koo = project.dir() / "KooTABLE.DB";
  const auto created_size = fs::file_size(koo);
  EXPECT_EXIT(
      {
        ResultTablesWriter writer;
        std::string message;
        if (!writer.Open(project.dir(), kAdjustmentTables, message)) std::_Exit(1);
        for (std::int32_t id = 1; id <= 60000; ++id) {
          if (!writer.Append(SampleRow<PointRow>(id), message)) std::_Exit(2);
          if (id % 10 == 0 && !writer.Append(SampleRow<GpsVectorRow>(id), message)) std::_Exit(2);
        }
        std::_Exit(7);  // no commit, no rollback, no close
      },
      ::testing::ExitedWithCode(7), "");
  ASSERT_GT(fs::file_size(koo), created_size) << "the engine wrote no pages before the end";
  ASSERT_TRUE(fs::exists(project.dir() / "KooTABLE.DB-journal"));

  TableState state;
  ASSERT_TRUE(ReadTableState(project.dir(), TableId::kPoints, state, error)) << error;
  EXPECT_EQ(state, TableState::kAwaitingRows);
  EXPECT_TRUE(Read<PointRow>(project.dir()).empty());
  EXPECT_TRUE(Read<GpsVectorRow>(project.dir()).empty());

  // The same once more, and this time the next run recreates the files over the journals.
  EXPECT_EXIT(
      {
        ResultTablesWriter writer;
        std::string message;
        if (!writer.Open(project.dir(), kAdjustmentTables, message)) std::_Exit(1);
        for (std::int32_t id = 1; id <= 60000; ++id) {
          if (!writer.Append(SampleRow<PointRow>(id), message)) std::_Exit(2);
        }
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(7), "");
  ASSERT_TRUE(RecreateAllTables(project.dir(), error)) << error;
  EXPECT_FALSE(fs::exists(project.dir() / "KooTABLE.DB-journal"));
  {
    ResultTablesWriter writer;
    ASSERT_TRUE(writer.Open(project.dir(), kAdjustmentTables, error)) << error;
    ASSERT_TRUE(writer.Append(SampleRow<PointRow>(9), error)) << error;
    ASSERT_TRUE(writer.Commit(error)) << error;
  }
  const auto rows = Read<PointRow>(project.dir());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(SameRow(rows[0], SampleRow<PointRow>(9)));
}

// Files are found whatever the case of their names; a new creation removes every spelling and
// gives the file the suite's name.
TEST(ResultTables, TableFilesAreFoundWithoutRegardToCase) {
  ProjectDir project;
  std::string error;
  ASSERT_TRUE(RecreateAllTables(project.dir(), error)) << error;
  {
    ResultTablesWriter writer;
    ASSERT_TRUE(writer.Open(project.dir(), kAllTables, error)) << error;
    ASSERT_TRUE(writer.Append(SampleRow<PointRow>(1), error)) << error;
    ASSERT_TRUE(writer.Commit(error)) << error;
  }
  fs::rename(project.dir() / "KooTABLE.DB", project.dir() / "kootable.db");
  EXPECT_EQ(TableFilePath(project.dir(), TableId::kPoints), project.dir() / "kootable.db");
  ASSERT_EQ(Read<PointRow>(project.dir()).size(), 1u);
  {
    ResultTablesWriter writer;
    ASSERT_TRUE(writer.Open(project.dir(), std::array{TableId::kPoints}, error)) << error;
    ASSERT_TRUE(writer.Append(SampleRow<PointRow>(2), error)) << error;
    ASSERT_TRUE(writer.Commit(error)) << error;
  }
  ASSERT_EQ(Read<PointRow>(project.dir()).size(), 2u);

  fs::copy_file(project.dir() / "kootable.db", project.dir() / "KOOTABLE.DB");
  ASSERT_TRUE(RecreateTables(project.dir(), std::array{TableId::kPoints}, error)) << error;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(project.dir())) {
    const std::string name = entry.path().filename().string();
    if (name.size() == 11 && (name[0] == 'k' || name[0] == 'K')) names.push_back(name);
  }
  EXPECT_EQ(names, std::vector<std::string>{"KooTABLE.DB"});
  EXPECT_TRUE(Read<PointRow>(project.dir()).empty());
}

// A table file that lacks a field (written by another program, or an older layout) is refused:
// the quoted field name must not read back as a text constant holding that name.
TEST(ResultTables, AMissingFieldIsAnErrorNotItsName) {
  ProjectDir project;
  std::string error;
  ASSERT_TRUE(RecreateAllTables(project.dir(), error)) << error;
  const auto file = project.dir() / "KooTABLE.DB";
  ASSERT_EQ(RawExecute(file, "DROP TABLE KooTABLE; CREATE TABLE KooTABLE (ID INTEGER PRIMARY KEY);"
                             "INSERT INTO KooTABLE (ID) VALUES (1)"),
            "");
  std::vector<PointRow> rows;
  EXPECT_FALSE(ReadRows(project.dir(), rows, error));
  EXPECT_NE(error.find("no such column"), std::string::npos) << error;
}

// Places where nothing can be created or read give a message, never a crash.
TEST(ResultTables, UnusableProjectDirectoriesGiveMessages) {
  ProjectDir project;
  std::string error;
  const fs::path missing = project.dir() / "missing";
  const fs::path file = project.dir() / "plain-file";
  { std::ofstream(file) << "x"; }

  struct Case {
    std::string name;
    std::function<bool(std::string&)> action;
  };
  std::vector<Case> cases = {
      {"create in a missing directory",
       [&](std::string& e) { return RecreateAllTables(missing, e); }},
      {"create below a plain file", [&](std::string& e) { return RecreateAllTables(file, e); }},
      // Nobody, not even root, creates files in /proc.
      {"create where nothing may be written",
       [&](std::string& e) { return RecreateAllTables("/proc", e); }},
      {"write without tables",
       [&](std::string& e) { return ResultTablesWriter().Open(project.dir(), kAllTables, e); }},
      {"read without a table",
       [&](std::string& e) {
         std::vector<PointRow> rows;
         return ReadRows(missing, rows, e);
       }},
  };
  for (const Case& c : cases) {
    error.clear();
    EXPECT_FALSE(c.action(error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }

  // A table "file" that cannot be deleted (a directory with content in its place).
  fs::create_directories(project.dir() / "STRTABLE.DB" / "inside");
  error.clear();
  EXPECT_FALSE(RecreateAllTables(project.dir(), error));
  EXPECT_NE(error.find("STRTABLE.DB"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(project.dir() / ".STRTABLE.DB.new"));
  fs::remove_all(project.dir() / "STRTABLE.DB");

  // A file that is no database at all.
  ASSERT_TRUE(RecreateAllTables(project.dir(), error)) << error;
  { std::ofstream(project.dir() / "KooTABLE.DB", std::ios::trunc) << std::string(5000, 'z'); }
  std::vector<PointRow> rows;
  error.clear();
  EXPECT_FALSE(ReadRows(project.dir(), rows, error));
  EXPECT_NE(error.find("KooTABLE.DB"), std::string::npos) << error;
  error.clear();
  EXPECT_FALSE(ResultTablesWriter().Open(project.dir(), kAdjustmentTables, error));
  EXPECT_NE(error.find("KooTABLE.DB"), std::string::npos) << error;

  // A directory without write permission (root writes anyway, so only as another user).
  if (::geteuid() != 0) {
    ProjectDir locked;
    fs::permissions(locked.dir(), fs::perms::owner_read | fs::perms::owner_exec);
    error.clear();
    EXPECT_FALSE(RecreateAllTables(locked.dir(), error));
    EXPECT_FALSE(error.empty());
  }
}

// A table locked by another program is waited for a few seconds, then the writer gives up with
// the engine's message instead of hanging.
TEST(ResultTables, LockedTableGivesAMessageNotAHang) {
  ProjectDir project;
  std::string error;
  ASSERT_TRUE(RecreateAllTables(project.dir(), error)) << error;
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2((project.dir() / "DHTABLE.DB").c_str(), &other, SQLITE_OPEN_READWRITE,
                            nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  ResultTablesWriter writer;
  EXPECT_FALSE(writer.Open(project.dir(), kAdjustmentTables, error));
  EXPECT_NE(error.find("locked"), std::string::npos) << error;
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(other);
  EXPECT_TRUE(writer.Open(project.dir(), kAdjustmentTables, error)) << error;
}

// A table another program is writing is not deleted under it: the recreation waits for the
// lock (briefly here), gives up with the engine's message and leaves that program its file and
// its commit.
TEST(ResultTables, RecreationWaitsForAnotherProgramsTransaction) {
  ProjectDir project;
  std::string error;
  ASSERT_TRUE(RecreateAllTables(project.dir(), error)) << error;
  ASSERT_EQ(::setenv("LOTA_TABLES_BUSY_TIMEOUT_MS", "100", 1), 0);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2((project.dir() / "KooTABLE.DB").c_str(), &other, SQLITE_OPEN_READWRITE,
                            nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO KooTABLE (ID, PKT) VALUES (7, 'P7')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  error.clear();
  EXPECT_FALSE(RecreateTables(project.dir(), std::array{TableId::kPoints}, error));
  EXPECT_NE(error.find("KooTABLE.DB"), std::string::npos) << error;
  EXPECT_NE(error.find("database is locked"), std::string::npos) << error;
  EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
  sqlite3_close_v2(other);
  ::unsetenv("LOTA_TABLES_BUSY_TIMEOUT_MS");
  const auto rows = Read<PointRow>(project.dir());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].PKT, "P7");
  EXPECT_FALSE(fs::exists(project.dir() / ".KooTABLE.DB.new"));

  // Once the other program is done, the table is replaced.
  ASSERT_TRUE(RecreateTables(project.dir(), std::array{TableId::kPoints}, error)) << error;
  EXPECT_TRUE(Read<PointRow>(project.dir()).empty());
}

// Misuse of the writer is answered with a message.
TEST(ResultTables, WriterMisuseGivesMessages) {
  ProjectDir project;
  std::string error;
  ASSERT_TRUE(RecreateAllTables(project.dir(), error)) << error;
  ResultTablesWriter writer;
  EXPECT_FALSE(writer.Append(PointRow{}, error));
  EXPECT_FALSE(writer.Commit(error));
  EXPECT_FALSE(
      writer.Open(project.dir(), std::array{TableId::kPoints, TableId::kPoints}, error));
  EXPECT_NE(error.find("KooTABLE.DB"), std::string::npos) << error;
  ASSERT_TRUE(writer.Open(project.dir(), kCoordinateToolTables, error)) << error;
  error.clear();
  EXPECT_FALSE(writer.Append(PointRow{}, error));
  EXPECT_NE(error.find("KooTABLE.DB"), std::string::npos) << error;
  ASSERT_TRUE(writer.Append(SampleRow<MeasuringLineRow>(1), error)) << error;
  ASSERT_TRUE(writer.Commit(error)) << error;
  EXPECT_FALSE(writer.Append(SampleRow<MeasuringLineRow>(2), error));
  EXPECT_EQ(Read<MeasuringLineRow>(project.dir()).size(), 1u);
}

TEST(ResultTables, ZeitFromDayAndTimeWords) {
  struct Case {
    std::string day;
    std::string time;
    std::string iso;  // empty: refused
  };
  const std::vector<Case> cases = {
      {"12.03.2001", "14:30", "2001-03-12T14:30:00"},
      {"1.2.99", "7:05:09", "1999-02-01T07:05:09"},
      {"01.02.05", "00:00", "2005-02-01T00:00:00"},
      {"29.02.2000", "23:59:59", "2000-02-29T23:59:59"},
      {"29.02.1900", "12:00", ""},
      {"31.04.2001", "12:00", ""},
      {"12.13.2001", "12:00", ""},
      {"12.03.2001", "24:00", ""},
      {"12.03.2001", "12:60", ""},
      {"12.03.2001", "14", ""},
      {"12.03.201", "14:30", ""},
      {"12/03/2001", "14:30", ""},
      {"12.03.2001", "14:30:00:00", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string iso = "unchanged";
    EXPECT_EQ(IsoDateTimeFromWords(c.day, c.time, iso), !c.iso.empty()) << c.day << " " << c.time;
    if (!c.iso.empty()) {
      EXPECT_EQ(iso, c.iso);
      EXPECT_TRUE(IsIsoDateTime(iso));
    }
  }

  // The writer takes only that form.
  ProjectDir project;
  std::string error;
  ASSERT_TRUE(RecreateAllTables(project.dir(), error)) << error;
  ResultTablesWriter writer;
  ASSERT_TRUE(writer.Open(project.dir(), kAdjustmentTables, error)) << error;
  StartSystemPointRow row;
  row.ID = 1;
  for (const std::string bad : {"2001-3-12T14:30:00", "12.03.2001 14:30", "2001-02-30T10:00:00"}) {
    row.Zeit = bad;
    error.clear();
    EXPECT_FALSE(writer.Append(row, error)) << bad;
    EXPECT_NE(error.find("Zeit"), std::string::npos) << error;
  }
}

// The query a viewer uses runs on every created file and names the fields with their unusual
// characters.
TEST(ResultTables, ViewerQueryRunsOnEveryTable) {
  ProjectDir project;
  std::string error;
  ASSERT_TRUE(RecreateAllTables(project.dir(), error)) << error;
  for (TableId id : kAllTables) {
    const TableDescriptor& t = Describe(id);
    EXPECT_EQ(RawValue(project.dir() / std::string(t.file_name), SelectAllOrderedQuery(id)),
              "<none>")
        << t.name;
  }
  EXPECT_NE(SelectAllOrderedQuery(TableId::kWgsPoints).find("\"vZ(GPS)\""), std::string::npos);
}

}  // namespace
}  // namespace lota::tables
