// DXF and HPGL/2 export: a pass over the geometry layer at the export scale into two writers.
#include "kpx/cad_export.h"

#include <QRect>
#include <QSettings>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <unistd.h>

#include "kpx/geometry.h"
#include "text/encoding.h"
#include "text/number_format.h"

namespace lota::kpx {
namespace fs = std::filesystem;
namespace {

struct W {
  double e, n;  // easting, northing
};

// Drops characters below 0x20: in HPGL/2 the label terminator (3) or another control character
// would end a label early and let the rest be read as instructions; in DXF a CR or LF would end
// the group value.
std::string WithoutControls(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x20) r.push_back(c);
  }
  return r;
}

class DxfWriter {
 public:
  explicit DxfWriter(std::string& out) : out_(out) { Group(0, "SECTION"), Group(2, "ENTITIES"); }
  void Close() { Group(0, "ENDSEC"), Group(0, "EOF"); }

  void Line(const char* layer, bool dashed, W a, W b) {
    Head("LINE", layer, dashed);
    Real(10, a.e), Real(20, a.n), Real(30, 0.0);
    Real(11, b.e), Real(21, b.n), Real(31, 0.0);
  }
  void Point(const char* layer, W p) {
    Head("POINT", layer, false);
    Real(10, p.e), Real(20, p.n), Real(30, 0.0);
  }
  void Circle(const char* layer, W p, double radius) {
    Head("CIRCLE", layer, false);
    Real(10, p.e), Real(20, p.n), Real(30, 0.0), Real(40, radius);
  }
  void Text(const char* layer, W p, double height, const std::string& text) {
    Head("TEXT", layer, false);
    Real(10, p.e), Real(20, p.n), Real(30, 0.0), Real(40, height);
    Group(1, Utf8ToCp1252(WithoutControls(text)));
    Group(50, "    0.0000");  // rotation 0, four decimals in ten characters
  }

 private:
  // The group code right-aligned in three characters (codes 0 … 999).
  void Code(int code) {
    char buf[5] = {' ', ' ', ' ', '\r', '\n'};
    for (int i = 2; i >= 0 && (code > 0 || i == 2); --i, code /= 10) buf[i] = static_cast<char>('0' + code % 10);
    out_.append(buf, sizeof buf);
  }
  void Group(int code, std::string_view value) {
    Code(code);
    out_.append(value);
    out_ += "\r\n";
  }
  void Real(int code, double v) {
    Code(code);
    if (v == 0.0 && !std::signbit(v)) {
      out_ += kZero;  // every Z value: spared the conversion
    } else {
      out_ += PasReal(v);
    }
    out_ += "\r\n";
  }
  static constexpr const char* kZero = " 0.00000000000000E+0000";
  void Head(const char* type, const char* layer, bool dashed) {
    Group(0, type), Group(8, layer), Group(6, dashed ? "ACAD_ISO03W100" : "CONTINUOUS");
  }
  std::string& out_;
};

// One HPGL/2 line, built from literal pieces and coordinate pairs; y is negated (the picture's
// y grows downwards, the plotter's upwards).
class HpglLine {
 public:
  explicit HpglLine(std::string& out) : out_(out) {}
  HpglLine& operator<<(const char* s) { out_ += s; return *this; }
  HpglLine& operator<<(QPoint p) { return Pair(p.x(), -static_cast<long long>(p.y())); }
  HpglLine& Pair(long long x, long long y) {
    AppendPasStr(out_, x);
    out_ += ',';
    AppendPasStr(out_, y);
    return *this;
  }
  HpglLine& operator<<(int v) { AppendPasStr(out_, static_cast<long long>(v)); return *this; }
  HpglLine& Raw(const std::string& s) { out_ += s; return *this; }
  // The line ends with the object: a temporary ends it at the end of its statement.
  ~HpglLine() { out_ += "\r\n"; }
  HpglLine(const HpglLine&) = delete;
  HpglLine& operator=(const HpglLine&) = delete;

 private:
  std::string& out_;
};

constexpr const char* kPointsLayer = "PUNKTE";
constexpr const char* kLinesLayer = "BEOB";
constexpr const char* kNumbersLayer = "PUNKTNR";
constexpr const char* kGridLayer = "GITTER";
// Circle radius and text height of the point layers, metres.
constexpr double kCadSize = 2.0;
// The grid labels: moved this many picture units right of the segment's end, this high.
constexpr double kGridLabelOffset = 5.0, kGridLabelHeight = 8.0;

