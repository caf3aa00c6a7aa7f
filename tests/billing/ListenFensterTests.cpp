// The list windows on the offscreen platform: period, filters and orders through their
// controls, the print run into the shipped report templates, and the export.
#include "BelegListe.h"
#include "CheckInOutListe.h"
#include "GaesteListe.h"
#include "LeistungsListe.h"
#include "ListenFixture.h"

#include "Controls.h"
#include "DBGrid.h"
#include "Datenbank.h"
#include "DruckManager.h"
#include "ExportDlg.h"
#include "GetZeitraumDlg.h"
#include "Exceptions.h"
#include "Mwst.h"
#include "QStringPrint.h"
#include "ReportJob.h"
#include "ShotWindow.h"
#include "TestSupport.h"
#include "WhenShown.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMap>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using testing_support::ScriptedMessages;
using testing_support::WhenShown;

namespace {

// Clicks near the left edge, where a radio button's or check box's indicator is.
void click(QWidget* w, const char* name)
{
    auto* b = ctl<QAbstractButton>(w, name);
    // QTest::mouseClick sends a press and a release at that point, so the button toggles and emits
    // clicked as under a real click, which setChecked alone would not do.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
}

void typeText(QWidget* w, const char* name, const QString& text)
{
    auto* e = ctl<QLineEdit>(w, name);
    // setText emits no editingFinished, so the signal is raised by hand below; the window then
    // reacts as when the user leaves the edit, also for an empty text.
    e->setText(text);
    emit e->editingFinished();
}

// Chooses an entry of a sort box as the user does, also the entry it already shows.
void choose(QWidget* w, const char* box, const QString& text)
{
    auto* b = ctl<QComboBox>(w, box);
    const int at = b->findText(text);
    // An ASSERT in a void helper ends only this helper: the test goes on with the failure recorded
    // and the box's index unchanged.
    ASSERT_GE(at, 0) << text.toStdString();
    b->setCurrentIndex(at);
    // setCurrentIndex signals a change only when the index moves; activated is emitted here so a
    // window that reacts to activated also reorders when the entry was already current.
    emit b->activated(at);
}

// The cells of the grid under the given column titles, "|"-joined per row.
QStringList gridRows(QWidget* w, const char* grid, const QStringList& titles)
{
    QAbstractItemModel* m = ctl<TDBGrid>(w, grid)->model();
    QList<int> cols;
    for (const QString& t : titles) {
        // A title that matches several headers maps to the last of them; one that matches none
        // keeps -1, fails the expectation and, through an invalid index, gives an empty cell in
        // every row.
        int found = -1;
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == t)
                found = c;
        EXPECT_GE(found, 0) << t.toStdString();
        cols << found;
    }
    QStringList out;
    // Example: titles {"Zimmer-Nr.", "Name"} on the first occupancy give the row "101|Albers"; an
    // empty model gives an empty list.
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c : cols)
            cells << m->index(r, c).data().toString();
        out << cells.join('|');
    }
    return out;
}

// Runs the report chooser's part: the shipped template of the type, laid out; its texts.
class ReportCapture {
public:
    ReportCapture()
    {
        // The hook takes the place of the report chooser for every print run while this object
        // lives; it captures this, so the destructor must clear it before the collected lists go
        // away.
        TDMDruck::ShowReportDialog() = [this](const QString& type, const QString&, const QString&, const QString&,
                                              ReportJob& LL) {
            types << type;
            QString file = type;
            // Template files carry no umlaut: the type "Gästeliste" is loaded from
            // "Gaesteliste.lst" under HOTEL_REPORTS_DIR.
            file.replace(QString::fromUtf8("ä"), "ae");
            LL.load(QStringLiteral(HOTEL_REPORTS_DIR "/") + file + ".lst");
            const ReportDocument doc = LL.run();
            pages = doc.pageCount();
            // Each run replaces the collected texts and the page count, while types grows: after
            // two prints types holds both names but texts only the second report's.
            texts.clear();
            for (const ReportPage& p : doc.pages)
                for (const ReportDrawItem& item : p.items)
                    if (item.kind == ReportDrawItem::Kind::Text)
                        texts << item.text;
            // With HOTEL_SHOTS set, each laid-out report is also written there as a PDF named
            // after its template; without it nothing is written.
            const QString shots = qEnvironmentVariable("HOTEL_SHOTS");
            if (!shots.isEmpty())
                doc.writePdf(QDir(shots).filePath(file + ".pdf"));
        };
    }
    // Clearing the hook keeps later print runs from calling into a destroyed capture.
    ~ReportCapture() { TDMDruck::ShowReportDialog() = nullptr; }

