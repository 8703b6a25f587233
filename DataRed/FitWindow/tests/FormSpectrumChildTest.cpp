/*
 * Drives the complete fitting window with synthetic mouse and key events and reads the results
 * back from its widgets, its session and its pixels. The fixture builds the form around a chart of
 * the two-peak region and opens the edit before showing it. Clicks on the plot panel add peaks;
 * the table, the state list, the boxes over the plot and the buttons then act on them through the
 * session. Two tests grab the drawn widgets and compare single pixels, so they depend on layout
 * and painting being finished, which is why events are processed first.
 */
#include "DataRed/FitWindow/FormSpectrumChild.h"

#include "DataRed/FitWindow/DlgConstraints.h"
#include "DataRed/FitWindow/PeakTableLayout.h"
#include "DataRed/FitWindow/PeakWindow.h"
#include "DataRed/FitWindow/PlotOverlay.h"
#include "DataRed/FitWindow/SpecWndX.h"
#include "DataRed/FitWindow/tests/FitWindowTestSupport.h"
#include "DataRed/PkListClone/UniformRandom.h"
#include "platform/testsupport/TestSupport.h"

#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

namespace {

using fitwindowtest::application;
using fitwindowtest::ScriptedBoxes;
using fitwindowtest::ScriptedDialogs;
using fitwindowtest::TwoPeakRegion;
using fitwindowtest::whenModalShows;

// For a release the button that changed is still named, but no button is held any more, as Qt
// reports it for a real mouse. With Qt::NoButton and a move this makes a plain hover.
void mouseAt(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void clickAt(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    mouseAt(widget, QEvent::MouseButtonPress, at, button);
    mouseAt(widget, QEvent::MouseButtonRelease, at, button);
}

// Events go straight to the edit, so it needs no keyboard focus. Only printable text is sent;
// Enter and Escape are sent by the tests themselves.
void typeIntoEdit(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
    }
}

// The window over points 10..90 of the two-peak region, shown off screen.
struct FormFixture : ::testing::Test {
    ScriptedBoxes boxes;
    std::vector<int32_t> counts = TwoPeakRegion::Counts();
    std::unique_ptr<TFormSpectrumChild> form;
    TSpecWndX* chart = nullptr;

    void SetUp() override {
        application();
        form = std::make_unique<TFormSpectrumChild>();
        form->setWindowTitle("C 1s");
        chart = new TSpecWndX(nullptr, counts, TwoPeakRegion::Npts, TwoPeakRegion::WindowWidth,
                              TwoPeakRegion::LowBe, "C 1s");
        // The chart must be attached before BeginPeakEdit, which needs one to work on.
        form->AttachChart(chart);
        chart->SetView(0, TwoPeakRegion::Npts - 1, 1400, 0, false, false);
        ASSERT_TRUE(form->BeginPeakEdit(10, 90, std::nullopt));
        form->show();
        // Lets pending show, resize and layout events run, so that pixel positions computed by the
        // tests match the window.
        QApplication::processEvents();
    }
    // The form has to go while the scripted dialogs still exist: dialogs is declared after form
    // and would otherwise be destroyed first, although the form may have been given its address.
    void TearDown() override { form.reset(); }

    QPoint plotPoint(double energy, int y = 40) const {
        // Pixels of the chart's model are used directly as positions within the plot panel.
        return QPoint(chart->Model().PixelOfEnergy(energy), y);
    }
    PKFIT::Peak* peak(int i) const { return form->FPklist()->Items(i); }
    QRect cellRect(int row, int code) const {
        const int column = PeakTable::StateColumnOfCode(code);
        // Rows are counted as the session does, with the header as row 0, while the table's model
        // starts at the first peak. Row 1 is therefore model row 0.
        return form->StringGridPkTable->visualRect(
            form->StringGridPkTable->model()->index(row - 1, column));
    }

    // Two peaks, the second's width tied to the first's: the table holds a free ("" for the
    // centres), a fixed ("#" for the shares) and a constrained ("<-") state cell.
    void addTwoPeaksWithATiedWidth() {
        clickAt(chart->PlotPanel(), plotPoint(284.4));
        clickAt(chart->PlotPanel(), plotPoint(288.0));
        // From here on the form asks the scripted dialogs instead of opening real ones; the answer
        // queued next is used up by the one choice below.
        form->SetDialogs(&dialogs);
        dialogs.constraintAnswers.push_back([](TConstraintDialogModel& m) {
            // Peak index 0 is Pk01, and a ratio of 1 makes the second width equal to the first.
            m.MasterPeakIndex = 0;
            m.MasterParamIndex = 1; // "Width"
            m.RatioSelected = true;
            m.RatioText = "1";
            return true;
        });
        form->Session().ApplyStateChoice(2, PeakTable::StateColumnOfCode(PKFIT::ptWidth),
                                         TStateChoice::Constrain);
        ASSERT_EQ(peak(1)->ConstraintState(PKFIT::ptWidth), 2);
        // Without a current cell the table paints no selection or focus over the state pictures.
        form->StringGridPkTable->setCurrentItem(nullptr);
        QApplication::processEvents();
    }

