// The field lists of the ten tables, as compile-time data, shared by the descriptions and the
// row binding (which checks at compile time that every row struct matches its list).
//
// Display formats: residual and reliability values in millimetres or milligon show as "0" in 5
// characters, redundancy numbers in percent as "#.00", test values as "#.0", coordinates as
// "#.000" in 11 characters ("0.000" in 12 in PostKooTABLE), directions and bearings as "#.0000";
// in RTGTABLE the angular values VR, VMF, GRZW, GF and NMF show as "#.00". Fields outside these
// groups carry no format and are shown as the viewer shows numbers.
#pragma once

#include <array>
#include <string_view>

#include "tables/table_descriptions.h"

namespace lota::tables::detail {

// Id is the only maker that sets the fourth member true. Its name is always "ID", the column that
// SelectAllOrderedQuery orders by and that BindRow reads for messages.
constexpr FieldDescriptor Id(std::string_view label = {}) {
  return {"ID", FieldType::kInteger, 0, true, {}, 0, label};
}
constexpr FieldDescriptor Int(std::string_view name) {
  return {name, FieldType::kInteger, 0, false, {}, 0, {}};
}
// size is the limit in characters that BindValue and PassesEveryCheck test with Utf8Length. With
// kNameSize 14, a 15-character point name is refused before it reaches the engine.
constexpr FieldDescriptor Text(std::string_view name, int size) {
  return {name, FieldType::kText, size, false, {}, 0, {}};
}
constexpr FieldDescriptor Bool(std::string_view name, std::string_view label = {}) {
  return {name, FieldType::kBoolean, 0, false, {}, 0, label};
}
// Size stays 0; BindValue checks no length here and instead wants the ISO form or an empty string,
// which it binds as NULL.
constexpr FieldDescriptor DateTime(std::string_view name) {
  return {name, FieldType::kDateTime, 0, false, {}, 0, {}};
}
// Only Float and the group makers built on it set format and width; all other makers leave them
// empty and 0.
constexpr FieldDescriptor Float(std::string_view name, std::string_view format = {}, int width = 0,
                                std::string_view label = {}) {
  return {name, FieldType::kFloat, 0, false, format, width, label};
}

// The display groups.
constexpr FieldDescriptor Small(std::string_view name, std::string_view label = {}) {
  return Float(name, "0", 5, label);  // millimetres or milligon
}
constexpr FieldDescriptor Angle(std::string_view name) { return Float(name, "#.00"); }
// The width is chosen per table: 5 in GPSTABLE, WGSTABLE and WGSYXTABLE, 6 in STRTABLE, DHTABLE
// and RTGTABLE.
constexpr FieldDescriptor Redundancy(std::string_view name, int width) {
  return Float(name, "#.00", width);
}
constexpr FieldDescriptor TestValue(std::string_view name) { return Float(name, "#.0"); }
constexpr FieldDescriptor Coordinate(std::string_view name, std::string_view label = {}) {
  return Float(name, "#.000", 11, label);
}
constexpr FieldDescriptor Direction(std::string_view name) { return Float(name, "#.0000"); }

// Point names and the other texts are at most this long.
inline constexpr int kNameSize = 14;

// Each array's length is deduced from its entries (41 here), and its order must be the member
// order of the row struct, since BindRow numbers parameters and ReadRow reads columns by that
// index. A second argument such as "EGRWX" is stored as the label, apart from the column name
// EGRZWX.
inline constexpr std::array kGpsVectorFields = {
    Id(),
    Text("P1", kNameSize), Text("P2", kNameSize), Int("NIVP1"), Int("NIVP2"),
    Float("DX"), Float("DY"), Float("DZ"),
    Small("VX"), Small("VY"), Small("VZ"), Small("VL"), Small("VQ"), Small("VH"),
    TestValue("TG"),
    Small("EPN"), Small("EPE"), Small("EPH"),
    Small("VMFX"), Small("VMFY"), Small("VMFZ"),
    Redundancy("EVX", 5), Redundancy("EVY", 5), Redundancy("EVZ", 5),
    Small("GRZWX"), Small("GRZWY"), Small("GRZWZ"),
    Small("EGRZWX", "EGRWX"), Small("EGRZWY", "EGRWY"), Small("EGRZWZ", "EGRWZ"),
    Float("EF"),
    Small("GFL"), Small("GFQ"), Small("GFH"),
    Small("NMFX"), Small("NMFY"), Small("NMFZ"),
    Bool("NKDX", "NKX"), Bool("NKDY", "NKY"), Bool("NKDZ", "NKZ"), Bool("FF"),
};

// RI is a Direction here and takes the four-decimal format, while ST is a plain Float.
inline constexpr std::array kDistanceFields = {
    Id(),
    Text("P1", kNameSize), Text("P2", kNameSize),
    Float("ST"), Small("VS"), TestValue("TG"), Small("EP"), Small("VMF"), Redundancy("EV", 6),
    Small("GRZW"), Small("EGRZW"), Float("EF"), Small("GF"), Small("NMF"), Direction("RI"),
    Bool("NK"), Bool("FF"),
};

// Same layout as STRTABLE with NIVP1 and NIVP2 and DH in place of the distance values, and ST
// moved before the flags.
inline constexpr std::array kHeightDifferenceFields = {
    Id(),
    Text("P1", kNameSize), Text("P2", kNameSize), Int("NIVP1"), Int("NIVP2"),
    Float("DH"), Small("VH"), TestValue("TG"), Small("EH"), Small("VMF"), Redundancy("EV", 6),
    Small("GRZW"), Small("EGRZW"), Float("EF"), Small("GF"), Small("NMF"), Float("ST"),
    Bool("NK"), Bool("FF"),
};

// Satz is the only integer column besides ID here.
inline constexpr std::array kDirectionFields = {
    Id(),
    Text("PS", kNameSize), Text("PZ", kNameSize), Int("Satz"),
    Direction("RI"), Angle("VR"), TestValue("TG"), Small("EP"), Angle("VMF"), Redundancy("EV", 6),
    Angle("GRZW"), Small("EGRZW"), Float("EF"), Angle("GF"), Small("QA"), Angle("NMF"),
    Float("ST"),
    Bool("NK"), Bool("FF"),
};

// The coordinates run X, Y, H here, as in PointRow's bindings, while the other point tables start
// with Y. ST is a two-character text here but an integer in PostKooTABLE.
inline constexpr std::array kPointFields = {
    Id(),
    Text("PKT", kNameSize), Int("NIV"),
    Coordinate("X"), Coordinate("Y"), Coordinate("H", "Höhe"), Float("UND"),
    Float("dY"), Float("dX"), Float("dH"), Float("dP"),
    Float("mY"), Float("mX"), Float("mH"), Float("mL"),
    Float("A"), Float("B"), Float("Phi"),
    Text("ST", 2), Int("LS"),
};

// Zeit is a DateTime, so an empty string in the row is stored as NULL. Names with parentheses only
// work in SQL because QuoteIdentifier quotes every column.
inline constexpr std::array kWgsPointFields = {
    Id(),
    Text("PKT", kNameSize), Int("NIV"),
    Coordinate("Y"), Coordinate("X"), Coordinate("H"),
    Small("vY"), Small("vX"), Small("vP"), Small("vH"),
    Small("EPY"), Small("EPX"), Small("EPH"),
    Small("VMFY"), Small("VMFX"), Small("VMFH"),
    Small("GRZWY", "GWY"), Small("GRZWX", "GWX"), Small("GRZWH", "GWH"),
    Small("EGRZWY", "EGY"), Small("EGRZWX", "EGX"), Small("EGRZWH", "EGH"),
    Float("EFY"), Float("EFX"), Float("EFH"),
    Small("GFY"), Small("GFX"), Small("GFH"),
    Small("NMFY"), Small("NMFX"), Small("NMFH"),
    Coordinate("X(GPS)"), Coordinate("Y(GPS)"), Coordinate("Z(GPS)"),
    Small("vX(GPS)", "vX"), Small("vY(GPS)", "vY"), Small("vZ(GPS)", "vZ"),
    TestValue("TGX"), TestValue("TGY"), TestValue("TGZ"),
    Redundancy("EVX", 5), Redundancy("EVY", 5), Redundancy("EVZ", 5),
    DateTime("Zeit"), Bool("FF"),
};

// The same pattern as WGSTABLE, limited to Y and X, with no height and no GPS coordinate columns.
inline constexpr std::array kStartSystemPointFields = {
    Id(),
    Text("PKT", kNameSize), Int("NIV"),
    Coordinate("Y"), Coordinate("X"),
    Small("vY"), Small("vX"), Small("vP"),
    Small("EPY"), Small("EPX"),
    Small("VMFY"), Small("VMFX"),
    Small("GRZWY", "GWY"), Small("GRZWX", "GWX"),
    Small("EGRZWY", "EGY"), Small("EGRZWX", "EGX"),
    Float("EFY"), Float("EFX"),
    Small("GFY"), Small("GFX"),
    Small("NMFY"), Small("NMFX"),
    TestValue("TGX"), TestValue("TGY"),
    Redundancy("EVX", 5), Redundancy("EVY", 5),
    DateTime("Zeit"), Bool("FF"),
};

// MLTABLE and STRKTRTable have the same types in the same order, so their row structs differ only
// in names. Here GF is a flag, whereas in the other tables it is a float.
inline constexpr std::array kMeasuringLineFields = {
    Id("Linie"),
    Text("PA", kNameSize), Text("PE", kNameSize),
    Float("Sgem"), Float("Sger"), Float("vS"), Float("Dzul"),
    Int("LG"), Bool("GF"),
};

// Identical to MLTABLE except that the points are P1 and P2 and the ID carries no label.
inline constexpr std::array kDistanceCheckFields = {
    Id(),
    Text("P1", kNameSize), Text("P2", kNameSize),
    Float("Sgem"), Float("Sger"), Float("vS"), Float("Dzul"),
    Int("LG"), Bool("GF"),
};

// Y and X use the 12-wide "0.000" format, and LG and ST are integers in this table.
inline constexpr std::array kPostPointFields = {
    Id(),
    Text("PKT", kNameSize), Int("NIV"),
    Float("Y", "0.000", 12), Float("X", "0.000", 12),
    Int("LG"), Int("ST"),
};

}  // namespace lota::tables::detail