    QStringList types;
    QStringList texts;
    int pages = 0;
};

class ListenFensterTest : public ListenFixture {
public:
    void SetUp() override
    {
        ListenFixture::SetUp();
        // After a fatal failure in the base set-up there is no database to fill, so neither the
        // print module nor the occupancies are made.
        if (HasFatalFailure())
            return;
        druck = std::make_unique<TDMDruck>(nullptr);
        // Every test of this class starts from the seven occupancies around the period 10 to 12
        // May.
        periodRows();
    }
    void TearDown() override
    {
        // The print module goes before the base tear-down, and DMDruck is reset so no later test
        // sees a value left by this one.
        druck.reset();
        DMDruck = nullptr;
        ListenFixture::TearDown();
    }

    // The period 10 to 12 May through the period dialog.
    static void choosePeriod(QWidget* w, const char* button)
    {
        testing_support::ExpectModalWindows expected;
        // The handler is registered before the click, because the click opens the modal dialog and
        // returns only after the handler has filled both dates and pressed OK.
        WhenShown<TdlgGetZeitraum>([](TdlgGetZeitraum* dlg) {
            ctl<QLineEdit>(dlg, "edVon")->setText("10.05.2026");
            ctl<QLineEdit>(dlg, "edBis")->setText("12.05.2026");
            click(dlg, "pbOk");
        });
        click(w, button);
    }

    std::unique_ptr<TDMDruck> druck;
};

TEST_F(ListenFensterTest, OccupancyListThroughItsControls)
{
    TfrmBelegListe w;
    w.show();
    EXPECT_EQ(w.windowTitle(), QString("Belegungsliste"));
    // Before any period is chosen the window shows today, in the short date format.
    EXPECT_EQ(ctl<QLineEdit>(&w, "edDatumVon")->text(), FormatDateTime("ddddd", Date()));
    EXPECT_EQ(ctl<QComboBox>(&w, "cbIndex")->itemText(0), QString("Buch-Nr. Zimmer-Nr."));
    EXPECT_EQ(ctl<QComboBox>(&w, "cbIndex")->currentIndex(), 0);

    choosePeriod(&w, "btnZeitraum");
    EXPECT_EQ(ctl<QLineEdit>(&w, "edDatumVon")->text(), QString("10.05.2026"));
    EXPECT_EQ(ctl<QLineEdit>(&w, "edDatumBis")->text(), QString("12.05.2026"));
    const QStringList titles{"Zimmer-Nr.", "Name", "Belegt von", "Checked-In", "Checked-Out"};
    // opened on rooms by departure
    EXPECT_EQ(gridRows(&w, "DBGrid1", titles),
              (QStringList{"101|Albers|09.05.2026 14:00|Ja|Ja", "102|Albers|11.05.2026 14:00|Ja|Nein",
                           "104|Brandt|10.05.2026 00:00|Nein|", "104|Brandt|12.05.2026 18:00|Ja|"}));
    ShotWindow(&w, "belegungsliste.png");

    // The steps act on one window in turn, so each keeps the state left by the ones before: the
    // room filter is switched on while the full list is chosen, and the last step switches it off
    // again.
    const struct {
        const char* control;
        const char* von;
        const char* bis;
        QStringList rooms;
    } steps[] = {
        {"rbEingecheckt", nullptr, nullptr, {"101", "102", "104"}},
        {"rbAusgecheckt", nullptr, nullptr, {"101"}},
        {"rbReserviert", nullptr, nullptr, {"104"}},
        {"rbVollstaendig", nullptr, nullptr, {"101", "102", "104", "104"}},
        {"cbZimmerFiltern", nullptr, nullptr, {}}, // both edits empty: rooms 0 to 0
        {nullptr, "102", "", {}},
        {nullptr, "102", "104", {"102", "104", "104"}},
        {"cbZimmerFiltern", nullptr, nullptr, {"101", "102", "104", "104"}},
    };
    // Example: with the filter on, rooms "102" to "" give no rows, since the empty edit counts as
    // 0, while 102 to 104 keep rooms 102, 104 and 104 and drop 101.
    for (const auto& s : steps) {
        if (s.control)
            click(&w, s.control);
        if (s.von) {
            typeText(&w, "edZimmerVon", s.von);
            typeText(&w, "edZimmerBis", s.bis);
        }
        // The failure message names the control clicked or, for a typed range, its lower room.
        EXPECT_EQ(gridRows(&w, "DBGrid1", {"Zimmer-Nr."}), s.rooms) << (s.control ? s.control : s.von);
    }

    // the first entry orders by booking
    choose(&w, "cbIndex", "Buch-Nr. Zimmer-Nr.");
    EXPECT_EQ(gridRows(&w, "DBGrid1", {"Buch-Nr."}), (QStringList{"1", "3", "6", "7"}));
    // By departure the bookings run 1 (10.05. 10:00), 6 (12.05. 10:00), 7 (13.05. 00:00) and 3
    // (14.05. 10:00).
    choose(&w, "cbIndex", "Belegt_bis");
    EXPECT_EQ(gridRows(&w, "DBGrid1", {"Buch-Nr."}), (QStringList{"1", "6", "7", "3"}));
}

