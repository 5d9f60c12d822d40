// The logic of the dialogs "Beobachtungstyp" and "Punktart".
#include "kpx/dialogs.h"

#include <cmath>

#include "text/encoding.h"

namespace lota::kpx {

// Reads the dialog state back from an edge. The three KAttr bits give the distance, GPS and height
// choices, and a set two-sided height bit wins over the one-sided one. LAttr gives both the
// indirect flag and the direction.
BeobTyp FillFromEdge(const Kante& k) {
  BeobTyp d;
  d.strecke = (k.KAttr & kST) != 0;
  d.gps = (k.KAttr & kGPS) != 0;
  d.hoehe = (k.KAttr & kDH2) ? Hoehe::kZweiseitig : (k.KAttr & kDH1) ? Hoehe::kEinseitig : Hoehe::kKein;
  d.indirekt = k.LAttr == LinieAttr::ARI1 || k.LAttr == LinieAttr::ARI2 || k.LAttr == LinieAttr::ASTI;
  switch (k.LAttr) {
    case LinieAttr::Null: d.richtung = Richtung::kKeine; break;
    case LinieAttr::AR1:
    case LinieAttr::ARI1: d.richtung = Richtung::kEinseitig; break;
    case LinieAttr::AR2:
    case LinieAttr::ARI2: d.richtung = Richtung::kZweiseitig; break;
    case LinieAttr::AST:
    // Distance-only line types map to kNone, which ApplyToEdge handles together with kKeine.
    case LinieAttr::ASTI: d.richtung = Richtung::kNone; break;
  }
  return d;
}

// Rebuilds KAttr, LAttr and Farbe from nothing, so no earlier attribute of the edge survives. An
// indirect choice is dropped when GPS is set. Example: distance plus one-sided direction, not
// indirect, gives KAttr = kST and LAttr = AR1, because the direction switch overwrites the AST set
// for the distance.
void ApplyToEdge(const BeobTyp& d, Colour gps_colour, Kante& k) {
  const bool indirekt = d.indirekt && !d.gps;  // "GPS indirekt nicht möglich!"
  k.KAttr = 0;
  k.LAttr = LinieAttr::Null;
  if (d.strecke) {
    k.KAttr |= kST;
    k.LAttr = LinieAttr::AST;
  }
  if (d.gps) k.KAttr |= kGPS;
  k.Farbe = d.gps ? gps_colour : 255;
  if (d.hoehe == Hoehe::kEinseitig) k.KAttr |= kDH1;
  if (d.hoehe == Hoehe::kZweiseitig) k.KAttr |= kDH2;
  switch (d.richtung) {
    case Richtung::kNone:
    case Richtung::kKeine:
      // Without a direction, a GPS edge with a distance keeps AST and one without becomes AR2. A
      // non-GPS edge with a distance or height difference becomes a plain or indirect distance
      // line; with neither, LAttr stays Null.
      if (d.gps) {
        if (!d.strecke) k.LAttr = LinieAttr::AR2;
      } else if (d.strecke || d.hoehe != Hoehe::kKein) {
        k.LAttr = indirekt ? LinieAttr::ASTI : LinieAttr::AST;
      }
      break;
    case Richtung::kEinseitig: k.LAttr = indirekt ? LinieAttr::ARI1 : LinieAttr::AR1; break;
    case Richtung::kZweiseitig: k.LAttr = indirekt ? LinieAttr::ARI2 : LinieAttr::AR2; break;
  }
  k.Visible = true;
}

PunktartResult ApplyPunktart(Liste& list, std::optional<std::size_t> selected, const Punktart& d,
                             const KpxSettings& s) {
  // An empty number after trimming is refused before anything in the list changes.
  const std::string number = Utf8Left(std::string(Trim(d.number)), kMaxNumberLength);
  if (number.empty()) return PunktartResult::kNoNumber;
  Colour colour = s.FPCol;
  switch (d.art) {
    case PunktArt::FP: colour = s.FPCol; break;
    case PunktArt::FL: colour = s.FLCol; break;
    case PunktArt::FH: colour = s.FHCol; break;
    case PunktArt::NP: colour = s.NPCol; break;
  }
  const PunktAttr fill = d.art == PunktArt::NP ? PunktAttr::Em : PunktAttr::Fu;
  const auto owner = list.FindPunkt(number);
  // A new point is made when asked for, or when the selection is missing or past the end. An
  // existing owner of the number is refused when creating, and also when it is a different point
  // from the one being changed.
  const bool create = d.neupunkt || !selected || *selected >= list.Points().size();
  if (owner && (create || *owner != *selected)) return PunktartResult::kNumberTaken;
  if (!std::isfinite(d.easting) || !std::isfinite(d.northing)) return PunktartResult::kNoNumber;
  if (create) {
    Punkt p;
    p.PNr = list.NextIndex();
    p.XWPu = d.easting;
    p.YWPu = d.northing;
    p.Farbe = colour;
    p.PktAttr = fill;
    p.PktTyp = d.symbol;
    p.PktArt = PunktArt::FP;
    list.AddPunkt(p);
    PktText t;
    t.TNr = p.PNr;
    t.Aus = number;
    t.Col = colour;
    t.XBiO = s.PXOff;
    t.YBiO = s.PYOff;
    list.AddPktText(t);
    list.WeltinBild();
    return PunktartResult::kCreated;
  }
  Punkt& p = list.PointAt(*selected);
  p.XWPu = d.easting;
  p.YWPu = d.northing;
  p.Farbe = colour;
  p.PktAttr = fill;
  p.PktTyp = d.symbol;
  p.Visible = true;
  if (const auto t = list.FindPktText(p.PNr)) {
    list.TextAt(*t).Col = colour;
    list.TextAt(*t).Visible = true;
    list.RenameText(*t, number);
  }
  list.WeltinBild();
  return PunktartResult::kChanged;
}

}  // namespace lota::kpx
