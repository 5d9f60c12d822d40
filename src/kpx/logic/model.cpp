// The figure list: adding, look-ups, deleting, hiding and the view arithmetic.
#include "kpx/model.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "text/checked_integer.h"

namespace lota::kpx {

// Numbers ending in W, K or H count as helper points, which are hidden unless ShowHilfP is set.
// The test is case-sensitive, and an empty number never counts.
bool IsHelperNumber(const std::string& number) {
  return !number.empty() && (number.back() == 'W' || number.back() == 'K' || number.back() == 'H');
}

// The key doesn't depend on order: (3,7) and (7,3) both give (3 << 32) | 7, so an edge is found
// from either end.
std::uint64_t Liste::PairKey(int a, int b) {
  const auto lo = static_cast<std::uint32_t>(std::min(a, b));
  const auto hi = static_cast<std::uint32_t>(std::max(a, b));
  return (static_cast<std::uint64_t>(lo) << 32) | hi;
}

bool Liste::AddPunkt(const Punkt& p) {
  // PNr must be positive and not already used; max_index_ keeps the largest index added.
  if (p.PNr <= 0 || point_by_index_.count(p.PNr) != 0) return false;
  point_by_index_[p.PNr] = points_.size();
  points_.push_back(p);
  max_index_ = std::max(max_index_, p.PNr);
  return true;
}

void Liste::AddKante(const Kante& k) {
  edge_by_pair_[PairKey(k.ANr, k.ENr)] = edges_.size();  // the newest edge is the first match
  edges_.push_back(k);
}

// A later text with the same index or number takes over the index entry. The earlier text stays in
// texts_.
void Liste::AddPktText(const PktText& t) {
  text_by_index_[t.TNr] = texts_.size();
  text_by_number_[t.Aus] = texts_.size();
  texts_.push_back(t);
}

void Liste::RenameText(std::size_t text, const std::string& number) {
  if (text >= texts_.size()) return;
  texts_[text].Aus = number;
  // The number is a key in text_by_number_, so the index is rebuilt.
  RebuildIndex();
}

std::optional<std::size_t> Liste::SuchPkt(int nr) const {
  const auto it = point_by_index_.find(nr);
  if (it == point_by_index_.end()) return std::nullopt;
  return it->second;
}

// Looks up number → text → TNr → point position. A text whose point is gone gives nullopt.
std::optional<std::size_t> Liste::FindPunkt(const std::string& number) const {
  const auto it = text_by_number_.find(number);
  if (it == text_by_number_.end()) return std::nullopt;
  return SuchPkt(texts_[it->second].TNr);
}

std::optional<std::size_t> Liste::FindPktText(int n) const {
  const auto it = text_by_index_.find(n);
  if (it == text_by_index_.end()) return std::nullopt;
  return it->second;
}

std::string Liste::GetPktText(int n) const {
  const auto t = FindPktText(n);
  return t ? texts_[*t].Aus : std::string();
}

const std::string* Liste::NumberOf(int n) const {
  const auto t = FindPktText(n);
  return t ? &texts_[*t].Aus : nullptr;
}

std::optional<std::size_t> Liste::FindKante(int a, int b) const {
  const auto it = edge_by_pair_.find(PairKey(a, b));
  if (it == edge_by_pair_.end()) return std::nullopt;
  return it->second;
}

// Erasing shifts positions, so all four maps are rebuilt from the vectors. When a key repeats, the
// later element wins, as with the Add methods.
void Liste::RebuildIndex() {
  point_by_index_.clear();
  text_by_index_.clear();
  text_by_number_.clear();
  edge_by_pair_.clear();
  for (std::size_t i = 0; i < points_.size(); ++i) point_by_index_[points_[i].PNr] = i;
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    text_by_index_[texts_[i].TNr] = i;
    text_by_number_[texts_[i].Aus] = i;
  }
  for (std::size_t i = 0; i < edges_.size(); ++i) edge_by_pair_[PairKey(edges_[i].ANr, edges_[i].ENr)] = i;
}

void Liste::DeleteKante(std::size_t edge) {
  if (edge >= edges_.size()) return;
  edges_.erase(edges_.begin() + static_cast<std::ptrdiff_t>(edge));
  RebuildIndex();
}