TEST_F(ListenFensterTest, PrintedListsAndTheEmptyList)
{
    // For each list the expected texts are a few that only its filled report can hold; they are
    // looked for as parts of the joined text items.
    const struct {
        const char* kind;
        const char* report;
        QStringList shown;
    } cases[] = {
        {"Belegung", "Belegungsliste", {"Belegungsliste", "Zeitraum: 10.05.2026 bis 12.05.2026", "Albers", "Brandt",
                                        "09.05.2026 14:00", "12.05.2026 18:00"}},
        {"Gaeste", "Gästeliste", {"Gästeliste", "Albers", "Anna", "Gast3", "Gast6", "Gast7"}},
        {"CheckIn", "Check-In-Liste", {"Check-In-Liste", "Gast3", "Gast6", "Gast7", "12.05.2026 18:00"}},
        {"CheckOut", "Check-Out-Liste", {"Check-Out-Liste", "Albers; Anna", "Gast4", "Gast6"}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TfrmListe> w;
        const QString kind = c.kind;
        // Any kind other than the first three names opens the check-out list.
        if (kind == "Belegung")
            w = std::make_unique<TfrmBelegListe>();
        else if (kind == "Gaeste")
            w = std::make_unique<TfrmGaesteListe>();
        else if (kind == "CheckIn")
            w = std::make_unique<TfrmCheckInListe>();
        else
            w = std::make_unique<TfrmCheckOutListe>();
        w->show();
        {
            // today nothing is booked
            ScriptedMessages messages;
            // The single OK answers the "Keine Daten vorhanden." message; no report type may be
            // captured, so no template is loaded.
            messages.Answer(mrOk);
            ReportCapture capture;
            click(w.get(), "btnDrucken");
            EXPECT_EQ(messages.Texts(), QStringList{"Keine Daten vorhanden."}) << c.kind;
            EXPECT_TRUE(capture.types.isEmpty());
        }
        choosePeriod(w.get(), "btnZeitraum");
        auto* grid = ctl<TDBGrid>(w.get(), "DBGrid1");
        // A row other than the first is made current, so the check after printing shows that the
        // window puts the cursor back.
        grid->setCurrentIndex(grid->model()->index(1, 0));
        ReportCapture capture;
        click(w.get(), "btnDrucken");
        // One print gives exactly one report type and a one-page document.
        EXPECT_EQ(capture.types, QStringList{c.report});
        EXPECT_EQ(capture.pages, 1);
        for (const QString& text : c.shown)
            EXPECT_TRUE(capture.texts.join('\n').contains(text)) << c.kind << ": " << text.toStdString() << "\n"
                                                                 << capture.texts.join(" / ").toStdString();
        // back on the row that was current
        EXPECT_EQ(grid->currentIndex().row(), 1) << c.kind;
        // Screenshot names follow the kind, e.g. "gedruckt-checkin.png".
        ShotWindow(w.get(), ("gedruckt-" + kind.toLower() + ".png").toLatin1().constData());
    }
}

TEST_F(ListenFensterTest, ArrivalListShowsTheGuestsOfTheCurrentOccupancy)
{
    TfrmCheckOutListe w;
    w.show();
    EXPECT_EQ(w.windowTitle(), QString("Check-Out-Liste"));
    EXPECT_EQ(ctl<QComboBox>(&w, "cbIndex")->itemText(0), QString("Buch-Nr. Knd-Nr. Zimmer-Nr."));
    choosePeriod(&w, "btnZeitraum");
    // The departures from 00:00 of the 10th up to 00:00 of the 13th: bookings 1, 4, 6 and 7, in
    // booking order.
    EXPECT_EQ(gridRows(&w, "DBGrid1", {"Buch-Nr.", "Zimmer-Nr.", "Belegt bis", "Kundenname"}),
              (QStringList{"1|101|10.05.2026 10:00|Albers", "4|102|10.05.2026 00:00|Albers", "6|104|12.05.2026 10:00|Brandt",
                           "7|102|13.05.2026 00:00|Albers"}));
    // The second grid shows the guests of the current occupancy; the first row is booking 1, whose
    // guest was given both a name and a first name.
    EXPECT_EQ(gridRows(&w, "DBGrid2", {"Name", "Vorname"}), QStringList{"Albers|Anna"});
    auto* grid = ctl<TDBGrid>(&w, "DBGrid1");
    grid->setCurrentIndex(grid->model()->index(2, 0));
    // Row 2 is booking 6, whose guest has the generated name "Gast6".
    EXPECT_EQ(gridRows(&w, "DBGrid2", {"Name"}), QStringList{"Gast6"});
    choose(&w, "cbIndex", "Zimmer-Nr/Belegt_bis");
    // By room and departure: 101 (1), 102 on the 10th (4), 102 on the 13th (7), then 104 (6).
    EXPECT_EQ(gridRows(&w, "DBGrid1", {"Buch-Nr."}), (QStringList{"1", "4", "7", "6"}));
}

TEST_F(ListenFensterTest, ExportHandsTheFilteredRowsOver)
{
    TfrmBelegListe w;
    w.show();
    choosePeriod(&w, "btnZeitraum");
    // Only booking 6 is reserved, so one row is left to export.
    click(&w, "rbReserviert");
    testing_support::ExpectModalWindows expected;
    QStringList exported;
    QString title;
    // The dialog is modal; its list is read before the handler closes it, since the click below
    // returns only then.
    WhenShown<TDlgDDExport>([&](TDlgDDExport* dlg) {
        title = dlg->windowTitle();
        auto* list = ctl<QListWidget>(dlg, "lbExported");
        for (int i = 0; i < list->count(); ++i)
            exported << list->item(i)->text();
        click(dlg, "btnClose");
    });
    click(&w, "btnExport");
    EXPECT_EQ(title, QString("Daten exportieren"));
    EXPECT_FALSE(exported.isEmpty());
    EXPECT_FALSE(exported.contains("Buch-Nr.")); // hidden field
    // The export leaves the window's filter in place: still the one reserved row.
    EXPECT_EQ(w.tbBelegung->RecordCount(), 1);
}

TEST_F(ListenFensterTest, BookedServicesPagesAndTheSharedVatDate)
{
    // These services become L1 to L5 in the order inserted; L3 lies at 00:00 after the period and
    // L4 carries the tax key 2.
    leistung(true, 1, At(10, 5, 8), 11.90);
    leistung(true, 2, At(12, 5, 23, 59), 23.80, true);
    leistung(true, 1, At(13, 5), 5.00); // the next period's
    leistung(false, 1, At(11, 5, 20), 7.00, false, 2);
    leistung(false, 2, At(12, 5, 20), 3.50);
    // The shared rates' cached date is taken before the window exists, to show at the end that the
    // list used rates of its own.
    const TDateTime shared = DM->MwstSaetze->CachedDate();

    TfrmLeistungsListe w;
    w.show();
    EXPECT_EQ(w.windowTitle(), QString("Liste der gebuchten Leistungen"));
    // The standard page opens on all services, so the search and the category choice are off.
    EXPECT_TRUE(ctl<QCheckBox>(&w, "cbAlleStd")->isChecked());
    EXPECT_FALSE(ctl<QPushButton>(&w, "btnSuchenStd")->isEnabled());
    EXPECT_FALSE(ctl<QComboBox>(&w, "cbLeistTyp")->isEnabled());
    EXPECT_EQ(ctl<QComboBox>(&w, "cbLeistTyp")->itemText(0), QString("GETR"));
    EXPECT_EQ(ctl<QComboBox>(&w, "cbIndexStd")->currentText(), QString("DatumZeitStdLeistNr"));

    choosePeriod(&w, "btnZeitraumStd");
    const QStringList titles{"Datum/Zeit", "Bezeichnung", "Zimmer", "Gebucht auf Gast", "StSatz", "NettoBetrag", "BruttoBetrag"};
    const QStringList rows = gridRows(&w, "grdStd", titles);
    ASSERT_EQ(rows.size(), 2) << rows.join("\n").toStdString();
    // Both standard rows in the period, booked on room 101 and guest 10 of booking 1, at key 1's
    // rate of 19 %.
    EXPECT_TRUE(rows[0].startsWith("10.05.2026  08:00|L1|101|Albers|19")) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith("12.05.2026  23:59|L2|101|Albers|19")) << rows[1].toStdString();

    // one service: the catalogue's first until a search chooses another
    click(&w, "cbAlleStd");
    EXPECT_TRUE(ctl<QPushButton>(&w, "btnSuchenStd")->isEnabled());
    // Unchecking takes the catalogue's first service, Frühstück, and leaves only L1, the one
    // booked as service 1.
    EXPECT_EQ(ctl<QLineEdit>(&w, "edLeistungStd")->text(), QString("Frühstück"));
    EXPECT_EQ(gridRows(&w, "grdStd", {"Bezeichnung"}), QStringList{"L1"});
    click(&w, "cbAlleStd");
    EXPECT_EQ(gridRows(&w, "grdStd", {"Bezeichnung"}), (QStringList{"L1", "L2"}));

    // the additional page keeps its own period: today, nothing booked
    ctl<QTabWidget>(&w, "pcLeistungen")->setCurrentIndex(1);
    EXPECT_TRUE(gridRows(&w, "grdZus", {"Bezeichnung"}).isEmpty());
    choosePeriod(&w, "btnZeitraumZus");
    // L4 is service 1 of category SONST and L5 the fixture's Bier of category GETR.
    EXPECT_EQ(gridRows(&w, "grdZus", {"Bezeichnung", "Kategorie"}), (QStringList{"L4|SONST", "L5|GETR"}));
    // By category, the box's first entry, GETR, applies at once.
    click(&w, "rbKategorie");
    EXPECT_TRUE(ctl<QComboBox>(&w, "cbLeistTyp")->isEnabled());
    EXPECT_EQ(gridRows(&w, "grdZus", {"Bezeichnung"}), QStringList{"L5"});
    // Choosing SONST by setting the index alone, with no activated signal, already refilters to
    // L4.
    ctl<QComboBox>(&w, "cbLeistTyp")->setCurrentIndex(ctl<QComboBox>(&w, "cbLeistTyp")->findText("SONST"));
    EXPECT_EQ(gridRows(&w, "grdZus", {"Bezeichnung"}), QStringList{"L4"});
    // By single service the category box is off and the search on; the list keeps L4.
    click(&w, "rbLeistung");
    EXPECT_FALSE(ctl<QComboBox>(&w, "cbLeistTyp")->isEnabled());
    EXPECT_TRUE(ctl<QPushButton>(&w, "btnSuchenZus")->isEnabled());
    EXPECT_EQ(gridRows(&w, "grdZus", {"Bezeichnung"}), QStringList{"L4"});
    // The edit's text colour is taken while the single service counts, to compare it after
    // switching to all.
    const QColor aktiv = ctl<QLineEdit>(&w, "edLeistungZus")->palette().color(QPalette::Text);
    click(&w, "rbAlle");
    // the name of a service that does not count is drawn grey
    EXPECT_NE(ctl<QLineEdit>(&w, "edLeistungZus")->palette().color(QPalette::Text), aktiv);
    EXPECT_EQ(ctl<QLineEdit>(&w, "edLeistungZus")->palette().color(QPalette::Text),
              QApplication::palette().color(QPalette::Disabled, QPalette::Text));
    ShotWindow(&w, "leistungsliste.png");
    ctl<QTabWidget>(&w, "pcLeistungen")->setCurrentIndex(0);
    ShotWindow(&w, "leistungsliste-standard.png");

    // Both pages print in turn; the capture keeps both types but only the additional list's texts.
    ReportCapture capture;
    click(&w, "btnDruckenStd");
    click(&w, "btnDruckenZus");
    EXPECT_EQ(capture.types, (QStringList{"Standardleistungsliste", "Zusatzleistungsliste"}));
    const QString zus = capture.texts.join('\n');
    EXPECT_TRUE(zus.contains("Zusatzleistungsliste")) << zus.toStdString();
    EXPECT_TRUE(zus.contains("L4")) << zus.toStdString();
    EXPECT_TRUE(zus.contains("GETR")) << zus.toStdString();
    // L4 was booked with key 2, printed as 7 %.
    EXPECT_TRUE(zus.contains("7 %")) << zus.toStdString();
    // every row computed at its own date, and the shared rates never moved
    EXPECT_EQ(DM->MwstSaetze->CachedDate(), shared);
}

