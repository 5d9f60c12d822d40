// The field layout of a point record ("$FP", "$NP", "$FL", "$FH") and its reader. The network type
// decides whether a point carries grid coordinates, geographic coordinates in degrees, minutes and
// seconds, or cartesian coordinates. The preprocessor and the network plot read points with these
// functions, so that both see a point record the same way.
#pragma once

#include "records/control_record.h"
#include "records/point_table.h"
#include "records/run_params.h"

namespace lota {

enum class PointLayout { kGrid, kGeographic, kCartesian };

// The layout of the point records of a network type: geographic for the geographic position
// network and the mixed geographic network, cartesian for the two cartesian GPS networks, grid for
// every other type.
PointLayout LayoutOf(int network_type);

// Reads the fields of a point record after its number into p: the height level, then by layout
//   grid:        y x (x y when point_order is 1), height, undulation flag, undulation, my mx
//                (mx my when point_order is 1), mH;
//   geographic:  B and L as degrees, minutes, seconds (stored as decimal degrees in Phi, Lam;
//                an angle is negative when any of its three parts is),
//                height, undulation flag, undulation, mB (in mX), mL (in my), mH;
//   cartesian:   X Y Z mX mY mZ.
// False when one of the fields cannot be read; the fields read up to then are set.
bool ReadPointFields(const RunParams& params, FieldReader& fields, PunktTyp& p);

}  // namespace lota