class Pass {
 public:
  Pass(const Liste& list, const DrawStyle& style, CadFiles& out)
      : list_(list), style_(style), dxf_(out.dxf), plt_(out.plt) {}

  void Grid(const std::vector<Primitive>& prims) {
    const Primitive* last_line = nullptr;
    for (const Primitive& p : prims) {
      if (p.shape == Shape::kPolyline && p.world.size() == 2) {
        dxf_.Line(kGridLayer, false, {p.world[0].x(), p.world[0].y()}, {p.world[1].x(), p.world[1].y()});
        last_line = &p;
      } else if (p.shape == Shape::kText && last_line != nullptr) {
        // The label at the end of the segment it belongs to.
        const QPointF& end = last_line->world[1];
        dxf_.Text(kGridLayer, {end.x() + kGridLabelOffset * list_.Faktor, end.y()}, kGridLabelHeight * list_.Faktor,
                  p.text);
        last_line = nullptr;
      }
    }
  }

  void Edge(const Kante& k) {
    const auto ia = list_.SuchPkt(k.ANr), ib = list_.SuchPkt(k.ENr);
    if (!ia || !ib) return;
    const Punkt& pa = list_.Points()[*ia];
    const Punkt& pb = list_.Points()[*ib];
    prims_.clear();
    EdgePrimitives(list_, k, style_, prims_);
    if (prims_.empty()) return;
    body_.clear();
    markers_.clear();
    for (const Primitive& p : prims_) (p.layer == Layer::kLines ? body_ : markers_).push_back(&p);
    const auto& body = body_;
    const auto& markers = markers_;
    const W aw{pa.XWPu, pa.YWPu}, bw{pb.XWPu, pb.YWPu};
    const W mw{(aw.e + bw.e) / 2, (aw.n + bw.n) / 2};
    // A vertex built in the picture, carried over from the nearer of the two points.
    auto world = [&](QPoint v) {
      const double da = Sq(v.x() - pa.XO) + Sq(v.y() - pa.YO), db = Sq(v.x() - pb.XO) + Sq(v.y() - pb.YO);
      return FromPoint(da <= db ? pa : pb, v);
    };
    auto line = [&](QPoint a, QPoint b, bool dashed) { dxf_.Line(kLinesLayer, dashed, world(a), world(b)); };
    const bool gps = (k.KAttr & kGPS) != 0;
    if (gps && body.size() == 2 && Segment(*body[0]) && Segment(*body[1])) {
      const QPoint a = body[0]->picture[0], b = body[0]->picture[1], c = body[1]->picture[0], d = body[1]->picture[1];
      HpglLine h(plt_);
      switch (k.LAttr) {
        case LinieAttr::AR1: h << "PA " << a << "; PD " << b << "; PU " << c << "; LT; LT-2; PD " << d << ";LT;PU;"; break;
        case LinieAttr::AST: h << " PA " << a << "; LT; LT-2; PD " << b << "; PU " << c << " PD " << d << ";LT;PU;"; break;
        default: h << " PA " << a << "; PD " << b << ";PU " << c << " PD " << d << ";PU;"; break;
      }
      line(a, b, body[0]->dashed);
      line(c, d, body[1]->dashed);
    } else if (!gps) {
      switch (k.LAttr) {
        case LinieAttr::AR1:
          if (body.size() == 2 && Segment(*body[0]) && Segment(*body[1])) {
            const QPoint a = body[0]->picture[0], m = body[0]->picture[1], b = body[1]->picture[1];
            HpglLine(plt_) << " PA " << a << "; PD " << m << "; PU " << m << "; LT; LT-2;PD " << b << ";LT;PU;";
            dxf_.Line(kLinesLayer, false, aw, mw);
            dxf_.Line(kLinesLayer, true, mw, bw);
          }
          break;
        case LinieAttr::AR2:
        case LinieAttr::AST:
          if (body.size() == 1 && Segment(*body[0])) {
            const QPoint a = body[0]->picture[0], b = body[0]->picture[1];
            if (k.LAttr == LinieAttr::AR2) {
              HpglLine(plt_) << " PA " << a << "; PD " << b << ";PU;";
            } else {
              HpglLine(plt_) << " PA " << a << "; LT; LT-2; PD " << b << "; PU;LT;PU;";
            }
            dxf_.Line(kLinesLayer, k.LAttr == LinieAttr::AST, aw, bw);
          }
          break;
        case LinieAttr::ARI1:
        case LinieAttr::ARI2:
        case LinieAttr::ASTI:
          if (body.size() == 2 && body[0]->picture.size() == 4 && body[1]->picture.size() == 3) {
            const auto& f = body[0]->picture;
            const auto& s = body[1]->picture;
            const QPoint ao = f[0], p = f[1], c = f[2], d = f[3], q = s[1], bo = s[2];
            HpglLine h(plt_);
            h << " PA " << ao << "; PD " << p << "; PD " << c << ";PD " << d;
            const bool split = k.LAttr == LinieAttr::ARI1;
            h << (split ? ";LT;LT-2; PD " : ";PD ") << d << "; PD " << q << "; PD " << bo << (split ? "; PU; LT;" : "; PU;");
                  line(ao, p, false), line(p, c, false), line(c, d, false);
            line(d, q, split), line(q, bo, split);
          }
          break;
        case LinieAttr::Null: break;
      }
    }
    // Markers: the GPS diamond, the distance tick, the height-difference dashes.
    std::size_t i = 0;
    if (gps && i < markers.size() && markers[i]->shape == Shape::kPolygon && markers[i]->picture.size() == 4) {
      const auto& v = markers[i++]->picture;
      HpglLine(plt_) << " PA " << v[0] << "; PD " << v[1] << "; PD " << v[2] << "; PD " << v[3] << "; PD " << v[0]
                     << "; PU;";
      for (int j = 0; j < 4; ++j) line(v[j], v[(j + 1) % 4], false);
    }
    if ((k.KAttr & kST) && i < markers.size()) {
      const auto& v = markers[i++]->picture;
      HpglLine(plt_) << " PA " << v[0] << ";PD " << v[1] << "; PU;";
      const double l = std::hypot(bw.e - aw.e, bw.n - aw.n);
      if (l > 0 && std::isfinite(l)) {
        const double ue = (bw.e - aw.e) / l, un = (bw.n - aw.n) / l;
        dxf_.Line(kLinesLayer, false, {mw.e + un, mw.n - ue}, {mw.e - un, mw.n + ue});
      }
    }
    auto dash = [&](const Primitive& p, const Punkt& at) {
      HpglLine(plt_) << " PA " << p.picture[0] << "; PD " << p.picture[1] << "; PU;";
      dxf_.Line(kLinesLayer, false, FromPoint(at, p.picture[0]), FromPoint(at, p.picture[1]));
    };
    if ((k.KAttr & (kDH1 | kDH2)) && i < markers.size()) {
      const Primitive& start = *markers[i++];
      dash(start, pa);
      if (k.KAttr & kDH2) {
        dash(start, pa);  // the start dash once more, as the screen draws it
        if (i < markers.size()) dash(*markers[i++], pb);
      }
    }
  }