    ScriptedDialogs dialogs;
};

// Finds the smallest rectangle around the pixels the predicate accepts, as a union of one-pixel
// rectangles; it is null when none is accepted. The caller supplies the test because a grabbed
// cell has no transparent pixels and must be compared with its background, whereas a picture can
// be judged by its alpha.
QRect opaqueBounds(const QImage& image, std::function<bool(QPoint)> opaque) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (opaque({x, y}))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST_F(FormFixture, OpensOnTheInstructionsAndAClickShowsTheTable) {
    EXPECT_TRUE(form->PageControl1->isVisible());
    EXPECT_FALSE(form->PanelPkTable->isVisible());
    EXPECT_FALSE(chart->TrackingCursorEnabled());
    clickAt(chart->PlotPanel(), plotPoint(284.4));
    ASSERT_EQ(form->FPklist()->Count(), 1);
    EXPECT_FALSE(form->PageControl1->isVisible());
    EXPECT_TRUE(form->PanelPkTable->isVisible());
    // Unlike the session's RowCount, the table widget does not count its header, so one peak is
    // one row.
    EXPECT_EQ(form->StringGridPkTable->rowCount(), 1);
    EXPECT_EQ(form->StringGridPkTable->item(0, 1)->text(), "Pk01");
    EXPECT_EQ(form->StringGridPkTable->item(0, 10)->text(), "#");
    EXPECT_EQ(form->StringGridPkTable->horizontalHeaderItem(3)->text(), "Center");
    EXPECT_EQ(form->StringGridPkTable->columnWidth(2), 26);
    PeakWindow* box = form->BoxOf(peak(0));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    const TBoxRect rule = form->Session().PeakBoxRect(*peak(0));
    // The box must lie exactly where the session's rule puts it; the window adds no offset of its
    // own.
    EXPECT_EQ(box->geometry(), QRect(rule.Left, rule.Top, rule.Width, rule.Height));
    EXPECT_EQ(box->toolTip(), "Pk01");
}

TEST_F(FormFixture, DraggedBoxMovesItsPeakAndStandsOnTheBackground) {
    clickAt(chart->PlotPanel(), plotPoint(284.4));
    PKFIT::Peak* p = peak(0);
    PeakWindow* box = form->BoxOf(p);
    const double before = p->Mean();
    // Starting in the middle keeps the press clear of the box's edges.
    const QPoint inside(box->width() / 2, box->height() / 2);
    mouseAt(box, QEvent::MouseButtonPress, inside, Qt::LeftButton);
    mouseAt(box, QEvent::MouseMove, inside + QPoint(-60, -30), Qt::LeftButton);
    // While the button is down an outline is drawn on the overlay, and it is removed on release.
    EXPECT_TRUE(chart->Overlay()->Outline().has_value());
    mouseAt(box, QEvent::MouseButtonRelease, inside + QPoint(-60, -30), Qt::LeftButton);
    EXPECT_FALSE(chart->Overlay()->Outline().has_value());
    EXPECT_GT(p->Mean(), before); // to the left is higher binding energy
    const TBoxRect placed{box->x(), box->y(), box->width(), box->height()};
    // A box that already obeys the rule comes back unchanged, so equality shows that the release
    // placed it on the background.
    EXPECT_EQ(form->Session().ConstrainBoxPosition(placed), placed);
    EXPECT_EQ(form->StringGridPkTable->item(0, 3)->text().toStdString(),
              form->Session().RowTexts(1)[3]);
}

TEST_F(FormFixture, CellEditorAppliesOnEnterAndEscapeKeepsTheValue) {
    clickAt(chart->PlotPanel(), plotPoint(284.4));
    // The arguments are column, then row: the width cell of the first peak.
    form->StringGridPkTableSelectCell(5, 1);
    ASSERT_TRUE(form->InputEditor->isVisible());
    EXPECT_EQ(form->InputEditor->text(), "1.10");
    typeIntoEdit(form->InputEditor, "2.5");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form->InputEditor, &enter);
    EXPECT_FALSE(form->InputEditor->isVisible());
    EXPECT_DOUBLE_EQ(peak(0)->Width(), 2.5);
    EXPECT_EQ(form->StringGridPkTable->item(0, 5)->text(), "2.50");

