// Command line of lotageo, the coordinate calculator.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "geodesy/helmert.h"
#include "geodesy/transverse_mercator.h"

namespace lota::geo {

// The coordinate kinds of the input and output lines.
enum class CoordinateKind {
  kGrid,        // "grid": easting (with zone millions), northing, [height]
  kGeographic,  // "geo":  latitude, longitude in decimal degrees, [height]
  kDms,         // "dms":  latitude and longitude as degrees, minutes, seconds, [height]
  kCartesian,   // "xyz":  earth-centred X, Y, Z
};

struct Options {
  CoordinateKind from = CoordinateKind::kGeographic;
  CoordinateKind to = CoordinateKind::kGrid;
  int ellipsoid = 1;          // of the input, 1 to 7
  int to_ellipsoid = 1;       // of the output; the input's unless given
  Projection projection = Projection::kGaussKrueger;     // of grid input
  Projection to_projection = Projection::kGaussKrueger;  // of grid output; as `projection`
                                                         // unless given
  std::optional<int> meridian;  // central meridian of grid output; the point's zone when absent
  std::optional<HelmertParameters> helmert;  // rotations in radians, scale as a factor
  HelmertDirection helmert_direction = HelmertDirection::kForward;
  bool inverse = false;  // distance and azimuths between two points per line
  bool ids = false;      // lines begin with a point number (two with inverse)
  std::vector<std::string> files;  // empty: standard input; "-" also means standard input
};

struct CommandLine {
  Options options;
  bool help = false;
  bool version = false;
  std::string error;  // a usage error; empty when the command line is good
};

// Reads the arguments (without the program name) in the GNU style: long options as
// "--name=value" or "--name value", abbreviated to any unique prefix; short options as
// "-x value" or "-xvalue", flags combinable ("-in"); "--" ends the options; "-" is a file name
// meaning standard input.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// The text of --help.
std::string HelpText();

}  // namespace lota::geo
