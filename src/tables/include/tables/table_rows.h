// One plain struct per result table: one member per field, in field order, named as the field
// (a field such as "X(GPS)" becomes X_GPS). Units are those of the listing line the row belongs
// to: coordinates, distances and heights in metres, directions and bearings in gon, residuals and
// reliability values in millimetres (lengths) or milligon (angles), EV values in percent.
//
// Texts are UTF-8; a text field holds at most its size in characters (point names 14), and a
// longer text is refused when the row is written. `Zeit` is ISO 8601 text
// ("2001-03-12T14:30:00", see IsoDateTimeFromWords) or empty for no value. A floating-point value
// that is not a number is stored as no value and read back as a quiet NaN.
#pragma once

#include <cstdint>
#include <string>

namespace lota::tables {

// GPSTABLE: one row per GPS vector.
struct GpsVectorRow {
  std::int32_t ID = 0;
  std::string P1;
  std::string P2;
  std::int32_t NIVP1 = 0;
  std::int32_t NIVP2 = 0;
  double DX = 0, DY = 0, DZ = 0;
  double VX = 0, VY = 0, VZ = 0;
  double VL = 0, VQ = 0, VH = 0;
  double TG = 0;
  double EPN = 0, EPE = 0, EPH = 0;
  double VMFX = 0, VMFY = 0, VMFZ = 0;
  double EVX = 0, EVY = 0, EVZ = 0;
  double GRZWX = 0, GRZWY = 0, GRZWZ = 0;
  double EGRZWX = 0, EGRZWY = 0, EGRZWZ = 0;
  double EF = 0;
  double GFL = 0, GFQ = 0, GFH = 0;
  double NMFX = 0, NMFY = 0, NMFZ = 0;
  bool NKDX = false, NKDY = false, NKDZ = false;
  bool FF = false;
};

// STRTABLE: one row per distance.
struct DistanceRow {
  std::int32_t ID = 0;
  std::string P1;
  std::string P2;
  double ST = 0, VS = 0, TG = 0, EP = 0, VMF = 0, EV = 0, GRZW = 0, EGRZW = 0, EF = 0, GF = 0,
         NMF = 0, RI = 0;
  bool NK = false;
  bool FF = false;
};

// DHTABLE: one row per height difference.
struct HeightDifferenceRow {
  std::int32_t ID = 0;
  std::string P1;
  std::string P2;
  std::int32_t NIVP1 = 0;
  std::int32_t NIVP2 = 0;
  double DH = 0, VH = 0, TG = 0, EH = 0, VMF = 0, EV = 0, GRZW = 0, EGRZW = 0, EF = 0, GF = 0,
         NMF = 0, ST = 0;
  bool NK = false;
  bool FF = false;
};

// RTGTABLE: one row per direction.
struct DirectionRow {
  std::int32_t ID = 0;
  std::string PS;
  std::string PZ;
  std::int32_t Satz = 0;
  double RI = 0, VR = 0, TG = 0, EP = 0, VMF = 0, EV = 0, GRZW = 0, EGRZW = 0, EF = 0, GF = 0,
         QA = 0, NMF = 0, ST = 0;
  bool NK = false;
  bool FF = false;
};

// KooTABLE: one row per adjusted point.
struct PointRow {
  std::int32_t ID = 0;
  std::string PKT;
  std::int32_t NIV = 0;
  double X = 0, Y = 0, H = 0, UND = 0;
  double dY = 0, dX = 0, dH = 0, dP = 0;
  double mY = 0, mX = 0, mH = 0, mL = 0;
  double A = 0, B = 0, Phi = 0;
  std::string ST;  // point status, two characters
  std::int32_t LS = 0;
};

// WGSTABLE: one row per imported GPS point observed in WGS84.
struct WgsPointRow {
  std::int32_t ID = 0;
  std::string PKT;
  std::int32_t NIV = 0;
  double Y = 0, X = 0, H = 0;
  double vY = 0, vX = 0, vP = 0, vH = 0;
  double EPY = 0, EPX = 0, EPH = 0;
  double VMFY = 0, VMFX = 0, VMFH = 0;
  double GRZWY = 0, GRZWX = 0, GRZWH = 0;
  double EGRZWY = 0, EGRZWX = 0, EGRZWH = 0;
  double EFY = 0, EFX = 0, EFH = 0;
  double GFY = 0, GFX = 0, GFH = 0;
  double NMFY = 0, NMFX = 0, NMFH = 0;
  double X_GPS = 0, Y_GPS = 0, Z_GPS = 0;     // X(GPS), Y(GPS), Z(GPS)
  double vX_GPS = 0, vY_GPS = 0, vZ_GPS = 0;  // vX(GPS), vY(GPS), vZ(GPS)
  double TGX = 0, TGY = 0, TGZ = 0;
  double EVX = 0, EVY = 0, EVZ = 0;
  std::string Zeit;  // ISO 8601 date and time, or empty
  bool FF = false;
};

// WGSYXTABLE: one row per imported GPS point given in a start system.
struct StartSystemPointRow {
  std::int32_t ID = 0;
  std::string PKT;
  std::int32_t NIV = 0;
  double Y = 0, X = 0;
  double vY = 0, vX = 0, vP = 0;
  double EPY = 0, EPX = 0;
  double VMFY = 0, VMFX = 0;
  double GRZWY = 0, GRZWX = 0;
  double EGRZWY = 0, EGRZWX = 0;
  double EFY = 0, EFX = 0;
  double GFY = 0, GFX = 0;
  double NMFY = 0, NMFX = 0;
  double TGX = 0, TGY = 0;
  double EVX = 0, EVY = 0;
  std::string Zeit;  // ISO 8601 date and time, or empty
  bool FF = false;
};

// MLTABLE: one row per measuring line (the coordinate tools).
struct MeasuringLineRow {
  std::int32_t ID = 0;
  std::string PA;
  std::string PE;
  double Sgem = 0, Sger = 0, vS = 0, Dzul = 0;
  std::int32_t LG = 0;
  bool GF = false;
};

// STRKTRTable: one row per distance check (the coordinate tools).
struct DistanceCheckRow {
  std::int32_t ID = 0;
  std::string P1;
  std::string P2;
  double Sgem = 0, Sger = 0, vS = 0, Dzul = 0;
  std::int32_t LG = 0;
  bool GF = false;
};

// PostKooTABLE: one row per point computed by the coordinate tools.
struct PostPointRow {
  std::int32_t ID = 0;
  std::string PKT;
  std::int32_t NIV = 0;
  double Y = 0, X = 0;
  std::int32_t LG = 0;
  std::int32_t ST = 0;
};

}  // namespace lota::tables
