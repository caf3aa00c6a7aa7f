// The booking dialog on the offscreen platform, driven through its named controls: a
// new booking through its three pages, an edit, a cancelled new booking with its
// cascade, the customer entered as a guest once per room, and the automatic services.
#include "BuchungDaten.h"
#include "BuchungFixture.h"
#include "Controls.h"
#include "EditBuchung.h"
#include "QStringPrint.h"
#include "TelGebSpy.h"

#include "ConfigStatus.h"
#include "DMBuchungen.h"
#include "HotelSettings.h"
#include "SecondProcess.h"
#include "SysUtils.h"
#include "WhenShown.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>

using testing_support::ScriptedMessages;

namespace {

class EditBuchungTest : public BuchungFixture {
public:
    void SetUp() override
    {
        BuchungFixture::SetUp();
        if (HasFatalFailure())
            return;
        // service 1 booked by itself per room and day at 8.00; 2 per person and week at 50.00
        exec(dir, [](TDatabase& db) {
            db.ExecSQL("insert into \"AbrArt.DB\" (\"Nummer\", \"Bezeichnung\", \"Intervall\") values "
                       "(91, 'Tag', 1), (92, 'Woche', 7)");
            db.ExecSQL("update \"Stdleist.DB\" set \"Automatisch buchen\" = 1, \"Normalpreis\" = 8, "
                       "\"Saisonpreis\" = 8, \"Abrechnungsart\" = 91 where \"Nummer\" = 1");
            db.ExecSQL("insert into \"Stdleist.DB\" (\"Nummer\", \"Bezeichnung\", \"Automatisch buchen\", "
                       "\"Pro Person\", \"Normalpreis\", \"Saisonpreis\", \"Abrechnungsart\") values "
                       "(2, 'Wochenkarte', 1, 1, 50, 50, 92)");
        });
        DM->tbAbrArt->Refresh();
        writeIni("");
    }