    // The first edit left 2.5, so a stray 9 would show that Escape had applied the text.
    form->StringGridPkTableSelectCell(5, 1);
    typeIntoEdit(form->InputEditor, "9");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(form->InputEditor, &escape);
    EXPECT_DOUBLE_EQ(peak(0)->Width(), 2.5);
    EXPECT_TRUE(boxes.texts().empty());
}

TEST_F(FormFixture, AddTiedPeaksFitAndSaveWithAPictureOfTheWindow) {
    PKFIT::ResetRandomGenerator();
    // The clicks miss the true centres by 0.2 and 0.3 eV, leaving the fit something to correct.
    clickAt(chart->PlotPanel(), plotPoint(284.3));
    clickAt(chart->PlotPanel(), plotPoint(288.3));
    ASSERT_EQ(form->FPklist()->Count(), 2);

    // Tie the second peak's width to the first's through the state list and the dialog.
    form->StringGridPkTableSelectCell(4, 2);
    ASSERT_TRUE(form->ListBoxCns->isVisible());
    // Armed before the list is clicked, because that click opens the dialog and does not return
    // until it is closed.
    whenModalShows<TDlgConstraints>([](TDlgConstraints& d) {
        EXPECT_EQ(d.CBMasterPeak->currentText(), "Pk01");
        EXPECT_EQ(d.CBMasterParam->currentText(), "Width");
        // Typing into the ratio field also selects the ratio option, so no radio button needs a
        // click.
        typeIntoEdit(d.EditRatio, "1");
        d.ButtonOK->click();
    });
    QListWidget* list = form->ListBoxCns;
    const QPoint constrain = list->visualItemRect(list->item(2)).center();
    // Mouse events for an item view go to its viewport, and visualItemRect is given in the same
    // coordinates.
    clickAt(list->viewport(), constrain);
    EXPECT_FALSE(list->isVisible());
    EXPECT_EQ(peak(1)->ConstraintState(PKFIT::ptWidth), 2);
    EXPECT_EQ(form->StringGridPkTable->item(1, 4)->text(), "<-");

    form->ButtonFit->click();
    EXPECT_TRUE(boxes.texts().empty());
    EXPECT_EQ(form->Session().State(), TFitWindowState::DisplayingPeaks);
    EXPECT_TRUE(form->RBDisplayMode->isChecked());
    EXPECT_FALSE(form->StringGridPkTable->isEnabled());
    EXPECT_TRUE(form->HintBox->text().startsWith("Chi square was "));
    EXPECT_NEAR(peak(0)->Mean(), 284.5, 0.3);
    EXPECT_NEAR(peak(1)->Mean(), 288.0, 0.3);
    // Exact equality is asked for: with a ratio of 1 the tied width is derived from the first and
    // not fitted on its own.
    EXPECT_DOUBLE_EQ(peak(1)->Width(), peak(0)->Width());
    EXPECT_FALSE(form->BoxOf(peak(0))->isVisible());

    // The picture shows the counts: the spectrum's polyline is drawn in black.
    QApplication::processEvents();
    const QImage image = form->grab().toImage();
    testsupport::TempDir dir;
    const auto png = dir / "fitwindow.png";
    ASSERT_TRUE(image.save(QString::fromStdString(png.string())));
    // The checks read the file back, so they cover the saved picture and not only the one in
    // memory.
    const QImage saved(QString::fromStdString(png.string()));
    ASSERT_FALSE(saved.isNull());
    std::set<QRgb> colours;
    for (int y = 0; y < saved.height(); y += 3)
        for (int x = 0; x < saved.width(); x += 3)
            colours.insert(saved.pixel(x, y));
    // A blank or half-painted window would show just a few colours; sampling every third pixel is
    // enough to tell.
    EXPECT_GT(colours.size(), 8u);
    // Outside the fit range only the counts are drawn; inside, the peak sum covers them.
    const TSpecChartModel& model = chart->Model();
    // Model positions are relative to the plot panel, so its place within the form is added.
    // Widget coordinates serve as image pixels here, which holds at a device pixel ratio of 1.
    const QPoint origin = chart->PlotPanel()->mapTo(form.get(), QPoint(0, 0));
    auto pixelAt = [&](int column, int i) {
        return saved.pixel(origin +
                           QPoint(model.XOfIndex(i), model.YOfCount(model.CountAt(column, i))));
    };
    int dark = 0;
    for (int i = 0; i < TwoPeakRegion::Npts; ++i) {
        if ((i < 10 || i > 90) && qGray(pixelAt(0, i)) < 80)
            ++dark;
    }
    // Points 0 to 9 and 91 to 100 make 20 candidates; two may miss because of how the line is
    // drawn.
    EXPECT_GE(dark, 18);
    // Inside, the peak sum (yellow) or a peak curve drawn over it marks every point.
    const QColor peakColour = form->palette().color(QPalette::Active, QPalette::Highlight);
    int curves = 0;
    for (int i = 15; i <= 85; i += 5) {
        const QColor c(pixelAt(form->Session().PeakSumColumn(), i));
        const bool yellow = c.red() > 200 && c.green() > 200 && c.blue() < 100;
        if (yellow || c == peakColour)
            ++curves;
    }
    // Points 15 to 85 in steps of 5 are 15 samples, of which two may fail the colour test.
    EXPECT_GE(curves, 13);
    // Setting FITWINDOW_KEEP_PNG to a path writes a further copy there for viewing by eye.
    if (const char* keep = std::getenv("FITWINDOW_KEEP_PNG"))
        image.save(keep);

    form->BtnSaveFit->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(FormFixture, EditModeAfterDisplayShowsTheBoxesAgain) {
    clickAt(chart->PlotPanel(), plotPoint(284.4));
    // Display mode is chosen here by its radio button, without a fit, and must hide the boxes in
    // the same way.
    form->RBDisplayMode->click();
    EXPECT_EQ(form->Session().State(), TFitWindowState::DisplayingPeaks);
    EXPECT_FALSE(form->BoxOf(peak(0))->isVisible());
    clickAt(chart->PlotPanel(), plotPoint(288.0)); // adds nothing while displaying
    EXPECT_EQ(form->FPklist()->Count(), 1);
    form->RBEditMode->click();
    EXPECT_EQ(form->Session().State(), TFitWindowState::EditingPeaks);
    EXPECT_TRUE(form->BoxOf(peak(0))->isVisible());
    EXPECT_TRUE(form->StringGridPkTable->isEnabled());
}

TEST_F(FormFixture, DeleteRowFromTheTableMenuRemovesThePeakAndItsBox) {
    clickAt(chart->PlotPanel(), plotPoint(284.4));
    clickAt(chart->PlotPanel(), plotPoint(288.0));
    PKFIT::Peak* first = peak(0);
    // The menu is not opened; emitting the signal alone makes the form prepare its entries, among
    // them the text with the peak's name. It must come before the text is read.
    emit form->PkTablePopup->aboutToShow();
    EXPECT_EQ(form->DeleteRow1->text(), "Delete peak Pk01");
    form->DeleteRow1->trigger();
    ASSERT_EQ(form->FPklist()->Count(), 1);
    // The peak is gone by now, so first serves the test only as a lookup key.
    EXPECT_EQ(form->BoxOf(first), nullptr);
    EXPECT_EQ(form->StringGridPkTable->rowCount(), 1);
    // The remaining peak moves up to the first row but keeps its name.
    EXPECT_EQ(form->StringGridPkTable->item(0, 1)->text(), "Pk02");
    EXPECT_EQ(form->ConstrainAllItems.at(PKFIT::ptWidth)->data().toInt(), 3);
}

TEST_F(FormFixture, StateCellsAreDrawnAsTheirPicturesOnly) {
    addTwoPeaksWithATiedWidth();
    struct Case {
        int row;
        int code;
        const char* text;
        QLabel* picture;
    };
    // One row for each kind of state: free, fixed and tied. The text is still stored in the cell,
    // but only the picture may be painted.
    const Case cases[] = {{1, PKFIT::ptMean, "", form->ImgUnlock},
                          {1, PKFIT::ptGauss, "#", form->ImgLock},
                          {2, PKFIT::ptWidth, "<-", form->ImgConstrain}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QRect cell = cellRect(c.row, c.code);
        ASSERT_EQ(form->StringGridPkTable->itemAt(cell.center())->text(), c.text);
        // The cell without its grid lines, and the picture it should show.
        const QImage shown = form->StringGridPkTable->viewport()
                                 ->grab(cell.adjusted(0, 0, -1, -1))
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        const QImage picture = c.picture->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        // The corner pixel is taken as background, so the picture must not reach into that corner.
        const QRgb background = shown.pixel(0, 0);
        const QRect drawn =
            opaqueBounds(shown, [&](QPoint p) { return shown.pixel(p) != background; });
        const QRect expected =
            opaqueBounds(picture, [&](QPoint p) { return qAlpha(picture.pixel(p)) != 0; });
        // Text painted beside the picture would widen the area that differs from the background,
        // so equal sizes rule it out.
        ASSERT_EQ(drawn.width(), expected.width()) << "something besides the picture is drawn";
        ASSERT_EQ(drawn.height(), expected.height()) << "something besides the picture is drawn";
        // Maps a position in the picture to its position in the grabbed cell.
        const QPoint offset = drawn.topLeft() - expected.topLeft();
        // The sum is the left margin minus the right one, so 2 allows the picture to be one pixel
        // off centre. A picture 16 wide in a cell 25 wide, say, passes at offset 4 (-1) or 5 (1)
        // but not at 3 (-3) or 6 (3).
        EXPECT_LE(std::abs(2 * offset.x() + picture.width() - shown.width()), 2) << "not centred";
        EXPECT_LE(std::abs(2 * offset.y() + picture.height() - shown.height()), 2) << "not centred";
        int mismatches = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb want = picture.pixel(x, y);
                const QPoint at = QPoint(x, y) + offset;
                if (!shown.rect().contains(at))
                    continue;
                // Clear pixels must show the background and solid ones their exact colour. Partly
                // transparent pixels are left out, as their colour is a blend with what lies
                // beneath.
                if (qAlpha(want) == 0 && shown.pixel(at) != background)
                    ++mismatches;
                if (qAlpha(want) == 255 && shown.pixel(at) != want)
                    ++mismatches;
            }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST_F(FormFixture, StateCellDescriptionReachesTheHintBox) {
    addTwoPeaksWithATiedWidth();
    struct Case {
        int row;
        int code;
        const char* description;
    };
    const Case cases[] = {{1, PKFIT::ptMean, "Free"},
                          {1, PKFIT::ptGauss, "Fixed"},
                          {2, PKFIT::ptWidth, "=Pk01!Width*1"},
                          {2, PKFIT::ptHeight, "Free"}};
    QWidget* viewport = form->StringGridPkTable->viewport();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // Resetting the text before each step keeps a description left by the previous step from
        // passing as the new one.
        form->HintBox->setText("Hints go here");
        // A move without a button is a hover; it goes to the viewport, where the table receives
        // its mouse events.
        mouseAt(viewport, QEvent::MouseMove, cellRect(c.row, c.code).center(), Qt::NoButton);
        EXPECT_EQ(form->HintBox->text().toStdString(), c.description) << "hovering";

        form->HintBox->setText("Hints go here");
        form->StringGridPkTableSelectCell(PeakTable::StateColumnOfCode(c.code), c.row);
        EXPECT_EQ(form->HintBox->text().toStdString(), c.description) << "choosing the cell";
        // Confirming the preselected entry closes the choice without changing the state, which the
        // two checks after the loop confirm. The one scripted constraint answer is already used
        // up, so a further request would be declined.
        form->ListBoxCnsChange(); // keeps the state the list preselected
    }
    EXPECT_EQ(peak(1)->ConstraintState(PKFIT::ptWidth), 2);
    EXPECT_EQ(peak(0)->ConstraintState(PKFIT::ptGauss), 1);
}

TEST_F(FormFixture, EveryColumnHeaderFitsItsColumn) {
    clickAt(chart->PlotPanel(), plotPoint(284.4));
    QHeaderView* header = form->StringGridPkTable->horizontalHeader();
    // The style adds this margin on both sides of a header's text, hence the factor of two below.
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    for (int c = 0; c < PeakTable::ColumnCount; ++c) {
        const QString text = PeakTable::HeaderText(c);
        const int width = form->StringGridPkTable->columnWidth(c);
        // State columns have a fixed width for their picture, so their header text is not
        // measured.
        if (PeakTable::IsStateColumn(c)) {
            EXPECT_EQ(width, PeakTable::StateColumnWidth) << c;
            continue;
        }
        EXPECT_GE(width, PeakTable::ColumnWidth) << c;
        EXPECT_GE(width, header->fontMetrics().horizontalAdvance(text) + 2 * margin)
            << text.toStdString();
    }
}

} // namespace
