// The main window of the plot on the offscreen platform: toolbar modes, mouse modes over the
// four-point network, view changes checked on the picture's pixels, the quit question, saving
// the picture and the print scale field. Every question and file picker is answered by a
// ScriptedPrompter.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QStatusBar>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>
#include <cmath>
#include <filesystem>
#include <memory>

#include "desktop/prompter.h"
#include "fixture.h"
#include "kpx/dialogs.h"
#include "kpx/plot_file.h"
#include "main_window.h"
#include "picture_widget.h"
#include "kpx/print.h"
#include "plot_dialogs.h"
#include "result_view.h"

namespace lota::kpx {
namespace {

namespace fs = std::filesystem;
using desktop::ScriptedPrompter;

// The window over a copy of the four-point network in a 600 × 650 picture, "show all": points 1,
// 2, 3, 4 at (200, 200), (400, 200), (200, 400), (400, 400), 5 m per pixel, lines 1-3, 1-4, 2-3,
// 2-4 and 3-4.
class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& e : fs::directory_iterator(testing::TextbookDir("Benning83_DistanceDirection_fix"))) {
      fs::copy_file(e.path(), dir_.Path() / e.path().filename());
    }
    store_ = std::make_unique<QSettings>((dir_.Path() / "KPXINI.ini").string().c_str(), QSettings::IniFormat);
    env_.prompter = &prompter_;
    env_.store = store_.get();
    w_ = std::make_unique<KpxWindow>(env_);
    ASSERT_TRUE(w_->Open(dir_.Path() / "LOTA.EIN"));
    w_->PictureResized(QSize(600, 650));
    w_->ShowAll();
    ASSERT_EQ(w_->List().Faktor, 5);
  }

  const Punkt& Point(const std::string& number) { return w_->List().Points()[*w_->List().FindPunkt(number)]; }
  QPoint At(const std::string& number) {
    return QPoint(static_cast<int>(Point(number).XO), static_cast<int>(Point(number).YO));
  }
  void Mode(const char* hint) { w_->Action(QString::fromUtf8(hint))->trigger(); }
  void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(w_->Picture(), button, Qt::NoModifier, at);
  }
  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(w_->Picture(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseRelease(w_->Picture(), Qt::LeftButton, Qt::NoModifier, to);
  }
  QRgb Pixel(QPoint at) const { return w_->Picture()->Image().pixel(at) & 0xFFFFFF; }

  testing::ProjectDir dir_;
  ScriptedPrompter prompter_;
  std::unique_ptr<QSettings> store_;
  KpxEnvironment env_;
  std::unique_ptr<KpxWindow> w_;
};

TEST_F(Window, ModeButtonsAreExclusiveAndTheDownOneReleasesOnASecondClick) {
  const char* modes[] = {"Bild verschieben",       "Punkt verschieben",   "Punktnummer verschieben",
                         "Beobachtung ändern",     "Beobachtung löschen", "Punkt löschen",
                         "Punktart ändern",        "Zoomen mit der Maus", "Punktzentrierung mit Maus",
                         "Punktnummer verstecken", "Punkt verstecken",    "Ausgleichungsergebnisse zeigen"};
  for (const char* m : modes) {
    Mode(m);
    int down = 0;
    for (const char* other : modes) down += w_->Action(QString::fromUtf8(other))->isChecked() ? 1 : 0;
    EXPECT_EQ(down, 1) << m;
    EXPECT_TRUE(w_->Action(QString::fromUtf8(m))->isChecked()) << m;
  }
  Mode("Ausgleichungsergebnisse zeigen");
  EXPECT_EQ(w_->Mode(), MouseMode::kNone);
  // A click without a mode changes nothing.
  Click(At("1"));
  EXPECT_EQ(w_->List().MaxPkte(), 4);
}