  void Point(const Punkt& p) {
    prims_.clear();
    PointPrimitives(list_, p, style_, prims_);
    if (prims_.empty()) return;
    const QPoint at(static_cast<int>(p.XO), static_cast<int>(p.YO));
    const W w{p.XWPu, p.YWPu};
    const auto& v = prims_[0].picture;
    auto sides = [&](std::size_t n) {
      for (std::size_t j = 0; j < n; ++j) {
        dxf_.Line(kPointsLayer, false, FromPoint(p, v[j]), FromPoint(p, v[(j + 1) % n]));
      }
    };
    switch (p.PktTyp) {
      case PunktTyp::Pkt:
        HpglLine(plt_) << " PA " << at << "; PD;PU;";
        dxf_.Point(kPointsLayer, w);
        break;
      case PunktTyp::Krei:
        HpglLine(plt_) << " PA " << at << ";CI " << style_.PTSize << ";PU;";
        dxf_.Circle(kPointsLayer, w, kCadSize);
        dxf_.Point(kPointsLayer, w);
        break;
      case PunktTyp::Kreu: {
        if (prims_.size() != 2) return;
        const auto& hb = prims_[0].picture;
        const auto& vb = prims_[1].picture;
        HpglLine(plt_) << " PA " << hb[0] << ";PD " << hb[1] << ";PU " << vb[0] << ";PD" << vb[1] << ";PU;";
        dxf_.Line(kPointsLayer, false, FromPoint(p, hb[0]), FromPoint(p, hb[1]));
        dxf_.Line(kPointsLayer, false, FromPoint(p, vb[0]), FromPoint(p, vb[1]));
        break;
      }
      case PunktTyp::Qua: {
        // Corner top-left, then the sides as relative moves with y upwards.
        const long long s = v[1].x() - v[0].x();
        HpglLine h(plt_);
        h << " PA " << v[0] << ";PD;PR ";
        h.Pair(s, 0) << ";PR ";
        h.Pair(0, -s) << ";PR ";
        h.Pair(-s, 0) << ";PR ";
        h.Pair(0, s) << ";PU;";
          sides(4);
        break;
      }
      case PunktTyp::Rau:
        HpglLine(plt_) << " PA " << v[0] << ";PD " << v[1] << ";PD " << v[2] << ";PD " << v[3] << ";PD " << v[0]
                       << ";PU;";
        sides(4);
        break;
      case PunktTyp::Drei:
        HpglLine(plt_) << " PA " << v[0] << ";PD " << v[1] << ";PD " << v[2] << ";PD " << v[0] << ";PU;";
        sides(3);
        break;
    }
  }

