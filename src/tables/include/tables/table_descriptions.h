// The ten result tables of an adjustment: names, files, fields and the display metadata the
// programs that show the tables use.
//
// Each table lives in a database file of its own in the project directory, named as the suite
// names the table file: `KooTABLE.DB` holds the table `KooTABLE`, `STRKTRTable.DB` the table
// `STRKTRTable`, and so on. Every table has the field `ID` (32-bit integer, required, the unique
// primary key); rows are read ordered by `ID`.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace lota::tables {

// The tables, in the order they are created.
enum class TableId {
  kGpsVectors,         // GPSTABLE: GPS vectors
  kDistances,          // STRTABLE: distances
  kHeightDifferences,  // DHTABLE: height differences
  kDirections,         // RTGTABLE: directions
  kPoints,             // KooTABLE: adjusted points
  kWgsPoints,          // WGSTABLE: imported GPS points, WGS84 observations
  kStartSystemPoints,  // WGSYXTABLE: imported GPS points in a start system
  kMeasuringLines,     // MLTABLE: measuring lines (filled by the coordinate tools)
  kDistanceChecks,     // STRKTRTable: distance checks (filled by the coordinate tools)
  kPostPoints,         // PostKooTABLE: points computed by the coordinate tools
};

inline constexpr std::size_t kTableCount = 10;

// All ten in creation order.
inline constexpr std::array<TableId, kTableCount> kAllTables = {
    TableId::kGpsVectors, TableId::kDistances,         TableId::kHeightDifferences,
    TableId::kDirections, TableId::kPoints,            TableId::kWgsPoints,
    TableId::kStartSystemPoints, TableId::kMeasuringLines, TableId::kDistanceChecks,
    TableId::kPostPoints};

// The seven tables the postprocessor fills with the rows of the final run.
inline constexpr std::array<TableId, 7> kAdjustmentTables = {
    TableId::kGpsVectors, TableId::kDistances, TableId::kHeightDifferences, TableId::kDirections,
    TableId::kPoints,     TableId::kWgsPoints, TableId::kStartSystemPoints};

// The three tables the postprocessor only creates empty; the coordinate tools fill them.
inline constexpr std::array<TableId, 3> kCoordinateToolTables = {
    TableId::kMeasuringLines, TableId::kDistanceChecks, TableId::kPostPoints};

enum class FieldType {
  kInteger,   // 32-bit signed integer
  kText,      // text of at most `size` characters (code points)
  kFloat,     // 64-bit floating point
  kBoolean,   // stored 0 or 1
  kDateTime,  // ISO 8601 text "YYYY-MM-DDTHH:MM:SS", or no value
};

struct FieldDescriptor {
  std::string_view name;  // the field name as stored, e.g. "X(GPS)"
  FieldType type = FieldType::kFloat;
  int size = 0;                     // maximal characters of a text field; 0 otherwise
  bool required = false;            // only ID
  std::string_view display_format;  // "0", "#.00", "#.0", "#.000", "0.000", "#.0000"; empty: none
  int display_width = 0;            // characters; 0: the viewer's choice
  std::string_view label;           // display label when it differs from the name; else empty

  std::string_view DisplayLabel() const { return label.empty() ? name : label; }
};

struct TableDescriptor {
  TableId id;
  std::string_view name;       // table name inside the file, e.g. "KooTABLE"
  std::string_view file_name;  // the file in the project directory, e.g. "KooTABLE.DB"
  std::string_view title;      // what the table holds, in plain words
  std::span<const FieldDescriptor> fields;

  // The field of that name (exact spelling), or nullptr.
  const FieldDescriptor* Field(std::string_view field_name) const;
};

// The description of one table.
const TableDescriptor& Describe(TableId table);

// An SQL identifier in double quotes, inner quotes doubled: X(GPS) -> "X(GPS)".
std::string QuoteIdentifier(std::string_view identifier);

// The query that selects all fields of all rows in field order, ordered by ID, for a program that
// shows the table through its own SQL layer. It carries no values.
std::string SelectAllOrderedQuery(TableId table);

}  // namespace lota::tables