TEST_F(Window, EveryButtonOfTheToolbarCarriesItsHint) {
  for (const char* hint :
       {"Netzbild lesen", "Netzbild speichern", "Bild größer", "Bild kleiner", "Alles darstellen", "Netzbild drucken",
        "Netzbildeinstellungen", "Legendentexte", "Grafik als Bitmap speichern", "Hilfe", "Programminfo",
        "Netzbild beenden", "Zeichenfont wählen", "Druckereinstellungen", "Punkt anzeigen", "Punktzentrierung",
        "Punkte verstecken", "Versteckte Punkte", "DXF und HPGL Format ausgeben"}) {
    EXPECT_NE(w_->Action(QString::fromUtf8(hint)), nullptr) << hint;
  }
}

TEST_F(Window, MouseModesChangeTheModel) {
  Liste& l = w_->List();
  // Moving point 1 by (+10, -10) pixels: 50 m east and 50 m north.
  Mode("Punkt verschieben");
  Drag(At("1"), At("1") + QPoint(10, -10));
  EXPECT_DOUBLE_EQ(Point("1").XWPu, 50);
  EXPECT_DOUBLE_EQ(Point("1").YWPu, 1050);
  EXPECT_EQ(At("1"), QPoint(210, 190));

  // Moving the number of point 2 (label at point + (10, -5)) by (5, 5).
  Mode("Punktnummer verschieben");
  Drag(At("2") + QPoint(10, -5), At("2") + QPoint(15, 0));
  const PktText& t2 = l.Texts()[*l.FindPktText(Point("2").PNr)];
  EXPECT_EQ(std::make_pair(t2.XBiO, t2.YBiO), std::make_pair(std::int64_t{15}, std::int64_t{0}));

  // Hiding the number of point 2 by a click on its label, and showing it again.
  Mode("Punktnummer verstecken");
  Click(At("2") + QPoint(15, 0));
  EXPECT_FALSE(t2.Visible);
  Click(At("2") + QPoint(15, 0));
  EXPECT_TRUE(t2.Visible);

  // The legend follows a drag of its top-left corner, in any mode.
  l.sw.ShowLegende = true;
  Drag(QPoint(2, 2), QPoint(100, 120));
  EXPECT_EQ(std::make_pair(l.Legend.XO, l.Legend.YO), std::make_pair(std::int64_t{100}, std::int64_t{120}));

  // Deleting the line 3-4 by a click 3 pixels beside its middle.
  Mode("Beobachtung löschen");
  const int edges = l.MaxKant();
  Click(QPoint(300, 403));
  EXPECT_EQ(l.MaxKant(), edges - 1);
  EXPECT_FALSE(l.FindKante(Point("3").PNr, Point("4").PNr));

  // Deleting point 4 takes its lines and its entry of the point list.
  Mode("Punkt löschen");
  Click(At("4"));
  EXPECT_FALSE(l.FindPunkt("4"));
  EXPECT_EQ(w_->PointList()->findText("4"), -1);
  for (const Kante& k : l.Edges()) EXPECT_TRUE(l.SuchPkt(k.ANr) && l.SuchPkt(k.ENr));
}

TEST_F(Window, HidingAPointTwiceListsItOnce) {
  Mode("Punkt verstecken");
  Click(At("3"));
  Click(At("3"));  // hidden points are still picked
  EXPECT_FALSE(Point("3").Visible);
  for (const Kante& k : w_->List().Edges()) {
    if (k.ANr == Point("3").PNr || k.ENr == Point("3").PNr) {
      EXPECT_FALSE(k.Visible);
    }
  }
  EXPECT_EQ(w_->HiddenDialog()->Numbers(), std::vector<std::string>{"3"});
  EXPECT_EQ(Pixel(QPoint(200, 300)), 0xFFFFFFu);  // the line 1-3 is no longer drawn

  // "Anzeigen" shows it again and empties the list.
  w_->HiddenDialog()->Select({"3"});
  w_->HiddenDialog()->Act();
  EXPECT_TRUE(Point("3").Visible);
  EXPECT_TRUE(w_->HiddenDialog()->Numbers().empty());
  EXPECT_EQ(Pixel(QPoint(200, 300)), 0xFF0000u);
}

