// Windows measured on the screens of a front desk: the search and lookup dialogs open wide
// enough for their lists on a 1280 x 800 screen, and the planning board's period shows whole
// dates in a main window left at 1024 pixels.
#include "BuchungFixture.h"
#include "BuchungForm.h"
#include "BuchungSuche.h"
#include "CheckIn.h"
#include "Controls.h"
#include "FrontDeskDriver.h"
#include "GastSuche.h"
#include "ColumnsCut.h"
#include "KndSuche.h"
#include "LookupDlg.h"
#include "ShotWindow.h"
#include "StammSuche.h"
#include "UserVerw.h"
#include "WhenShown.h"

#include "DBGrid.h"
#include "DateTime.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

#include <functional>
#include <memory>

namespace {

const testing_support::TestScreen screen(1280, 800);

class BildschirmTest : public FrontDeskFixture {
protected:
    void SetUp() override
    {
        FrontDeskFixture::SetUp();
        if (HasFatalFailure())
            return;
        SetNowProvider([] { return EncodeDateTime(2026, 12, 9, 12, 0, 0, 0); });
    }
    void TearDown() override
    {
        SetNowProvider(nullptr);
        FrontDeskFixture::TearDown();
    }
};

// A search or lookup dialog: how it is made, and what it does before its list is looked at.
struct Dialog {
    const char* name;
    std::function<QDialog*()> create;
    std::function<void(QDialog*)> fill;   // after showing: a search, where the list needs one
};

} // namespace

// Every column of the list shows with its whole title, without scrolling sideways, over rows
// as long as a front desk types them.
TEST_F(BildschirmTest, SearchAndLookupDialogsOpenWideEnoughForTheirLists)
{
    ASSERT_EQ(QGuiApplication::primaryScreen()->geometry().size(), QSize(1280, 800));
    exec(dir, [](TDatabase& db) {
        db.ExecSQL("update \"KUNDE.DB\" set \"Vorname\" = 'Claudia-Charlotte', \"Suchbegriff\" = 'MÜLLERLÜDENSCHEIDT', "
                   "\"Strasse\" = 'Hauptstraße', \"Hausnr.\" = '117a', \"Plz.\" = '80331', \"Ort\" = 'München', "
                   "\"Name\" = 'Müller-Lüdenscheidt'");
        db.ExecSQL("insert into \"RANSCHR.DB\" (\"Nummer\", \"Name1\", \"Suchbegriff\", \"Ort\", \"Plz.\", \"Strasse\") "
                   "values (1, 'Hotelgesellschaft Süd GmbH & Co. KG', 'HOTELGESELLSCHAFT', 'Garmisch-Partenkirchen', "
                   "'82467', 'Am Kurpark 12')");
        db.ExecSQL("update \"ZIMMER.DB\" set \"Normalpreis\" = 1234.5, \"Saisonpreis\" = 1399, "
                   "\"Normalpreis p.P.\" = 617.25, \"Saisonpreis p.P.\" = 699.5, \"Etage\" = 12");
        db.ExecSQL("update \"Stdleist.DB\" set \"Normalpreis\" = 18.5, \"Saisonpreis\" = 21");
        db.ExecSQL("update \"Zusleist.DB\" set \"Normalpreis\" = 4.5, \"Saisonpreis\" = 5");
        db.ExecSQL("update \"BUCHUNG.DB\" set \"Bemerkung\" = 'Anreise mit dem Zug, Abholung am Bahnhof erwünscht'");
    });
    const int buchNr = newBuchung(1);
    addBelegung(101, At(8, 12, 14), At(12, 12, 10));
    addGast("Müller-Lüdenscheidt");
    ASSERT_GT(buchNr, 0);

    // the searches open their tables as their routines do, which lists every row
    const auto opened = [](auto* dlg) {
        dlg->OpenTable();
        return dlg;
    };
    const Dialog dialogs[] = {
        {"Kunde suchen", [&] { return opened(new TdlgKndSuche(nullptr)); }, {}},
        {"Rechnungsanschrift suchen", [&] { return opened(new TdlgRAnschrSuche(nullptr)); }, {}},
        {"Zimmer suchen", [&] { return opened(new TdlgZimmerSuche(nullptr)); }, {}},
        {"Standardleistung suchen", [&] { return opened(new TdlgStdLeistSuche(nullptr)); }, {}},
        {"Zusatzleistung suchen", [&] { return opened(new TdlgZusLeistSuche(nullptr)); }, {}},
        {"Länder", [] { return new TDlgLand(nullptr); }, {}},
        {"Anreden", [] { return new TDlgAnreden(nullptr); }, {}},
        {"Zimmerkategorien", [] { return new TdlgZimmTyp(nullptr); }, {}},
        {"Leistungskategorien", [] { return new TDlgLeistTyp(nullptr); }, {}},
        {"Kreditkarten", [] { return new TDlgKredBank(nullptr); }, {}},
        {"Buchung suchen", [] { return new TdlgBuchungSuche(nullptr); }, {}},
        {"Gast suchen", [] { return new TdlgGastSuche(nullptr, true); },
         [](QDialog* dlg) {
             ctl<QLineEdit>(dlg, "edDatum")->setText("09.12.2026");
             QTest::mouseClick(ctl<QPushButton>(dlg, "pbSuchen"), Qt::LeftButton);
         }},
    };
    for (const Dialog& d : dialogs) {
        SCOPED_TRACE(d.name);
        std::unique_ptr<QDialog> dlg(d.create());
        dlg->show();
        QApplication::processEvents();
        if (d.fill)
            d.fill(dlg.get());
        QApplication::processEvents();
        EXPECT_EQ(dlg->windowTitle(), QString::fromUtf8(d.name));
        auto* grid = ctl<TDBGrid>(dlg.get(), "DBGrid1");
        EXPECT_GT(grid->model()->rowCount(), 0);
        EXPECT_EQ(testing_support::ColumnsCut(grid), QString());
        EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(dlg->frameGeometry()))
            << dlg->frameGeometry().width() << "x" << dlg->frameGeometry().height();
        ShotWindow(dlg.get(), QString("suche-%1.png").arg(d.name).toUtf8().constData());
    }
}

