// The geodetic computations of the suite in one include: ellipsoids, the transverse Mercator
// projection, geographic and cartesian coordinates, the seven-parameter transformation, grid
// reductions, the ellipsoidal inverse problem and the sexagesimal angle forms.
#pragma once

#include "text/angle_format.h"
#include "geodesy/ellipsoid.h"
#include "geodesy/ellipsoidal_inverse.h"
#include "geodesy/geocentric.h"
#include "geodesy/grid_reductions.h"
#include "geodesy/helmert.h"
#include "geodesy/transverse_mercator.h"