void Liste::DeletePunkt(std::size_t point) {
  if (point >= points_.size()) return;
  const int nr = points_[point].PNr;
  // A deleted point takes its edges and its text with it, so no edge or text is left pointing at a
  // missing index.
  std::erase_if(edges_, [nr](const Kante& k) { return k.ANr == nr || k.ENr == nr; });
  std::erase_if(texts_, [nr](const PktText& t) { return t.TNr == nr; });
  points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(point));
  RebuildIndex();
}

// Hides the point together with its text and every edge that touches it; ShowPunkt turns the same
// items visible again.
void Liste::HidePunkt(std::size_t point) {
  if (point >= points_.size()) return;
  Punkt& p = points_[point];
  p.Visible = false;
  if (const auto t = FindPktText(p.PNr)) texts_[*t].Visible = false;
  for (Kante& k : edges_) {
    if (k.ANr == p.PNr || k.ENr == p.PNr) k.Visible = false;
  }
}

void Liste::ShowPunkt(std::size_t point) {
  if (point >= points_.size()) return;
  Punkt& p = points_[point];
  p.Visible = true;
  if (const auto t = FindPktText(p.PNr)) texts_[*t].Visible = true;
  for (Kante& k : edges_) {
    if (k.ANr == p.PNr || k.ENr == p.PNr) k.Visible = true;
  }
}

std::vector<std::string> Liste::HiddenNumbers() const {
  std::vector<std::string> out;
  for (const Punkt& p : points_) {
    if (p.Visible) continue;
    std::string n = GetPktText(p.PNr);
    if (!n.empty()) out.push_back(std::move(n));
  }
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    return QString::compare(QString::fromStdString(a), QString::fromStdString(b), Qt::CaseInsensitive) < 0;
  });
  // unique only removes exact duplicates, so numbers that differ only in case are both kept.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool Liste::KindShown(PunktArt art) const {
  switch (art) {
    case PunktArt::FP: return sw.ShowFP;
    case PunktArt::FL: return sw.ShowFL;
    case PunktArt::FH: return sw.ShowFH;
    case PunktArt::NP: return sw.ShowNP;
  }
  return false;
}

bool Liste::IsHelperIndex(int nr) const {
  const std::string* n = NumberOf(nr);
  return n != nullptr && IsHelperNumber(*n);
}

bool Liste::PointShown(const Punkt& p) const {
  return p.Visible && KindShown(p.PktArt) && (sw.ShowHilfP || !IsHelperIndex(p.PNr));
}

// The helper-point setting doesn't apply to edges; only visibility and the kinds of both end
// points decide.
bool Liste::EdgeShown(const Kante& k) const {
  if (!k.Visible) return false;
  const auto a = SuchPkt(k.ANr);
  const auto b = SuchPkt(k.ENr);
  return a && b && KindShown(points_[*a].PktArt) && KindShown(points_[*b].PktArt);
}

bool Liste::TextShown(const PktText& t) const {
  if (!t.Visible) return false;
  if (!sw.ShowHilfP && IsHelperNumber(t.Aus)) return false;
  const auto p = SuchPkt(t.TNr);
  return p && KindShown(points_[*p].PktArt);
}

bool Liste::FindWorldMinMax() {
  if (points_.empty()) return false;
  // The first point in list order is the newest one.
  double min_x = points_.back().XWPu, max_x = min_x;
  double min_y = points_.back().YWPu, max_y = min_y;
  for (const Punkt& p : points_) {
    min_x = std::min(min_x, p.XWPu);
    max_x = std::max(max_x, p.XWPu);
    min_y = std::min(min_y, p.YWPu);
    max_y = std::max(max_y, p.YWPu);
  }
  // Whole kilometres with one kilometre of margin (Int truncates towards zero).
  MinXW = std::trunc(min_x / 1000.0 - 1.0) * 1000.0;
  MaxXW = std::trunc(max_x / 1000.0 + 1.0) * 1000.0;
  MaxYW = std::trunc(max_y / 1000.0 + 1.0) * 1000.0;
  MinYW = std::trunc(min_y / 1000.0 - 1.0) * 1000.0;
  return true;
}

