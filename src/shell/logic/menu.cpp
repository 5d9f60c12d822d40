/*
 * Builds the shell's fixed menu: a table of top menus and a list of entries built once, each entry
 * tagged with its kind of action and, depending on the kind, a document to edit, a file picker
 * with its filters, or an outside program with arguments and a working directory. The lookup
 * functions find an entry by id, decide from the surface whether a menu or entry is shown, and
 * decide from the project number whether a top menu is enabled. StartFor turns an entry into a
 * program start: it expands the "<proj>" placeholders against the project directory and finds the
 * executable with or without ".exe". The picker filters are kept in the Windows form
 * "text|pattern|text|pattern"; QtFilter and DefaultSuffix derive what a Qt file dialog needs from
 * them.
 */
#include "shell/menu.h"

#include <array>
#include <tuple>

#include "text/file_names.h"

namespace lota::shell {
namespace {

// File-dialog filters of the pickers.
constexpr std::string_view kF1 = "Orvo Meßdaten (*.RLF)|*.RLF|Alle Dateien (*.*)|*.*";
constexpr std::string_view kF2 = "Orvo Meßdaten (*.RLF)|*.RLF|Spannmaßdateien (*.SPA)|*.SPA";
constexpr std::string_view kF3 = "GPS-Punktnummern (*.NUM)|*.NUM|Alle Dateien (*.*)|*.*";
constexpr std::string_view kF4 = "Spannmaßdateien (*.SPA)|*.SPA";
constexpr std::string_view kF5 = "ERR-Datei|*.ERR|Alle|*.*";
constexpr std::string_view kF6 = "TPD-Datei|*.TPD|APD-Datei|*.APD|Alle|*.*";
constexpr std::string_view kF7 = "BEB-Datei|*.BEB|Alle|*.*";
constexpr std::string_view kF8 = "RPL-Datei|*.RPL|Alle|*.*";
constexpr std::string_view kF9 = "BEB-Datei|*.BEB";
constexpr std::string_view kF10 = "LST-Datei|*.LST|Alle|*.*";
constexpr std::string_view kF11 =
    "GPS-Punktdatei(*.KAR)|*.KAR|*.DAT|*.DAT|*.PKT|*.PKT|Alle Dateien(*.*)|*.*";
constexpr std::string_view kF12 = "LOTA Ergebnisdatei (*.KL*)|*.KL*";
constexpr std::string_view kF13 = "Alle Dateien (*.*)|*.*";
// Every coordinate list the postprocessor writes (heights too), for the EDBS export.
constexpr std::string_view kLists = "LOTA Ergebnisdatei (*.KL*;*.H)|*.KL*;*.H|Alle Dateien (*.*)|*.*";
// kF14 and kF15 hold the same patterns in a different order and are passed as a picker's two
// filters. DefaultSuffix gives "DAT" for kF14, taken from "PUNKTE.DAT", and "PKT" for kF15, taken
// from "*.PKT".
constexpr std::string_view kF14 =
    "PUNKTE.DAT|PUNKTE.DAT|Punktdatei(*.DAT)|*.DAT|Punktdatei(*.PKT)|*.PKT|Kartesisch(*.KAR)|*.KAR|"
    "Alle(*.*)|*.*";
constexpr std::string_view kF15 =
    "Punktdatei(*.PKT)|*.PKT|Kartesisch(*.KAR)|*.KAR|PUNKTE.DAT|PUNKTE.DAT|Punktdatei(*.DAT)|*.DAT|"
    "Alle(*.*)|*.*";
// The trailing '|' leaves a seventh, empty part. QtFilter drops it because it has no partner, so
// the filter still yields three Qt entries.
constexpr std::string_view kF16 =
    "RICHTUNG.DAT|RICHTUNG.DAT|Richtungen(*.DAT)|*.DAT|Richtungen(*.RTG)|*.RTG|";
constexpr std::string_view kF17 =
    "Richtungen(*.RTG)|*.RTG|RICHTUNG.DAT|RICHTUNG.DAT|Richtungen(*.DAT)|*.DAT|";
constexpr std::string_view kF18 =
    "STRECKEN.DAT|STRECKEN.DAT|Strecken(*.DAT)|*.DAT|Streck(*.STR)|*.STR|";
constexpr std::string_view kF19 =
    "Streck(*.STR)|*.STR|STRECKEN.DAT|STRECKEN.DAT|Strecken(*.DAT)|*.DAT|";
constexpr std::string_view kF20 =
    "HOEHEN.DAT|HOEHEN.DAT|Höhenunterschiede(*.DAT)|*.DAT|Höhenunterschiede(*.HOE)|*.HOE|";
constexpr std::string_view kF21 =
    "Höhenunterschiede(*.HOE)|*.HOE|HOEHEN.DAT|HOEHEN.DAT|Höhenunterschiede(*.DAT)|*.DAT|";
constexpr std::string_view kF22 = "GPS.DAT|GPS.DAT|GPS-Vektoren(*.DAT)|*.DAT|GPS-Vektoren(*.GPS)|*.GPS|";
constexpr std::string_view kF23 = "GPS-Vektoren(*.GPS)|*.GPS|GPS.DAT|GPS.DAT|GPS-Vektoren(*.DAT)|*.DAT|";

// The boolean of a top menu is what MenuEnabled tests. Those marked true stay disabled until a
// project is chosen.
constexpr std::array<TopMenu, 8> kTopMenus = {{
    {"&Projekt", Shown::kAlways, false},
    {"&Messdaten", Shown::kVirnOnly, true},
    {"&Näherungswerte", Shown::kVirnOnly, true},
    {"&TIVEX", Shown::kLotaOnly, true},
    {"&Ausgleichung", Shown::kAlways, true},
    {"&Datei", Shown::kAlways, false},
    {"&Konfiguration", Shown::kAlways, false},
    {"&Hilfe", Shown::kAlways, false},
}};

using K = ActionKind;
using W = WorkingDir;
using M = PickerMode;

// Sets the fields every entry shares. All other fields keep MenuEntry's defaults, so the builders
// below only add the part their kind needs.
MenuEntry Entry(std::string_view id, std::string_view menu, std::string_view submenu,
                std::string_view caption, ActionKind kind) {
  MenuEntry entry;
  entry.id = id;
  entry.menu = menu;
  entry.submenu = submenu;
  entry.caption = caption;
  entry.kind = kind;
  return entry;
}

// The kind defaults to kEditDocument; "naeherung.rechenplan" passes kEditCreated instead. The
// document is a bare file name.
MenuEntry Edit(std::string_view id, std::string_view menu, std::string_view submenu,
               std::string_view caption, std::string_view document, ActionKind kind = K::kEditDocument) {
  MenuEntry entry = Entry(id, menu, submenu, caption, kind);
  entry.document = document;
  return entry;
}

// An empty second filter in the picker makes FilterFor use the first filter on both surfaces.
MenuEntry Pick(std::string_view id, std::string_view menu, std::string_view submenu,
               std::string_view caption, ActionKind kind, Picker picker) {
  MenuEntry entry = Entry(id, menu, submenu, caption, kind);
  entry.picker = picker;
  return entry;
}

// Arguments are kept as text and may be "<proj>" or "<proj>/name". StartFor replaces these only
// when the program is started, against the project directory of that moment.
MenuEntry Start(std::string_view id, std::string_view menu, std::string_view submenu,
                std::string_view caption, ActionKind kind, std::string_view program,
                std::vector<std::string_view> arguments, WorkingDir cwd) {
  MenuEntry entry = Entry(id, menu, submenu, caption, kind);
  entry.program = program;
  entry.arguments = std::move(arguments);
  entry.cwd = cwd;
  return entry;
}

// Takes the entry by value and returns the copy with only its visibility changed.
MenuEntry ShownOn(MenuEntry entry, Shown shown) {
  entry.shown = shown;
  return entry;
}

// Entries are pushed in the order the menus list them. FindEntry returns the first entry with a
// given id, so the order would decide between two entries that shared an id.
std::vector<MenuEntry> BuildEntries() {
  constexpr std::string_view P = "&Projekt", MD = "&Messdaten", NW = "&Näherungswerte",
                             TV = "&TIVEX", AG = "&Ausgleichung", DT = "&Datei",
                             KF = "&Konfiguration", HI = "&Hilfe";
  // The same submenu name is used under both "&Messdaten" and "&TIVEX"; the ids keep those entries
  // apart.
  constexpr std::string_view GPS = "&GPS-Messungen";
  std::vector<MenuEntry> e;
  e.push_back(Entry("projekt.bearbeiten", P, "", "&Bearbeiten", K::kProjectDialog));
  e.push_back(Entry("projekt.liste", P, "", "&Liste", K::kProjectList));
  e.push_back(Entry("projekt.ende", P, "", "&Ende", K::kClose));

  e.push_back(Pick("messdaten.uebernehmen", MD, "", "Über&nehmen", K::kCopyIn,
                   {kF1, "", "Übernehmen", M::kOpenMulti}));
  e.push_back(Pick("messdaten.bearbeiten", MD, "", "&Bearbeiten", K::kPickAndEdit,
                   {kF1, "", "Öffnen", M::kOpen}));
  e.push_back(Edit("messdaten.schluesselverzeichnis", MD, "", "Schlüssel&verzeichnis", "SCHLVERZ.DAT"));
  e.push_back(Pick("messdaten.spannmasse", MD, "", "&Spannmaße umsetzen", K::kTapeMeasures,
                   {kF2, "", "Umsetzen", M::kOpenMulti}));
  e.push_back(Pick("messdaten.gps.punktnummern", MD, GPS, "&GPS-Punktnummern", K::kPickAndEdit,
                   {kF3, "", "Öffnen", M::kCreate}));
  e.push_back(Entry("messdaten.gps.trimble", MD, GPS, "&Trimble SSF umsetzen", K::kTrimble));
  e.push_back(Start("messdaten.gps.geogenius", MD, GPS, "&GeoGenius umsetzen", K::kWait,
                    "VEKLES.EXE", {"<proj>/BASELINE.SUM"}, W::kProject));
  e.push_back(Start("messdaten.gps.ski", MD, GPS, "Leica SKI umsetzen", K::kWait, "LCALES.EXE",
                    {}, W::kProject));
  e.push_back(Start("messdaten.gps.xraps", MD, GPS, "XrapS 5.0 umsetzen", K::kWait, "XRLES.EXE",
                    {"<proj>/Xraps.ALL"}, W::kProject));
  e.push_back(Pick("messdaten.satzmittel.mittelbildung", MD, "&Satzmittel", "&Mittelbildung",
                   K::kSetMeans, {kF1, "", "Öffnen", M::kOpenMulti}));
  e.push_back(Edit("messdaten.satzmittel.protokoll", MD, "&Satzmittel", "Proto&koll", "VIRURUV.LST"));

  e.push_back(Edit("naeherung.anschluss", NW, "", "&Anschlußpunkte", "ANSCHL.PKT"));
  e.push_back(Edit("naeherung.rechenplan", NW, "", "&Rechenplan", "RECHPL.DAT", K::kEditCreated));
  e.push_back(Edit("naeherung.messdaten", NW, "", "&Meßdaten bearbeiten", "MESS.DAT"));
  e.push_back(Pick("naeherung.spannmasse", NW, "", "Spannmaße einfügen", K::kAppendTapeFiles,
                   {kF4, "", "In MESS.DAT einfügen", M::kOpenMulti}));
  e.push_back(Start("naeherung.rechnen", NW, "", "&Rechnen", K::kWait, "APPRO.exe", {"APPRO.LST"},
                    W::kProject));
  e.push_back(Edit("naeherung.protokoll", NW, "", "&Berechnungsprotokoll", "APPRO.LST"));

  // DU is reused further down for the conversion submenu under "&Ausgleichung".
  constexpr std::string_view DU = "&Datenumsetzung";
  e.push_back(Start("tivex.umsetzung.rec500", TV, DU, "&REC500 Format", K::kWait, "ZEICONV.EXE", {},
                    W::kProject));
  e.push_back(Start("tivex.umsetzung.idex", TV, DU, "&Leica IDEX Format", K::kWait, "LIXCONV.EXE",
                    {}, W::kProject));
  e.push_back(Pick("tivex.umsetzung.fehlerprotokoll", TV, DU, "&Fehlerprotokoll", K::kPickAndEdit,
                   {kF5, "", "Fehlerprotokoll auswählen", M::kMustExist}));
  e.push_back(Start("tivex.umsetzung.lgo", TV, DU, "Leica TPS/LGO Format ", K::kWait, "LGOLES.EXE",
                    {}, W::kProject));
  e.push_back(Pick("tivex.anschluss", TV, "", "&Anschlußpunkte", K::kPickAndEdit,
                   {kF6, "", "Anschlußpunktdatei auswählen", M::kCreate}));
  e.push_back(Pick("tivex.beb.neu", TV, "&BEB-Datei", "&Neu anlegen", K::kNewBeb,
                   {kF7, "", "BEB-Datei auswählen", M::kCreate}));
  e.push_back(Pick("tivex.beb.bearbeiten", TV, "&BEB-Datei", "&Bearbeiten", K::kPickAndEdit,
                   {kF7, "", "BEB-Datei auswählen", M::kCreate}));
  e.push_back(Pick("tivex.rechenplan", TV, "", "Rechen&plan", K::kPickAndEdit,
                   {kF8, "", "RPL-Datei auswählen", M::kCreate}));
  e.push_back(Pick("tivex.gps.punktnummern", TV, GPS, "&GPS-Punktnummern", K::kPickAndEdit,
                   {kF3, "", "Öffnen", M::kCreate}));
  e.push_back(Entry("tivex.gps.trimble", TV, GPS, "&Trimble SSF umsetzen", K::kTrimble));
  e.push_back(Start("tivex.gps.geogenius", TV, GPS, "&GeoGenius umsetzen", K::kWait, "VEKLES.EXE",
                    {"<proj>/BASELINE.SUM"}, W::kProject));
  e.push_back(Start("tivex.gps.ski", TV, GPS, "Leica SKI umsetzen", K::kWait, "LCALES.EXE",
                    {"<proj>/SKI.ALL"}, W::kProject));
  e.push_back(Start("tivex.gps.xraps", TV, GPS, "Xraps 5.0 umsetzen", K::kWait, "XRLES.EXE",
                    {"<proj>/Xraps.ALL"}, W::kProject));
  // Builds two kBebReferences entries that differ only in id, caption and the record code. The
  // code is stored in the document field, which this kind uses instead of a file name.
  for (const auto& [id, caption, record] :
       {std::tuple{"tivex.gps.vektordateien", "GPS Vektordateien auswählen", "RF"},
        std::tuple{"tivex.gps.punktdateien", "GPS Punktdateien auswählen", "WF"}}) {
    MenuEntry refs = Pick(id, TV, GPS, caption, K::kBebReferences,
                          {kF9, "", "BEB-Datei auswählen", M::kMustExist});
    refs.document = record;
    e.push_back(refs);
  }
  {
    // The only entry that both picks a file and starts a program. It runs in the program directory
    // (kProgram), unlike the project-directory starts above.
    MenuEntry run = Pick("tivex.rechnen", TV, "", "&Rechnen", K::kTivexRun,
                         {kF9, "", "Öffnen", M::kMustExist});
    run.program = "TIVEX.exe";
    run.cwd = W::kProgram;
    e.push_back(run);
  }
  e.push_back(Pick("tivex.protokoll", TV, "", "Pr&otokoll", K::kPickAndEdit,
                   {kF10, "", "Protokolldatei auswählen", M::kOpen}));

  e.push_back(Entry("ausgleichung.parameter", AG, "", "&Parameter", K::kParameterDialog));
  e.push_back(Pick("ausgleichung.punkte", AG, "", "P&unkte", K::kPickAndEdit,
                   {kF14, kF15, "Öffnen", M::kOpen}));
  e.push_back(Pick("ausgleichung.richtungen", AG, "", "&Richtungen", K::kPickAndEdit,
                   {kF16, kF17, "Öffnen", M::kOpen}));
  e.push_back(Pick("ausgleichung.strecken", AG, "", "&Strecken", K::kPickAndEdit,
                   {kF18, kF19, "Öffnen", M::kOpen}));
  e.push_back(Pick("ausgleichung.hoehen", AG, "", "&Höhenunterschiede", K::kPickAndEdit,
                   {kF20, kF21, "Öffnen", M::kOpen}));
  e.push_back(Pick("ausgleichung.gpsvektoren", AG, "", "&GPS-Vektoren", K::kPickAndEdit,
                   {kF22, kF23, "Öffnen", M::kOpen}));
  e.push_back(Pick("ausgleichung.gpspunkte.bearbeiten", AG, "GPS-Pun&kte", "&Bearbeiten",
                   K::kPickAndEdit, {kF11, "", "Öffnen", M::kOpen}));
  e.push_back(Start("ausgleichung.gpspunkte.mitteln", AG, "GPS-Pun&kte", "&Mitteln", K::kWait,
                    "GNSSAV.exe", {}, W::kProject));
  constexpr std::string_view ER = "&Ergebnisse";
  e.push_back(Edit("ausgleichung.ergebnisse.vda", AG, ER, "Abriss &v.d.A.", "LOTA.VDA"));
  e.push_back(Edit("ausgleichung.ergebnisse.nda", AG, ER, "Abriss &n.d.A.", "LOTA.NDA"));
  // kDetached entries pass the project directory as an argument and set no working directory
  // (kNone).
  e.push_back(Start("ausgleichung.ergebnisse.punktgrafik", AG, ER, "Punktgrafik", K::kDetached,
                    "PLOTRV.exe", {"<proj>"}, W::kNone));
  e.push_back(Start("ausgleichung.ergebnisse.tabelle", AG, ER, "Ergebnistabelle", K::kWait,
                    "LOTATABL.EXE", {"<proj>/KooTABLE.DB"}, W::kNone));
  e.push_back(Start("ausgleichung.transformation", AG, "", "&Transformation", K::kDetached,
                    "TRAF7.exe", {"<proj>"}, W::kNone));
  e.push_back(Pick("ausgleichung.umsetzung.qzverm", AG, DU, "&QZVERM", K::kQzvermExport,
                   {kF12, "", "Umsetzen", M::kMustExist}));
  e.push_back(Pick("ausgleichung.umsetzung.edbs", AG, DU, "&EDBS", K::kEdbsExport,
                   {kLists, "", "Ergebnisdatei auswählen", M::kMustExist}));
  e.push_back(Start("ausgleichung.umsetzung.punktverzeichnis", AG, DU, "&Punktverzeichnis",
                    K::kWait, "PLIST.exe", {}, W::kProject));
  e.push_back(Pick("ausgleichung.umsetzung.alk", AG, DU, "&ALK Punktformat", K::kAlkExport,
                   {kF12, "", "Umsetzen", M::kMustExist}));
  e.push_back(Start("ausgleichung.netzbild", AG, "", "Netzbild", K::kDetached, "KPX.exe",
                    {"<proj>/LOTA.EIN"}, W::kNone));

  e.push_back(Entry("datei.neu", DT, "", "&Neu", K::kNewDocument));
  e.push_back(Pick("datei.oeffnen", DT, "", "Ö&ffnen...", K::kPickAndEdit,
                   {kF13, "", "Öffnen", M::kOpen}));
  e.push_back(Pick("datei.loeschen", DT, "", "&Löschen", K::kDeleteFiles,
                   {kF13, "", "Dateien löschen", M::kOpenMulti}));

  e.push_back(Entry("konfiguration.einstellungen", KF, "", "&Einstellungen", K::kSettings));
  {
    // The EDM constants are opened from the data directory rather than the project, and only the
    // LOTA surface shows the entry.
    MenuEntry edm = Edit("konfiguration.edm", KF, "", "EDM &Konstanten", "EDM.KST");
    edm.document_dir = DocumentDir::kData;
    e.push_back(ShownOn(edm, Shown::kLotaOnly));
  }
  e.push_back(Entry("konfiguration.drucker", KF, "", "&Druckerinstallation", K::kPrinterSetup));
  {
    // report_failure is cleared only for this entry. All others keep the default from MenuEntry.
    MenuEntry migrate = Start("konfiguration.projektdaten", KF, "", "Projektdaten umsetzen",
                              K::kWait, "DBMIG.EXE", {}, W::kNone);
    migrate.report_failure = false;
    e.push_back(migrate);
  }

  e.push_back(Entry("hilfe.verwenden", HI, "", "&Hilfe verwenden", K::kHelpUsage));
  e.push_back(Entry("hilfe.dokumentation", HI, "", "Hilfe und &Dokumentation", K::kHelpContents));
  e.push_back(Entry("hilfe.programminfo", HI, "", "&Programminfo...", K::kAbout));
  return e;
}

// The entries are built on the first call into a function-local static, whose initialisation C++
// runs only once. The pointers that FindEntry returns and the span from MenuEntries therefore stay
// valid for the rest of the run.
const std::vector<MenuEntry>& Entries() {
  static const std::vector<MenuEntry> entries = BuildEntries();
  return entries;
}

// Only the ASCII letters a-z are changed. Bytes from 0x80 upward stay as they are, so UTF-8 text
// is not broken.
std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace

std::span<const TopMenu> TopMenus() { return kTopMenus; }

std::span<const MenuEntry> MenuEntries() { return Entries(); }

// A linear search through the entries. It returns nullptr for an unknown id, which the caller must
// check.
const MenuEntry* FindEntry(std::string_view id) {
  for (const MenuEntry& entry : Entries()) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

// The return after the switch covers an enum value outside the three named ones, which then counts
// as shown.
bool IsShown(Shown shown, Surface surface) {
  switch (shown) {
    case Shown::kAlways: return true;
    case Shown::kVirnOnly: return surface == Surface::kVirn;
    case Shown::kLotaOnly: return surface == Surface::kLota;
  }
  return true;
}

// The caption is the logo, " Ver. " and the version text. The footer is shown only on the VIRN
// surface.
WindowState StateFor(Surface surface, std::string_view version) {
  WindowState state;
  state.logo = surface == Surface::kVirn ? "VIRN" : "LOTA";
  state.caption = state.logo + " Ver. " + std::string(version);
  state.footer_shown = surface == Surface::kVirn;
  return state;
}

// A project number of 0 or below means no project. Menus that do not need one are always enabled.
bool MenuEnabled(const TopMenu& menu, int project_number) {
  return !menu.needs_project || project_number > 0;
}

// The caption is the program name upper-cased in ASCII, so "APPRO.exe" becomes "APPRO.EXE". The
// executable is looked up through FindOutsideProgram, which tries the name with and without
// ".exe".
ProgramStart StartFor(const MenuEntry& entry, const fs::path& program_dir,
                      const fs::path& project_dir) {
  ProgramStart start;
  start.program = FindOutsideProgram(program_dir, entry.program);
  start.caption = UpperAscii(entry.program);
  for (std::string_view argument : entry.arguments) {
    // A bare "<proj>" becomes the project directory. "<proj>/LOTA.EIN" becomes that name resolved
    // inside the project directory. Any other argument, such as "APPRO.LST", is passed on
    // unchanged.
    if (argument == "<proj>") {
      start.args.push_back(project_dir.string());
    } else if (argument.starts_with("<proj>/")) {
      // 7 is the length of "<proj>/", so the substring is the file name alone.
      start.args.push_back(ResolveName(project_dir, std::string(argument.substr(7))).string());
    } else {
      start.args.emplace_back(argument);
    }
  }
  switch (entry.cwd) {
    // kNone leaves working_dir at its default.
    case WorkingDir::kNone: break;
    case WorkingDir::kProject: start.working_dir = project_dir; break;
    case WorkingDir::kProgram: start.working_dir = program_dir; break;
  }
  return start;
}

// "APPRO.exe" gives the candidates "APPRO.exe" and "APPRO", and a name without that suffix, such
// as "X", gives "X" and "X.exe". The size check keeps the name ".exe" from being stripped to an
// empty candidate.
fs::path FindOutsideProgram(const fs::path& dir, std::string_view name) {
  const std::string given(name);
  std::vector<std::string> candidates = {given};
  if (given.size() > 4 && EqualNoCase(std::string_view(given).substr(given.size() - 4), ".exe")) {
    candidates.push_back(given.substr(0, given.size() - 4));
  } else {
    candidates.push_back(given + ".exe");
  }
  // A filesystem error is written into ec, so is_regular_file does not throw; that candidate just
  // counts as not found.
  std::error_code ec;
  for (const std::string& candidate : candidates) {
    const fs::path found = ResolveName(dir, candidate);
    if (fs::is_regular_file(found, ec)) return found;
  }
  // When no candidate exists, dir/given is returned anyway. The later start is what fails.
  return dir / given;
}

// Example: "ERR-Datei|*.ERR|Alle|*.*" becomes "ERR-Datei (*.ERR);;Alle (*.*)", where ";;"
// separates the Qt filters.
std::string QtFilter(std::string_view windows_filter) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = windows_filter.find('|', start);
    // When no bar is left, npos is passed as the length, which substr takes as the rest of the
    // text.
    parts.push_back(windows_filter.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  std::string filter;
  // Parts are taken in pairs. An unpaired last part, such as the empty one after a trailing '|',
  // is never read.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    // A pair with both parts empty, as "||" would produce, adds no Qt filter.
    if (parts[i].empty() && parts[i + 1].empty()) continue;
    if (!filter.empty()) filter += ";;";
    // ';' between patterns becomes a blank, because Qt separates the patterns of one filter by
    // blanks.
    std::string patterns(parts[i + 1]);
    for (char& c : patterns) {
      if (c == ';') c = ' ';
    }
    filter += std::string(parts[i]) + " (" + patterns + ")";
  }
  return filter;
}

// Returns the suffix of the first pattern whose text after its last '.' has no wildcard. For kF11,
// "*.KAR" gives "KAR". For kF12, "*.KL*" keeps its '*', no other pattern follows, and the result
// is "". Description parts are never examined.
std::string DefaultSuffix(std::string_view windows_filter) {
  std::size_t start = 0;
  bool pattern = false;  // every second part is a pattern
  for (;;) {
    const std::size_t bar = windows_filter.find('|', start);
    const std::string_view part =
        windows_filter.substr(start, bar == std::string_view::npos ? bar : bar - start);
    if (pattern) {
      const std::size_t dot = part.rfind('.');
      if (dot != std::string_view::npos) {
        const std::string_view suffix = part.substr(dot + 1);
        if (!suffix.empty() && suffix.find_first_of("*?") == std::string_view::npos) {
          return std::string(suffix);
        }
      }
    }
    if (bar == std::string_view::npos) return {};
    pattern = !pattern;
    start = bar + 1;
  }
}

// The LOTA filter is used only on the LOTA surface and only when the picker has one; otherwise the
// VIRN filter serves both surfaces.
std::string_view FilterFor(const Picker& picker, Surface surface) {
  return surface == Surface::kLota && !picker.lota_filter.empty() ? picker.lota_filter
                                                                  : picker.virn_filter;
}

// Replaces the last three characters with "LST", so "/p/NETZ.BEB" becomes "/p/NETZ.LST". A path of
// three characters or fewer becomes "LST".
fs::path TivexListing(const fs::path& chosen) {
  std::string name = chosen.string();
  name.resize(name.size() >= 3 ? name.size() - 3 : 0);
  return name + "LST";
}

}  // namespace lota::shell
