// Geoid models are not read yet: no model yields an undulation.
#include "lotaein/undulations.h"

namespace lota::ein {

std::optional<double> GeoidModelUndulation(RunContext&, const PunktTyp&) { return std::nullopt; }
void InterpolateUndulations(RunContext&) {}
void OpenHeightReferenceSurface(RunContext&) {}
void CloseGeoidFiles(RunContext&) {}

}  // namespace lota::ein