    void writeIni(const QByteArray& reservierung)
    {
        CfgStatus->IniFileName = testing_support::NewTempDir("ini") + "/Hotel.ini";
        QFile f(CfgStatus->IniFileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[RESERVIERUNG]\r\n" + reservierung);
        f.close();
    }

    // Runs EditBuchung; steps drive the dialog and end by closing it.
    bool run(const std::function<void(QDialog*)>& steps)
    {
        testing_support::ExpectModalWindows expected;
        QTimer::singleShot(0, [&steps] {
            auto* dlg = qobject_cast<TdlgEditBuchung*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            steps(dlg);
            if (dlg->isVisible())
                dlg->reject();
        });
        return EditBuchung(nullptr);
    }

    static void click(QDialog* dlg, const char* button) { QTest::mouseClick(ctl<QPushButton>(dlg, button), Qt::LeftButton); }
    static int page(QDialog* dlg) { return ctl<QTabWidget>(dlg, "PageControl")->currentIndex(); }
    static bool pageVisible(QDialog* dlg, int index) { return ctl<QTabWidget>(dlg, "PageControl")->isTabVisible(index); }

    static void typeKunde(QDialog* dlg, const QString& nummer)
    {
        auto* ed = ctl<QLineEdit>(dlg, "edKndNr");
        ed->selectAll();
        QTest::keyClicks(ed, nummer);
        emit ed->editingFinished();
    }

    QStringList lstStd()
    {
        return rows("select \"Zimmer-Nr.\", \"Person-Nr.\" is not null, \"Std-Leistung-Nr.\", \"Anzahl\", \"Summe\" "
                    "from \"LstStd.DB\" order by 1, 3, 2");
    }
};

TEST_F(EditBuchungTest, NewBookingThroughItsPages)
{
    ScriptedMessages messages;
    messages.Answer(mrNo); // no services booked at once
    B->tbBuchung->Insert();
    const bool ok = run([this](QDialog* dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Neue Buchung");
        EXPECT_TRUE(ctl<QCheckBox>(dlg, "cbSofortCheckIn")->isVisible());
        EXPECT_FALSE(ctl<QCheckBox>(dlg, "cbSofortCheckIn")->isChecked());
        EXPECT_EQ(page(dlg), 0);
        EXPECT_FALSE(pageVisible(dlg, 1));
        EXPECT_FALSE(ctl<QPushButton>(dlg, "btnContinue")->isEnabled());
        EXPECT_FALSE(ctl<QPushButton>(dlg, "btnBack")->isEnabled());

        typeKunde(dlg, "1");
        EXPECT_EQ(count("BUCHUNG.DB"), 1); // posted with its customer
        EXPECT_TRUE(pageVisible(dlg, 1));
        EXPECT_FALSE(pageVisible(dlg, 2));
        EXPECT_EQ(ctl<QLineEdit>(dlg, "edKundenname")->text(), "Albers");
        click(dlg, "btnContinue");
        EXPECT_EQ(page(dlg), 1);
        EXPECT_FALSE(ctl<QPushButton>(dlg, "btnContinue")->isEnabled()); // no room yet

        addBelegung(101, At(1, 6, 11), At(4, 6, 10));
        EXPECT_TRUE(pageVisible(dlg, 2));
        EXPECT_TRUE(ctl<QPushButton>(dlg, "btnContinue")->isEnabled());
        click(dlg, "btnContinue");
        EXPECT_EQ(page(dlg), 2);
        click(dlg, "btnKundeAlsGast");
        click(dlg, "btnBack");
        EXPECT_EQ(page(dlg), 1);
        click(dlg, "btnContinue");
        click(dlg, "btnContinue");
        EXPECT_FALSE(dlg->isVisible());
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(messages.Texts(), QStringList{"Möchten Sie sofort Leistungen auf die Zimmer buchen?"});
    EXPECT_EQ(rows("select \"Knd-Nr.\" from \"BUCHUNG.DB\""), QStringList{"1"});
    EXPECT_EQ(rows("select \"Zimmer-Nr.\", \"Personenzahl\" from \"BELEGUNG.DB\""), QStringList{"101|1"});
    EXPECT_EQ(rows("select \"Name\" from \"WOHNT.DB\""), QStringList{"Albers"});
    // 3 nights at 8.00; the weekly card has no unit in 3 days and gives no row
    EXPECT_EQ(lstStd(), QStringList{"101|0|1|3|24"});
    // the customer's first booking: the date only
    EXPECT_EQ(rows("select \"Buchungsanzahl\" is null or \"Buchungsanzahl\" = 0, \"Letzte Buchung\" is not null "
                   "from \"KUNDE.DB\" where \"Nummer\" = 1"),
              QStringList{"1|1"});
}

// "Gast bearbeiten" is a data button editing the guests: enabled as the guest table can be
// changed, which it cannot before the booking has a room; on a room without guests the edit
// becomes an insert and the editor enters the first guest.
TEST_F(EditBuchungTest, GastBearbeitenOnARoomWithoutGuestsEntersTheFirst)
{
    ScriptedMessages messages;
    messages.Answer(mrNo); // no services booked at once
    B->tbBuchung->Insert();
    QString editor;
    const bool ok = run([&](QDialog* dlg) {
        auto* bearbeiten = ctl<QPushButton>(dlg, "btnGastBearbeiten");
        typeKunde(dlg, "1");
        EXPECT_FALSE(bearbeiten->isEnabled()); // no room: the guests are read only
        click(dlg, "btnContinue");
        addBelegung(101, At(1, 6, 11), At(4, 6, 10));
        click(dlg, "btnContinue");
        ASSERT_EQ(page(dlg), 2);
        ASSERT_EQ(B->tbWohnt->RecordCount(), 0);
        EXPECT_TRUE(bearbeiten->isEnabled());
        QTimer::singleShot(0, [&editor] {
            auto* gast = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(gast, nullptr);
            editor = gast->windowTitle();
            QTest::keyClicks(ctl<QLineEdit>(gast, "edName"), "Claasen");
            QTest::mouseClick(ctl<QPushButton>(gast, "pbOk"), Qt::LeftButton);
        });
        click(dlg, "btnGastBearbeiten");
        EXPECT_EQ(B->tbWohnt->State(), dsBrowse);
        EXPECT_TRUE(bearbeiten->isEnabled());
        click(dlg, "btnContinue");
        EXPECT_FALSE(dlg->isVisible());
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(editor, "Neuer Gast");
    EXPECT_EQ(rows("select \"Zimmer-Nr.\", \"Name\" from \"WOHNT.DB\""), QStringList{"101|Claasen"});
    EXPECT_EQ(rows("select \"Personenzahl\" from \"BELEGUNG.DB\""), QStringList{"1"});
}

TEST_F(EditBuchungTest, CancelledNewBookingLeavesNothingAndKeepsItsNumberDrawn)
{
    ScriptedMessages messages;
    const QStringList before = rows("select * from \"Nummern.DB\" order by 1");
    B->tbBuchung->Insert();
    QString nummer;
    EXPECT_FALSE(run([&](QDialog* dlg) {
        typeKunde(dlg, "2");
        nummer = ctl<QLineEdit>(dlg, "edNummer")->text();
        addBelegung(101, At(1, 6, 11), At(4, 6, 10));
        addGast("Brandt");
        addLeistung(true, 0);
        addBelegung(102, At(1, 6, 11), At(4, 6, 10));
        click(dlg, "btnCancel");
    }));
    EXPECT_FALSE(nummer.isEmpty());
    for (const char* t : {"BUCHUNG.DB", "BELEGUNG.DB", "WOHNT.DB", "LstStd.DB", "LstZus.DB"})
        EXPECT_EQ(count(t), 0) << t;
    EXPECT_NE(rows("select * from \"Nummern.DB\" order by 1"), before); // not given back

    // cancelled before a customer was chosen: nothing was posted
    B->tbBuchung->Insert();
    EXPECT_FALSE(run([](QDialog* dlg) { click(dlg, "btnCancel"); }));
    EXPECT_EQ(count("BUCHUNG.DB"), 0);
    EXPECT_EQ(messages.Texts(), QStringList{});
}

TEST_F(EditBuchungTest, KundeAlsGastEntersTheCustomerOncePerRoom)
{
    for (const char* value : {"ON", "on", "On"}) {
        SCOPED_TRACE(value);
        writeIni(QByteArray("KUNDEALSGAST=") + value + "\r\n");
        ScriptedMessages messages;
        messages.Answer(mrNo);
        B->tbBuchung->Insert();
        const bool ok = run([this](QDialog* dlg) {
            typeKunde(dlg, "1");
            click(dlg, "btnContinue");
            addBelegung(104, At(1, 7, 11), At(3, 7, 10));
            click(dlg, "btnContinue"); // the customer becomes the guest of the room
            EXPECT_EQ(B->tbWohnt->RecordCount(), 1);
            click(dlg, "btnBack");
            click(dlg, "btnContinue"); // and not a second time
            EXPECT_EQ(B->tbWohnt->RecordCount(), 1);
            click(dlg, "btnContinue");
        });
        EXPECT_TRUE(ok);
        const int buchNr = B->tbBuchung->FieldByName("Nummer")->AsInteger();
        EXPECT_EQ(rows("select \"Name\" from \"WOHNT.DB\" where \"Buch-Nr.\" = :b", {{"b", buchNr}}),
                  QStringList{"Albers"});
    }
    // a second booking counts for the customer
    EXPECT_EQ(rows("select \"Buchungsanzahl\" from \"KUNDE.DB\" where \"Nummer\" = 1"), QStringList{"2"});
}

// "Sofort-Check-In" checked by the option: the new booking's rooms and guests are checked in
// when it is finished, with the device switches, the announcement and "Angetreten".
TEST_F(EditBuchungTest, SofortCheckInChecksTheNewBookingInAsTheCheckInDialogDoes)
{
    writeIni("SOFORTCHECKIN=on\r\n");
    VantrioMode = true;
    TelGebSpy telefon(true, 2);
    ScriptedMessages messages;
    messages.Answer(mrNo);
    B->tbBuchung->Insert();
    const bool ok = run([this](QDialog* dlg) {
        EXPECT_TRUE(ctl<QCheckBox>(dlg, "cbSofortCheckIn")->isChecked());
        EXPECT_FALSE(ctl<QCheckBox>(dlg, "cbBuchungDrucken")->isChecked());
        typeKunde(dlg, "1");
        click(dlg, "btnContinue");
        addBelegung(101, At(1, 6, 11), At(4, 6, 10));
        addGast("Kramer");
        addBelegung(102, At(2, 6, 12), At(4, 6, 10));
        B->tbBelegung->First();
        click(dlg, "btnContinue");
        click(dlg, "btnContinue");
    });
    VantrioMode = false;
    EXPECT_TRUE(ok);
    EXPECT_EQ(rows("select \"Zimmer-Nr.\", \"Checked_In\", \"EqStatus\" from \"BELEGUNG.DB\" order by 1"),
              (QStringList{"101|True|2", "102|True|2"}));
    EXPECT_EQ(rows("select \"Name\", \"Anreisedatum\" from \"WOHNT.DB\""), QStringList{"Kramer|01.06.2026 11:00"});
    EXPECT_EQ(rows("select \"Angetreten\" from \"BUCHUNG.DB\""), QStringList{"True"});
    EXPECT_EQ(telefon.Calls, (QStringList{"in 101 Albers 2", "in 102 Albers 2", "export"}));
}

TEST_F(EditBuchungTest, EditedBookingGetsServicesOnlyForRoomsAddedAndNoOptions)
{
    writeIni("SOFORTCHECKIN=ON\r\nSOFORTDRUCKEN=on\r\n");
    newBuchung(1);
    addBelegung(101, At(1, 6, 11), At(4, 6, 10));
    const auto finish = [this](bool addRoom) {
        return run([this, addRoom](QDialog* dlg) {
            EXPECT_EQ(dlg->windowTitle(), "Buchung bearbeiten");
            EXPECT_EQ(ctl<QPushButton>(dlg, "btnCancel")->text(), "Schließen");
            EXPECT_FALSE(ctl<QCheckBox>(dlg, "cbSofortCheckIn")->isVisible());
            EXPECT_FALSE(ctl<QCheckBox>(dlg, "cbBuchungDrucken")->isVisible());
            EXPECT_TRUE(pageVisible(dlg, 2));
            click(dlg, "btnContinue");
            if (addRoom) {
                addBelegung(102, At(1, 6, 11), At(4, 6, 10));
                addGast("Kramer");
                addGast("Lenz");
                B->tbBelegung->First();
            }
            click(dlg, "btnContinue");
            click(dlg, "btnContinue");
        });
    };
    ScriptedMessages messages;
    EXPECT_TRUE(finish(true));
    EXPECT_EQ(lstStd(), QStringList{"102|0|1|3|24"});
    EXPECT_TRUE(finish(false)); // nothing more on the second pass
    EXPECT_EQ(lstStd(), QStringList{"102|0|1|3|24"});
    EXPECT_EQ(messages.Texts(), QStringList{});
}

// One service row per guest or per room; no row where the stay holds no unit.
TEST_F(EditBuchungTest, AutomaticServiceRows)
{
    const struct {
        int abrArt;      // 91 day, 92 week
        bool proPerson;
        int bisDay;      // stay from day 1 at 11:00 to this day at 10:00
        int gaeste;
        const char* expected;
    } cases[] = {
        {91, false, 4, 2, "101|0|1|3|24"},
        {91, true, 4, 2, "101|1|1|3|24;101|1|1|3|24"},
        {91, true, 4, 0, "101|0|1|3|24"},
        {92, false, 4, 0, ""},          // a week on a 3-day stay: 0 units, no division
        {92, false, 15, 0, "101|0|1|2|16"},
    };
    TTable* stdLeist = NewStdLeistTable(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        exec(dir, [&c](TDatabase& db) {
            db.ExecSQL("delete from \"LstStd.DB\"");
            db.ExecSQL("update \"Stdleist.DB\" set \"Automatisch buchen\" = case when \"Nummer\" = 1 then 1 else 0 end");
            db.ExecSQL("update \"Stdleist.DB\" set \"Pro Person\" = :p, \"Abrechnungsart\" = :a where \"Nummer\" = 1",
                       {{"p", c.proPerson ? 1 : 0}, {"a", c.abrArt}});
        });
        stdLeist->Close();
        stdLeist->Open();
        B->tbLstStd->Refresh();
        newBuchung(1);
        addBelegung(101, At(1, 8, 11), At(c.bisDay, 8, 10));
        for (int i = 0; i < c.gaeste; ++i)
            addGast(QString("Gast %1").arg(i));
        BookAutoLeistungen(B, stdLeist, {});
        EXPECT_EQ(lstStd().join(';'), c.expected);
        B->tbBuchung->Delete();
    }
    delete stdLeist;
}

// Two guests on a stay of three nights across a season change: a per-person service gives each
// guest a row with that guest's number; the amount is the quantity times the unit price, the
// stay's total divided by the quantity and rounded to cents.
TEST_F(EditBuchungTest, PerPersonServicesBelongToTheirGuestAndAmountsComeFromTheRoundedUnitPrice)
{
    const THotelSettings saved = HotelSettings;
    HotelSettings.Preisangleichung = true;
    const struct {
        bool proPerson;
        TDateTime saisonVon, saisonBis;
        const char* summe; // per row
    } cases[] = {
        {true, At(3, 8), At(31, 8), "30"},    // 10.00 + 10.00 + 10.01 = 30.01: 10.00 a night
        {true, At(1, 7), At(2, 8), "30,03"},  // 10.01 + 10.01 + 10.00 = 30.02: 10.01 a night
        {false, At(3, 8), At(31, 8), "30"},   // one row for the room, without a guest
    };
    TTable* stdLeist = NewStdLeistTable(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summe);
        HotelSettings.Saison1Von = c.saisonVon;
        HotelSettings.Saison1Bis = c.saisonBis;
        exec(dir, [&c](TDatabase& db) {
            db.ExecSQL("delete from \"LstStd.DB\"");
            db.ExecSQL("update \"Stdleist.DB\" set \"Automatisch buchen\" = case when \"Nummer\" = 1 then 1 else 0 end");
            db.ExecSQL("update \"Stdleist.DB\" set \"Pro Person\" = :p, \"Normalpreis\" = 10, \"Saisonpreis\" = 10.01, "
                       "\"Abrechnungsart\" = 91 where \"Nummer\" = 1",
                       {{"p", c.proPerson ? 1 : 0}});
        });
        stdLeist->Close();
        stdLeist->Open();
        B->tbLstStd->Refresh();
        newBuchung(1);
        addBelegung(101, At(1, 8, 11), At(4, 8, 10));
        const int erster = addGast("Erster");
        const int zweiter = addGast("Zweiter");
        BookAutoLeistungen(B, stdLeist, {});
        const QStringList expected = c.proPerson
            ? QStringList{QString("%1|3|%2").arg(erster).arg(c.summe), QString("%1|3|%2").arg(zweiter).arg(c.summe)}
            : QStringList{QString("|3|%1").arg(c.summe)};
        EXPECT_EQ(rows("select \"Person-Nr.\", \"Anzahl\", \"Summe\" from \"LstStd.DB\" order by \"Person-Nr.\""),
                  expected);
        B->tbBuchung->Delete();
    }
    delete stdLeist;
    HotelSettings = saved;
}

TEST_F(EditBuchungTest, RoomsAddedAndClosedWithSchliessenGetTheirServicesOnce)
{
    newBuchung(1);
    addBelegung(101, At(1, 6, 11), At(4, 6, 10));
    ScriptedMessages messages;
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_FALSE(run([this, pass](QDialog* dlg) {
            click(dlg, "btnContinue");
            if (pass == 0)
                addBelegung(102, At(1, 6, 11), At(4, 6, 10));
            click(dlg, "btnCancel"); // "Schließen"
        }));
        EXPECT_EQ(lstStd(), QStringList{"102|0|1|3|24"});
    }
    EXPECT_EQ(messages.Texts(), QStringList{});
}

// Within one opening: the room added gets its services when the guests page is left with
// "Weiter"; the booking's post fails there, the dialog shows again, and "Schließen" then books
// nothing more.
TEST_F(EditBuchungTest, ARoomServedPastTheGuestsPageIsNotServedAgainBySchliessen)
{
    newBuchung(1);
    addBelegung(101, At(1, 6, 11), At(4, 6, 10));
    const auto numbering = B->tbBuchung->BeforePost;
    int posts = 0;
    B->tbBuchung->BeforePost = [&](TDataSet* ds) {
        if (++posts == 1)
            throw EDBEngineError(DBIERR_ENGINE, "Schreibfehler");
        if (numbering)
            numbering(ds);
    };
    ScriptedMessages messages;
    messages.Answer(mrOk); // the failed post
    int shownAgain = 0;
    EXPECT_FALSE(run([&](QDialog* dlg) {
        click(dlg, "btnContinue");
        addBelegung(102, At(1, 6, 11), At(4, 6, 10));
        click(dlg, "btnContinue");
        EXPECT_EQ(page(dlg), 2);
        testing_support::WhenShown<TdlgEditBuchung>([this, &shownAgain](TdlgEditBuchung* again) {
            ++shownAgain;
            EXPECT_EQ(lstStd(), QStringList{"102|0|1|3|24"});
            click(again, "btnCancel"); // "Schließen"
        });
        click(dlg, "btnContinue"); // past the guests page: the services, then the post
    }));
    B->tbBuchung->BeforePost = numbering;
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(shownAgain, 1);
    EXPECT_EQ(lstStd(), QStringList{"102|0|1|3|24"});
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].contains("Schreibfehler")) << messages.Texts()[0].toStdString();
}

// A failure while the automatic services of a room added are booked: the user hears of it once,
// whether a service could not be posted or the room's guests could not be read, and the
// dialog closes all the same.
TEST_F(EditBuchungTest, AFailureWhileServicesAreBookedIsShownOnce)
{
    const struct {
        const char* what;
        TDataSetNotifyEvent TDataSet::*hook;
        bool guestsTable;
    } cases[] = {
        {"a service cannot be posted", &TDataSet::BeforePost, false},
        {"the guests cannot be read", &TDataSet::AfterScroll, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exec(dir, [](TDatabase& db) {
            for (const char* table : {"LstStd.DB", "WOHNT.DB", "BELEGUNG.DB", "BUCHUNG.DB"})
                db.ExecSQL(QString("delete from \"%1\"").arg(table));
        });
        B->tbBuchung->Refresh();
        newBuchung(1);
        addBelegung(101, At(1, 6, 11), At(4, 6, 10));
        TDataSet* table = c.guestsTable ? static_cast<TDataSet*>(B->tbWohnt) : B->tbLstStd;
        const TDataSetNotifyEvent saved = table->*c.hook;
        bool failed = false;
        ScriptedMessages messages;
        messages.Answer(mrOk);
        EXPECT_TRUE(run([&](QDialog* dlg) {
            click(dlg, "btnContinue");
            addBelegung(102, At(1, 6, 11), At(4, 6, 10));
            addGast("Kramer");
            click(dlg, "btnContinue");
            table->*c.hook = [&failed, saved](TDataSet* ds) {
                if (!std::exchange(failed, true))
                    throw EDBEngineError(DBIERR_ENGINE, "Lesefehler");
                if (saved)
                    saved(ds);
            };
            click(dlg, "btnContinue");
            EXPECT_FALSE(dlg->isVisible());
        }));
        table->*c.hook = saved;
        EXPECT_TRUE(failed);
        EXPECT_EQ(messages.Texts(), QStringList{"Lesefehler."});
        EXPECT_EQ(rows("select count(*) from \"LstStd.DB\""), QStringList{"0"});
    }
}

// "Reservierung löschen": a billed room stays, with the reason; a room in the house goes only
// after the question naming it, is withdrawn from the telephone system, and the booking is no
// longer "Angetreten" once its last arrived room has gone. A room deleted and reserved again
// gets its automatic services anew.
TEST_F(EditBuchungTest, ReservierungLoeschenKeepsBilledRoomsAndAsksForRoomsInTheHouse)
{
    const int buchNr = newBuchung(1);
    addBelegung(101, At(1, 6, 11), At(4, 6, 10));
    addBelegung(102, At(1, 6, 11), At(4, 6, 10));
    addBelegung(104, At(1, 6, 11), At(4, 6, 10));
    exec(dir, [](TDatabase& db) {
        db.ExecSQL("update \"BELEGUNG.DB\" set \"Abgerechnet\" = 1 where \"Zimmer-Nr.\" = 101");
        db.ExecSQL("update \"BELEGUNG.DB\" set \"Checked_In\" = 1 where \"Zimmer-Nr.\" = 102");
        db.ExecSQL("update \"BUCHUNG.DB\" set \"Angetreten\" = 1");
    });
    B->tbBuchung->Refresh();
    B->tbBelegung->Refresh();
    TelGebSpy telefon;
    ScriptedMessages messages;
    messages.Answer(mrOk).Answer(mrNo).Answer(mrYes).Answer(mrOk);
    const QString frage = "Zimmer 102 ist eingecheckt! Möchten Sie die Reservierung trotzdem löschen?\n"
                          "Das Zimmer wird dabei an der Telefonanlage abgemeldet.";
    EXPECT_FALSE(run([&](QDialog* dlg) {
        click(dlg, "btnContinue");
        const auto loeschen = [&](int zimmer) {
            ASSERT_TRUE(B->tbBelegung->Locate("Zimmer-Nr.", zimmer));
            click(dlg, "btnReservierungLoeschen");
        };
        loeschen(101);
        loeschen(102); // No
        loeschen(102); // Yes
        EXPECT_EQ(messages.Texts(), (QStringList{SLoeschenZimmerAbgerechnet.arg(101).replace('\r', '\n'), frage, frage}));
        EXPECT_FALSE(ctl<QCheckBox>(dlg, "cbAngetreten")->isChecked());
        loeschen(104); // reserved only: the generic question
        addBelegung(104, At(1, 6, 11), At(4, 6, 10));
        click(dlg, "btnCancel");
    }));
    EXPECT_EQ(messages.Texts().value(3), "Datensatz löschen?");
    EXPECT_EQ(rows("select \"Zimmer-Nr.\" from \"BELEGUNG.DB\" order by 1"), (QStringList{"101", "104"}));
    EXPECT_EQ(telefon.Calls, (QStringList{"out 102", "export"}));
    EXPECT_EQ(telefon.Logged.size(), 1);
    EXPECT_EQ(rows("select \"Angetreten\" from \"BUCHUNG.DB\" where \"Nummer\" = :b", {{"b", buchNr}}),
              QStringList{"False"});
    EXPECT_EQ(lstStd(), QStringList{"104|0|1|3|24"});
}

// The booking dialog is open on this workstation while another one moves a room of the
// booking on its planning board: the move waits for the dialog to close, so that finishing
// the dialog books no automatic service a second time.
TEST_F(EditBuchungTest, ARoomIsNotMovedUnderAnOpenBookingDialog)
{
    const int buchNr = newBuchung(1);
    addBelegung(101, At(1, 6, 11), At(4, 6, 10));
    addBelegung(102, At(1, 6, 11), At(4, 6, 10));
    TTable* stdLeist = NewStdLeistTable(nullptr);
    stdLeist->Open();
    BookAutoLeistungen(B, stdLeist, {});
    delete stdLeist;
    const QStringList booked = lstStd();
    ASSERT_EQ(booked, (QStringList{"101|0|1|3|24", "102|0|1|3|24"}));

    testing_support::SecondProcess other(QStringLiteral(BUCHUNG_WORKSTATION), {dir});
    ASSERT_TRUE(other.Ready()) << other.FirstLine().toStdString() << other.Errors().toStdString();
    const QString move = QString("move %1 1 102 104").arg(buchNr);
    ScriptedMessages messages;
    EXPECT_TRUE(run([&](QDialog* dlg) {
        EXPECT_EQ(other.Command(move), "REFUSED " + QString(SBuchungGesperrt).arg(102));
        click(dlg, "btnContinue");
        click(dlg, "btnContinue");
        click(dlg, "btnContinue");
    }));
    EXPECT_EQ(lstStd(), booked);
    EXPECT_EQ(rows("select \"Zimmer-Nr.\" from \"BELEGUNG.DB\" order by 1"), (QStringList{"101", "102"}));

    // closed, the booking moves, its services with it
    EXPECT_EQ(other.Command(move), "MOVED");
    EXPECT_EQ(lstStd(), (QStringList{"101|0|1|3|24", "104|0|1|3|24"}));
    EXPECT_EQ(other.Quit(), 0);
}

} // namespace
