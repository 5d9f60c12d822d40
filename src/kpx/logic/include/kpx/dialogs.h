// The logic of the two dialogs that edit single figures: "Beobachtungstyp" (the observed
// quantities and direction state of a line) and "Punktart" (a new or changed point).
#pragma once

#include <optional>
#include <string>

#include "kpx/model.h"
#include "kpx/settings.h"

namespace lota::kpx {

enum class Richtung { kNone, kKeine, kEinseitig, kZweiseitig };  // kNone: no button selected
enum class Hoehe { kKein, kEinseitig, kZweiseitig };

// The state of the dialog "Beobachtungstyp".
struct BeobTyp {
  bool strecke = false;   // "Streckenmessung"
  bool gps = false;       // "GPS-Messung"
  Hoehe hoehe = Hoehe::kKein;
  bool indirekt = false;  // "Indirekt"; never together with GPS
  Richtung richtung = Richtung::kNone;
  bool operator==(const BeobTyp&) const = default;
};

// Fills the dialog from a line.
BeobTyp FillFromEdge(const Kante& k);

// Applies the dialog to a line: the observed set and the direction state are rebuilt from the
// dialog; the colour is the GPS colour with a GPS vector, else red. No selection of the direction
// counts as "Keine"; under "Keine" a line with a distance or a height difference and no GPS
// vector keeps a visible dashed state (indirect with "Indirekt"), so filling the dialog from a
// line and applying it unchanged draws the line as before.
void ApplyToEdge(const BeobTyp& d, Colour gps_colour, Kante& k);

// The state of the dialog "Punktart".
struct Punktart {
  bool neupunkt = false;  // "Neupunkt": create a new point even with one selected
  std::string number;     // "PktNummer"
  double easting = 0;     // "PktY"
  double northing = 0;    // "PktX"
  PunktArt art = PunktArt::FP;       // the radio group: gives colour and fill
  PunktTyp symbol = PunktTyp::Pkt;   // "Punktsymbol"
};

enum class PunktartResult { kCreated, kChanged, kNumberTaken, kNoNumber };

// "Zeichnen": creates a point (with its number) when `neupunkt` is set or no point is selected,
// else changes the selected point in place. A number that another point already has is refused,
// so that hiding, centring and the result view always find the point meant. The point's kind
// stays FP (the dialog does not set it); the picture positions are recomputed.
PunktartResult ApplyPunktart(Liste& list, std::optional<std::size_t> selected, const Punktart& d,
                             const KpxSettings& s);

}  // namespace lota::kpx
