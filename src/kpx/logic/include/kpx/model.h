// The figure model of the network plot: points with their symbols, point numbers and the lines
// between observed points, held in one list together with the world frame and the view.
//
// "List order" is newest first: the figure added last is the first one met by picks, look-ups,
// the plot file and the exports. The figures are kept in vectors in the order they were added and
// walked backwards. Look-ups by number, by index and by index pair are hashed; each hash holds
// the newest figure for its key, which is the first match in list order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace lota::kpx {

// 0x00BBGGRR.
using Colour = std::uint32_t;
inline constexpr Colour kWhite = 0xFFFFFF;
inline constexpr Colour kBlack = 0x000000;

// Point symbols: dot, circle, cross, square, rhombus, triangle.
enum class PunktTyp : std::uint8_t { Pkt = 0, Krei = 1, Kreu = 2, Qua = 3, Rau = 4, Drei = 5 };
// Empty (white fill) or filled symbol.
enum class PunktAttr : std::uint8_t { Em = 0, Fu = 1 };
// Point kind: fixed in position and height, in position, in height; new point.
enum class PunktArt : std::uint8_t { FP = 0, FL = 1, FH = 2, NP = 3 };
// Direction state of a line: none, one-sided, two-sided, no direction (distance or height only),
// and the same three marked as indirect.
enum class LinieAttr : std::uint8_t { Null = 0, AR1 = 1, AR2 = 2, AST = 3, ARI1 = 4, ARI2 = 5, ASTI = 6 };

// Observed quantities of a line (KanteAttr, a set in one byte).
inline constexpr std::uint8_t kST = 1;   // distance
inline constexpr std::uint8_t kGPS = 2;  // GPS vector
inline constexpr std::uint8_t kDH1 = 4;  // height difference observed at the start only
inline constexpr std::uint8_t kDH2 = 8;  // height difference observed at both ends

inline constexpr std::size_t kMaxNumberLength = 14;

// A picture position that cannot be held (non-finite or beyond 64 bits): never drawn.
inline constexpr std::int64_t kOffPicture = INT64_MAX;
// Positions of this magnitude or more are not drawn.
inline constexpr std::int64_t kDrawLimit = 2147483647;
inline bool Drawable(std::int64_t v) { return v > -kDrawLimit && v < kDrawLimit; }

struct Punkt {
  double XWPu = 0;  // easting, m
  double YWPu = 0;  // northing, m
  int PNr = 0;      // index inside the list
  Colour Farbe = kBlack;
  PunktAttr PktAttr = PunktAttr::Fu;
  PunktTyp PktTyp = PunktTyp::Pkt;
  PunktArt PktArt = PunktArt::FP;
  bool Visible = true;  // false when the user hid the point
  std::int64_t XO = 0, YO = 0;  // picture position
};

struct Kante {
  int ANr = 0, ENr = 0;  // start and end index
  Colour Farbe = kBlack;
  std::uint8_t KAttr = 0;
  LinieAttr LAttr = LinieAttr::Null;
  bool Visible = true;
  std::int64_t XO = 0, YO = 0;      // start, picture
  std::int64_t XBiE = 0, YBiE = 0;  // end, picture
};

struct PktText {
  int TNr = 0;         // index of the point
  std::string Aus;     // the point number (UTF-8, at most 14 characters)
  Colour Col = kBlack;
  std::int64_t XBiO = 10, YBiO = -5;  // offset from the point, screen pixels
  bool Visible = true;
  std::int64_t XO = 0, YO = 0;  // the point's picture position
};

struct Legende {
  std::int64_t XO = 2, YO = 2;
  Colour Farbe = kBlack;
  bool Visible = false;
  std::string Bez1, Bez2, Masstab, Zeit;
};

// Display switches. A new list starts with numbers, lines, FP, FH, NP and helper points on.
struct Switches {
  bool ShowPktText = true, ShowBeob = true, ShowGitter = false, ShowKMQ = false,
       ShowLegende = false, ShowLgRes = false, ShowHRes = false, ShowLGGen = false,
       LGGenOn = false, ShowHGen = false, ShowFP = true, ShowFL = false, ShowFH = true,
       ShowNP = true, ShowHilfP = true;
};

// The geodetic frame of the network, from the control file.
struct NetworkFrame {
  int Netztyp = 0;
  int Koordinatenfolge = 0;
  double XZuschlag = 0, YZuschlag = 0;
  int ellipsoid = 1;
  int meridian = 9;
  int projection = 0;
};

// The smallest and largest scale a zoom may reach, metres per pixel.
inline constexpr double kMinFaktor = 1e-4;
inline constexpr double kMaxFaktor = 1e7;

class Liste {
 public:
  // World frame (eastings X, northings Y), pan offset, scale and picture size.
  double MaxXW = 0, MinXW = 0, MaxYW = 0, MinYW = 0;
  double XOffset = 0, YOffset = 0;
  double Faktor = 1;
  int Weite = 0, Hoehe = 0;
  Switches sw;
  Legende Legend;
  NetworkFrame frame;

