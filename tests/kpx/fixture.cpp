/*
 * Helpers shared by the plot tests: a temporary directory, removed together with its object, that
 * writes text files with CR LF line ends; paths into the textbook examples; the four-point network
 * loaded for a 600 × 650 picture; a six-point Gauss-Krüger plot built in code; point record lines;
 * a filled set of adjustment result tables; and the decoding of the line-dialog states. The
 * builders return their lists by value, so each test changes its own copy.
 */
#include "fixture.h"

#include <cstdio>
#include <fstream>

#include "tables/result_tables.h"

namespace lota::kpx::testing {

ProjectDir::ProjectDir() = default;

std::filesystem::path ProjectDir::Write(const std::string& name, const std::string& text) const {
  const std::filesystem::path p = Path() / name;
  // Binary mode keeps the stream from translating line ends itself, so each '\n' becomes exactly
  // CR LF on every platform; a "\r\n" already in `text` would come out as CR CR LF.
  std::ofstream out(p, std::ios::binary);
  for (char c : text) {
    if (c == '\n') out << '\r';
    out << c;
  }
  return p;
}

std::string TextbookDir(const std::string& name) { return std::string(LOTA_TEXTBOOK_DIR) + "/" + name; }

LoadResult LoadFourPoints(const KpxSettings& settings) {
  // 600 × 650 puts points 1 to 4 on the pixels that the drawing and export tests probe.
  return LoadControlFile(TextbookDir("Benning83_DistanceDirection_fix") + "/LOTA.EIN", settings, 600, 650);
}

Liste GaussKruegerPlot() {
  Liste l;
  l.frame.Netztyp = 2;
  const struct {
    double e, n;
    PunktTyp typ;
    PunktArt art;
  } pts[] = {{3501234.5, 5601100.2, PunktTyp::Pkt, PunktArt::FP},   {3502080.1, 5601530.7, PunktTyp::Krei, PunktArt::FL},
             {3503010.9, 5600990.3, PunktTyp::Kreu, PunktArt::FH},  {3501710.4, 5600120.8, PunktTyp::Qua, PunktArt::NP},
             {3502650.6, 5599870.1, PunktTyp::Rau, PunktArt::NP},   {3500870.2, 5600400.5, PunktTyp::Drei, PunktArt::NP}};
  // Numbers 1 to 6 follow array order; the edges below and the texts GK1 … GK6 refer to them.
  int nr = 0;
  for (const auto& q : pts) {
    Punkt p;
    p.PNr = ++nr;
    p.XWPu = q.e;
    p.YWPu = q.n;
    p.PktTyp = q.typ;
    p.PktArt = q.art;
    l.AddPunkt(p);
    PktText t;
    t.TNr = nr;
    t.Aus = "GK" + std::to_string(nr);
    l.AddPktText(t);
  }
  const struct {
    int a, b;
    LinieAttr attr;
    std::uint8_t k;
  } edges[] = {{1, 2, LinieAttr::AR1, kST},        {1, 3, LinieAttr::AR2, kDH1},         {1, 4, LinieAttr::AST, kDH2},
               {1, 5, LinieAttr::ARI1, 0},         {1, 6, LinieAttr::ARI2, kST},         {2, 3, LinieAttr::ASTI, kDH1 | kDH2},
               {2, 4, LinieAttr::Null, kST},       {2, 5, LinieAttr::AR1, kGPS},         {2, 6, LinieAttr::AR2, kGPS | kST},
               {3, 4, LinieAttr::AST, kGPS},       {3, 5, LinieAttr::Null, kGPS},        {3, 6, LinieAttr::ARI1, kGPS}};
  for (const auto& e : edges) {
    Kante k;
    k.ANr = e.a;
    k.ENr = e.b;
    k.LAttr = e.attr;
    k.KAttr = e.k;
    l.AddKante(k);
  }
  Switches& sw = l.sw;
  sw.ShowFP = sw.ShowFL = sw.ShowFH = sw.ShowNP = sw.ShowPktText = sw.ShowBeob = sw.ShowHilfP = true;
  l.Weite = 1600;
  l.Hoehe = 1200;
  // The world extents are taken from the points before Alles fits them to the 1600 × 1200 set just
  // above.
  l.FindWorldMinMax();
  l.Alles();
  return l;
}

std::string PointLine(const std::string& key, const std::string& number, double easting, double northing, int niv) {
  char buf[160];
  // %-14s pads the number to 14 columns, so after a three-character key and a blank it fills
  // columns 5 to 18; a longer number is not cut but shifts the later fields, and output beyond the
  // 160-byte buffer is cut off.
  std::snprintf(buf, sizeof buf, "%s %-14s %d %.3f %.3f 0.0 0 0.0 0 0 0", key.c_str(), number.c_str(), niv, easting,
                northing);
  return buf;
}

bool WriteResultTables(const std::filesystem::path& dir, std::string& error) {
  using namespace lota::tables;
  // Each step returns false at its first failure with `error` set, before Commit is reached.
  if (!RecreateTables(dir, kAdjustmentTables, error)) return false;
  ResultTablesWriter w;
  if (!w.Open(dir, kAdjustmentTables, error)) return false;
  const char* points[] = {"12", "12'3", "7", "123"};
  const std::pair<const char*, const char*> pairs[] = {
      {"12'3", "7"}, {"7", "12'3"}, {"7", "8"}, {"12", "7"}, {"8", "12'3"}, {"x') OR ('1'='1", "7"}};
  std::int32_t id = 0;
  for (const char* p : points) {
    ++id;
    PointRow k;
    k.ID = id;
    k.PKT = p;
    // X is 1000.02 times the ID: 1000.02 for "12", 4000.08 for "123".
    k.X = 1000.02 * id;
    k.H = 0.5;
    WgsPointRow w3;
    w3.ID = id;
    w3.PKT = p;
    StartSystemPointRow w2;
    w2.ID = id;
    w2.PKT = p;
    if (!w.Append(k, error) || !w.Append(w3, error) || !w.Append(w2, error)) return false;
  }
  id = 0;
  for (const auto& [a, b] : pairs) {
    ++id;
    GpsVectorRow g;
    g.ID = id;
    g.P1 = a;
    g.P2 = b;
    DistanceRow s;
    s.ID = id;
    s.P1 = a;
    s.P2 = b;
    // ST is 100 plus the ID, so 101 for 12'3 → 7.
    s.ST = 100.0 + id;
    HeightDifferenceRow h;
    h.ID = id;
    h.P1 = a;
    h.P2 = b;
    DirectionRow r;
    r.ID = id;
    r.PS = a;
    r.PZ = b;
    if (!w.Append(g, error) || !w.Append(s, error) || !w.Append(h, error) || !w.Append(r, error)) return false;
  }
  return w.Commit(error);
}

BeobTyp LineDialogState(int state) {
  BeobTyp d;
  // A mixed-radix decoding of 0 … 95: two single bits, then a digit of three, one of two and the
  // quotient by 24. State 37 gives distance on, GPS off, height 0, indirect on and direction 1.
  d.strecke = state & 1;
  d.gps = (state >> 1) & 1;
  d.hoehe = static_cast<Hoehe>((state >> 2) % 3);
  d.indirekt = (state / 12) % 2;
  d.richtung = static_cast<Richtung>(state / 24);
  return d;
}

}  // namespace lota::kpx::testing
