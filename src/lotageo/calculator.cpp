/*
 * Converts point coordinates line by line between grid, geographic, degrees-minutes-seconds and
 * cartesian forms, or computes the distance and both azimuths between two points. RunLotageo reads
 * each named file or standard input, strips carriage returns, skips blank and comment lines, and
 * passes each line with the parsed options to ProcessLine. ProcessLine takes the optional point
 * numbers off the front and calls Convert or Inverse, which parse the numbers, check their ranges
 * and build fixed-width fields. Any problem with a line is thrown as BadLine and caught in
 * ProcessLine, so the line becomes an error message and reading goes on with the next.
 */
#include "lotageo/calculator.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <istream>
#include <numbers>
#include <ostream>

#include "text/angle_format.h"
#include "geodesy/ellipsoid.h"
#include "geodesy/ellipsoidal_inverse.h"
#include "text/encoding.h"
#include "geodesy/geocentric.h"
#include "geodesy/helmert.h"
#include "text/number_format.h"
#include "geodesy/transverse_mercator.h"
#include "text/version.h"
#include "lotageo/fields.h"

namespace lota::geo {
namespace {

constexpr std::size_t kMaxIdLength = 14;  // point numbers of the suite

// A line that cannot be converted; the message says why.
struct BadLine {
  std::string message;
};

// Every check below reports through this throw, and ProcessLine is the only place that catches it.
[[noreturn]] void Fail(std::string message) { throw BadLine{std::move(message)}; }

// Numbers of one point of a kind, without the height.
std::size_t CoordinateCount(CoordinateKind kind) {
  // Degrees, minutes and seconds take three numbers per angle, hence 6. The final 0 is reached
  // only by a value that is not one of the four enumerators.
  switch (kind) {
    case CoordinateKind::kGrid:
    case CoordinateKind::kGeographic: return 2;
    case CoordinateKind::kDms: return 6;
    case CoordinateKind::kCartesian: return 3;
  }
  return 0;
}

// Parses every field from first to the end. The first field that is not a number aborts the line,
// and the message names that field.
std::vector<double> Numbers(const std::vector<std::string_view>& fields, std::size_t first) {
  std::vector<double> values;
  for (std::size_t i = first; i < fields.size(); ++i) {
    const auto v = ParseNumber(fields[i]);
    if (!v) Fail("'" + std::string(fields[i]) + "' is not a number");
    values.push_back(*v);
  }
  return values;
}

std::string Id(std::string_view field) {
  // The length is counted by Utf8Length, not in bytes. The result is padded on the right to
  // kMaxIdLength so the output columns line up.
  if (Utf8Length(field) > kMaxIdLength) {
    Fail("point number '" + std::string(field) + "' is longer than 14 characters");
  }
  return PadRight(field, kMaxIdLength);
}

// One angle from whole degrees, whole minutes and seconds; the sign of the degrees field
// (also "-0") applies to the whole angle.
double DmsAngle(double d, double m, double s, const char* what) {
  // For example, 52 30 15.5 passes, while 52 60 0, 52.5 0 0 and 52 30 60 all fail.
  if (d != std::trunc(d) || m != std::trunc(m) || m < 0.0 || m >= 60.0 || s < 0.0 ||
      s >= 60.0) {
    Fail(std::string("the ") + what +
         " needs whole degrees, whole minutes from 0 to 59 and seconds from 0 to below 60");
  }
  return DegreesFromSexagesimal(d, m, s);
}

void CheckGeographic(double latitude, double longitude) {
  if (std::fabs(latitude) > 90.0) Fail("latitude outside -90 to 90 degrees");
  if (std::fabs(longitude) > 180.0) Fail("longitude outside -180 to 180 degrees");
}

EllipsoidalPosition FromGrid(const Options& o, double easting, double northing, double height) {
  // The zone is the whole millions of the easting: 32500000 gives 32, valid for UTM, and 4500000
  // gives 4. A Gauss-Krueger easting below 1000000 gives zone 0, which is accepted.
  if (northing < 0.0 || northing >= 10000000.0) Fail("northing outside 0 to 10000000 m");
  if (easting < 0.0) Fail("negative easting");
  const double zone = std::trunc(easting / 1000000.0);
  if (o.projection == Projection::kUtm && (zone < 1.0 || zone > kMaxUtmZone)) {
    Fail("UTM easting without a zone number 1 to 60 in its millions");
  }
  if (o.projection != Projection::kUtm && !(zone <= kMaxGaussKruegerZone)) {
    Fail("Gauss-Krueger easting without a zone number 0 to 120 in its millions");
  }
  // The grid values go in as northing, then easting. The ellipsoid record is built for latitude 0.
  const GeographicPoint g =
      GridToGeographic(o.projection, northing, easting, EllipsoidRecord(o.ellipsoid, 0.0));
  return {g.latitude, g.longitude, height};
}

EllipsoidalPosition FromCartesian(const CartesianPoint& c, int ellipsoid) {
  // Used for cartesian input on the input ellipsoid and, from Convert, for the output side on
  // to_ellipsoid.
  if (!(c.x > 0.0)) Fail("X must be positive (longitudes between -90 and 90 degrees)");
  return CartesianToGeographic(c.x, c.y, c.z, EllipsoidRecord(ellipsoid, 0.0));
}

// The position of one point read from `v` (its coordinates, then the height when `with_height`)
// on the input ellipsoid; cartesian input is converted on that ellipsoid.
EllipsoidalPosition ReadPosition(const Options& o, const double* v, bool with_height) {
  // The height, when present, is the number right after the coordinates: index 2 for grid or
  // geographic, 6 for DMS. Cartesian input ignores it.
  const double h = with_height ? v[CoordinateCount(o.from)] : 0.0;
  switch (o.from) {
    case CoordinateKind::kGrid: return FromGrid(o, v[0], v[1], h);
    case CoordinateKind::kGeographic: CheckGeographic(v[0], v[1]); return {v[0], v[1], h};
    case CoordinateKind::kDms: {
      const double lat = DmsAngle(v[0], v[1], v[2], "latitude");
      const double lon = DmsAngle(v[3], v[4], v[5], "longitude");
      CheckGeographic(lat, lon);
      return {lat, lon, h};
    }
    case CoordinateKind::kCartesian: return FromCartesian({v[0], v[1], v[2]}, o.ellipsoid);
  }
  return {};
}

// Central meridian of grid output for a point: the option, or the zone that holds the point.
int OutputMeridian(const Options& o, double longitude) {
  if (o.meridian) return *o.meridian;
  if (o.to_projection == Projection::kUtm) {
    // The UTM zone comes from the longitude. For 13.4 degrees, floor(193.4 / 6) + 1 = 33; the
    // clamp keeps 180 degrees in zone 60 instead of 61.
    const int zone = std::clamp(static_cast<int>(std::floor((longitude + 180.0) / 6.0)) + 1, 1, 60);
    return CentralMeridianOfZone(Projection::kUtm, zone);
  }
  // The nearest multiple of 3: 13.4 degrees gives lround(4.47) = 4, so meridian 12. A longitude of
  // -1.5 or below rounds to a negative meridian and fails.
  const int meridian = 3 * static_cast<int>(std::lround(longitude / 3.0));
  if (meridian < 0) Fail("Gauss-Krueger zones begin at meridian 0; use utm");
  return meridian;
}

void CheckFinite(std::initializer_list<double> values) {
  for (double v : values) {
    // A NaN or infinity in any result rejects the whole line instead of printing it.
    if (!std::isfinite(v)) Fail("the conversion gives no finite result for this point");
  }
}

// A number right-aligned in its field; one that fills the field (only values far outside the
// suite's area, such as the northing or the convergence at a pole) gets a blank in front, so
// that it never runs into the field before it.
std::string Field(double value, int width, int decimals) {
  std::string text = PasStr(value, width, decimals);
  if (text.empty() || text.front() != ' ') text.insert(0, 1, ' ');
  return text;
}

std::string GridText(const Options& o, const EllipsoidalPosition& p) {
  const int meridian = OutputMeridian(o, p.longitude);
  const GridPoint g = GeographicToGrid(o.to_projection, meridian, p.latitude, p.longitude,
                                       EllipsoidRecord(o.to_ellipsoid, 0.0));
  // The height is passed through from the input or from the cartesian conversion. The convergence
  // is printed in gon with 7 decimals and the scale with 10.
  CheckFinite({g.easting, g.northing, g.convergence_gon, g.scale, p.height});
  return Field(g.easting, 14, 4) + Field(g.northing, 14, 4) + Field(p.height, 11, 4) +
         Field(g.convergence_gon, 12, 7) + Field(g.scale, 13, 10);
}

std::string GeographicText(const EllipsoidalPosition& p) {
  CheckFinite({p.latitude, p.longitude, p.height});
  return Field(p.latitude, 16, 10) + Field(p.longitude, 16, 10) + Field(p.height, 11, 4);
}

std::string DmsText(const EllipsoidalPosition& p) {
  CheckFinite({p.latitude, p.longitude, p.height});
  return " " + DegreesMinutesSecondsText(p.latitude) + " " +
         DegreesMinutesSecondsText(p.longitude) + Field(p.height, 11, 4);
}

std::string CartesianText(const CartesianPoint& c) {
  CheckFinite({c.x, c.y, c.z});
  return Field(c.x, 15, 4) + Field(c.y, 15, 4) + Field(c.z, 15, 4);
}

// An azimuth in radians as gon from 0 to below 400 with 7 decimals.
std::string GonText(double radians) {
  // Radians to gon, with 400 gon in a circle, so pi becomes 200. fmod keeps the sign, so negatives
  // are shifted up: -pi/2 gives -100, printed as 300.
  double g = std::fmod(radians * 200.0 / std::numbers::pi, 400.0);
  if (g < 0.0) g += 400.0;
  if (std::round(g * 1e7) >= 400e7) g = 0.0;  // would print as 400.0000000
  return Field(g, 13, 7);
}

std::string Convert(const Options& o, const std::vector<std::string_view>& fields,
                    std::size_t first) {
  // The count must equal the coordinate count, or be one more when a height is given; cartesian
  // input never takes a height. For example, DMS accepts 6 or 7 numbers, cartesian only 3.
  const std::size_t count = CoordinateCount(o.from);
  const std::size_t given = fields.size() - first;
  const bool height_allowed = o.from != CoordinateKind::kCartesian;
  if (given != count && !(height_allowed && given == count + 1)) {
    Fail("expected " + std::to_string(count) +
         (height_allowed ? " or " + std::to_string(count + 1) : std::string()) +
         " numbers, found " + std::to_string(given));
  }
  const std::vector<double> v = Numbers(fields, first);
  const bool with_height = given == count + 1;

  // The point passes through geocentric cartesian coordinates when either side is cartesian, a
  // Helmert transformation is set, or the ellipsoids differ. Otherwise it stays on the input
  // ellipsoid and only its form changes.
  const bool through_space = o.from == CoordinateKind::kCartesian ||
                             o.to == CoordinateKind::kCartesian || o.helmert.has_value() ||
                             o.to_ellipsoid != o.ellipsoid;
  EllipsoidalPosition p;
  if (through_space) {
    CartesianPoint c;
    if (o.from == CoordinateKind::kCartesian) {
      c = {v[0], v[1], v[2]};
    } else {
      const EllipsoidalPosition in = ReadPosition(o, v.data(), with_height);
      c = GeographicToCartesian(in.latitude, in.longitude, in.height,
                                EllipsoidRecord(o.ellipsoid, 0.0));
    }
    // The seven-parameter transformation acts on the cartesian coordinates, in the direction given
    // by helmert_direction.
    if (o.helmert) c = Helmert7(o.helmert_direction, c, *o.helmert);
    // Cartesian output returns here, right after the transformation, so the switch below never
    // formats kCartesian.
    if (o.to == CoordinateKind::kCartesian) return CartesianText(c);
    p = FromCartesian(c, o.to_ellipsoid);
  } else {
    p = ReadPosition(o, v.data(), with_height);
  }
  switch (o.to) {
    case CoordinateKind::kGrid: return GridText(o, p);
    case CoordinateKind::kGeographic: return GeographicText(p);
    case CoordinateKind::kDms: return DmsText(p);
    case CoordinateKind::kCartesian: break;  // handled above
  }
  return "";
}

std::string Inverse(const Options& o, const std::vector<std::string_view>& fields,
                    std::size_t first) {
  const std::size_t count = CoordinateCount(o.from);
  const std::size_t given = fields.size() - first;
  // Two points of the input kind without heights, so grid input needs 4 numbers and DMS 12.
  if (given != 2 * count) {
    Fail("expected " + std::to_string(2 * count) + " numbers (two points), found " +
         std::to_string(given));
  }
  const std::vector<double> v = Numbers(fields, first);
  const EllipsoidalPosition p1 = ReadPosition(o, v.data(), false);
  const EllipsoidalPosition p2 = ReadPosition(o, v.data() + count, false);
  // Distance and azimuths are computed on the input ellipsoid; the output options play no part.
  // Each azimuth is printed in gon.
  const InverseProblem r =
      EllipsoidalInverse(p1.latitude, p1.longitude, p2.latitude, p2.longitude, o.ellipsoid);
  CheckFinite({r.distance, r.azimuth1, r.azimuth2});
  return Field(r.distance, 14, 4) + GonText(r.azimuth1) + GonText(r.azimuth2);
}

}  // namespace

bool IsBlankOrComment(std::string_view line) {
  const std::string_view t = Trim(line);
  return t.empty() || t[0] == '#';
}

// When ids is set, one point number (two for the inverse problem) is taken from the front, and the
// numbers start after it. The padded numbers are put before the converted text, and any BadLine
// turns into ok = false with its message.
LineResult ProcessLine(const Options& options, std::string_view line) {
  try {
    const std::vector<std::string_view> fields = SplitFields(line);
    std::string ids;
    std::size_t first = 0;
    if (options.ids) {
      const std::size_t wanted = options.inverse ? 2 : 1;
      if (fields.size() < wanted) {
        Fail(options.inverse ? "two point numbers expected" : "point number expected");
      }
      ids = Id(fields[0]);
      if (options.inverse) ids += " " + Id(fields[1]);
      first = wanted;
    }
    std::string text = options.inverse ? Inverse(options, fields, first)
                                       : Convert(options, fields, first);
    return {true, ids + text};
  } catch (const BadLine& e) {
    return {false, e.message};
  }
}

int RunLotageo(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
               std::ostream& err) {
  // Exit code 2 means a command line error and 0 means help or version. Otherwise the result is 1
  // if any file could not be opened or any line failed, else 0.
  const CommandLine cl = ParseCommandLine(args);
  if (!cl.error.empty()) {
    err << "lotageo: " << cl.error << "\nTry 'lotageo --help' for more information.\n";
    return 2;
  }
  if (cl.help) {
    out << HelpText();
    return 0;
  }
  if (cl.version) {
    out << "lotageo " << kVersionText << "\n";
    return 0;
  }
  std::vector<std::string> files = cl.options.files;
  // No file names means standard input. A "-" anywhere in the list also reads standard input.
  if (files.empty()) files.emplace_back("-");
  bool failed = false;
  for (const std::string& file : files) {
    std::ifstream stream;
    std::istream* source = &in;
    std::string name = "(standard input)";
    if (file != "-") {
      // Binary mode leaves line ends untranslated; a trailing carriage return is removed below, so
      // CRLF and LF files give the same lines.
      stream.open(file, std::ios::binary);
      if (!stream) {
        err << "lotageo: " << file << ": " << std::strerror(errno) << "\n";
        failed = true;
        continue;
      }
      source = &stream;
      name = file;
    }
    std::string raw;
    long long number = 0;
    // Every physical line is counted, blank and comment lines included, so the line numbers in
    // error messages match the file.
    while (std::getline(*source, raw)) {
      ++number;
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      const std::string line = DecodeTextLine(raw);
      if (IsBlankOrComment(line)) continue;
      const LineResult r = ProcessLine(cl.options, line);
      if (r.ok) {
        out << r.text << "\n";
      } else {
        err << "lotageo: " << name << ":" << number << ": " << r.text << "\n";
        failed = true;
      }
    }
  }
  out.flush();
  return failed ? 1 : 0;
}

}  // namespace lota::geo