TEST_F(Window, CentringByTwoClicks) {
  Mode("Punktzentrierung mit Maus");
  Click(At("1"));
  EXPECT_EQ(w_->statusBar()->currentMessage(), QStringLiteral("Exzentrum gewählt, bitte Zentrum wählen."));
  Click(QPoint(300, 300), Qt::RightButton);  // cancels
  Click(At("2"));
  Click(At("4"));
  EXPECT_DOUBLE_EQ(Point("2").XWPu, Point("4").XWPu);
  EXPECT_DOUBLE_EQ(Point("2").YWPu, Point("4").YWPu);
  EXPECT_DOUBLE_EQ(Point("1").YWPu, 1000);  // the cancelled first click moved nothing
  EXPECT_FALSE(w_->List().Texts()[*w_->List().FindPktText(Point("2").PNr)].Visible);
}

TEST_F(Window, LineDialogRoundTripsLeaveALineAsItWas) {
  // Through the mouse: right click fills the dialog from line 1-3, left click applies it.
  Liste& l = w_->List();
  Mode("Beobachtung ändern");
  const std::size_t e = *l.FindKante(Point("1").PNr, Point("3").PNr);
  const Kante before = l.Edges()[e];
  Click(QPoint(200, 300), Qt::RightButton);
  Click(QPoint(200, 300), Qt::LeftButton);
  const Kante& after = l.Edges()[e];
  EXPECT_EQ(after.KAttr, before.KAttr);
  EXPECT_EQ(after.LAttr, before.LAttr);
  EXPECT_TRUE(after.Visible);

  // Every line the dialog can make survives a fill and an unchanged apply through its widgets.
  for (int bits = 0; bits < testing::kLineDialogStates; ++bits) {
    const BeobTyp d = testing::LineDialogState(bits);
    Kante once;
    ApplyToEdge(d, KpxSettings().GPSCol, once);
    w_->LineDialog()->SetValue(FillFromEdge(once));
    Kante twice = once;
    ApplyToEdge(w_->LineDialog()->Value(), KpxSettings().GPSCol, twice);
    EXPECT_EQ(twice.LAttr, once.LAttr) << bits;
    EXPECT_EQ(twice.KAttr, once.KAttr) << bits;
    EXPECT_EQ(twice.Farbe, once.Farbe) << bits;
  }
  EXPECT_TRUE(prompter_.messages.empty());
}

TEST_F(Window, NewLineByTwoPointClicks) {
  Liste& l = w_->List();
  ASSERT_FALSE(l.FindKante(Point("1").PNr, Point("2").PNr));
  Mode("Beobachtung ändern");
  w_->LineDialog()->SetNewLine(true);
  w_->LineDialog()->SetValue(BeobTyp{.strecke = true, .richtung = Richtung::kZweiseitig});
  Click(At("1"));
  EXPECT_EQ(w_->statusBar()->currentMessage(), QStringLiteral("Beobachtung einfügen P1 gesetzt P2 anklicken"));
  Click(At("2"));
  const auto e = l.FindKante(Point("1").PNr, Point("2").PNr);
  ASSERT_TRUE(e);
  EXPECT_EQ(l.Edges()[*e].LAttr, LinieAttr::AR2);
  EXPECT_EQ(l.Edges()[*e].KAttr, kST);
  EXPECT_EQ(Pixel(QPoint(300, 200)), 0xFF0000u);  // drawn in red
}

TEST_F(Window, PointDialogRenamesThePointPickedWithTheRightButton) {
  Mode("Punktart ändern");
  Click(At("2"), Qt::RightButton);
  PunktartDialog* d = w_->PointDialog();
  EXPECT_EQ(d->Field("PktNummer")->text(), QStringLiteral("2"));
  EXPECT_EQ(d->Field("PktY")->text(), QStringLiteral("    1000.000"));
  EXPECT_EQ(d->Field("PktX")->text(), QStringLiteral("    1000.000"));
  d->Field("PktNummer")->setText(QStringLiteral("20"));
  d->on_draw();
  EXPECT_TRUE(w_->List().FindPunkt("20"));
  EXPECT_FALSE(w_->List().FindPunkt("2"));
  EXPECT_NE(w_->PointList()->findText("20"), -1);
  // A number another point has is refused with a message.
  d->Field("PktNummer")->setText(QStringLiteral("1"));
  d->on_draw();
  EXPECT_TRUE(w_->List().FindPunkt("20"));
  ASSERT_EQ(prompter_.messages.size(), 1u);
}