  void Number(const PktText& t) {
    const auto ip = list_.SuchPkt(t.TNr);
    if (!ip || t.Aus.empty()) return;
    const Punkt& p = list_.Points()[*ip];
    // The label's y uses the horizontal offset, as plot files of this program always had it.
    HpglLine h(plt_);
    h << "PA ";
    h.Pair(t.XO + t.XBiO, t.XBiO - t.YO) << ";PD;SI0.2,0.4;LB ";
    h.Raw(Utf8ToCp1252(WithoutControls(t.Aus))) << "\x03;PU;";
    dxf_.Text(kNumbersLayer, {p.XWPu + kCadSize, p.YWPu}, kCadSize, t.Aus);
  }

  void Close() { dxf_.Close(); }

 private:
  static double Sq(double v) { return v * v; }
  static bool Segment(const Primitive& p) { return p.picture.size() == 2; }
  W FromPoint(const Punkt& p, QPoint v) const {
    return {p.XWPu + (static_cast<double>(v.x()) - static_cast<double>(p.XO)) * list_.Faktor,
            p.YWPu - (static_cast<double>(v.y()) - static_cast<double>(p.YO)) * list_.Faktor};
  }

  const Liste& list_;
  const DrawStyle& style_;
  DxfWriter dxf_;
  std::string& plt_;
  std::vector<Primitive> prims_;
  std::vector<const Primitive*> body_, markers_;
};

// A temporary file in `dir` that is removed unless it was renamed into place.
class TempFile {
 public:
  TempFile(const fs::path& dir, const std::string& name)
      : path_(dir / ("." + name + "." + std::to_string(::getpid()) + ".tmp")) {}
  ~TempFile() {
    if (!renamed_) {
      std::error_code ec;
      fs::remove(path_, ec);
    }
  }
  // Written whole and closed; not forced to the disk (a drawing of a large network runs to
  // hundreds of megabytes, and the rename alone already keeps a reader from a partial file).
  bool Write(const std::string& text) {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0;
    return std::fclose(f) == 0 && ok;
  }
  bool RenameTo(const fs::path& target) {
    std::error_code ec;
    fs::rename(path_, target, ec);
    renamed_ = !ec;
    return renamed_;
  }

 private:
  fs::path path_;
  bool renamed_ = false;
};

}  // namespace

std::optional<double> ParsePrintScale(std::string_view text) {
  const std::string_view t = Trim(text);
  double v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  if (!std::isfinite(v) || !(v > 0) || v > kMaxPrintScale) return std::nullopt;
  return v;
}

