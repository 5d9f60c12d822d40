/*
 * Applies the S-transformation to the solution lotamain left with the datum unknowns held: it
 * reads KENNDAT, the datum files, QDATUM and QRESI.A, writes QRESIT.A as a byte copy of QRESI.A
 * and QAUSGABD.A with the transformed increments and cofactors, and appends its lines to
 * LOTAMAIN.LST. Each failing step throws Failure, and RunLotadatr catches it at the end and
 * removes both result files. Earlier results are removed before anything is read, and the listing
 * is appended whether the run succeeded or not.
 */
#include "chain/lotadatr.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include <Eigen/Dense>

#include "chain/datum_transfer.h"
#include "text/file_names.h"
#include "text/number_format.h"
#include "text/run_clock.h"
#include "records/solver_files.h"
#include "text/text_file.h"
#include "text/version.h"

namespace lota::chain {

namespace fs = std::filesystem;

namespace {

// Thrown by a failing step; its message becomes a "FEHLER:" line of the listing.
struct Failure {
  std::string message;
};

// Writes under a temporary name carrying the process id and renames it, so `to` either stays as it
// was or holds the complete copy; the temporary file is removed when a write or the rename fails.
bool CopyFileAtomically(const fs::path& from, const fs::path& to) {
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  const std::string data((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return false;
  fs::path tmp = to;
  tmp += ".tmp" + std::to_string(::getpid());
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose counts too, because buffered data is only written out there.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(tmp.c_str(), to.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

int RunLotadatr(const fs::path& dir, std::vector<std::string>* listing_out) {
  std::vector<std::string> lst;
  const RunClock clock = RunClock::Now();
  lst.push_back("");
  lst.push_back("LOTADATR " + std::string(kVersionText) + "  Datum des freien Netzes  " + clock.date +
                " " + PasStr(clock.time, 5, 2));
  int exit_code = 0;
  auto path = [&](const char* name) { return ResolveName(dir, name); };
  const fs::path qresit = dir / "QRESIT.A", qausgabd = dir / "QAUSGABD.A";
  try {
    // Removed first, so a failure later cannot leave a result of an older run beside this run's
    // listing.
    for (const char* f : {"QRESIT.A", "QAUSGABD.A"}) {
      std::error_code ec;
      fs::remove(path(f), ec);
      if (fs::exists(path(f), ec)) throw Failure{std::string(f) + ": alte Ergebnisdatei nicht löschbar"};
    }
    // Without NFREI.A the run ends with exit 0 and writes no result file.
    if (!fs::exists(path("NFREI.A"))) {
      lst.push_back("Kein freies Netz (NFREI.A fehlt): nichts zu tun.");
    } else {
      std::string error;
      Kenndat k;
      if (!ReadKenndat(path("KENNDAT"), k, error)) throw Failure{error};
      DatumFiles datum;
      if (!ReadDatumFiles(dir, k, datum, error)) throw Failure{error};
      DatumTransfer t;
      if (!ReadDatumTransfer(path("QDATUM"), t, error)) throw Failure{error};
      // The maps below take u and d from KENNDAT and NFREI.A, so QDATUM's arrays must have exactly
      // those lengths.
      if (t.unknowns != k.unknowns || t.columns != datum.columns) {
        throw Failure{"QDATUM passt nicht zu KENNDAT und NFREI.A (von einem anderen Lauf?)"};
      }
      std::vector<ResidualLine> res;
      if (!ReadResiduals(path("QRESI.A"), k.rows, res, error)) throw Failure{error};

      const Eigen::Index u = static_cast<Eigen::Index>(k.unknowns);
      const int d = datum.columns;
      const Eigen::Map<const Eigen::MatrixXd> g(datum.nulraum.data(), u, d);
      const Eigen::Map<const Eigen::MatrixXd> b(datum.bmatdat.data(), u, d);
      const Eigen::Map<const Eigen::VectorXd> x0(t.increment.data(), u);
      const Eigen::Map<const Eigen::VectorXd> q0(t.diagonal.data(), u);
      const Eigen::Map<const Eigen::MatrixXd> q0b(t.q_b.data(), u, d);
      // Bᵀ G is d × d; the rank test rejects a singular block before it is inverted.
      const Eigen::MatrixXd btg = b.transpose() * g;
      Eigen::FullPivLU<Eigen::MatrixXd> lu(btg);
      if (lu.rank() < d) throw Failure{"Bᵀ G ist singulär: NULRAUM und BMATDAT legen kein Datum fest"};
      const Eigen::MatrixXd gm = g * lu.inverse();        // G (Bᵀ G)⁻¹
      // x = S x0. Example with d = 1, G = B = (1, 1), x0 = (0, 4): Bᵀ G = 2, gm = (0.5, 0.5), Bᵀ
      // x0 = 4, so x = (−2, 2), whose sum is 0.
      const Eigen::VectorXd x = x0 - gm * (b.transpose() * x0);
      const Eigen::MatrixXd bqb = b.transpose() * q0b;    // Bᵀ Q0 B
      const Eigen::MatrixXd gmbqb = gm * bqb;
      std::vector<UnknownLine> unk(static_cast<std::size_t>(k.ResultUnknowns()));
      for (std::size_t i = 0; i < unk.size(); ++i) {
        const auto r = static_cast<Eigen::Index>(i);
        // The diagonal of S Q0 Sᵀ. Q0 is symmetric, so row r of Q0 B stands for (Bᵀ Q0) at r, and
        // only these single entries are formed, never the u × u matrix.
        const double q = q0(r) - 2.0 * gm.row(r).dot(q0b.row(r)) + gmbqb.row(r).dot(gm.row(r));
        // The cofactor with the point's next coordinate after the same S-transformation:
        // Q = Q0 − G' Bᵀ Q0 − Q0 B G'ᵀ + G' Bᵀ Q0 B G'ᵀ with G' = G (Bᵀ G)⁻¹.
        double cross = 0.0;
        const long long partner = CoordinatePartner(k, static_cast<long long>(i));
        if (partner >= 0) {
          const auto c = static_cast<Eigen::Index>(partner);
          cross = t.cross[i] - gm.row(r).dot(q0b.row(c)) - q0b.row(r).dot(gm.row(c)) + gmbqb.row(r).dot(gm.row(c));
        }
        // Nothing that is not a finite number reaches QAUSGABD.A.
        if (!std::isfinite(x(r)) || !std::isfinite(q) || !std::isfinite(cross)) {
          throw Failure{"Zuschlag oder Kofaktor der Unbekannten " + std::to_string(i + 1) +
                        " ist keine endliche Zahl"};
        }
        unk[i] = UnknownLine{x(r), q, cross};
      }
      // Zero up to rounding; its largest magnitude is listed as a check of the transformation.
      const Eigen::VectorXd check = b.transpose() * x;
      if (!CopyFileAtomically(path("QRESI.A"), qresit)) throw Failure{"QRESIT.A: kann nicht geschrieben werden"};
      if (!WriteUnknowns(qausgabd, unk)) throw Failure{"QAUSGABD.A: kann nicht geschrieben werden"};
      lst.push_back("Datumsdefekt:                               " + PasStr(static_cast<long long>(datum.kind), 12));
      lst.push_back("Datum: minimale Norm der Koordinatenzuschläge aller Punkte (Bᵀx = 0),");
      lst.push_back("       S-Transformation der Lösung mit festgehaltenen Datumsunbekannten.");
      lst.push_back("Größter Betrag von Bᵀx:                     " + PasReal(check.cwiseAbs().maxCoeff()));
      lst.push_back("Ergebnisdateien: QRESIT.A, QAUSGABD.A");
      lst.push_back("Datumsfestlegung erfolgreich beendet.");
    }
  } catch (const Failure& f) {
    exit_code = 1;
    lst.push_back("FEHLER: " + f.message);
  } catch (const std::exception& e) {
    exit_code = 1;
    lst.push_back(std::string("FEHLER: ") + e.what());
  }
  // Removes by the paths built from `dir`, so a half-written pair does not survive.
  if (exit_code != 0) {
    std::remove(qresit.c_str());
    std::remove(qausgabd.c_str());
    lst.push_back("Keine Ergebnisdateien geschrieben.");
  }
  // Append to the solver's listing.
  std::string text;
  {
    TextReader r;
    std::string line;
    // When the solver's listing cannot be opened, the file holds this run's lines only.
    if (r.Open(path("LOTAMAIN.LST"))) {
      while (r.ReadLine(line)) text += line + "\n";
    }
  }
  for (const auto& l : lst) text += l + "\n";
  // A listing that cannot be written turns success into exit 1, but the result files stay.
  if (!WriteTextFileAtomically(dir / "LOTAMAIN.LST", text) && exit_code == 0) exit_code = 1;
  if (listing_out) *listing_out = lst;
  return exit_code;
}

}  // namespace lota::chain
