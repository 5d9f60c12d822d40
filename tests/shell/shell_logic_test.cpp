// The shell's logic without widgets: the menu table and what its entries start, the settings
// file, the project files and directories, and the file operations.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QSettings>
#include <QTemporaryDir>
#include <fstream>
#include <random>
#include <sstream>

#include "shell/file_operations.h"
#include "shell/menu.h"
#include "shell/projects.h"
#include "shell/settings.h"
#include "shell_test_support.h"

namespace lota::shell {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::Bytes;
using testing::Write;

// Every menu entry is checked once. Its id must not repeat, its menu caption must match one of the
// top menus, and an entry that starts a program must name one.
TEST(ShellMenu, EveryEntryBelongsToATopMenuAndIdsAreUnique) {
  std::set<std::string_view> ids;
  for (const MenuEntry& entry : MenuEntries()) {
    // insert().second is false when the id is already in the set, so a duplicate fails and prints
    // that id.
    EXPECT_TRUE(ids.insert(entry.id).second) << entry.id;
    bool found = false;
    for (const TopMenu& menu : TopMenus()) found = found || menu.caption == entry.menu;
    EXPECT_TRUE(found) << entry.id;
    // Only the waited and detached kinds start a program, so only they must have a non-empty
    // program. Other kinds may leave it empty.
    if (entry.kind == ActionKind::kWait || entry.kind == ActionKind::kDetached) {
      EXPECT_FALSE(entry.program.empty()) << entry.id;
    }
  }
}

TEST(ShellMenu, SurfacesAndProjectStateDecideWhatIsShownAndEnabled) {
  // The lambda looks up a top menu by caption. An unknown caption records a failure and returns an
  // empty TopMenu, because ASSERT_* cannot be used in a function that returns a value.
  const auto top = [](std::string_view caption) {
    for (const TopMenu& menu : TopMenus()) {
      if (menu.caption == caption) return menu;
    }
    ADD_FAILURE() << caption;
    return TopMenu{};
  };
  // With 0 as the second argument these four menus are disabled, and with 5 they are enabled. The
  // Projekt menu is enabled even at 0.
  for (const char* menu : {"&Messdaten", "&Näherungswerte", "&Ausgleichung", "&TIVEX"}) {
    EXPECT_FALSE(MenuEnabled(top(menu), 0)) << menu;
    EXPECT_TRUE(MenuEnabled(top(menu), 5)) << menu;
  }
  EXPECT_TRUE(MenuEnabled(top("&Projekt"), 0));
  // Visibility comes from each item's own shown set. Messdaten is VIRN-only and TIVEX is
  // LOTA-only, and a single entry such as konfiguration.edm can be limited the same way.
  EXPECT_TRUE(IsShown(top("&Messdaten").shown, Surface::kVirn));
  EXPECT_FALSE(IsShown(top("&Messdaten").shown, Surface::kLota));
  EXPECT_FALSE(IsShown(top("&TIVEX").shown, Surface::kVirn));
  EXPECT_TRUE(IsShown(top("&TIVEX").shown, Surface::kLota));
  EXPECT_FALSE(IsShown(FindEntry("konfiguration.edm")->shown, Surface::kVirn));
  EXPECT_TRUE(IsShown(FindEntry("konfiguration.edm")->shown, Surface::kLota));
  // StateFor builds the window caption from the surface name and the version text it is given.
  // Only the VIRN surface shows the footer.
  EXPECT_EQ(StateFor(Surface::kVirn, "1.0.0.0").caption, "VIRN Ver. 1.0.0.0");
  EXPECT_TRUE(StateFor(Surface::kVirn, "1.0.0.0").footer_shown);
  EXPECT_EQ(StateFor(Surface::kLota, "1.0.0.0").caption, "LOTA Ver. 1.0.0.0");
  EXPECT_FALSE(StateFor(Surface::kLota, "1.0.0.0").footer_shown);
}

// The project directory holds a blank, "$(", ";" and a quote, which a shell would read specially.
// Each start must still carry the path unchanged as single elements of its argument vector.
TEST(ShellMenu, StartsAreArgumentVectorsWhateverTheProjectDirectoryHolds) {
  TempDir tmp;
  const fs::path program_dir = tmp.path() / "bin";
  const fs::path project = tmp.path() / "a b" / "$(x);'";
  fs::create_directories(program_dir);
  fs::create_directories(project);
  // Empty files are enough, because StartFor only looks for the programs by name. The lower-case
  // names on disk check that the lookup ignores case.
  Write(program_dir / "vekles.exe", "");
  Write(program_dir / "kpx", "");

  const ProgramStart vekles = StartFor(*FindEntry("messdaten.gps.geogenius"), program_dir, project);
  EXPECT_EQ(vekles.program, program_dir / "vekles.exe");  // found without regard to case
  // VEKLES gets the absolute path of BASELINE.SUM inside the project and runs with the project as
  // its working directory.
  EXPECT_EQ(vekles.args, std::vector<std::string>{(project / "BASELINE.SUM").string()});
  EXPECT_EQ(vekles.working_dir, project);
  // The caption is the upper-case program name from the menu, not the spelling found on disk.
  EXPECT_EQ(vekles.caption, "VEKLES.EXE");

  const ProgramStart kpx = StartFor(*FindEntry("ausgleichung.netzbild"), program_dir, project);
  EXPECT_EQ(kpx.program, program_dir / "kpx");  // "KPX.exe" finds the suite's own kpx
  // KPX gets the absolute path of LOTA.EIN, like VEKLES gets its input file.
  EXPECT_EQ(kpx.args, std::vector<std::string>{(project / "LOTA.EIN").string()});

  const ProgramStart appro = StartFor(*FindEntry("naeherung.rechnen"), program_dir, project);
  EXPECT_EQ(appro.program, program_dir / "APPRO.exe");  // missing: the start reports it
  // APPRO is handed a bare file name rather than a project path, unlike the VEKLES and KPX
  // entries.
  EXPECT_EQ(appro.args, std::vector<std::string>{"APPRO.LST"});
  EXPECT_EQ(appro.caption, "APPRO.EXE");

  // The result table is passed under the name it has on disk.
  Write(project / "KooTABLE.DB", "");
  // The table entry passes KooTABLE.DB with the mixed case it has on disk. The point-graphic entry
  // passes the project directory itself.
  const ProgramStart table = StartFor(*FindEntry("ausgleichung.ergebnisse.tabelle"), program_dir, project);
  EXPECT_EQ(table.args, std::vector<std::string>{(project / "KooTABLE.DB").string()});
  const ProgramStart plot = StartFor(*FindEntry("ausgleichung.ergebnisse.punktgrafik"), program_dir, project);
  EXPECT_EQ(plot.args, std::vector<std::string>{project.string()});
}

// QtFilter turns each "description|pattern" pair into Qt's "description (pattern)" and joins the
// pairs with ";;". For example, "Alle Dateien (*.*)|*.*" becomes "Alle Dateien (*.*) (*.*)": a
// description that already shows its pattern still gets it appended.
TEST(ShellMenu, FiltersInQtForm) {
  EXPECT_EQ(QtFilter("Orvo Meßdaten (*.RLF)|*.RLF|Alle Dateien (*.*)|*.*"),
            "Orvo Meßdaten (*.RLF) (*.RLF);;Alle Dateien (*.*) (*.*)");
  // A trailing "|" adds no empty filter, and a pattern that is a full file name is kept as it is.
  EXPECT_EQ(QtFilter("Streck(*.STR)|*.STR|STRECKEN.DAT|STRECKEN.DAT|Strecken(*.DAT)|*.DAT|"),
            "Streck(*.STR) (*.STR);;STRECKEN.DAT (STRECKEN.DAT);;Strecken(*.DAT) (*.DAT)");
  EXPECT_EQ(QtFilter("*.DAT|*.DAT"), "*.DAT (*.DAT)");
  // DefaultSuffix takes the extension of the first pattern. "*.BEB" gives "BEB", and the full name
  // "PUNKTE.DAT" gives "DAT". A wildcard inside the extension, as in "*.KL*", gives no suffix at
  // all.
  EXPECT_EQ(DefaultSuffix("BEB-Datei|*.BEB|Alle|*.*"), "BEB");
  EXPECT_EQ(DefaultSuffix("PUNKTE.DAT|PUNKTE.DAT|Punktdatei(*.DAT)|*.DAT"), "DAT");
  EXPECT_EQ(DefaultSuffix("LOTA Ergebnisdatei (*.KL*)|*.KL*"), "");
  // One picker holds a filter per surface: VIRN offers PUNKTE.DAT first, LOTA offers *.PKT files
  // first.
  const Picker& points = FindEntry("ausgleichung.punkte")->picker;
  EXPECT_TRUE(FilterFor(points, Surface::kVirn).starts_with("PUNKTE.DAT|"));
  EXPECT_TRUE(FilterFor(points, Surface::kLota).starts_with("Punktdatei(*.PKT)|"));
  // TivexListing keeps the directory and base name and swaps the extension for LST.
  EXPECT_EQ(TivexListing("/p/NETZ.BEB"), fs::path("/p/NETZ.LST"));
}

TEST(ShellSettings, ValuesRoundTripAndGarbageGivesDefaults) {
  QTemporaryDir dir;
  const QString path = dir.filePath("LOTAWIN.ini");
  {
    // The inner block destroys this QSettings, which makes Qt write its pending values to the
    // file. Only then can the ifstream below read them.
    QSettings settings(path, QSettings::IniFormat);
    ShellSettings values;
    values.editor = "/usr/bin/my editor";
    values.virn_mode = false;
    values.lota_mode = true;
    values.qr_left = 20;
    SaveShellSettings(settings, values);
    // repaired starts as true so that the expectation below proves LoadShellSettings actually
    // clears it for clean values.
    bool repaired = true;
    EXPECT_EQ(LoadShellSettings(settings, &repaired), values);
    EXPECT_FALSE(repaired);
  }
  // Booleans are stored 0/1, as they always were.
  std::ifstream in(path.toStdString());
  std::stringstream text;
  text << in.rdbuf();
  // The raw INI text is searched because QSettings would read "0" and "false" alike. The two modes
  // saved above must appear as the digits 0 and 1.
  EXPECT_NE(text.str().find("VIRNMODE=0"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("LOTAMODE=1"), std::string::npos) << text.str();

  // Every value is unusable or out of range for the loader. It gets an empty editor name, a word
  // that is no boolean for VIRNMODE, "true" for LOTAMODE, a page of 7, a left margin of "abc", a
  // right margin of 1 and a line height of 99.
  Write(path.toStdString(),
        "[VIRNEDITOR]\nNAME=\n[PROGRAMMODE]\nVIRNMODE=vielleicht\nLOTAMODE=true\n"
        "[QREPORT]\nQRPage=7\nQRLeft=abc\nQRRight=1\nQRLine=99\n");
  QSettings garbage(path, QSettings::IniFormat);
  bool repaired = false;
  const ShellSettings values = LoadShellSettings(garbage, &repaired);
  EXPECT_TRUE(repaired);
  EXPECT_EQ(values.editor, "LOTAEdit.EXE");
  EXPECT_TRUE(values.lota_mode);  // "vielleicht" falls back to VIRN's default, LOTA says true
  // After repair exactly one of the two modes is on, so the surface is never ambiguous.
  EXPECT_TRUE(values.virn_mode != values.lota_mode);
  // Each bad number falls back to its own default: QRPage 7 gives 1, QRLeft "abc" gives 5, QRRight
  // 1 gives 2 and QRLine 99 gives 20.
  EXPECT_EQ(values.qr_page, 1);
  EXPECT_EQ(values.qr_left, 5);
  EXPECT_EQ(values.qr_right, 2);
  EXPECT_EQ(values.qr_line, 20);
}

// Trailing slashes are dropped: "p1///" yields the plain p1 path under the temporary directory.
TEST(ShellProjects, ProjectDirectoryFromTheField) {
  TempDir tmp;
  chainrun::GuardedDirectories guarded;
  guarded.home = tmp.path() / "home";
  guarded.program_dir = tmp.path() / "bin";
  fs::create_directories(guarded.home);
  fs::create_directories(guarded.program_dir);
  std::string message;
  const auto dir = ProjectDirectoryFromField((tmp.path() / "p1").string() + "///", guarded, message);
  ASSERT_TRUE(dir) << message;
  EXPECT_EQ(*dir, tmp.path() / "p1");
  // Refused are the root, an empty field, the home directory and the program directory (even with
  // a trailing slash). Also refused are a relative path, a Windows-style path, and the temporary
  // directory, which holds both home and the program directory.
  for (const std::string& bad : {std::string("/"), std::string(""), guarded.home.string(),
                                 guarded.program_dir.string() + "/", std::string("rel/dir"),
                                 std::string("C:\\VIRN\\P1\\"), tmp.path().string()}) {
    message.clear();
    EXPECT_FALSE(ProjectDirectoryFromField(bad, guarded, message)) << bad;
    // Each refusal explains itself in the message, which ends with this phrase and a newline.
    EXPECT_NE(message.find("ist nicht zulässig.\n"), std::string::npos) << bad << ": " << message;
  }
}

TEST(ShellProjects, TheFilesOfANewProject) {
  TempDir tmp;
  // The date triple is written into AUFTRAG.DAT as day.month.year. Fields not set here come from
  // NewProjectRecord's defaults.
  tables::ProjectRecord record = tables::NewProjectRecord({2026, 12, 13});
  record.Set("Projektnummer", std::int64_t{7});
  record.Set("Projektbezeichnung", "Grenzfeststellung Müller");
  std::string error;
  ASSERT_TRUE(WriteProjectFiles(tmp.path(), record, error)) << error;
  // Both files use CRLF line endings, one value per line.
  EXPECT_EQ(Bytes(tmp.path() / "VIRURUV.PAR"),
            "45\r\n0\r\n0.003\r\n0.002\r\n0.003\r\n0.004\r\n0.01\r\n0.01\r\n0.02\r\n0.025\r\n0.03\r\n");
  // "Müller" arrives as the single byte 0xFC, so the project name is written in a single-byte
  // Latin encoding rather than UTF-8. Empty fields still take a line of their own.
  EXPECT_EQ(Bytes(tmp.path() / "AUFTRAG.DAT"),
            "7\r\nGrenzfeststellung M\xfcller\r\n\r\n\r\n\r\n\r\n\r\n13.12.2026\r\n\r\n"
            "500000\r\n300\r\n45\r\n0\r\n0.05\r\n0.1\r\n0.1\r\n0.1\r\n100\r\n");
}

TEST(ShellProjects, PrintedListLineAndColumnSort) {
  tables::ProjectRecord row;
  row.Set("Projektnummer", std::int64_t{12});
  row.Set("Projektbezeichnung", "Vermessung Nord-West Erweiterung");
  row.Set("Beginn", "2024-02-01");
  row.Set("BearbeiterID", "Meier");
  row.Set("BearbeiterAD", "Schulz");
  row.Set("Katasteramt", "KA Musterstadt");
  row.Set("Gemarkung", "Musterdorf");
  row.Set("Vermessungsstelle", "ÖbVI Beispielbüro Nord");
  // The date and time are passed in as ready strings and appear unchanged in the heading line.
  const auto lines = PrintedProjectList({row}, "13.12.2026", "10:15:00");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Gespeicherte VIRN-Projekte  am 13.12.2026 - 10:15:00 Uhr");
  // The fourth line is exactly 115 characters wide.
  EXPECT_EQ(lines[3].size(), 115u);
  // The number is right-aligned in eight places and the designation is cut to 25 characters. The
  // ISO start date is rewritten as day.month.year with no blank before the next column. The
  // remaining text fields fill columns of sixteen characters, cut where they are longer.
  EXPECT_EQ(lines[4],
            "      12 Vermessung Nord-West Erwe 01.02.2024Meier           Schulz          "
            "KA Musterstadt  Musterdorf      ÖbVI Beispielbü ");
  // Grid column indices map to sort orders. Columns 5, 6 and 7 are the same ones the list dialog's
  // header clicks use in the widget tests.
  EXPECT_EQ(SortForColumn(5), tables::ProjectSort::kKatasteramt);
  EXPECT_EQ(SortForColumn(6), tables::ProjectSort::kGemarkung);
  EXPECT_EQ(SortForColumn(7), tables::ProjectSort::kVermessungsstelle);
}

// Deletion removes the plain files and symlinks inside the project, with or without extension. It
// leaves subdirectories in place and says kNotEmpty when anything remains.
TEST(ShellProjects, DeletingAProjectDirectory) {
  TempDir tmp;
  const fs::path project = tmp.path() / "p";
  fs::create_directories(project / "sub");
  Write(project / "a.txt", "a");
  Write(project / "NOEXT", "n");
  const fs::path outside = tmp.path() / "hosts";
  Write(outside, "keep");
  fs::create_symlink(outside, project / "link");
  chainrun::GuardedDirectories guarded;
  guarded.program_dir = tmp.path() / "bin";
  fs::create_directories(guarded.program_dir);
  // A file in the program directory shows that the refusals below delete nothing there.
  Write(guarded.program_dir / "lotaein", "program");

  EXPECT_EQ(DeleteProjectDirectory(project, guarded), DirectoryDeletion::kNotEmpty);
  EXPECT_FALSE(fs::exists(project / "a.txt"));
  EXPECT_FALSE(fs::exists(project / "NOEXT"));
  // symlink_status checks the link itself, so a link left behind is found even though its target
  // still exists.
  EXPECT_FALSE(fs::exists(fs::symlink_status(project / "link")));
  EXPECT_EQ(Bytes(outside), "keep");
  EXPECT_TRUE(fs::is_directory(project / "sub"));

  // The program directory is refused, and so is the temporary directory that contains it.
  EXPECT_EQ(DeleteProjectDirectory(guarded.program_dir, guarded), DirectoryDeletion::kRefused);
  EXPECT_EQ(DeleteProjectDirectory(tmp.path(), guarded), DirectoryDeletion::kRefused);
  EXPECT_TRUE(fs::exists(guarded.program_dir / "lotaein"));
  // A directory that does not exist is reported as kNotFound, not as an error.
  EXPECT_EQ(DeleteProjectDirectory(tmp.path() / "gone", guarded), DirectoryDeletion::kNotFound);
  // Once the subdirectory is gone the project is empty, and the same call removes the directory
  // itself.
  fs::remove(project / "sub");
  EXPECT_EQ(DeleteProjectDirectory(project, guarded), DirectoryDeletion::kDeleted);
}

// A.RLF is already in the project, so copying it would copy it onto itself. It is skipped instead
// of being opened for writing, while B.RLF is copied next to it.
TEST(ShellFiles, CopyInNeverDestroysItsSource) {
  TempDir tmp;
  const fs::path project = tmp.path() / "p";
  fs::create_directories(project);
  Write(project / "A.RLF", "raw recording\r\n");
  Write(tmp.path() / "B.RLF", "second\r\n");
  const CopyResult same = CopyIntoProject({project / "A.RLF", tmp.path() / "B.RLF"}, project);
  EXPECT_TRUE(same.ok()) << same.error;
  EXPECT_EQ(Bytes(project / "A.RLF"), "raw recording\r\n");
  EXPECT_EQ(Bytes(project / "B.RLF"), "second\r\n");
  EXPECT_EQ(same.skipped.size(), 1u);

  // The first source does not exist. The error names it by full path, and nothing is reported as
  // copied.
  const CopyResult missing =
      CopyIntoProject({tmp.path() / "C.RLF", tmp.path() / "B.RLF"}, tmp.path() / "elsewhere");
  EXPECT_EQ(missing.error, "Datei " + (tmp.path() / "C.RLF").string() + " kann nicht geöffnet werden");
  EXPECT_TRUE(missing.copied.empty());
}

TEST(ShellFiles, TapeFilesAreAppendedToMessDat) {
  TempDir tmp;
  Write(tmp.path() / "MESS.DAT", "X\r\n");
  Write(tmp.path() / "a.SPA", "SK 1 2 3 \xc4\n");  // Windows-1252 "Ä", LF only
  std::string error;
  ASSERT_TRUE(AppendTapeFiles(tmp.path() / "MESS.DAT", {tmp.path() / "a.SPA"}, error)) << error;
  // Each tape file is preceded by a "CO <full path>" line. Its lone LF becomes CRLF, and the byte
  // 0xC4 passes through unchanged.
  EXPECT_EQ(Bytes(tmp.path() / "MESS.DAT"),
            "X\r\nCO " + (tmp.path() / "a.SPA").string() + "\r\nSK 1 2 3 \xc4\r\n");
  // A file that cannot be read leaves MESS.DAT as it was.
  EXPECT_FALSE(AppendTapeFiles(tmp.path() / "MESS.DAT", {tmp.path() / "b.SPA"}, error));
  // The failed append above returns false and MESS.DAT keeps the bytes of the earlier successful
  // append.
  EXPECT_EQ(Bytes(tmp.path() / "MESS.DAT"),
            "X\r\nCO " + (tmp.path() / "a.SPA").string() + "\r\nSK 1 2 3 \xc4\r\n");
}

TEST(ShellFiles, CreateOnlyWhenMissing) {
  TempDir tmp;
  Write(tmp.path() / "X.BEB", "content");
  std::string error;
  // An existing file counts as success and keeps its content. Only a missing file is created, with
  // size zero.
  EXPECT_TRUE(CreateEmptyIfMissing(tmp.path() / "X.BEB", error));
  EXPECT_EQ(Bytes(tmp.path() / "X.BEB"), "content");
  EXPECT_TRUE(CreateEmptyIfMissing(tmp.path() / "RECHPL.DAT", error));
  EXPECT_EQ(fs::file_size(tmp.path() / "RECHPL.DAT"), 0u);
  // A missing listing reads as an empty string rather than an error.
  EXPECT_EQ(ReadListingText(tmp.path() / "none.LST"), "");
  Write(tmp.path() / "L.LST", "Zeile \xfc\r\nzwei\r\n");
  // Reading a listing turns CRLF into LF and decodes byte 0xFC as "ü", so listings are read as a
  // single-byte encoding.
  EXPECT_EQ(ReadListingText(tmp.path() / "L.LST"), "Zeile ü\nzwei\n");
}

}  // namespace
}  // namespace lota::shell