TEST_F(Window, ZoomInAndOutAboutOnePixelReturnsTheScale) {
  Liste& l = w_->List();
  const double f = l.Faktor, xo = l.XOffset, yo = l.YOffset;
  const auto near = [](double a, double b) { return std::abs(a - b) <= 1e-12 * std::max(1.0, std::abs(b)); };
  // The buttons (about the centre), the zoom mode (about the click) and the wheel (about the mouse).
  w_->ZoomIn();
  w_->ZoomOut();
  EXPECT_TRUE(near(l.Faktor, f) && near(l.XOffset, xo) && near(l.YOffset, yo));
  Mode("Zoomen mit der Maus");
  Click(QPoint(123, 77));
  EXPECT_NEAR(l.Faktor, f * 2 / 3, 1e-12);
  Click(QPoint(123, 77), Qt::RightButton);
  EXPECT_TRUE(near(l.Faktor, f) && near(l.XOffset, xo) && near(l.YOffset, yo));
  // The wheel turned towards the user zooms in about the mouse, away from the user out.
  const auto wheel = [&](int dy) {
    QMouseEvent move(QEvent::MouseMove, QPointF(At("1")), QPointF(At("1")), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w_->Picture(), &move);
    QWheelEvent e(QPointF(At("1")), QPointF(At("1")), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w_->Picture(), &e);
  };
  wheel(-120);
  EXPECT_NEAR(l.Faktor, f * 2 / 3, 1e-12);
  EXPECT_EQ(At("1"), QPoint(200, 200));
  wheel(120);
  EXPECT_TRUE(near(l.Faktor, f) && near(l.XOffset, xo) && near(l.YOffset, yo));
}

TEST_F(Window, APanMovesEveryFigureByItsPixels) {
  const QImage before = w_->Picture()->Image().copy();
  Mode("Bild verschieben");
  Drag(QPoint(100, 100), QPoint(110, 110));
  EXPECT_EQ(At("1"), QPoint(210, 210));
  const QImage after = w_->Picture()->Image();
  EXPECT_EQ(after.copy(30, 30, 500, 500), before.copy(20, 20, 500, 500));
  EXPECT_EQ(Pixel(QPoint(210, 210)), 0x000000u);
  EXPECT_EQ(Pixel(QPoint(200, 200)), 0xFFFFFFu);
}

TEST_F(Window, StatusBarShowsTheWorldUnderTheMouse) {
  QMouseEvent move(QEvent::MouseMove, QPointF(At("1")), QPointF(At("1")), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w_->Picture(), &move);
  EXPECT_EQ(w_->statusBar()->currentMessage(), QStringLiteral("        0.00      1000.00 M=1: 5000"));
}

TEST_F(Window, PointFromTheListIsZoomedOntoAndMarked) {
  Liste& l = w_->List();
  w_->PointList()->setCurrentIndex(w_->PointList()->findText("4"));
  // With the step 2/3 and with 1/3 ("Zoomfaktor" 3), in and out: the point ends at the centre.
  for (const double step : {2.0 / 3.0, 1.0 / 3.0}) {
    w_->SetZoomStep(step, QString());
    for (const bool in : {true, false}) {
      w_->ZoomToChosenPoint(in);
      EXPECT_EQ(At("4"), QPoint(300, 325)) << step << " " << in;
      // The inner of the two blue circles, radius 25, pen width 2.
      bool blue = false;
      for (int dx = 23; dx <= 27; ++dx) blue = blue || Pixel(At("4") + QPoint(dx, 0)) == 0x0000FFu;
      EXPECT_TRUE(blue) << step << " " << in;
    }
    EXPECT_NEAR(l.Faktor, 5.0, 1e-12);
  }
  // Choosing the entry pans it to the centre.
  w_->PointList()->setCurrentIndex(w_->PointList()->findText("1"));
  w_->ShowChosenPoint();
  EXPECT_EQ(At("1"), QPoint(300, 325));
}