bool BuildCadFiles(const Liste& source, const CadExportOptions& o, CadFiles& out, std::string& message) {
  const auto m = ParsePrintScale(o.scale);
  if (!m) {
    message = "Ungültiger Maßstab: " + o.scale + " (eine Zahl über 0 bis 10000000)";
    return false;
  }
  if (!std::isfinite(o.resolution) || !(o.resolution > 0) || o.resolution > 100000) {
    message = "Ungültige Auflösung: " + PasStr(o.resolution, 0, 2);
    return false;
  }
  out = CadFiles();
  // About 600 bytes of drawing and 120 of plotter file for a line with its tick, 350 and 80 for a
  // point with its number.
  out.dxf.reserve(source.Edges().size() * 600 + source.Points().size() * 350 + 64);
  out.plt.reserve(source.Edges().size() * 120 + source.Points().size() * 80);
  // The export works on its own copy: the caller's scale and positions stay as they are.
  Liste list = source;
  list.Faktor = *m / 1000.0 * 25.4 / o.resolution;
  list.WeltinBild();
  const DrawStyle style = MakeStyle(o.settings, 1.0, false);
  Pass pass(list, style, out);
  const Switches& sw = list.sw;
  if (sw.ShowGitter || sw.ShowKMQ) {
    PictureInput in;
    in.settings = &o.settings;
    in.style = style;
    in.metrics.width = [](const std::string& s) { return static_cast<int>(6 * s.size()); };
    in.clip = QRect(QPoint(0, 0), o.picture);
    std::vector<Primitive> grid;
    if (sw.ShowGitter) GridPrimitives(list, in, grid);
    pass.Grid(grid);
    grid.clear();
    if (sw.ShowKMQ) KilometreGridPrimitives(list, in, grid);
    pass.Grid(grid);
  }
  // List order is newest first.
  if (sw.ShowBeob) {
    const auto& edges = list.Edges();
    for (std::size_t i = edges.size(); i-- > 0;) {
      if (list.EdgeShown(edges[i])) pass.Edge(edges[i]);
    }
  }
  const auto& points = list.Points();
  for (std::size_t i = points.size(); i-- > 0;) {
    if (list.PointShown(points[i])) pass.Point(points[i]);
  }
  if (sw.ShowPktText) {
    const auto& texts = list.Texts();
    for (std::size_t i = texts.size(); i-- > 0;) {
      if (Drawable(texts[i].XO) && Drawable(texts[i].YO) && list.TextShown(texts[i])) pass.Number(texts[i]);
    }
  }
  pass.Close();
  return true;
}

bool ExportCad(const Liste& list, const CadExportOptions& o, const fs::path& dir, std::string& message) {
  CadFiles files;
  if (!BuildCadFiles(list, o, files, message)) return false;
  const fs::path dxf_path = dir / "KPX.DXF", plt_path = dir / "KPX.PLT";
  auto fail = [&](const fs::path& p) {
    message = "Kann Datei " + p.string() + " nicht schreiben!";
    return false;
  };
  TempFile dxf(dir, "KPX.DXF"), plt(dir, "KPX.PLT");
  if (!dxf.Write(files.dxf)) return fail(dxf_path);
  if (!plt.Write(files.plt)) return fail(plt_path);
  // The previous drawing is kept under a second name until the plotter file is in place too, so
  // that a failure between the two renames can put it back.
  std::error_code ec;
  const fs::path backup = dir / (".KPX.DXF." + std::to_string(::getpid()) + ".old");
  const bool had_dxf = fs::exists(dxf_path, ec);
  if (had_dxf) {
    fs::remove(backup, ec);
    fs::create_hard_link(dxf_path, backup, ec);
    if (ec) return fail(dxf_path);
  }
  if (!dxf.RenameTo(dxf_path)) {
    if (had_dxf) fs::remove(backup, ec);
    return fail(dxf_path);
  }
  if (!plt.RenameTo(plt_path)) {
    if (had_dxf) {
      fs::rename(backup, dxf_path, ec);
    } else {
      fs::remove(dxf_path, ec);
    }
    return fail(plt_path);
  }
  if (had_dxf) fs::remove(backup, ec);
  return true;
}

const char* CadExportDoneMessage() {
  return "Dateien KPX.DXF (DXF-Format) und KPX.PLT (HPGL/2-Format) erzeugt.";
}

std::optional<long long> StoredPrintScale(QSettings& store) {
  const QVariant v = store.value("KPXPAR/Druckmasstab");
  if (!v.isValid()) return std::nullopt;
  const auto m = ParsePrintScale(v.toString().toStdString());
  if (!m || *m != std::floor(*m)) return std::nullopt;
  return static_cast<long long>(*m);
}

}  // namespace lota::kpx
