// Invoices computed by hand, made as a user makes them: "Rechnung erstellen" with the kind,
// room and guest chosen in the new-invoice dialog, the editor read and closed with OK.
// Every figure stored in the invoice and its positions, and every figure the editor shows
// in its totals box and its positions grid, is the hand-computed one.
#include "Controls.h"
#include "DBCtrls.h"
#include "DBGrid.h"
#include "RechnungEditDlg.h"
#include "RechnungFaelle.h"
#include "RechnungFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using testing_support::ScriptedMessages;
namespace rf = rechnung_faelle;

namespace {

// An amount as the program shows money: two decimals, decimal comma.
QString geld(double v) { return QString::number(v, 'f', 2).replace('.', ','); }

// Clicks the centre of the first row whose first column reads text, so the dialog selects it as a
// user's click would; when no row matches, the failure is recorded and the test goes on without
// selecting anything.
void pickRow(QWidget* dlg, const char* grid, const QString& text)
{
    auto* g = ctl<TDBGrid>(dlg, grid);
    for (int row = 0; row < g->Model()->rowCount(); ++row) {
        const QModelIndex index = g->Model()->index(row, 0);
        if (index.data().toString() == text) {
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(index).center());
            return;
        }
    }
    ADD_FAILURE() << grid << " has no row " << text.toStdString();
}

// What the editor shows: its totals box (gross or net form, by the hotel) and its grid.
struct Shown {
    // Seven labels of the totals box in the order sum, discount, total, VAT, other sum, balance,
    // second currency, each "-" when hidden; then the deposit field's text.
    QStringList totals;
    QStringList positions;
    QStringList steuer; // the VAT breakdown: keys 1 and 2, and its total
};

// Reads the totals box, then switches to tab 1 to read each grid row as its cells joined by "|",
// then returns to tab 0 and opens the VAT breakdown. The breakdown is read by a queued call that
// runs inside its modal loop.
Shown readEditor(QWidget* dlg, bool netto)
{
    Shown shown;
    const char* const gross[] = {"dtSumme1B", "dtRabattB", "dtGesamtB", "dtMwStB", "dtSumme2B", "dtSaldoB", "dtZweitWB"};
    const char* const net[] = {"dtSumme1N", "dtRabattN", "dtGesamtN", "dtMwStN", "dtSumme2N", "dtSaldoN", "dtZweitWN"};
    // The net list is used for a net hotel and the gross list otherwise. A hidden label reads "-",
    // which the test expects of the second-currency label when the hotel has none.
    for (const char* name : netto ? net : gross) {
        auto* label = ctl<QLabel>(dlg, name);
        shown.totals << (label->isVisibleTo(dlg) ? label->text() : QStringLiteral("-"));
    }
    shown.totals << ctl<QLineEdit>(dlg, netto ? "edAnzahlungN" : "edAnzahlungB")->text();
    // Only the box of the hotel's own form may be visible.
    EXPECT_FALSE(ctl<QWidget>(dlg, netto ? "gbBrutto" : "gbNetto")->isVisibleTo(dlg));
    ctl<QTabWidget>(dlg, "pcRechnung")->setCurrentIndex(1);
    auto* grid = ctl<TDBGrid>(dlg, "grdPositionen");
    for (int row = 0; row < grid->Model()->rowCount(); ++row) {
        QStringList cells;
        for (int col = 0; col < grid->Model()->columnCount(); ++col)
            cells << grid->Model()->index(row, col).data().toString();
        shown.positions << cells.join('|');
    }
    ctl<QTabWidget>(dlg, "pcRechnung")->setCurrentIndex(0);
    // Queued before the click below, this runs once the breakdown's modal loop starts. It reads
    // rows 1 and 2 (keys 1 and 2), columns 1 and 2, and the total, then closes the window so the
    // click can return. It captures shown by reference, which holds because readEditor has not
    // returned yet.
    QTimer::singleShot(0, [&shown] {
        QWidget* verteilung = QApplication::activeModalWidget();
        ASSERT_NE(verteilung, nullptr);
        auto* grid = ctl<QTableWidget>(verteilung, "grdSteuer");
        for (int k : {1, 2})
            shown.steuer << grid->item(k, 1)->text() + '|' + grid->item(k, 2)->text();
        shown.steuer << ctl<QLabel>(verteilung, "dtGesamt")->text();
        QTest::mouseClick(ctl<QPushButton>(verteilung, "pbSchliessen"), Qt::LeftButton);
    });
    // Blocks until the queued call has closed the breakdown.
    QTest::mouseClick(ctl<QPushButton>(dlg, netto ? "pbMwStN" : "pbMwStB"), Qt::LeftButton);
    return shown;
}