// A main window at its default 1024 pixels leaves the board 910 pixels of its window area: the
// board fits there, so nothing in it is squeezed, and the period's two date fields show a
// whole date.
TEST_F(BildschirmTest, BoardPeriodShowsWholeDatesInANarrowMainWindow)
{
    QMdiArea area;
    area.resize(910, 645);
    auto* board = new TfrmBuchung(nullptr);
    QMdiSubWindow* sub = area.addSubWindow(board);
    area.show();
    sub->showMaximized();
    QApplication::processEvents();
    EXPECT_LE(sub->width(), area.viewport()->width());
    EXPECT_LE(board->minimumSizeHint().width(), board->width());
    for (const char* name : {"vonEdit", "bisEdit"}) {
        auto* edit = ctl<QLineEdit>(board, name);
        const QString text = edit->text();
        EXPECT_EQ(text.size(), 10) << name << " " << text.toStdString();
        // the room the edit leaves its text: its contents without frame, text margins and the
        // two pixels each side that every line edit keeps
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                                   .marginsRemoved(edit->textMargins());
        EXPECT_GE(contents.width() - 4, edit->fontMetrics().horizontalAdvance(text))
            << name << " " << edit->width() << " wide";
    }
    ShotWindow(sub, "belegungsplan-1024.png");
}

// The check-in dialog of a booking opens within the 1280 x 800 screen, its two lists side by
// side with every column whole.
TEST_F(BildschirmTest, CheckInOpensWithinTheScreenWithWholeLists)
{
    newBuchung(1);
    addBelegung(101, At(9, 12, 14), At(12, 12, 10));
    addGast("Müller-Lüdenscheidt");
    bool shown = false;
    testing_support::ExpectModalWindows expected;
    testing_support::WhenShown<TdlgCheckIn>([&shown](TdlgCheckIn* dlg) {
        QApplication::processEvents();
        shown = true;
        EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(dlg->frameGeometry()))
            << dlg->frameGeometry().x() << "," << dlg->frameGeometry().y() << " " << dlg->frameGeometry().width()
            << "x" << dlg->frameGeometry().height();
        for (const char* grid : {"grdWohnt", "grdBelegung"})
            EXPECT_EQ(testing_support::ColumnsCut(ctl<TDBGrid>(dlg, grid)), QString()) << grid;
        ShotWindow(dlg, "check-in-1280.png");
        dlg->reject();
    });
    ShowCheckIn(nullptr, B->tbBuchung, 101);
    EXPECT_TRUE(shown);
}
