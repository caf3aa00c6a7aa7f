// The invoice editor on the offscreen platform, driven through its named controls: a new
// invoice of each way of closing, an existing one opened again, one deleted meanwhile,
// the payment choice, and the positions page with its picker.
#include "Controls.h"
#include "DBCtrls.h"
#include "GetAbrechLstDlg.h"
#include "RechDetEditDlg.h"
#include "RechnungEditDlg.h"
#include "RechnungFixture.h"
#include "StVerteilungDlg.h"
#include "WhenShown.h"

#include "ConfigStatus.h"
#include "SysUtils.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <optional>

using testing_support::ScriptedMessages;

namespace {

class RechnungEditTest : public RechnungFixture {
public:
    void SetUp() override
    {
        RechnungFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(DMBuchung->tbBuchung->Locate("Nummer", 1));
    }
    void TearDown() override
    {
        TessmorinEdition = false;
        TdlgEditRechnung::PrintRechnungFunction() = nullptr;
        RechnungFixture::TearDown();
    }

    // Runs an entry routine; steps drive the editor and end by closing it.
    void run(const std::function<void()>& entry, const std::function<void(TdlgEditRechnung*)>& steps)
    {
        testing_support::ExpectModalWindows expected;
        bool ran = false;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<TdlgEditRechnung*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            ran = true;
            steps(dlg);
            if (dlg->isVisible())
                dlg->reject();
        });
        entry();
        EXPECT_TRUE(ran);
    }
    void runNew(int kind, const std::function<void(TdlgEditRechnung*)>& steps)
    {
        run([&] { EditNewRechnung(nullptr, kind, 1, 1, 102, 2); }, steps);
    }

    static void click(QWidget* dlg, const char* button) { QTest::mouseClick(ctl<QPushButton>(dlg, button), Qt::LeftButton); }
    static void choose(QWidget* dlg, const char* radio) { QTest::mouseClick(ctl<QRadioButton>(dlg, radio), Qt::LeftButton); }

    QString invoice(const char* fields, int rnr)
    {
        return rows(QString("select %1 from \"Rechnung.DB\" where \"Nummer\" = :n").arg(fields), {{"n", rnr}}).value(0);
    }
};

} // namespace

TEST_F(RechnungEditTest, NewFinalInvoiceClosedWithOkBillsTheBooking)
{
    runNew(0, [&](TdlgEditRechnung* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Rechnung bearbeiten (Endabrechnung)");
        EXPECT_FALSE(ctl<QPushButton>(dlg, "pbPosAdd")->isVisibleTo(dlg));
        EXPECT_TRUE(ctl<QPushButton>(dlg, "pbAbbrechen")->isVisibleTo(dlg));
        EXPECT_EQ(ctl<QLineEdit>(dlg, "edName1")->text(), "Albers");
        EXPECT_EQ(ctl<QLineEdit>(dlg, "edName2")->text(), "Anna");
        EXPECT_EQ(ctl<TDBRadioGroup>(dlg, "rgZahlungsart")->ItemIndex(), 0);
        EXPECT_TRUE(ctl<QCheckBox>(dlg, "cbBezahlt")->isChecked());
        EXPECT_TRUE(ctl<QLabel>(dlg, "dtGesamtB")->text().startsWith("504,85")) << ctl<QLabel>(dlg, "dtGesamtB")->text().toStdString();
        EXPECT_TRUE(ctl<QLabel>(dlg, "dtSaldoB")->text().startsWith("404,85"));
        click(dlg, "pbOK");
        EXPECT_FALSE(dlg->isVisible());
    });
    const QString datum = FormatDateTime("yyyy-mm-dd", std::floor(R->tbRechnung->FieldByName("Datum")->AsDateTime()));
    EXPECT_EQ(invoice("\"Anzahlung\", \"Saldo\", \"Bezahlt\", \"Zahlungsart\"", 1), "100|404,85|True|0");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", R->tbRechnung->FieldByName("Bezahlt am")->AsDateTime()),
              FormatDateTime("yyyy-mm-dd", Date()));
    EXPECT_EQ(positions(1).size(), 5);
    EXPECT_EQ(billed(), "B:True R:101=True,102=True S:1=True,2=True Z:1=True");
    ASSERT_TRUE(DM->tbBuchung->Locate("Nummer", 1));
    DM->tbBuchung->Refresh();
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", DM->tbBuchung->FieldByName("Abrech.-Datum")->AsDateTime()), datum);
}