TEST_F(Window, QuitQuestionOnEveryWayOut) {
  const fs::path saved = dir_.Path() / "LOTA.KPX";
  // No: leaves without saving.
  prompter_.AnswerQuestions({false});
  EXPECT_TRUE(w_->close());
  EXPECT_FALSE(fs::exists(saved));
  // Yes, then the save dialog cancelled: stays with the plot.
  prompter_.AnswerQuestions({true});
  prompter_.AnswerFiles({});
  EXPECT_FALSE(w_->close());
  EXPECT_TRUE(w_->HasPlot());
  // The quit button asks the same; Yes with a name saves and leaves.
  prompter_.AnswerQuestions({true});
  prompter_.AnswerFiles({QString::fromStdString(saved.string())});
  w_->Action(QStringLiteral("Netzbild beenden"))->trigger();
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_EQ(prompter_.file_requests.back().proposed_file, QString::fromStdString(saved.string()));
  EXPECT_EQ(prompter_.questions, QStringList(3, QStringLiteral("Netzbild speichern")));
  Liste back;
  std::string message;
  ASSERT_TRUE(ReadPlotFile(saved, back, message)) << message;
  EXPECT_EQ(back.MaxPkte(), 4);
  EXPECT_TRUE(prompter_.unexpected.isEmpty());
}

TEST_F(Window, FailedBitmapSaveGivesAMessageAndKeepsTheView) {
  const Liste& l = w_->List();
  const double f = l.Faktor, xo = l.XOffset;
  const QImage before = w_->Picture()->Image().copy();
  prompter_.AnswerFiles({QString::fromStdString((dir_.Path() / "missing" / "bild.bmp").string())});
  w_->SaveBitmap();
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].kind, desktop::MessageKind::kError);
  EXPECT_EQ(l.Faktor, f);
  EXPECT_EQ(l.XOffset, xo);
  EXPECT_EQ(w_->Picture()->Image(), before);
  // A good name writes the picture.
  const fs::path good = dir_.Path() / "bild.png";
  prompter_.AnswerFiles({QString::fromStdString(good.string())});
  w_->SaveBitmap();
  EXPECT_EQ(QImage(QString::fromStdString(good.string())).size(), QSize(600, 650));
}

TEST_F(Window, PrintScaleFieldIsCheckedAndKept) {
  EXPECT_EQ(w_->ScaleField()->text(), QStringLiteral("25000"));
  struct Case {
    const char* text;
    bool valid;
  };
  for (const Case& c : {Case{"0", false}, Case{"-500", false}, Case{"abc", false}, Case{"5000", true}}) {
    prompter_.messages.clear();
    w_->ScaleField()->setText(QString::fromUtf8(c.text));
    emit w_->ScaleField()->editingFinished();
    EXPECT_EQ(prompter_.messages.size(), c.valid ? 0u : 1u) << c.text;
  }
  EXPECT_EQ(store_->value("KPXPAR/Druckmasstab").toString(), QStringLiteral("5000"));
  // A new window starts with the kept scale.
  KpxWindow again(env_);
  EXPECT_EQ(again.ScaleField()->text(), QStringLiteral("5000"));
}

TEST_F(Window, ExportButtonWritesIntoTheProjectDirectory) {
  w_->ScaleField()->setText(QStringLiteral("0"));
  w_->ExportCadFiles();
  ASSERT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(prompter_.messages[0].kind, desktop::MessageKind::kError);
  EXPECT_FALSE(fs::exists(dir_.Path() / "KPX.DXF"));
  w_->ScaleField()->setText(QStringLiteral("1000"));
  w_->ExportCadFiles();
  EXPECT_TRUE(fs::exists(dir_.Path() / "KPX.DXF"));
  EXPECT_TRUE(fs::exists(dir_.Path() / "KPX.PLT"));
  EXPECT_EQ(prompter_.messages.back().kind, desktop::MessageKind::kInformation);
}

