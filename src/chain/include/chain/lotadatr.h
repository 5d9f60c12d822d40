// lotadatr: the free-network datum of the chain.
//
// Runs after lotamain when NFREI.A exists. lotamain has solved the free network with the datum
// unknowns of ABHGNUM held at 0 and left x0, diag(Q0) and Q0 B in QDATUM. With the null-space
// columns G (NULRAUM) and B (BMATDAT) the S-transformation S = I − G (Bᵀ G)⁻¹ Bᵀ gives
//
//   x = S x0,   Qxx = S Q0 Sᵀ,
//
// the solution with Bᵀ x = 0 and Bᵀ Qxx = 0: the minimum-norm datum over all points. For the
// shifts the sum of the coordinate increments of all points is 0, for the rotation the sum of the
// increments across the directions to the centroid is 0, and (kind 4) for the scale the sum along
// them; the orientation unknowns take no part in the condition (BMATDAT holds 0 there) but are
// transformed with the network. Residuals and their cofactors do not depend on the datum:
// QRESIT.A is QRESI.A. QAUSGABD.A has the layout of QAUSGABE.A. Its section is appended to
// LOTAMAIN.LST; exit 0 on success, 1 on failure (then neither file exists).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lota::chain {

int RunLotadatr(const std::filesystem::path& dir, std::vector<std::string>* listing = nullptr);

}  // namespace lota::chain