TEST_F(RechnungEditTest, NewInvoiceCancelledIsWithdrawnAndItsNumberGivenBack)
{
    runNew(1, [&](TdlgEditRechnung* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Rechnung bearbeiten (Zimmerabrechnung)");
        EXPECT_EQ(positions(1).size(), 3);
        click(dlg, "pbAbbrechen");
    });
    EXPECT_EQ(count("Rechnung.DB"), 0);
    EXPECT_EQ(count("RechDet.db"), 0);
    EXPECT_EQ(billed(), "B:False R:101=False,102=False S:1=False,2=False Z:1=False");
    runNew(3, [&](TdlgEditRechnung* dlg) { click(dlg, "pbOK"); });
    EXPECT_EQ(rows("select \"Nummer\" from \"Rechnung.DB\""), QStringList{"1"});
}

// A new final invoice takes its booking at once, so no other workstation makes a second
// one meanwhile; withdrawn, it gives the booking back with everything else.
TEST_F(RechnungEditTest, ANewFinalInvoiceHoldsItsBookingUntilWithdrawn)
{
    runNew(0, [&](TdlgEditRechnung* dlg) {
        EXPECT_EQ(billed(), "B:True R:101=True,102=True S:1=True,2=True Z:1=True");
        click(dlg, "pbAbbrechen");
    });
    EXPECT_EQ(count("Rechnung.DB"), 0);
    EXPECT_EQ(billed(), "B:False R:101=False,102=False S:1=False,2=False Z:1=False");
    EXPECT_EQ(rows("select \"Abrech.-Datum\" from \"BUCHUNG.DB\""), QStringList{""});
    // billed elsewhere after this dialog read the booking: refused before any number is drawn
    exec(dir, [](TDatabase& db) { db.ExecSQL("update \"BUCHUNG.DB\" set \"Abgerechnet\" = 1"); });
    ScriptedMessages messages;
    messages.Answer(mrCancel);
    testing_support::ExpectModalWindows expected;
    EditNewRechnung(nullptr, 0, 1, 1, 0, 0);
    EXPECT_EQ(messages.Texts(), QStringList{"Buchung ist bereits abgerechnet!"});
    EXPECT_EQ(count("Rechnung.DB"), 0);
    EXPECT_EQ(numbersDrawn().section('|', 0, 0), "0"); // the withdrawn one's given back, none drawn since
}

