/*
 * Reads lotageo's arguments in the GNU style into a CommandLine. Each argument is matched against
 * the kOptions table, by long name, by a unique prefix or by short letter, and Apply checks its
 * value and stores it in Options. ParseCommandLine records which output options were given. After
 * the loop the output ellipsoid and projection default to the input's, and CheckCombination judges
 * the options together. The first error stops the reading and travels back in the error text; help
 * and version skip the combined check.
 */
#include "lotageo/options.h"

#include <array>
#include <string_view>

#include "geodesy/ellipsoid.h"
#include "lotageo/fields.h"

namespace lota::geo {
namespace {

// One id per option; Apply switches on it to decide what the value sets.
enum class OptionId {
  kHelp, kVersion, kFrom, kTo, kEllipsoid, kToEllipsoid, kProjection, kToProjection,
  kMeridian, kHelmert, kReverseHelmert, kInverse, kIds,
};

struct OptionEntry {
  std::string_view name;  // long name
  // No short letter is 0, and FindShort is only asked about characters taken from an argument.
  char short_name;        // 0 when there is none
  bool takes_value;
  OptionId id;
};

// An exact long name wins over prefixes, so "--to" is not ambiguous even though it begins
// "to-ellipsoid" and "to-projection".
constexpr std::array<OptionEntry, 13> kOptions = {{
    {"help", 'h', false, OptionId::kHelp},
    {"version", 0, false, OptionId::kVersion},
    {"from", 'f', true, OptionId::kFrom},
    {"to", 't', true, OptionId::kTo},
    {"ellipsoid", 'e', true, OptionId::kEllipsoid},
    {"to-ellipsoid", 0, true, OptionId::kToEllipsoid},
    {"projection", 'p', true, OptionId::kProjection},
    {"to-projection", 0, true, OptionId::kToProjection},
    {"meridian", 'm', true, OptionId::kMeridian},
    {"helmert", 0, true, OptionId::kHelmert},
    {"reverse-helmert", 0, false, OptionId::kReverseHelmert},
    {"inverse", 'i', false, OptionId::kInverse},
    {"ids", 'n', false, OptionId::kIds},
}};

// Arc seconds to radians and ppm to a factor, as the suite's readers convert them.
constexpr double kArcSecondsPerRadian = 3600.0 * 57.2957795130823;

// Exact, case-sensitive names; "Grid" is refused.
std::optional<CoordinateKind> KindOf(std::string_view v) {
  if (v == "grid") return CoordinateKind::kGrid;
  if (v == "geo") return CoordinateKind::kGeographic;
  if (v == "dms") return CoordinateKind::kDms;
  if (v == "xyz") return CoordinateKind::kCartesian;
  return std::nullopt;
}

std::optional<Projection> ProjectionOf(std::string_view v) {
  if (v == "gk") return Projection::kGaussKrueger;
  if (v == "utm") return Projection::kUtm;
  return std::nullopt;
}

std::optional<int> EllipsoidCodeOf(std::string_view v) {
  const auto code = ParseInteger(v);
  // The accepted range runs from the code kBessel to the code kClarke1866, both included; text
  // that is not a whole number fails as well.
  if (!code || *code < kBessel || *code > kClarke1866) return std::nullopt;
  return static_cast<int>(*code);
}

// Splits the text at commas and reads each piece as a number. Exactly seven pieces are needed. An
// empty piece ("1,,2"), a trailing comma or a non-number fails, because ParseNumber rejects it.
std::optional<HelmertParameters> HelmertOf(std::string_view v) {
  std::array<double, 7> values{};
  std::size_t count = 0;
  while (true) {
    const std::size_t comma = v.find(',');
    const auto number = ParseNumber(v.substr(0, comma));
    // The count check comes before the store, so an eighth number is refused before it could be
    // written past the array.
    if (!number || count == values.size()) return std::nullopt;
    values[count++] = *number;
    if (comma == std::string_view::npos) break;
    v.remove_prefix(comma + 1);
  }
  // Fewer than seven numbers fail here.
  if (count != values.size()) return std::nullopt;
  HelmertParameters p;
  p.dx = values[0];
  p.dy = values[1];
  p.dz = values[2];
  // Arc seconds to radians: 1 arc second becomes 1 / 206264.806..., about 4.848e-6 rad.
  p.rx = values[3] / kArcSecondsPerRadian;
  p.ry = values[4] / kArcSecondsPerRadian;
  p.rz = values[5] / kArcSecondsPerRadian;
  // Parts per million to a factor: 6.7 becomes 6.7e-6.
  p.scale = values[6] / 1e6;
  return p;
}

// Looks a long option up by its name or a unique prefix of it.
const OptionEntry* FindLong(std::string_view name, std::string& error) {
  const OptionEntry* found = nullptr;
  int matches = 0;
  // An exact name returns at once; otherwise every prefix match is counted. "--ver" finds version
  // alone, while "--h" matches help and helmert and is ambiguous. An empty name, as in "--=x", is
  // a prefix of every entry and is also ambiguous.
  for (const OptionEntry& o : kOptions) {
    if (o.name == name) return &o;
    if (o.name.starts_with(name)) {
      found = &o;
      ++matches;
    }
  }
  if (matches == 1) return found;
  // The error text is written only on failure; the caller reads it only when nullptr comes back.
  error = matches == 0 ? "unrecognized option '--" + std::string(name) + "'"
                       : "option '--" + std::string(name) + "' is ambiguous";
  return nullptr;
}

// Returns the first entry with that letter, or nullptr for an unknown one.
const OptionEntry* FindShort(char c) {
  for (const OptionEntry& o : kOptions) {
    if (o.short_name == c) return &o;
  }
  return nullptr;
}

// Applies one option; returns an error text or "".
std::string Apply(const OptionEntry& o, std::string_view value, CommandLine& cl,
                  bool& to_ellipsoid_given, bool& to_projection_given) {
  Options& opt = cl.options;
  // Every value error quotes the value and the long name, for example "'abc' for --from", even
  // when the option was given by its short letter.
  std::string shown = "'";
  shown.append(value).append("' for --").append(o.name);
  switch (o.id) {
    case OptionId::kHelp: cl.help = true; break;
    case OptionId::kVersion: cl.version = true; break;
    case OptionId::kFrom:
    case OptionId::kTo: {
      const auto kind = KindOf(value);
      if (!kind) return "invalid coordinate kind " + shown + " (grid, geo, dms or xyz)";
      (o.id == OptionId::kFrom ? opt.from : opt.to) = *kind;
      break;
    }
    case OptionId::kEllipsoid:
    case OptionId::kToEllipsoid: {
      const auto code = EllipsoidCodeOf(value);
      if (!code) return "invalid ellipsoid code " + shown + " (1 to 7)";
      if (o.id == OptionId::kEllipsoid) {
        opt.ellipsoid = *code;
      } else {
        opt.to_ellipsoid = *code;
        // The flag stops ParseCommandLine from later overwriting this value with the input
        // ellipsoid.
        to_ellipsoid_given = true;
      }
      break;
    }
    case OptionId::kProjection:
    case OptionId::kToProjection: {
      const auto p = ProjectionOf(value);
      if (!p) return "invalid projection " + shown + " (gk or utm)";
      if (o.id == OptionId::kProjection) {
        opt.projection = *p;
      } else {
        opt.to_projection = *p;
        to_projection_given = true;
      }
      break;
    }
    case OptionId::kMeridian: {
      const auto m = ParseInteger(value);
      // Only a coarse range is checked here. The rule that depends on the projection waits for
      // CheckCombination, because --to-projection may come later on the line.
      if (!m || *m < -180 || *m > 360) return "invalid central meridian " + shown;
      opt.meridian = static_cast<int>(*m);
      break;
    }
    case OptionId::kHelmert: {
      const auto p = HelmertOf(value);
      if (!p) {
        return "invalid transformation parameters " + shown +
               " (seven numbers dX,dY,dZ,rX,rY,rZ,dM)";
      }
      // A later --helmert replaces an earlier one.
      opt.helmert = *p;
      break;
    }
    case OptionId::kReverseHelmert: opt.helmert_direction = HelmertDirection::kReverse; break;
    case OptionId::kInverse: opt.inverse = true; break;
    case OptionId::kIds: opt.ids = true; break;
  }
  return "";
}

// Checks the options together once all are read.
std::string CheckCombination(const Options& o, bool to_given, bool to_ellipsoid_given,
                             bool to_projection_given) {
  // Giving any output option counts as an error, even when it repeats the default, as "--to grid"
  // does.
  if (o.inverse) {
    if (to_given || to_ellipsoid_given || to_projection_given || o.meridian || o.helmert ||
        o.helmert_direction == HelmertDirection::kReverse) {
      return "--inverse takes no output options (--to, --to-ellipsoid, --to-projection, "
             "--meridian, --helmert, --reverse-helmert)";
    }
    return "";
  }
  if (o.helmert_direction == HelmertDirection::kReverse && !o.helmert) {
    return "--reverse-helmert needs --helmert";
  }
  // Here to_projection already holds its final value, the input's projection unless one was given.
  // For Gauss-Krueger, 9 passes, while 10 and -3 fail. For UTM, 9 passes because 12 % 6 is 0, and
  // -177 passes because -174 % 6 is 0 in C++; 6 fails because 9 % 6 is 3.
  if (o.meridian) {
    const int m = *o.meridian;
    if (o.to_projection == Projection::kGaussKrueger && (m < 0 || m % 3 != 0)) {
      return "a Gauss-Krueger central meridian is a multiple of 3 from 0 on, not " +
             std::to_string(m);
    }
    if (o.to_projection == Projection::kUtm && (m < -177 || m > 177 || (m + 3) % 6 != 0)) {
      return "a UTM central meridian is 3 more than a multiple of 6 (-177 to 177), not " +
             std::to_string(m);
    }
  }
  return "";
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  bool to_given = false, to_ellipsoid_given = false, to_projection_given = false;
  bool options_ended = false;
  // Stores the message and returns the CommandLine as read so far, error included.
  auto fail = [&cl](std::string message) {
    cl.error = std::move(message);
    return cl;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // Arguments taken as file names: everything after "--", a lone "-", anything shorter than two
    // characters (the empty string among them), and anything not starting with "-".
    if (options_ended || arg == "-" || arg.size() < 2 || arg[0] != '-') {
      cl.options.files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg.starts_with("--")) {
      const std::string_view body = arg.substr(2);
      // Only the text before "=" is looked up, so "--fr=geo" finds from by its prefix.
      const std::size_t eq = body.find('=');
      std::string error;
      const OptionEntry* o = FindLong(body.substr(0, eq), error);
      if (!o) return fail(error);
      std::string_view value;
      if (o->takes_value) {
        if (eq != std::string_view::npos) {
          value = body.substr(eq + 1);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          return fail("option '--" + std::string(o->name) + "' requires an argument");
        }
      } else if (eq != std::string_view::npos) {
        return fail("option '--" + std::string(o->name) + "' doesn't allow an argument");
      }
      // Apply has no flag for --to, so it is recorded here; CheckCombination needs it for
      // --inverse.
      if (o->id == OptionId::kTo) to_given = true;
      std::string e = Apply(*o, value, cl, to_ellipsoid_given, to_projection_given);
      if (!e.empty()) return fail(e);
      continue;
    }
    // One or more short options: flags may be combined, a value follows its letter or is the
    // next argument.
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const OptionEntry* o = FindShort(arg[k]);
      if (!o) return fail(std::string("invalid option -- '") + arg[k] + "'");
      std::string_view value;
      if (o->takes_value) {
        if (k + 1 < arg.size()) {
          // The rest of the argument is the value: "-fgrid" gives "grid", and "-ifgrid" sets
          // inverse and then from=grid.
          value = arg.substr(k + 1);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          return fail(std::string("option requires an argument -- '") + arg[k] + "'");
        }
        // Jumping k to the end keeps the value's characters from being read as further flags.
        k = arg.size();
      }
      if (o->id == OptionId::kTo) to_given = true;
      std::string e = Apply(*o, value, cl, to_ellipsoid_given, to_projection_given);
      if (!e.empty()) return fail(e);
    }
  }
  // The defaults are applied after every option is read, so "-e 6" alone also makes the output
  // ellipsoid 6, whatever the order of the arguments.
  if (!to_ellipsoid_given) cl.options.to_ellipsoid = cl.options.ellipsoid;
  if (!to_projection_given) cl.options.to_projection = cl.options.projection;
  // Help and version skip the combined check, so "--help --inverse --to geo" still shows the help.
  if (cl.help || cl.version) return cl;
  // An empty result leaves the command line good.
  cl.error = CheckCombination(cl.options, to_given, to_ellipsoid_given, to_projection_given);
  return cl;
}

// The raw string is printed as it stands. Its option names, ranges and defaults must be kept in
// step with kOptions, Apply and CheckCombination.
std::string HelpText() {
  return R"(Usage: lotageo [OPTION]... [FILE]...
Convert coordinates, one point per input line, between grid (Gauss-Krueger or UTM),
geographic and earth-centred cartesian coordinates, optionally through a seven-parameter
(Helmert) datum transformation; or, with --inverse, compute the distance and the azimuths
between two points on the ellipsoid. Reads each FILE in turn, or standard input when no
FILE is given or FILE is -.

Coordinate kinds (for --from and --to) and the fields of an input line:
  grid   EASTING NORTHING [HEIGHT]  full easting with the zone number in its millions,
                                    northing, in m (northern hemisphere)
  geo    LAT LON [HEIGHT]           latitude and longitude in decimal degrees, north
                                    and east positive
  dms    D M S D M S [HEIGHT]       latitude, then longitude, as whole degrees, whole
                                    minutes and seconds; a minus sign on the degrees
                                    applies to the whole angle ("-0 30 0" is -0.5 deg)
  xyz    X Y Z                      earth-centred cartesian coordinates in m
HEIGHT is the ellipsoidal height in m, 0 when left out. Fields are separated by blanks or
tabs, numbers use "." as the decimal point. Empty lines and lines whose first non-blank
character is # are skipped.

Options:
  -f, --from=KIND           kind of the input coordinates (default: geo)
  -t, --to=KIND             kind of the output coordinates (default: grid)
  -e, --ellipsoid=CODE      ellipsoid of the input coordinates: 1 Bessel (default),
                            2 International (Hayford), 3 Krassowsky, 4 WGS 72, 5 WGS 84,
                            6 GRS 80, 7 Clarke 1866
      --to-ellipsoid=CODE   ellipsoid of the output coordinates (default: the input's)
  -p, --projection=gk|utm   projection of grid coordinates: gk Gauss-Krueger (scale 1 on
                            the central meridian, 3-degree zones, zone = meridian / 3) or
                            utm (scale 0.9996, 6-degree zones 1 to 60); default: gk
      --to-projection=gk|utm  projection of grid output (default: as --projection)
  -m, --meridian=DEG        central meridian of grid output in whole degrees: a multiple
                            of 3 for gk, 3 more than a multiple of 6 for utm; default:
                            the meridian of the zone that holds each point
      --helmert=dX,dY,dZ,rX,rY,rZ,dM
                            seven-parameter transformation from the input datum to the
                            output datum: shifts dX, dY, dZ in m, rotations rX, rY, rZ in
                            arc seconds (coordinate frame convention:
                            X' = (1 + dM) (X + rZ Y - rY Z) + dX, and so on), scale dM
                            in ppm
      --reverse-helmert     apply the --helmert parameters in the reverse direction, that
                            is, they describe the way from the output datum to the input
                            datum
  -i, --inverse             each line holds two points of the --from kind (without
                            heights); print the distance between them on the ellipsoid of
                            --ellipsoid and the azimuths at both points
  -n, --ids                 each line begins with a point number (with --inverse two of
                            them), at most 14 characters, copied to the output
  -h, --help                show this help and exit
      --version             show the version and exit
Long options may be abbreviated to any unique prefix.

Output: one line per converted input line, the fields right-aligned in fixed widths
(w.d: width w with d decimals), "." as the decimal point whatever the locale:
  the point number, padded with blanks to 14 characters (with --ids), then
  grid   easting 14.4, northing 14.4, height 11.4 (m), meridian convergence 12.7 (gon),
         point scale factor 13.10
  geo    latitude 16.10, longitude 16.10 (degrees), height 11.4 (m)
  dms    latitude, longitude 18 each as degrees.minutes seconds, for example
         "   50.29 59.999999", height 11.4 (m)
  xyz    X, Y, Z 15.4 each (m)
  with --inverse: the two point numbers padded to 14 and separated by a blank (with
  --ids), distance 14.4 (m), azimuth at the first point towards the second 13.7 and back
  azimuth at the second point towards the first 13.7 (gon, 0 to 400, clockwise from north)

A change of datum (--helmert, or a --to-ellipsoid other than the input's) goes through
cartesian coordinates; without --helmert the cartesian coordinates stay as they are and
only the ellipsoid changes. Accuracy: the projection reproduces the exact transverse
Mercator projection to 0.2 mm within 3.5 degrees of the central meridian; the inverse
problem is good to 0.01 mm on lines up to 20 km.

A line that cannot be read or converted gives a message naming the file and the line
number on standard error and no output; the remaining lines are still converted.
Exit status: 0 when every line was converted, 1 when a line or a file failed, 2 when the
command line is wrong.

Examples:
  echo "50 10" | lotageo
      Gauss-Krueger coordinates on the Bessel ellipsoid (zone 3) of 50 N, 10 E.
  lotageo --from=grid --to=dms --projection=utm --ellipsoid=6 points.txt
      UTM coordinates on GRS 80 to degrees, minutes and seconds.
  lotageo -n -f grid -t grid --to-ellipsoid=6 --to-projection=utm \
          --helmert=598.1,73.7,418.2,0.202,0.045,-2.455,6.7 points.txt
      Gauss-Krueger points on the Bessel ellipsoid to UTM on GRS 80 through a datum
      transformation, with point numbers.
  echo "50 10 50.1 10.1" | lotageo --inverse --ellipsoid=6
      Distance and azimuths between two points on GRS 80.
)";
}

}  // namespace lota::geo