TEST_F(ListenFensterTest, TablesThatCannotBeOpened)
{
    {
        // tables gone from the data directory: each list says so and stays open, empty
        exec(dir, [](TDatabase& db) {
            for (const char* table : {"BELEGUNG", "WOHNT", "LEISTTYP"})
                db.ExecSQL(QString("drop table \"%1\"").arg(table));
        });
        for (int kind = 0; kind < 5; ++kind) {
            std::unique_ptr<TfrmListe> w;
            switch (kind) {
            case 0: w = std::make_unique<TfrmBelegListe>(); break;
            case 1: w = std::make_unique<TfrmGaesteListe>(); break;
            case 2: w = std::make_unique<TfrmCheckInListe>(); break;
            case 3: w = std::make_unique<TfrmCheckOutListe>(); break;
            default: w = std::make_unique<TfrmLeistungsListe>(); break;
            }
            // The answer is scripted before show, since the error comes up while the window opens.
            ScriptedMessages messages;
            messages.Answer(mrOk);
            w->show();
            // Exactly one message per window: the failure is reported once and the window still
            // shows.
            ASSERT_EQ(messages.Texts().size(), 1) << kind;
            EXPECT_TRUE(messages.Texts()[0].startsWith("Tabelle konnte nicht geöffnet werden. Fehler: "))
                << messages.Texts()[0].toStdString();
            EXPECT_TRUE(w->isVisible());
        }
    }
}

