// Reading and writing the plot file.
#include "kpx/plot_file.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "text/encoding.h"

namespace lota::kpx {
namespace fs = std::filesystem;
namespace {

// Every field is copied as raw host bytes with memcpy, so the file layout is only matched on a
// little-endian host.
static_assert(std::endian::native == std::endian::little, "the plot file is little-endian");

// Sequential cursor over a byte buffer. Neither Get nor Bytes checks the end of the data, so a
// caller must first make sure the buffer holds every field it will read.
class Reader {
 public:
  // Only a reference is kept, so the QByteArray must outlive the Reader.
  explicit Reader(const QByteArray& data) : data_(data) {}
  template <typename T>
  T Get() {
    T v;
    // memcpy instead of a pointer cast, because fields sit at any offset and may be misaligned for
    // T.
    std::memcpy(&v, data_.constData() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  std::string Bytes(std::size_t n) {
    std::string s(data_.constData() + pos_, n);
    pos_ += n;
    return s;
  }

 private:
  const QByteArray& data_;
  std::size_t pos_ = 0;
};

// Builds the file image in memory by appending fields in the same order and widths that
// ReadPlotFile reads them.
class Writer {
 public:
  template <typename T>
  void Put(T v) {
    // Appends the raw host bytes of v, which the static_assert makes little-endian.
    out_.append(reinterpret_cast<const char*>(&v), sizeof(T));
  }
  void Bytes(const std::string& s) { out_.append(s.data(), static_cast<qsizetype>(s.size())); }
  const QByteArray& Data() const { return out_; }

 private:
  QByteArray out_;
};

std::string Unreadable(const fs::path& path) {
  return "Netzbilddatei " + path.string() + " ist nicht lesbar!";
}

}  // namespace

// Builds a fresh Liste and replaces list only after every check has passed. On any failure, list
// stays as it was and message holds the reason.
bool ReadPlotFile(const fs::path& path, Liste& list, std::string& message) {
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) {
    message = "Kann Datei " + path.string() + " nicht öffnen!";
    return false;
  }
  // Larger than any file of 65535 points and lines: refused before reading it in.
  constexpr qint64 kLargest = static_cast<qint64>(kPlotHeaderBytes) +
                              qint64{kPlotMaxIndex} * static_cast<qint64>(kPlotPointBytes + kPlotTextBytes) +
                              qint64{kPlotMaxIndex} * static_cast<qint64>(kPlotEdgeBytes) * 64;
  // A file shorter than the header cannot hold the fixed fields, and one larger than kLargest is
  // refused before readAll loads it.
  if (file.size() < static_cast<qint64>(kPlotHeaderBytes) || file.size() > kLargest) {
    message = Unreadable(path);
    return false;
  }
  const QByteArray data = file.readAll();
  // A short read is treated like a damaged file.
  if (data.size() != file.size()) {
    message = Unreadable(path);
    return false;
  }
  Reader r(data);
  Liste l;
  // The header order must match WritePlotFile field for field: seven doubles, then seven 32-bit
  // integers.
  l.Faktor = r.Get<double>();
  l.MaxXW = r.Get<double>();
  l.MinXW = r.Get<double>();
  l.MaxYW = r.Get<double>();
  l.MinYW = r.Get<double>();
  l.XOffset = r.Get<double>();
  l.YOffset = r.Get<double>();
  const std::int32_t points = r.Get<std::int32_t>();
  const std::int32_t edges = r.Get<std::int32_t>();
  l.Weite = r.Get<std::int32_t>();
  l.Hoehe = r.Get<std::int32_t>();
  // Two reserved integers are skipped; WritePlotFile writes 0 for both.
  r.Get<std::int32_t>();  // reserved
  r.Get<std::int32_t>();
  l.frame.Netztyp = r.Get<std::int32_t>();
  const bool frame_ok = std::isfinite(l.Faktor) && l.Faktor > 0 && std::isfinite(l.MaxXW) &&
                        std::isfinite(l.MinXW) && std::isfinite(l.MaxYW) && std::isfinite(l.MinYW) &&
                        std::isfinite(l.XOffset) && std::isfinite(l.YOffset);
  // The size must equal the header plus one point record and one text record per point, plus one
  // record per edge. For example, 2 points and 1 edge need kPlotHeaderBytes +
  // 2*(kPlotPointBytes+kPlotTextBytes) + kPlotEdgeBytes bytes. Once this holds, every Get below
  // stays inside the buffer. The products are computed in 64 bits so large counts cannot wrap.
  if (!frame_ok || points < 0 || edges < 0 ||
      static_cast<qint64>(data.size()) !=
          static_cast<qint64>(kPlotHeaderBytes) +
              static_cast<qint64>(points) * static_cast<qint64>(kPlotPointBytes + kPlotTextBytes) +
              static_cast<qint64>(edges) * static_cast<qint64>(kPlotEdgeBytes)) {
    message = Unreadable(path);
    return false;
  }
  // All point records come first, then as many text records as there are points, then the edge
  // records.
  for (std::int32_t i = 0; i < points; ++i) {
    Punkt p;
    p.XWPu = r.Get<double>();
    p.YWPu = r.Get<double>();
    p.PNr = r.Get<std::uint16_t>();
    p.Farbe = r.Get<std::uint32_t>();
    const auto attr = r.Get<std::uint8_t>();
    const auto typ = r.Get<std::uint8_t>();
    p.Visible = r.Get<std::uint8_t>() != 0;
    p.XO = r.Get<std::int64_t>();
    p.YO = r.Get<std::int64_t>();
    // Every point read from the file is given the FP kind.
    p.PktArt = PunktArt::FP;
    // The raw bytes are range-checked before the casts, so PktAttr only takes 0 to 1 and PktTyp
    // only takes 0 to 5.
    if (attr > 1 || typ > 5 || !std::isfinite(p.XWPu) || !std::isfinite(p.YWPu)) {
      message = Unreadable(path);
      return false;
    }
    p.PktAttr = static_cast<PunktAttr>(attr);
    p.PktTyp = static_cast<PunktTyp>(typ);
    if (!l.AddPunkt(p)) {  // index 0 or repeated
      message = Unreadable(path);
      return false;
    }
  }
  for (std::int32_t i = 0; i < points; ++i) {
    PktText t;
    t.TNr = r.Get<std::uint16_t>();
    const auto length = r.Get<std::uint8_t>();
    // The text field always occupies kMaxNumberLength bytes; only the first length bytes of it are
    // used.
    const std::string bytes = r.Bytes(kMaxNumberLength);
    t.Col = r.Get<std::uint32_t>();
    t.XBiO = r.Get<std::int64_t>();
    t.YBiO = r.Get<std::int64_t>();
    t.Visible = r.Get<std::uint8_t>() != 0;
    t.XO = r.Get<std::int64_t>();
    t.YO = r.Get<std::int64_t>();
    // A length larger than the field, or a text position beyond kDrawLimit in either axis, rejects
    // the whole file.
    if (length > kMaxNumberLength || std::llabs(t.XBiO) > kDrawLimit || std::llabs(t.YBiO) > kDrawLimit) {
      message = Unreadable(path);
      return false;
    }
    t.Aus = Cp1252ToUtf8(std::string_view(bytes).substr(0, length));
    l.AddPktText(t);
  }
  // Edges are read last because both end numbers must already be loaded points, which SuchPkt
  // checks.
  for (std::int32_t i = 0; i < edges; ++i) {
    Kante k;
    k.ANr = r.Get<std::uint16_t>();
    k.ENr = r.Get<std::uint16_t>();
    k.XBiE = r.Get<std::int64_t>();
    k.YBiE = r.Get<std::int64_t>();
    k.Farbe = r.Get<std::uint32_t>();
    const auto kattr = r.Get<std::uint8_t>();
    const auto lattr = r.Get<std::uint8_t>();
    k.Visible = r.Get<std::uint8_t>() != 0;
    k.XO = r.Get<std::int64_t>();
    k.YO = r.Get<std::int64_t>();
    if (kattr > 15 || lattr > 6 || !l.SuchPkt(k.ANr) || !l.SuchPkt(k.ENr)) {
      message = Unreadable(path);
      return false;
    }
    k.KAttr = kattr;
    k.LAttr = static_cast<LinieAttr>(lattr);
    l.AddKante(k);
  }
  l.Legend = list.Legend;  // the legend texts are not stored
  // The display switches are also kept from the current list rather than taken from the file.
  l.sw = list.sw;
  l.WeltinBild();
  // Moving in only at this point is what leaves the caller's list untouched on every earlier
  // failure.
  list = std::move(l);
  return true;
}

// Writes the plot as one block through QSaveFile. Point texts that cannot be encoded losslessly
// are still written, but are reported through warnings.
bool WritePlotFile(const fs::path& path, const Liste& list, std::string& message, std::vector<std::string>& warnings) {
  for (const Punkt& p : list.Points()) {
    // Point numbers are stored as 16-bit values, so a larger number is refused before anything is
    // written.
    if (p.PNr > kPlotMaxIndex) {
      message = "Netzbild mit mehr als 65535 Punkten kann nicht gespeichert werden!";
      return false;
    }
  }
  Writer w;
  w.Put<double>(list.Faktor);
  w.Put<double>(list.MaxXW);
  w.Put<double>(list.MinXW);
  w.Put<double>(list.MaxYW);
  w.Put<double>(list.MinYW);
  w.Put<double>(list.XOffset);
  w.Put<double>(list.YOffset);
  // ReadPlotFile checks the file size against these two counts, so they must equal the number of
  // point and edge records written below.
  w.Put<std::int32_t>(list.MaxPkte());
  w.Put<std::int32_t>(list.MaxKant());
  w.Put<std::int32_t>(list.Weite);
  w.Put<std::int32_t>(list.Hoehe);
  w.Put<std::int32_t>(0);
  w.Put<std::int32_t>(0);
  w.Put<std::int32_t>(list.frame.Netztyp);
  const auto& points = list.Points();
  // Points are written from last to first, and the reader adds them back in file order.
  for (auto it = points.rbegin(); it != points.rend(); ++it) {
    w.Put<double>(it->XWPu);
    w.Put<double>(it->YWPu);
    w.Put<std::uint16_t>(static_cast<std::uint16_t>(it->PNr));
    w.Put<std::uint32_t>(it->Farbe);
    w.Put<std::uint8_t>(static_cast<std::uint8_t>(it->PktAttr));
    w.Put<std::uint8_t>(static_cast<std::uint8_t>(it->PktTyp));
    w.Put<std::uint8_t>(it->Visible ? 1 : 0);
    w.Put<std::int64_t>(it->XO);
    w.Put<std::int64_t>(it->YO);
  }
  // One text per point, in the order of the points: a point without a text gets an empty one.
  for (auto it = points.rbegin(); it != points.rend(); ++it) {
    // The default text carries the point's number and position. When the list has a text for that
    // point, it replaces the default entirely.
    PktText t;
    t.TNr = it->PNr;
    t.XO = it->XO;
    t.YO = it->YO;
    if (const auto ti = list.FindPktText(it->PNr)) t = list.Texts()[*ti];
    bool lossless = true;
    std::string bytes = Utf8ToCp1252(t.Aus, &lossless);
    if (!lossless) warnings.push_back("Punktnummer " + t.Aus + " wurde mit '?' gespeichert");
    // An encoded text longer than the field is cut to kMaxNumberLength bytes, and the length byte
    // then records the cut size.
    if (bytes.size() > kMaxNumberLength) bytes.resize(kMaxNumberLength);
    w.Put<std::uint16_t>(static_cast<std::uint16_t>(t.TNr));
    w.Put<std::uint8_t>(static_cast<std::uint8_t>(bytes.size()));
    // The text is padded with zero bytes to the full field width, so every text record has the
    // same size the reader expects.
    bytes.resize(kMaxNumberLength, '\0');
    w.Bytes(bytes);
    w.Put<std::uint32_t>(t.Col);
    w.Put<std::int64_t>(t.XBiO);
    w.Put<std::int64_t>(t.YBiO);
    w.Put<std::uint8_t>(t.Visible ? 1 : 0);
    w.Put<std::int64_t>(t.XO);
    w.Put<std::int64_t>(t.YO);
  }
  const auto& edges = list.Edges();
  // Edges are also written in reverse order.
  for (auto it = edges.rbegin(); it != edges.rend(); ++it) {
    w.Put<std::uint16_t>(static_cast<std::uint16_t>(it->ANr));
    w.Put<std::uint16_t>(static_cast<std::uint16_t>(it->ENr));
    w.Put<std::int64_t>(it->XBiE);
    w.Put<std::int64_t>(it->YBiE);
    w.Put<std::uint32_t>(it->Farbe);
    w.Put<std::uint8_t>(it->KAttr);
    w.Put<std::uint8_t>(static_cast<std::uint8_t>(it->LAttr));
    w.Put<std::uint8_t>(it->Visible ? 1 : 0);
    w.Put<std::int64_t>(it->XO);
    w.Put<std::int64_t>(it->YO);
  }
  // QSaveFile writes to a temporary file and only replaces the target on commit, so a failed write
  // leaves any existing file as it was.
  QSaveFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::WriteOnly) || file.write(w.Data()) != w.Data().size() || !file.commit()) {
    message = "Kann Datei " + path.string() + " nicht schreiben!";
    return false;
  }
  return true;
}

}  // namespace lota::kpx
