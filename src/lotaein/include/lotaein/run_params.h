// The run parameters of the preprocessor: the shared parameter set.
#pragma once

#include "records/run_params.h"

namespace lota::ein {
using lota::RunParams;
using lota::IsValidNetworkType;
using lota::NetworkType;
using lota::ComputationMode;
using lota::kNetNone;
using lota::kNetHeight;
using lota::kNetGrid;
using lota::kNetMixedGrid;
using lota::kNetGeographic;
using lota::kNetCartesian;
using lota::kNetCartesianTrf;
using lota::kNetMixedGeographic;
using lota::kNetMixedEllipsoidal;
using lota::kModeRobust;
using lota::kModeBaarda;
using lota::kGpsGroups;
}  // namespace lota::ein
