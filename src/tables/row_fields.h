// The members of each row struct as a tuple of references in field order, and the compile-time
// check that every struct matches its table's field list in count and type.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "table_fields.h"
#include "tables/table_rows.h"

namespace lota::tables::detail {

// Only declared: a struct without a specialization below fails to compile wherever kId or kFields
// is used, as in Describe(RowTable<Row>::kId) or RowMatchesFields.
template <class Row>
struct RowTable;

// Id is pasted after TableId::, so it must be an enumerator name. kFields is a reference, so it
// names the constexpr array of table_fields.h itself rather than a copy.
#define LOTA_ROW_TABLE(Row, Id, Fields)                     \
  template <>                                                \
  struct RowTable<Row> {                                     \
    static constexpr TableId kId = TableId::Id;              \
    static constexpr const auto& kFields = Fields;           \
  }

// Each of the ten row structs is paired with its table here; mapping a struct twice would be a
// redefinition and fails to compile.
LOTA_ROW_TABLE(GpsVectorRow, kGpsVectors, kGpsVectorFields);
LOTA_ROW_TABLE(DistanceRow, kDistances, kDistanceFields);
LOTA_ROW_TABLE(HeightDifferenceRow, kHeightDifferences, kHeightDifferenceFields);
LOTA_ROW_TABLE(DirectionRow, kDirections, kDirectionFields);
LOTA_ROW_TABLE(PointRow, kPoints, kPointFields);
LOTA_ROW_TABLE(WgsPointRow, kWgsPoints, kWgsPointFields);
LOTA_ROW_TABLE(StartSystemPointRow, kStartSystemPoints, kStartSystemPointFields);
LOTA_ROW_TABLE(MeasuringLineRow, kMeasuringLines, kMeasuringLineFields);
LOTA_ROW_TABLE(DistanceCheckRow, kDistanceChecks, kDistanceCheckFields);
LOTA_ROW_TABLE(PostPointRow, kPostPoints, kPostPointFields);

#undef LOTA_ROW_TABLE

// FieldsOf(row): std::tie of the members in field order, for const and non-const rows.
#define LOTA_ROW_FIELDS(Row, ...)                                      \
  inline auto FieldsOf(Row& r) {                                       \
    [[maybe_unused]] auto& [__VA_ARGS__] = r;                          \
    return std::tie(__VA_ARGS__);                                      \
  }                                                                    \
  inline auto FieldsOf(const Row& r) {                                 \
    [[maybe_unused]] const auto& [__VA_ARGS__] = r;                    \
    return std::tie(__VA_ARGS__);                                      \
  }

// The names become structured bindings, so their count must equal the struct's member count
// exactly or the build fails. They bind by position, not by member name, which is why a field such
// as X(GPS) can appear as X_GPS. Their order is the member order that RowMatchesFields compares
// against the field list.
LOTA_ROW_FIELDS(GpsVectorRow, ID, P1, P2, NIVP1, NIVP2, DX, DY, DZ, VX, VY, VZ, VL, VQ, VH, TG, EPN,
                EPE, EPH, VMFX, VMFY, VMFZ, EVX, EVY, EVZ, GRZWX, GRZWY, GRZWZ, EGRZWX, EGRZWY,
                EGRZWZ, EF, GFL, GFQ, GFH, NMFX, NMFY, NMFZ, NKDX, NKDY, NKDZ, FF)
LOTA_ROW_FIELDS(DistanceRow, ID, P1, P2, ST, VS, TG, EP, VMF, EV, GRZW, EGRZW, EF, GF, NMF, RI, NK,
                FF)
LOTA_ROW_FIELDS(HeightDifferenceRow, ID, P1, P2, NIVP1, NIVP2, DH, VH, TG, EH, VMF, EV, GRZW,
                EGRZW, EF, GF, NMF, ST, NK, FF)
LOTA_ROW_FIELDS(DirectionRow, ID, PS, PZ, Satz, RI, VR, TG, EP, VMF, EV, GRZW, EGRZW, EF, GF, QA,
                NMF, ST, NK, FF)
LOTA_ROW_FIELDS(PointRow, ID, PKT, NIV, X, Y, H, UND, dY, dX, dH, dP, mY, mX, mH, mL, A, B, Phi, ST,
                LS)
LOTA_ROW_FIELDS(WgsPointRow, ID, PKT, NIV, Y, X, H, vY, vX, vP, vH, EPY, EPX, EPH, VMFY, VMFX, VMFH,
                GRZWY, GRZWX, GRZWH, EGRZWY, EGRZWX, EGRZWH, EFY, EFX, EFH, GFY, GFX, GFH, NMFY,
                NMFX, NMFH, X_GPS, Y_GPS, Z_GPS, vX_GPS, vY_GPS, vZ_GPS, TGX, TGY, TGZ, EVX, EVY,
                EVZ, Zeit, FF)
LOTA_ROW_FIELDS(StartSystemPointRow, ID, PKT, NIV, Y, X, vY, vX, vP, EPY, EPX, VMFY, VMFX, GRZWY,
                GRZWX, EGRZWY, EGRZWX, EFY, EFX, GFY, GFX, NMFY, NMFX, TGX, TGY, EVX, EVY, Zeit, FF)
LOTA_ROW_FIELDS(MeasuringLineRow, ID, PA, PE, Sgem, Sger, vS, Dzul, LG, GF)
LOTA_ROW_FIELDS(DistanceCheckRow, ID, P1, P2, Sgem, Sger, vS, Dzul, LG, GF)
LOTA_ROW_FIELDS(PostPointRow, ID, PKT, NIV, Y, X, LG, ST)

#undef LOTA_ROW_FIELDS

template <class Member>
constexpr bool MemberFits(FieldType type) {
  using M = std::remove_cvref_t<Member>;
  // Each FieldType maps to exactly one member type; a kDateTime field needs std::string just like
  // kText, so an int32 member there fails the check.
  switch (type) {
    case FieldType::kInteger: return std::is_same_v<M, std::int32_t>;
    case FieldType::kFloat: return std::is_same_v<M, double>;
    case FieldType::kBoolean: return std::is_same_v<M, bool>;
    case FieldType::kText:
    case FieldType::kDateTime: return std::is_same_v<M, std::string>;
  }
  // Reached for a FieldType value that no case names, which counts as no fit.
  return false;
}

// For PostPointRow there are 7 bindings and 7 fields (Id, PKT, NIV, Y, X, LG, ST), so the members
// must be int32, string, int32, double, double, int32, int32 in that order.
template <class Row>
constexpr bool RowMatchesFields() {
  using Tuple = decltype(FieldsOf(std::declval<const Row&>()));
  constexpr auto& fields = RowTable<Row>::kFields;
  // The count is compared first inside if constexpr, so tuple_element_t is never instantiated with
  // an index beyond the tuple when the counts differ.
  if constexpr (std::tuple_size_v<Tuple> != fields.size()) {
    return false;
  } else {
    return []<std::size_t... I>(std::index_sequence<I...>) {
      return (MemberFits<std::tuple_element_t<I, Tuple>>(RowTable<Row>::kFields[I].type) && ...);
    }(std::make_index_sequence<std::tuple_size_v<Tuple>>{});
  }
}

// These run wherever this header is included, so a changed struct or field list stops the build
// instead of binding a value of the wrong type at run time.
static_assert(RowMatchesFields<GpsVectorRow>());
static_assert(RowMatchesFields<DistanceRow>());
static_assert(RowMatchesFields<HeightDifferenceRow>());
static_assert(RowMatchesFields<DirectionRow>());
static_assert(RowMatchesFields<PointRow>());
static_assert(RowMatchesFields<WgsPointRow>());
static_assert(RowMatchesFields<StartSystemPointRow>());
static_assert(RowMatchesFields<MeasuringLineRow>());
static_assert(RowMatchesFields<DistanceCheckRow>());
static_assert(RowMatchesFields<PostPointRow>());

}  // namespace lota::tables::detail