TEST_F(ListenFensterTest, AFailedPrintReturnsToTheCurrentRow)
{
    TfrmBelegListe w;
    w.show();
    choosePeriod(&w, "btnZeitraum");
    auto* grid = ctl<TDBGrid>(&w, "DBGrid1");
    // Row 2 is made current before printing, to be found again after the failure.
    grid->setCurrentIndex(grid->model()->index(2, 0));
    // The hook prints one row through the job's fields handler, then throws as a failing printer
    // would.
    TDMDruck::ShowReportDialog() = [](const QString&, const QString&, const QString&, const QString&, ReportJob& LL) {
        bool last = false;
        int percentage = 0;
        LL.fieldsHandler()(LL, false, percentage, last); // one row printed, then the printer fails
        throw Exception("Der Drucker antwortet nicht.");
    };
    ScriptedMessages messages;
    messages.Answer(mrOk);
    click(&w, "btnDrucken");
    // With no ReportCapture here, the hook is cleared by hand right after the print.
    TDMDruck::ShowReportDialog() = nullptr;
    EXPECT_EQ(messages.Texts(), QStringList{"Der Drucker antwortet nicht."});
    EXPECT_EQ(grid->currentIndex().row(), 2);
    // The grid row counts from 0 and RecNo from 1, so row 2 is record 3.
    EXPECT_EQ(w.tbBelegung->RecNo(), 3);
}