  // Figures in the order they were added; list order is the reverse.
  const std::vector<Punkt>& Points() const { return points_; }
  const std::vector<Kante>& Edges() const { return edges_; }
  const std::vector<PktText>& Texts() const { return texts_; }
  Punkt& PointAt(std::size_t i) { return points_[i]; }
  Kante& EdgeAt(std::size_t i) { return edges_[i]; }
  PktText& TextAt(std::size_t i) { return texts_[i]; }

  int MaxPkte() const { return static_cast<int>(points_.size()); }
  int MaxKant() const { return static_cast<int>(edges_.size()); }
  // The index the next new point gets: one more than the largest index ever given, so an index
  // is never handed out twice, whatever was deleted in between.
  int NextIndex() const { return max_index_ + 1; }

  // Adds a point with its index already set (NextIndex() for a new one); false when the index is
  // already in use or not positive.
  bool AddPunkt(const Punkt& p);
  void AddKante(const Kante& k);
  void AddPktText(const PktText& t);

  // Gives the text at position `text` another number (kept in the look-up by number).
  void RenameText(std::size_t text, const std::string& number);

  // Position in Points() of the point with index nr (SuchPkt).
  std::optional<std::size_t> SuchPkt(int nr) const;
  // Position in Points() of the point with this number (FindPunkt): through its text.
  std::optional<std::size_t> FindPunkt(const std::string& number) const;
  // Position in Texts() of the text of index n (FindPktText), and its number (GetPktText).
  std::optional<std::size_t> FindPktText(int n) const;
  std::string GetPktText(int n) const;
  // The number of index n without a copy; null when absent.
  const std::string* NumberOf(int n) const;
  // Position in Edges() of the first edge in list order between a and b, either orientation.
  std::optional<std::size_t> FindKante(int a, int b) const;

  // Deletes an edge; a point with every edge at it and its text.
  void DeleteKante(std::size_t edge);
  void DeletePunkt(std::size_t point);

  // Hides or shows a point with its text and every line at it.
  void HidePunkt(std::size_t point);
  void ShowPunkt(std::size_t point);
  // Numbers of the points the user hid, sorted without regard to case, each once.
  std::vector<std::string> HiddenNumbers() const;

  // Whether a figure is drawn under the display switches: its kind (both kinds for a line) is
  // switched on, it is visible, and a helper point is left out while helper points are off.
  bool KindShown(PunktArt art) const;
  bool PointShown(const Punkt& p) const;
  bool EdgeShown(const Kante& k) const;
  bool TextShown(const PktText& t) const;
  bool IsHelperIndex(int nr) const;

  // View arithmetic. FindWorldMinMax is false (and changes nothing) without points.
  bool FindWorldMinMax();
  void Findfaktor();
  void WeltinBild();
  // Picture pixel to world (easting, northing).
  double WorldX(double x) const { return MinXW + XOffset + x * Faktor; }
  double WorldY(double y) const { return MaxYW + YOffset - y * Faktor; }
  // Show all: offsets 0, scale from the frame, positions recomputed.
  void Alles();
  // Keeps picture pixel (px, py) on its world point while the scale becomes Faktor * z (clamped).
  void ZoomAbout(double px, double py, double z);
  // Pans by (dx, dy) pixels: the picture follows the mouse.
  void MoveMe(double dx, double dy);

  // Zooms onto point `point` ("Punkt anzeigen"): with `in` the scale becomes Faktor * z, else
  // Faktor / z, and in both directions the point ends at the picture centre (W / 2, H / 2).
  void ZoomOntoPoint(std::size_t point, double z, bool in);
  // Pans so that point `point` lies at the picture centre (W div 2, H div 2).
  void CentreOnPoint(std::size_t point);

  // Picks in list order: a point within ±f pixels (visible or not), a line within f pixels.
  std::optional<std::size_t> ClickPunkt(std::int64_t x, std::int64_t y, int f) const;
  std::optional<std::size_t> PickKante(std::int64_t x, std::int64_t y, int f) const;
  // The first text in list order whose label position (point + offset) lies within ±f pixels.
  std::optional<std::size_t> MausPktText(std::int64_t x, std::int64_t y, int f) const;
  // Whether (x, y) lies within ±f pixels of the legend's top-left corner.
  bool MausLegende(std::int64_t x, std::int64_t y, int f) const;

  // Moves a point by (dx, dy) pixels: its world position follows, positions are recomputed.
  void MovePunkt(std::size_t point, std::int64_t dx, std::int64_t dy);
  // Centres the eccentric station `eccentric` on `centre`: it takes the centre's world and
  // picture position, and its number is hidden.
  void ZentrierPunkt(std::size_t eccentric, std::size_t centre);
  // A new line from index a to index b with its picture positions; its position in Edges().
  std::size_t NewKante(int a, int b);

  void Clear();

 private:
  static std::uint64_t PairKey(int a, int b);
  void RebuildIndex();

  std::vector<Punkt> points_;
  std::vector<Kante> edges_;
  std::vector<PktText> texts_;
  std::unordered_map<int, std::size_t> point_by_index_;
  std::unordered_map<int, std::size_t> text_by_index_;
  std::unordered_map<std::string, std::size_t> text_by_number_;
  std::unordered_map<std::uint64_t, std::size_t> edge_by_pair_;
  int max_index_ = 0;
};

// A point whose number ends in "W", "K" or "H" is a helper point.
bool IsHelperNumber(const std::string& number);

}  // namespace lota::kpx
