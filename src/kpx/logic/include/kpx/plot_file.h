// The binary plot file (".KPX"): little-endian fixed-size fields, no magic number.
//
//   header  84 bytes: Faktor, MaxXW, MinXW, MaxYW, MinYW, XOffset, YOffset (doubles), MaxPkte,
//           MaxKant, Weite, Hoehe (int32), two reserved int32 (0), Netztyp (int32)
//   points  MaxPkte × 41: XWPu, YWPu (double), PNr (uint16), Farbe (uint32), PktAttr, PktTyp,
//           Visible (bytes), XO, YO (int64)
//   texts   MaxPkte × 54: TNr (uint16), Aus (length byte + 14 Windows-1252 bytes), Col (uint32),
//           XBiO, YBiO (int64), Visible (byte), XO, YO (int64)
//   edges   MaxKant × 43: ANr, ENr (uint16), XBiE, YBiE (int64), Farbe (uint32), KAttr, LAttr,
//           Visible (bytes), XO, YO (int64)
// Records are written in list order (newest first) and added in file order when read, so a round
// trip reverses the order. The point kind is not stored: every point read back is a fixed point.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "kpx/model.h"

namespace lota::kpx {

inline constexpr std::size_t kPlotHeaderBytes = 84;
inline constexpr std::size_t kPlotPointBytes = 41;
inline constexpr std::size_t kPlotTextBytes = 54;
inline constexpr std::size_t kPlotEdgeBytes = 43;
inline constexpr int kPlotMaxIndex = 65535;

// Reads and checks the whole file before anything is built: the size must match the counts,
// every field must be in its range, indices unique and every line's points present. False with
// a message otherwise (the caller keeps its previous list). `warnings` receives nothing here; it
// is kept for symmetry with saving.
bool ReadPlotFile(const std::filesystem::path& path, Liste& list, std::string& message);

// Writes the list under a temporary name and renames it into place, so a failed save leaves the
// previous file as it was. Refuses indices beyond 16 bits. A number that Windows-1252 cannot hold
// is written with '?' and reported in `warnings`.
bool WritePlotFile(const std::filesystem::path& path, const Liste& list, std::string& message,
                   std::vector<std::string>& warnings);

}  // namespace lota::kpx