// A new invoice printed and then closed other than with OK: the question offers "Nein" first
// (Enter and Esc answer it so); "Ja" cancels the invoice, "Nein" keeps it as it stands. Its
// number stays used either way.
TEST_F(RechnungEditTest, APrintedInvoiceIsCancelledOnlyOnYes)
{
    enum Close { Abbrechen, Esc, CloseBox };
    const struct {
        const char* name;
        Close close;
        int answer;   // through the seam; mrNone: the real box, answered by key
        Qt::Key key;
        bool cancelled;
    } cases[] = {
        {"Abbrechen, Ja", Abbrechen, mrYes, Qt::Key_unknown, true},
        {"Esc, Ja", Esc, mrYes, Qt::Key_unknown, true},
        {"Schließfeld, Nein", CloseBox, mrNo, Qt::Key_unknown, false},
        {"Abbrechen, Enter in der Frage", Abbrechen, mrNone, Qt::Key_Return, false},
        {"Esc, Esc in der Frage", Esc, mrNone, Qt::Key_Escape, false},
        {"Schließfeld, Enter in der Frage", CloseBox, mrNone, Qt::Key_Return, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        openHotel();
        ASSERT_TRUE(DMBuchung->tbBuchung->Locate("Nummer", 1));
        QList<int> printed;
        TdlgEditRechnung::PrintRechnungFunction() = [&](int nummer) {
            printed << nummer;
            // printed from the saved row
            EXPECT_EQ(rows("select \"Gedruckt\" from \"Rechnung.DB\" where \"Nummer\" = :n", {{"n", nummer}}),
                      QStringList{"True"});
        };
        std::optional<ScriptedMessages> messages;
        if (c.answer != mrNone)
            messages.emplace().Answer(c.answer);
        QString billedAsShown;
        bool asked = false;
        runNew(1, [&](TdlgEditRechnung* dlg) {
            click(dlg, "pbDrucken");
            // changed after printing: kept, it is stored with the change
            QTest::keyClicks(ctl<QLineEdit>(dlg, "edBemerkung"), "Nachgedruckt");
            billedAsShown = billed();
            if (c.answer == mrNone)
                QTimer::singleShot(0, [&] {
                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    ASSERT_NE(box, nullptr);
                    asked = true;
                    QTest::keyClick(box, c.key);
                });
            switch (c.close) {
            case Abbrechen: click(dlg, "pbAbbrechen"); break;
            case Esc: QTest::keyClick(dlg, Qt::Key_Escape); break;
            case CloseBox: dlg->close(); break;
            }
            EXPECT_FALSE(dlg->isVisible());
        });
        EXPECT_EQ(printed, QList<int>{1});
        if (messages) {
            ASSERT_EQ(messages->Shown().size(), 1);
            const MessageRequest& question = messages->Shown()[0];
            EXPECT_EQ(question.text, QString("Die Rechnung Nr. 1 wurde bereits gedruckt und behält ihre Nummer. Möchten Sie "
                                     "sie stornieren?\nBei „Nein“ wird sie gespeichert, wie sie ist."));
            EXPECT_EQ(question.type, mtConfirmation);
            EXPECT_EQ(question.buttons, mbYesNo);
            EXPECT_EQ(question.defaultButton, mbNo);
        } else {
            EXPECT_TRUE(asked);
        }
        if (c.cancelled) {
            EXPECT_EQ(count("Rechnung.DB"), 0);
            EXPECT_EQ(count("RechDet.db"), 0);
            EXPECT_EQ(billed(), "B:False R:101=False,102=False S:1=False,2=False Z:1=False");
        } else {
            EXPECT_EQ(invoice("\"Gedruckt\", \"Bemerkung\"", 1), "True|Nachgedruckt");
            EXPECT_EQ(positions(1).size(), 3);
            EXPECT_EQ(billed(), billedAsShown);
        }
        EXPECT_EQ(numbersDrawn().section('|', 0, 0), "1"); // the number stays used
    }
}

TEST_F(RechnungEditTest, OpeningAnExistingInvoiceChangesNoPaymentFlag)
{
    const int rnr = newRechnung();
    R->tbRechnung->FieldByName("Zahlungsart")->SetAsInteger(1); // cheque, recorded as paid
    R->tbRechnung->FieldByName("Bezahlt")->SetAsBoolean(true);
    R->SaveRechnung(DM->tbBuchung, false);
    run([&] { EditRechnung(nullptr, 4, rnr); },
        [&](TdlgEditRechnung* dlg) {
            EXPECT_EQ(dlg->windowTitle(), "Rechnung bearbeiten");
            EXPECT_FALSE(ctl<QPushButton>(dlg, "pbAbbrechen")->isVisibleTo(dlg));
            EXPECT_EQ(ctl<TDBRadioGroup>(dlg, "rgZahlungsart")->ItemIndex(), 1);
            EXPECT_TRUE(ctl<QCheckBox>(dlg, "cbBezahlt")->isChecked());
            dlg->close(); // the close box saves like OK
        });
    EXPECT_EQ(invoice("\"Zahlungsart\", \"Bezahlt\"", rnr), "1|True");
    EXPECT_EQ(billed(), "B:False R:101=False,102=False S:1=False,2=False Z:1=False");
}

// The VAT breakdown opens showing every key, 0 to 9, and all its columns without scrolling.
TEST_F(RechnungEditTest, VatBreakdownShowsEveryKeyWithoutScrolling)
{
    runNew(1, [&](TdlgEditRechnung* dlg) {
        bool shown = false;
        testing_support::WhenShown<TdlgStVerteilung>([&shown](TdlgStVerteilung* vat) {
            QApplication::processEvents();
            auto* grid = ctl<QTableWidget>(vat, "grdSteuer");
            EXPECT_EQ(grid->rowCount(), 10);
            const QRect lastCell = grid->visualRect(grid->model()->index(9, 2));
            EXPECT_TRUE(grid->viewport()->rect().contains(lastCell));
            shown = true;
            vat->accept();
        });
        click(dlg, "pbMwStB");
        EXPECT_TRUE(shown);
    });
}

TEST_F(RechnungEditTest, AnInvoiceDeletedElsewhereIsReportedNotMadeAgain)
{
    ScriptedMessages messages;
    messages.Answer(mrOk);
    testing_support::ExpectModalWindows expected;
    EditRechnung(nullptr, 4, 7);
    EXPECT_EQ(messages.Texts(), QStringList{"Die Rechnung Nr. 7 ist nicht mehr vorhanden."});
    EXPECT_EQ(count("Rechnung.DB"), 0);
}

TEST_F(RechnungEditTest, AnEmptyFinalInvoiceLeavesTheBookingOpen)
{
    newRechnung();
    R->AddPositions(0, 0, 0);
    R->SaveRechnung(DM->tbBuchung, false);
    ScriptedMessages messages;
    messages.Answer(mrOk);
    runNew(0, [&](TdlgEditRechnung* dlg) { click(dlg, "pbOK"); });
    EXPECT_EQ(messages.Texts(), QStringList{SKeineLeistungen});
    EXPECT_EQ(count("Rechnung.DB"), 2);
    EXPECT_EQ(rows("select \"Abgerechnet\" from \"BUCHUNG.DB\""), QStringList{"False"});
}

TEST_F(RechnungEditTest, PaymentChoiceSetsThePaidFlagOnly)
{
    TessmorinEdition = true;
    ScriptedMessages messages;
    messages.Answer(mrYes).Answer(mrNo);
    runNew(3, [&](TdlgEditRechnung* dlg) {
        // not paid: no date of payment
        EXPECT_EQ(ctl<TDBRadioGroup>(dlg, "rgZahlungsart")->ItemIndex(), 3);
        EXPECT_FALSE(ctl<QCheckBox>(dlg, "cbBezahlt")->isChecked());
        EXPECT_TRUE(R->tbRechnung->FieldByName("Bezahlt am")->IsNull());
        const struct {
            const char* radio;
            bool bezahlt;
        } steps[] = {{"Kreditkarte", true}, {"Scheck", false}, {"Bar", true}, {"Rechnung", false}};
        auto* group = ctl<TDBRadioGroup>(dlg, "rgZahlungsart");
        for (const auto& s : steps) {
            for (QRadioButton* rb : group->findChildren<QRadioButton*>())
                if (rb->text().remove('&') == s.radio)
                    QTest::mouseClick(rb, Qt::LeftButton, {}, QPoint(6, rb->height() / 2)); // on its circle
            EXPECT_EQ(R->tbRechnung->FieldByName("Bezahlt")->AsBoolean(), s.bezahlt) << s.radio;
            EXPECT_TRUE(R->tbRechnung->FieldByName("Bezahlt am")->IsNull()) << s.radio;
        }
        click(dlg, "pbOK"); // "Ja": the payment is still to be recorded
        EXPECT_TRUE(dlg->isVisible());
        click(dlg, "pbOK"); // "Nein": saved as it is
        EXPECT_FALSE(dlg->isVisible());
    });
    EXPECT_EQ(messages.Texts().size(), 2);
    EXPECT_EQ(invoice("\"Zahlungsart\", \"Bezahlt\", \"Bezahlt am\"", 1), "3|False|");
}

TEST_F(RechnungEditTest, PositionsPageFilterNewPositionAndPicker)
{
    runNew(3, [&](TdlgEditRechnung* dlg) {
        ctl<QTabWidget>(dlg, "pcRechnung")->setCurrentIndex(1);
        EXPECT_FALSE(ctl<QPushButton>(dlg, "pbPosEdit")->isEnabled());

        // a free-text position through its own dialog
        QTimer::singleShot(0, [] {
            QWidget* det = QApplication::activeModalWidget();
            ASSERT_NE(det, nullptr);
            EXPECT_EQ(det->windowTitle(), "Neue Rechnungsposition");
            auto* text = ctl<QLineEdit>(det, "edText");
            QTest::keyClicks(text, "Parkplatz");
            auto* summe = ctl<QLineEdit>(det, "edSumme");
            summe->selectAll();
            QTest::keyClicks(summe, "12,50");
            QTest::mouseClick(ctl<QPushButton>(det, "pbOK"), Qt::LeftButton);
        });
        click(dlg, "pbPosNeu");
        EXPECT_EQ(positions(1), QStringList{"3||Parkplatz|1|12,5|1|True"});
        EXPECT_NEAR(field("Summe-Brutto"), 12.5, 1e-9);

        // the picker bills a service of the chosen room
        ASSERT_TRUE(DMBuchung->tbBelegung->Locate("Zimmer-Nr.", 102));
        click(dlg, "pbPosAdd");
        auto* picker = dlg->findChild<TdlgGetAbrechLst*>();
        ASSERT_NE(picker, nullptr);
        EXPECT_TRUE(picker->isVisible());
        EXPECT_EQ(picker->tbLstStd->RecordCount(), 1);
        QTest::mouseClick(ctl<QPushButton>(picker, "pbAbrechnen"), Qt::LeftButton);
        EXPECT_EQ(picker->tbLstStd->RecordCount(), 0);
        EXPECT_EQ(positions(1).size(), 2);
        EXPECT_NEAR(field("Summe-Brutto"), 25, 1e-9);

        // no additional service on the invoice: nothing to edit or remove under that filter
        choose(dlg, "rbZusatz");
        EXPECT_FALSE(ctl<QPushButton>(dlg, "pbPosEdit")->isEnabled());
        EXPECT_FALSE(ctl<QPushButton>(dlg, "pbPosDel")->isEnabled());
        choose(dlg, "rbStandard");
        EXPECT_TRUE(ctl<QPushButton>(dlg, "pbPosDel")->isEnabled());

        // removing it makes it show again in the picker
        ScriptedMessages messages;
        messages.Answer(mrYes);
        click(dlg, "pbPosDel");
        EXPECT_EQ(picker->tbLstStd->RecordCount(), 1);
        EXPECT_EQ(positions(1).size(), 1);
        click(dlg, "pbOK");
    });
    EXPECT_EQ(R->PosFilter(), -1);
    EXPECT_EQ(billed(), "B:False R:101=False,102=False S:1=False,2=False Z:1=False");
}

// A free position whose post the database refuses stays unposted in the editor, and the
// position number drawn for it is not used up.
TEST_F(RechnungEditTest, AFreePositionThatCannotBeStoredUsesNoNumber)
{
    newRechnung();
    const QString before = numbersDrawn();
    testing_support::RefuseWrites(*DM->DB, "geplant", "RechDet.db", "insert", "Geplanter Fehler");
    R->tbRechDet->Append();
    R->tbRechDet->FieldByName("RNr")->SetAsInteger(1);
    R->tbRechDet->FieldByName("Pos-Art")->SetAsInteger(3);
    testing_support::ExpectModalWindows expected;
    QTimer::singleShot(0, [] {
        QWidget* det = QApplication::activeModalWidget();
        ASSERT_NE(det, nullptr);
        QTest::keyClicks(ctl<QLineEdit>(det, "edText"), "Parkplatz");
        QTest::mouseClick(ctl<QPushButton>(det, "pbOK"), Qt::LeftButton);
    });
    EXPECT_ANY_THROW(EditRechDet(nullptr));
    EXPECT_EQ(R->tbRechDet->State(), dsInsert);
    EXPECT_EQ(numbersDrawn(), before);
    R->tbRechDet->Cancel();
    testing_support::AllowWrites(*DM->DB, "geplant", "RechDet.db");
}

// An invoice made with gross prices is shown and totalled in that form after the hotel
// has changed to net prices, with and without a discount, and when the discount is first
// entered then: its totals are those of the same invoice made with it.
TEST_F(RechnungEditTest, AnInvoiceKeepsItsFormWhenTheHotelChangesItsPrices)
{
    const char* totals = "\"Summe-Netto\", \"Summe-Brutto\", \"Summe-MwSt\", \"Summe-Rabatt\"";
    QString mitRabatt; // the totals of the invoice made with 10 %
    const struct {
        double rabatt;  // made with
        const char* eingegeben; // typed into "Rabatt [%]:" in the editor, or nothing
    } cases[] = {{0.0, nullptr}, {10.0, nullptr}, {0.0, "10"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rabatt << " " << (c.eingegeben ? c.eingegeben : "-"));
        HotelSettings.NettoPreise = false;
        for (const char* t : {"BELEGUNG.DB", "LstStd.DB", "LstZus.DB"})
            DM->DB->ExecSQL(QString("update \"%1\" set \"Abgerechnet\" = 0").arg(t));
        const int rnr = newRechnung();
        R->tbRechnung->FieldByName("Rabatt")->SetAsFloat(c.rabatt);
        R->AddPositions(0, 0, 0);
        R->Recalc();
        R->SaveRechnung(DM->tbBuchung, false);
        const QString before = invoice(totals, rnr);
        if (c.rabatt > 0)
            mitRabatt = before;
        const QString expected = c.eingegeben ? mitRabatt : before;
        ASSERT_FALSE(expected.isEmpty());
        const QStringList e = expected.split('|');
        const double gesamtBrutto = StrToFloat(e[1]) - StrToFloat(e[3]);

        HotelSettings.NettoPreise = true;
        run([&] { EditRechnung(nullptr, 4, rnr); },
            [&](TdlgEditRechnung* dlg) {
                EXPECT_TRUE(ctl<QWidget>(dlg, "gbBrutto")->isVisibleTo(dlg));
                EXPECT_FALSE(ctl<QWidget>(dlg, "gbNetto")->isVisibleTo(dlg));
                if (c.eingegeben) {
                    dlg->activateWindow();
                    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
                    auto* rabatt = ctl<QLineEdit>(dlg, "edRabatt");
                    rabatt->setFocus();
                    rabatt->selectAll();
                    QTest::keyClicks(rabatt, c.eingegeben);
                    ctl<QLineEdit>(dlg, "edSkontoTage")->setFocus(); // leaving it totals the invoice
                }
                EXPECT_TRUE(ctl<TDBText>(dlg, "dtGesamtB")->text().startsWith(FormatFloat("#,##0.00", gesamtBrutto)))
                    << ctl<TDBText>(dlg, "dtGesamtB")->text().toStdString();
                // a new deposit totals the invoice again, in its own form
                R->tbRechnung->FieldByName("Anzahlung")->SetAsFloat(20);
                dlg->close();
            });
        EXPECT_EQ(invoice(totals, rnr), expected);
        EXPECT_EQ(FormatFloat("0.00", StrToFloat(invoice("\"Saldo\"", rnr))), FormatFloat("0.00", gesamtBrutto - 20));
    }
}