// Faktor is metres per pixel. The bottom 30 pixels of the height are left out of the usable area.
// Example: dx 6000, dy 4000, Weite 800, Hoehe 630 gives f = 6000 / 600 = 10 and whole = max(7.5,
// 6.67) = 7.5, so f stays 10.
void Liste::Findfaktor() {
  const double dx = MaxXW - MinXW;
  const double dy = MaxYW - MinYW;
  const double usable_height = std::max(Hoehe - 30, 1);
  const double usable_width = std::max(Weite, 1);
  // The east-west extent goes with the height and the north-south extent with the width, as the
  // plot has always scaled; where that would cut off part of the network, the scale that shows
  // all of it is taken instead.
  double f = dy < dx ? dx / usable_height : dy / usable_width;
  const double whole = std::max(dx / usable_width, dy / usable_height);
  // The negated test also replaces a NaN f.
  if (!(f >= whole)) f = whole;
  if (!std::isfinite(f) || f <= 0) f = 1;
  Faktor = std::clamp(f, kMinFaktor, kMaxFaktor);
}

namespace {
// A position that doesn't round into an int64 gets the kOffPicture marker, which Drawable rejects.
std::int64_t PicturePosition(double v) { return CheckedRound(v).value_or(kOffPicture); }
}  // namespace

// Picture x grows rightward from the left world edge, and picture y grows downward from the top
// edge. Edge and text positions are copied from their points, with kOffPicture when a point is
// missing.
void Liste::WeltinBild() {
  const double left = MinXW + XOffset;
  const double top = MaxYW + YOffset;
  for (Punkt& p : points_) {
    p.XO = PicturePosition((p.XWPu - left) / Faktor);
    p.YO = PicturePosition((top - p.YWPu) / Faktor);
  }
  for (Kante& k : edges_) {
    const auto a = SuchPkt(k.ANr);
    const auto b = SuchPkt(k.ENr);
    k.XO = a ? points_[*a].XO : kOffPicture;
    k.YO = a ? points_[*a].YO : kOffPicture;
    k.XBiE = b ? points_[*b].XO : kOffPicture;
    k.YBiE = b ? points_[*b].YO : kOffPicture;
  }
  for (PktText& t : texts_) {
    const auto p = SuchPkt(t.TNr);
    t.XO = p ? points_[*p].XO : kOffPicture;
    t.YO = p ? points_[*p].YO : kOffPicture;
  }
}

void Liste::Alles() {
  XOffset = 0;
  YOffset = 0;
  Findfaktor();
  WeltinBild();
}

// Keeps the world point under pixel (px, py) in place. Its x is left + px·f before and left′ +
// px·fz after, so XOffset changes by px·(f − fz). The y change has the opposite sign because
// picture y grows downward.
void Liste::ZoomAbout(double px, double py, double z) {
  if (!std::isfinite(z) || z <= 0) return;
  const double f = Faktor;
  const double fz = std::clamp(f * z, kMinFaktor, kMaxFaktor);
  XOffset += px * f - px * fz;
  YOffset -= py * f - py * fz;
  Faktor = fz;
  WeltinBild();
}

void Liste::MoveMe(double dx, double dy) {
  // Pixel shifts become metres at the current scale.
  XOffset += dx * Faktor;
  YOffset += dy * Faktor;
  WeltinBild();
}

void Liste::ZoomOntoPoint(std::size_t point, double z, bool in) {
  if (point >= points_.size() || !std::isfinite(z) || z <= 0) return;
  const Punkt& p = points_[point];
  if (!Drawable(p.XO) || !Drawable(p.YO)) return;
  const double w = Weite, h = Hoehe;
  const double f = Faktor;
  // in multiplies Faktor by z, otherwise it is divided; either way the result is clamped.
  const double fz = std::clamp(in ? f * z : f / z, kMinFaktor, kMaxFaktor);
  // Straight from the point's world position: the offsets that put it at (W / 2, H / 2) at the
  // new scale. The same as moving it to a corner or the centre first and zooming about that.
  XOffset = p.XWPu - MinXW - (w / 2) * fz;
  YOffset = p.YWPu - MaxYW + (h / 2) * fz;
  Faktor = fz;
  WeltinBild();
}

void Liste::CentreOnPoint(std::size_t point) {
  if (point >= points_.size()) return;
  const Punkt& p = points_[point];
  if (!Drawable(p.XO) || !Drawable(p.YO)) return;
  // Shifts the view by the point's pixel distance from the picture centre, which uses integer
  // halves of Weite and Hoehe.
  MoveMe(static_cast<double>(p.XO - Weite / 2), static_cast<double>(Hoehe / 2 - p.YO));
}