TEST_F(Window, SmallWindowsActOnThePlot) {
  Liste& l = w_->List();
  // "Punkte verstecken": two selected points, listed sorted in "Versteckte Punkte".
  w_->Action(QStringLiteral("Punkte verstecken"))->trigger();
  w_->HideDialog()->Select({"4", "2"});
  w_->HideDialog()->Act();
  EXPECT_FALSE(Point("2").Visible);
  EXPECT_FALSE(Point("4").Visible);
  EXPECT_EQ(w_->HideDialog()->Numbers().size(), 4u);  // the entries stay
  EXPECT_EQ(w_->HiddenDialog()->Numbers(), (std::vector<std::string>{"2", "4"}));

  // "Punktzentrierung": 1 and 2 centred on 3, and taken out of both lists.
  w_->Action(QStringLiteral("Punktzentrierung"))->trigger();
  w_->Centring()->Select({"1", "2"}, "3");
  w_->Centring()->Centre();
  EXPECT_DOUBLE_EQ(Point("1").YWPu, 0);
  EXPECT_DOUBLE_EQ(Point("2").XWPu, 0);
  EXPECT_EQ(w_->Centring()->Eccentric()->count(), 2);
  EXPECT_EQ(w_->Centring()->CentreList()->count(), 2);

  // "Netzbildeinstellungen": a zoom step that is no number is refused, "2" halves the scale;
  // closing keeps the settings.
  SettingsDialog settings(w_->Settings(), QStringLiteral("1.5"), prompter_);
  double step = 0;
  settings.on_zoom = [&](double z, const QString&) { step = z; };
  KpxSettings kept;
  settings.on_close = [&](const KpxSettings& s) { kept = s; };
  settings.ZoomField()->setText(QStringLiteral("0"));
  emit settings.ZoomField()->editingFinished();
  EXPECT_EQ(step, 0);
  EXPECT_EQ(prompter_.messages.size(), 1u);
  settings.ZoomField()->setText(QStringLiteral("2"));
  emit settings.ZoomField()->editingFinished();
  EXPECT_EQ(step, 0.5);
  settings.ResidualField()->setText(QStringLiteral("2.5"));
  emit settings.ResidualField()->editingFinished();
  settings.accept();
  EXPECT_EQ(kept.ResMF, 2.5);

  // "Legendentext": titles, the switch, and the scale of the field.
  w_->Legend()->Fill(l);
  w_->Legend()->Title(1)->setText(QStringLiteral("Projekt"));
  w_->Legend()->Draw()->setChecked(true);
  w_->Legend()->Apply(l, "5000");
  EXPECT_EQ(l.Legend.Bez1, "Projekt");
  EXPECT_EQ(l.Legend.Masstab, "5000");
  EXPECT_TRUE(l.sw.ShowLegende);
}

TEST_F(Window, PrintingAsksForThePrinterAndKeepsTheView) {
  const fs::path pdf = dir_.Path() / "druck.pdf";
  int asked = 0;
  w_->print_dialog = [&](QPrinter& printer) {
    ++asked;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    return true;
  };
  const double f = w_->List().Faktor;
  const QPoint p1 = At("1");
  w_->List().sw.ShowLegende = true;
  // A scale that is not a whole number from 1 to 10^7: a message, no print dialog.
  w_->ScaleField()->setText(QStringLiteral("0"));
  w_->Print();
  EXPECT_EQ(asked, 0);
  ASSERT_EQ(prompter_.messages.size(), 1u);
  w_->ScaleField()->setText(QStringLiteral("5000"));
  w_->Action(QStringLiteral("Netzbild drucken"))->trigger();
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_GT(fs::file_size(pdf), 0u);
  EXPECT_EQ(prompter_.messages.size(), 1u);
  EXPECT_EQ(w_->List().Faktor, f);
  EXPECT_EQ(At("1"), p1);
  EXPECT_EQ(w_->List().Legend.Masstab, "5000");
}