class RechnungFaelleTest : public RechnungFixture {};

} // namespace

TEST_F(RechnungFaelleTest, HandComputedInvoicesThroughTheEditor)
{
    for (const rf::Fall& f : rf::kFaelle) {
        SCOPED_TRACE(f.name);
        // A new data directory per case, filled only with the case's hotel, so no invoice or
        // number of an earlier case carries over.
        openHotel(QString(), [&](TDatabase& db) { rf::Fill(db, f); });
        ASSERT_TRUE(DMBuchung->tbBuchung->Locate("Nummer", 1));
        ASSERT_EQ(HotelSettings.NettoPreise, f.nettoPreise);
        // Indexed by f.kind, so kind 0 picks "rbEndabrechnung" and kind 2 picks
        // "rbGastabrechnung".
        const char* const kinds[] = {"rbEndabrechnung", "rbZimmerabrechnung", "rbGastabrechnung", "rbEinzelabrechnung"};

        ScriptedMessages messages;
        testing_support::ExpectModalWindows expected;
        Shown shown;
        bool edited = false;
        // Runs inside the new-invoice dialog's modal loop started by CreateRechnung. It queues the
        // editor step before clicking OK, because that click blocks in the editor's own modal loop
        // until the editor's OK closes it. edited proves the editor was reached.
        QTimer::singleShot(0, [&] {
            QWidget* neu = QApplication::activeModalWidget();
            ASSERT_NE(neu, nullptr);
            QTest::mouseClick(ctl<QRadioButton>(neu, kinds[f.kind]), Qt::LeftButton, {}, QPoint(6, 6));
            // Room 0 and person 0 mean nothing is picked. In the guest-invoice case, person 2
            // picks the row "Bode".
            if (f.room)
                pickRow(neu, "grdZimmer", QString::number(f.room));
            for (const rf::Gast& g : f.gaeste)
                if (f.person && g.person == f.person)
                    pickRow(neu, "grdGaeste", QString::fromUtf8(g.name));
            QTimer::singleShot(0, [&] {
                auto* dlg = qobject_cast<TdlgEditRechnung*>(QApplication::activeModalWidget());
                ASSERT_NE(dlg, nullptr);
                edited = true;
                EXPECT_EQ(ctl<QLineEdit>(dlg, "edName1")->text(), QString::fromUtf8(f.name1));
                shown = readEditor(dlg, f.nettoPreise);
                QTest::mouseClick(ctl<QPushButton>(dlg, "pbOK"), Qt::LeftButton);
            });
            QTest::mouseClick(ctl<QPushButton>(neu, "pbOK"), Qt::LeftButton);
        });
        CreateRechnung(nullptr);
        ASSERT_TRUE(edited);
        // Any message box shown during the whole run fails the case.
        EXPECT_EQ(messages.Texts(), QStringList{});

        // stored
        QStringList stored;
        // Amounts go through geld on both sides. A stored 8.4 is read back, its comma turned to a
        // point, parsed and reformatted to "8,40", matching the expected "8,40".
        for (const rf::Position& p : f.positionen)
            stored << QString("%1|%2|%3|%4|%5").arg(p.art).arg(QString::fromUtf8(p.text)).arg(p.anzahl).arg(geld(p.summe)).arg(p.stKz);
        QStringList storedPositions;
        for (const QString& r : rows("select \"Pos-Art\", \"Text\", \"Anzahl\", \"Summe\", \"StKZ\" from \"RechDet.db\" "
                                     "where \"RNr\" = 1 order by \"Pos-Nr.\""))
            storedPositions << r.section('|', 0, 2) + '|' + geld(r.section('|', 3, 3).replace(',', '.').toDouble()) + '|' +
                                   r.section('|', 4, 4);
        EXPECT_EQ(storedPositions, stored);
        const QStringList totals = rows("select \"Summe-Netto\", \"Summe-Brutto\", \"Summe-MwSt\", \"Summe-Rabatt\", "
                                        "\"Anzahlung\", \"Saldo\", \"StSumme1\", \"StSumme2\", \"Rabatt\" "
                                        "from \"Rechnung.DB\" where \"Nummer\" = 1")
                                       .value(0)
                                       .split('|');
        ASSERT_EQ(totals.size(), 9);
        // The deposit is expected only on a final invoice. The group room invoice therefore wants
        // 0 although its booking holds 100. The tolerance of 0.000001 requires the stored totals
        // to be rounded to the cent already.
        const double want[] = {f.summeNetto, f.summeBrutto, f.summeMwSt, f.summeRabatt,
                               f.kind == 0 ? f.anzahlung : 0, f.saldo, f.stSumme1, f.stSumme2, double(f.rabatt)};
        const char* const names[] = {"Summe-Netto", "Summe-Brutto", "Summe-MwSt", "Summe-Rabatt", "Anzahlung",
                                     "Saldo", "StSumme1", "StSumme2", "Rabatt"};
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(QString(totals.at(i)).replace(',', '.').toDouble(), want[i], 0.000001) << names[i];
        // Keys 0, 3 and 9 must carry nothing, so exactly one invoice row must match.
        EXPECT_EQ(rows("select count(*) from \"Rechnung.DB\" where \"StSumme0\" = 0 and \"StSumme3\" = 0 and "
                       "\"StSumme9\" = 0"),
                  QStringList{"1"});

        // shown: the totals box in the hotel's form, the deposit and the second currency
        const QString euro = QStringLiteral(" €");
        QStringList wantShown;
        // A net hotel shows the net sum first and the gross sum last; a gross hotel shows them the
        // other way round. The net case with discount 10 % expects 188,40 €, 18,00 €, 170,40 €,
        // 16,18 €, 186,58 €.
        if (f.nettoPreise)
            wantShown << geld(f.summeNetto) + euro << geld(f.summeRabatt) + euro << geld(f.gesamtNetto) + euro
                      << geld(f.summeMwSt) + euro << geld(f.summeBrutto) + euro;
        else
            wantShown << geld(f.summeBrutto) + euro << geld(f.summeRabatt) + euro << geld(f.gesamtBrutto) + euro
                      << geld(f.summeMwSt) + euro << geld(f.summeNetto) + euro;
        // The second-currency figure has no " €". The deposit field is expected empty on every
        // kind but the final invoice.
        wantShown << geld(f.saldo) + euro << (QString(f.zweitWKZ).isEmpty() ? QString("-") : geld(f.zweitW))
                  << (f.kind == 0 ? geld(f.anzahlung) + euro : QString());
        EXPECT_EQ(shown.totals, wantShown);
        // The breakdown's rate and amount for keys 1 and 2, then the VAT total, which must equal
        // the stored Summe-MwSt.
        EXPECT_EQ(shown.steuer, (QStringList{"19,00|" + geld(f.stSumme1) + euro, "7,00|" + geld(f.stSumme2) + euro,
                                             geld(f.summeMwSt) + euro}));
        QStringList wantGrid;
        // One expected grid row: text, count, key, rate, net, gross, and "Ja" or "Nein" for
        // discountable.
        for (const rf::Position& p : f.positionen)
            wantGrid << QString("%1|%2|%3|%4|%5|%6|%7")
                            .arg(QString::fromUtf8(p.text))
                            .arg(p.anzahl)
                            .arg(p.stKz)
                            .arg(p.stKz == 1 ? "19" : "7")
                            .arg(geld(p.netto) + euro, geld(p.brutto) + euro)
                            .arg(p.art == 2 ? "Nein" : "Ja"); // minibar and calls are not discountable
        EXPECT_EQ(shown.positions, wantGrid);

        // a final invoice bills its booking
        EXPECT_EQ(rows("select \"Abgerechnet\" from \"BUCHUNG.DB\""), QStringList{f.kind == 0 ? "True" : "False"});
    }
}
