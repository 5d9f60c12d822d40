// The geodetic computations of the suite in one include: ellipsoids, the transverse Mercator
// projection, geographic and cartesian coordinates, the seven-parameter transformation, grid
// reductions, the ellipsoidal inverse problem and the sexagesimal angle forms.
#pragma once

#include "common/angle_format.h"
#include "common/ellipsoid.h"
#include "common/ellipsoidal_inverse.h"
#include "common/geocentric.h"
#include "common/grid_reductions.h"
#include "common/helmert.h"
#include "common/transverse_mercator.h"