std::optional<std::size_t> Liste::MausPktText(std::int64_t x, std::int64_t y, int f) const {
  // Searches from the last text backwards, so the one drawn last wins. The hit box reaches f
  // pixels around the text's drawn position, which is the point position plus its offsets.
  for (std::size_t i = texts_.size(); i-- > 0;) {
    const PktText& t = texts_[i];
    if (!Drawable(t.XO) || !Drawable(t.YO)) continue;
    if (std::llabs(t.XO + t.XBiO - x) <= f && std::llabs(t.YO + t.YBiO - y) <= f) return i;
  }
  return std::nullopt;
}

bool Liste::MausLegende(std::int64_t x, std::int64_t y, int f) const {
  return std::llabs(Legend.XO - x) <= f && std::llabs(Legend.YO - y) <= f;
}

void Liste::MovePunkt(std::size_t point, std::int64_t dx, std::int64_t dy) {
  if (point >= points_.size()) return;
  // Picture y grows downward, so a downward drag lowers the northing.
  points_[point].XWPu += static_cast<double>(dx) * Faktor;
  points_[point].YWPu -= static_cast<double>(dy) * Faktor;
  WeltinBild();
}

void Liste::ZentrierPunkt(std::size_t eccentric, std::size_t centre) {
  if (eccentric >= points_.size() || centre >= points_.size() || eccentric == centre) return;
  Punkt& p = points_[eccentric];
  const Punkt& c = points_[centre];
  p.XWPu = c.XWPu;
  p.YWPu = c.YWPu;
  // Picture positions are copied, so the moved point is placed without calling WeltinBild.
  p.XO = c.XO;
  p.YO = c.YO;
  if (const auto t = FindPktText(p.PNr)) texts_[*t].Visible = false;
}

std::size_t Liste::NewKante(int a, int b) {
  Kante k;
  k.ANr = a;
  k.ENr = b;
  AddKante(k);
  WeltinBild();
  // The new edge is always last in edges_.
  return edges_.size() - 1;
}

std::optional<std::size_t> Liste::ClickPunkt(std::int64_t x, std::int64_t y, int f) const {
  for (std::size_t i = points_.size(); i-- > 0;) {
    const Punkt& p = points_[i];
    if (!Drawable(p.XO) || !Drawable(p.YO)) continue;
    if (std::llabs(p.XO - x) <= f && std::llabs(p.YO - y) <= f) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> Liste::PickKante(std::int64_t x, std::int64_t y, int f) const {
  // Searching from the end picks the edge drawn last. p is the distance from the end point B to
  // the foot of the perpendicular, and q the distance from A. Both must be non-negative, so the
  // foot lies on the segment. Example: A(0,0), B(10,0), mouse (4,3) gives l 10, d1 45, d2 25, p 6,
  // q 4, and a distance of √9 = 3.
  for (std::size_t i = edges_.size(); i-- > 0;) {
    const Kante& k = edges_[i];
    if (!Drawable(k.XO) || !Drawable(k.YO) || !Drawable(k.XBiE) || !Drawable(k.YBiE)) continue;
    const double ax = static_cast<double>(k.XO), ay = static_cast<double>(k.YO);
    const double bx = static_cast<double>(k.XBiE), by = static_cast<double>(k.YBiE);
    const double l = std::hypot(bx - ax, by - ay);
    if (l == 0) continue;
    const double mx = static_cast<double>(x), my = static_cast<double>(y);
    const double d1 = (mx - bx) * (mx - bx) + (my - by) * (my - by);  // to the end
    const double d2 = (mx - ax) * (mx - ax) + (my - ay) * (my - ay);  // to the start
    const double p = (l * l + d1 - d2) / (2 * l);
    const double q = (l * l + d2 - d1) / (2 * l);
    if (p < 0 || q < 0 || p * p > d1) continue;
    if (std::trunc(std::sqrt(d1 - p * p)) <= f) return i;
  }
  return std::nullopt;
}

// Resets every field, the maps and the view included, to a default-built list.
void Liste::Clear() { *this = Liste(); }

}  // namespace lota::kpx
