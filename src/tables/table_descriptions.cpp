/*
 * Holds the descriptor of each table (its id, table name, file name, description and field list)
 * in one array indexed by TableId. It also builds quoted identifiers and the query that reads a
 * whole table. Describe is a plain index into that array, and IndexedById checks at compile time
 * that the array's order matches the enumerator values and kAllTables. Field lookup and
 * SelectAllOrderedQuery both walk a descriptor's field list in its order.
 */
#include "tables/table_descriptions.h"

#include "table_fields.h"

namespace lota::tables {
namespace {

using namespace detail;

// Entries must follow the TableId numbering, because Describe indexes this array by the
// enumerator's value.
constexpr std::array<TableDescriptor, kTableCount> kTables = {{
    {TableId::kGpsVectors, "GPSTABLE", "GPSTABLE.DB", "GPS vectors", kGpsVectorFields},
    {TableId::kDistances, "STRTABLE", "STRTABLE.DB", "distances", kDistanceFields},
    {TableId::kHeightDifferences, "DHTABLE", "DHTABLE.DB", "height differences",
     kHeightDifferenceFields},
    {TableId::kDirections, "RTGTABLE", "RTGTABLE.DB", "directions", kDirectionFields},
    {TableId::kPoints, "KooTABLE", "KooTABLE.DB", "adjusted points", kPointFields},
    {TableId::kWgsPoints, "WGSTABLE", "WGSTABLE.DB", "imported GPS points, WGS84 observations",
     kWgsPointFields},
    {TableId::kStartSystemPoints, "WGSYXTABLE", "WGSYXTABLE.DB",
     "imported GPS points in a start system", kStartSystemPointFields},
    {TableId::kMeasuringLines, "MLTABLE", "MLTABLE.DB", "measuring lines", kMeasuringLineFields},
    {TableId::kDistanceChecks, "STRKTRTable", "STRKTRTable.DB", "distance checks",
     kDistanceCheckFields},
    {TableId::kPostPoints, "PostKooTABLE", "PostKooTABLE.DB", "points of the coordinate tools",
     kPostPointFields},
}};

// The list above is indexed by TableId.
constexpr bool IndexedById() {
  for (std::size_t i = 0; i < kTables.size(); ++i) {
    // Entry i must carry the enumerator of value i, and kAllTables must list the ids in the same
    // order. Swapping the STRTABLE and RTGTABLE lines stops the build.
    if (static_cast<std::size_t>(kTables[i].id) != i || kAllTables[i] != kTables[i].id) return false;
  }
  return true;
}
static_assert(IndexedById());

}  // namespace

// A linear search by exact byte comparison, so case matters here ("id" does not find "ID"), unlike
// HasTable. Returns the first match, or nullptr when no field has that name.
const FieldDescriptor* TableDescriptor::Field(std::string_view field_name) const {
  for (const auto& f : fields) {
    if (f.name == field_name) return &f;
  }
  return nullptr;
}

// Returns a reference into the static array, so it stays valid for the whole run.
const TableDescriptor& Describe(TableId table) { return kTables[static_cast<std::size_t>(table)]; }

// Each double quote inside the name is doubled: Ab"c becomes "Ab""c". This also lets names such as
// X(GPS) serve as column names.
std::string QuoteIdentifier(std::string_view identifier) {
  std::string out = "\"";
  for (char c : identifier) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string SelectAllOrderedQuery(TableId table) {
  const TableDescriptor& t = Describe(table);
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < t.fields.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += QuoteIdentifier(t.fields[i].name);
  }
  sql += " FROM " + QuoteIdentifier(t.name) + " ORDER BY " + QuoteIdentifier("ID");
  return sql;
}

}  // namespace lota::tables