TEST_F(Window, PrintAreaFrameOutlinesOneSheet) {
  w_->ScaleField()->setText(QStringLiteral("5000"));
  const QImage plain = w_->Picture()->Image().copy();
  w_->Switch(QStringLiteral("Ausgabebereich"))->setChecked(true);
  const QSize frame = PrintAreaFrameFor(w_->Printer(), 5000, 5);
  ASSERT_TRUE(frame.width() > 10 && frame.width() < 600 && frame.height() > 10 && frame.height() < 650);
  const QImage& framed = w_->Picture()->Image();
  int changed = 0;
  for (int y = 0; y < plain.height(); ++y) {
    for (int x = 0; x < plain.width(); ++x) {
      if (framed.pixel(x, y) == plain.pixel(x, y)) continue;
      ++changed;
      const bool on_outline = ((x == 0 || x == frame.width() - 1) && y < frame.height()) ||
                              ((y == 0 || y == frame.height() - 1) && x < frame.width());
      ASSERT_TRUE(on_outline) << x << "," << y;
    }
  }
  EXPECT_GT(changed, frame.width());  // dashed: not every pixel, but most of the outline
  // The frame stays after a pan; a bad scale draws none.
  w_->ScaleField()->setText(QStringLiteral("abc"));
  w_->ShowAll();
  EXPECT_EQ(w_->Picture()->Image(), plain);
}

TEST_F(Window, ResultViewOfAPickedPointOrLine) {
  Mode("Ausgleichungsergebnisse zeigen");
  Click(At("1"), Qt::RightButton);
  EXPECT_EQ(w_->Results()->Caption(), QStringLiteral("Abriss nach der Ausgleichung Punkt 1"));
  EXPECT_EQ(w_->Results()->ProjectDirectory(), dir_.Path());
  Click(QPoint(300, 400), Qt::RightButton);  // the line 3-4
  EXPECT_TRUE(w_->Results()->Caption().startsWith(QStringLiteral("Abriss nach der Ausgleichung P1= ")));
  EXPECT_TRUE(w_->Results()->Caption().contains(QStringLiteral("3")));
  // Choosing a point from the list shows its rows too.
  w_->PointList()->setCurrentIndex(w_->PointList()->findText("2"));
  w_->ShowChosenPoint();
  EXPECT_EQ(w_->Results()->Caption(), QStringLiteral("Abriss nach der Ausgleichung Punkt 2"));
}

TEST_F(Window, HelpOpensTheBundledPage) {
  struct Recorder : desktop::Launcher {
    bool StartDetached(const QString&, const QStringList&, const QString&) override { return false; }
    bool OpenUrl(const QUrl& url) override {
      urls << url;
      return true;
    }
    QList<QUrl> urls;
  } launcher;
  env_.launcher = &launcher;
  env_.doc_dir = LOTA_SOURCE_DIR;
  KpxWindow with_docs(env_);
  with_docs.Action(QStringLiteral("Hilfe"))->trigger();
  ASSERT_EQ(launcher.urls.size(), 1);
  EXPECT_TRUE(launcher.urls[0].toLocalFile().endsWith(QStringLiteral("docs/kpx.md")));
  EXPECT_TRUE(with_docs.Action(QStringLiteral("Hilfe"))->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_F1)));
  // Without the documentation: a message.
  env_.doc_dir.clear();
  KpxWindow without(env_);
  without.Action(QStringLiteral("Hilfe"))->trigger();
  EXPECT_EQ(launcher.urls.size(), 1);
  EXPECT_EQ(prompter_.messages.size(), 1u);
}

TEST_F(Window, MapGridsOnlyForProjectedNetworks) {
  EXPECT_TRUE(w_->Switch(QStringLiteral("TK25"))->isEnabled());  // network type 2
  w_->Switch(QStringLiteral("Kilometerquadrat"))->setChecked(true);
  EXPECT_TRUE(w_->List().sw.ShowKMQ);
  KpxWindow empty(env_);
  EXPECT_FALSE(empty.Switch(QStringLiteral("TK25"))->isEnabled());
  EXPECT_FALSE(empty.Switch(QStringLiteral("Kilometerquadrat"))->isChecked());
}

}  // namespace
}  // namespace lota::kpx