// Tab follows the reading order of each list; no access key of a shown page leads to two controls.
TEST_F(ListenFensterTest, TabOrderAndAccessKeys)
{
    // Walks the focus chain once around from w, keeping named controls that Tab can reach and that
    // are shown and enabled; Qt's inner widgets named "qt_" are dropped.
    auto chain = [](QWidget* w) {
        QStringList names;
        for (QWidget* next = w->nextInFocusChain(); next != w; next = next->nextInFocusChain())
            if ((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(w) && next->isEnabled() &&
                !next->objectName().isEmpty() && !next->objectName().startsWith("qt_"))
                names << next->objectName();
        return names;
    };
    auto doubleKeys = [](QWidget* w) {
        QMap<QChar, int> used;
        QStringList doubles;
        for (QWidget* c : w->findChildren<QWidget*>()) {
            const QString text = qobject_cast<QLabel*>(c) ? qobject_cast<QLabel*>(c)->text()
                                 : qobject_cast<QAbstractButton*>(c) ? qobject_cast<QAbstractButton*>(c)->text()
                                                                     : QString();
            // Only the first '&' of a text counts; the character after it, lowercased, is the key.
            const int amp = text.indexOf('&');
            // A text is listed when its key reaches its second use, so a key used three times is
            // listed once, for its second text.
            if (c->isVisibleTo(w) && amp >= 0 && amp + 1 < text.size() && ++used[text.at(amp + 1).toLower()] == 2)
                doubles << text;
        }
        return doubles;
    };
    // the period and the chosen service are shown only: Tab passes them
    const QStringList period{"btnZeitraum", "cbIndex"};
    TfrmBelegListe beleg;
    beleg.show();
    EXPECT_EQ(chain(&beleg), QStringList({"rbVollstaendig", "rbReserviert", "rbEingecheckt", "rbAusgecheckt"}) + period +
                                 QStringList({"cbZimmerFiltern", "edZimmerVon", "edZimmerBis", "btnDrucken", "btnExport", "DBGrid1"}));
    EXPECT_EQ(doubleKeys(&beleg), QStringList{});
    TfrmGaesteListe gaeste;
    gaeste.show();
    EXPECT_EQ(chain(&gaeste), period + QStringList({"btnDrucken", "DBGrid1"}));
    TfrmCheckInListe checkIn;
    checkIn.show();
    EXPECT_EQ(chain(&checkIn), period + QStringList({"btnDrucken", "DBGrid1", "DBGrid2"}));
    EXPECT_EQ(doubleKeys(&checkIn), QStringList{});
    TfrmLeistungsListe leistungen;
    leistungen.show();
    EXPECT_EQ(chain(&leistungen),
              QStringList({"pcLeistungen", "btnZeitraumStd", "cbIndexStd", "cbAlleStd", "btnDruckenStd", "grdStd"}));
    EXPECT_EQ(doubleKeys(&leistungen), QStringList{});
    // Switching the page changes the chain, since only the shown page's controls are visible.
    ctl<QTabWidget>(&leistungen, "pcLeistungen")->setCurrentIndex(1);
    EXPECT_EQ(chain(&leistungen), QStringList({"pcLeistungen", "rbAlle", "rbKategorie", "rbLeistung", "btnZeitraumZus",
                                               "cbIndexZus", "btnDruckenZus", "grdZus"}));
    EXPECT_EQ(doubleKeys(&leistungen), QStringList{});
}

} // namespace
