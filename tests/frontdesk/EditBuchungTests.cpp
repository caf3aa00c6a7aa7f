// The booking dialog on the offscreen platform, driven through its named controls: a
// new booking through its three pages, an edit, a cancelled new booking with its
// cascade, the customer entered as a guest once per room, and the automatic services.
#include "BuchungDaten.h"
#include "BuchungFixture.h"
#include "Controls.h"
#include "EditBuchung.h"
#include "TelGebSpy.h"

#include "ConfigStatus.h"
#include "SysUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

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

} // namespace
