// Group check-in and check-out on the offscreen platform: three rooms of one booking and an
// earlier occupancy of one of them still in the house; each scenario drives the dialog through
// its buttons and reads back the rooms, the guests, the booking and what the telephone heard.
#include "FrontDeskDriver.h"
#include "SammelCheck.h"
#include "ShotWindow.h"
#include "TelGebSpy.h"

#include <QTableWidget>

using namespace frontdesk_driver;
using testing_support::ScriptedMessages;

namespace {

// Records, with each announcement, whether the room's rows were stored before it.
class StoredSpy : public TelGebSpy {
public:
    // Given a room number, returns this booking's row for that room as it is stored at the moment
    // of the call.
    std::function<QString(int)> Stored;
    // Logs the stored row just before the base records the announcement, so Calls shows, for
    // example, "101|True|" before "in 101 Albers 0": the row was written before the telephone
    // heard of it.
    bool CheckIn(int zimmerNr, const QString& name, int flags) override
    {
        Calls << Stored(zimmerNr);
        return TelGebSpy::CheckIn(zimmerNr, name, flags);
    }
    bool CheckOut(int zimmerNr) override
    {
        Calls << Stored(zimmerNr);
        return TelGebSpy::CheckOut(zimmerNr);
    }
};

// Room 102 has an earlier occupancy ending 10.5; the test booking holds rooms 101, 102 and 104
// from 10.5 14:00 to 12.5 10:00, with one guest each.
class SammelCheckTest : public FrontDeskFixture {
public:
    void SetUp() override
    {
        FrontDeskFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Made before the test booking, so the scenario SQL refers to the earlier occupancy as
        // Buch-Nr. 1 and to the test booking as 2.
        occupy(102, At(8, 5, 14), At(10, 5, 10)); // still in the house
        buchNr = newBuchung(1);
        for (int zimmer : {101, 102, 104}) {
            addBelegung(zimmer, At(10, 5, 14), At(12, 5, 10));
            addGast(QString("Gast%1").arg(zimmer));
        }
        telefon.Stored = [this](int zimmer) {
            return rows("select \"Zimmer-Nr.\", \"Checked_In\", \"Checked_Out\" from \"BELEGUNG.DB\" "
                        "where \"Buch-Nr.\" = :b and \"Zimmer-Nr.\" = :z",
                        {{"b", buchNr}, {"z", zimmer}})
                .value(0);
        };
    }
    // One key per room of this booking, with 1 as the middle part of every key.
    QList<TBelegungsKey> keys(const QList<int>& zimmer)
    {
        QList<TBelegungsKey> out;
        for (int z : zimmer)
            out << TBelegungsKey{buchNr, 1, z};
        return out;
    }
    // Zimmer|Checked_In|Checked_Out|EqStatus of the booking's rooms.
    QStringList zimmer()
    {
        return rows("select \"Zimmer-Nr.\", \"Checked_In\", \"Checked_Out\", \"EqStatus\" from \"BELEGUNG.DB\" "
                    "where \"Buch-Nr.\" = :b order by 1",
                    {{"b", buchNr}});
    }
    // "Angetreten|Abgereist" of the booking, empty where null.
    QString buchung()
    {
        return rows("select \"Angetreten\", \"Abgereist\" from \"BUCHUNG.DB\" where \"Nummer\" = :n", {{"n", buchNr}})
            .value(0);
    }

    int buchNr = 0;
    StoredSpy telefon;
};

TEST_F(SammelCheckTest, Scenarios)
{
    const struct {
        const char* name;
        TSammelModus modus;
        QList<int> rooms;
        // Statements separated by ';', run after each case's reset.
        const char* before; // SQL run first
        const char* button;
        QStringList messages;
        QStringList zimmer;
        const char* buchung;
        QStringList calls;
        QStringList gaeste; // Name|Anreisedatum|Abreisedatum
    } cases[] = {
        {"the earlier occupancy blocks only its room", TSammelModus::CheckIn, {101, 102, 104}, "", "pbCheckIn",
         {"Bitte checken Sie zuerst die früheren Belegungen von Zimmer 102 aus, bevor\nSie neu einchecken. Der "
          "Check-In für dieses Zimmer wird übergangen."},
         {"101|True||0", "102|||", "104|True||0"},
         "True|",
         {"101|True|", "in 101 Albers 0", "104|True|", "in 104 Albers 0", "export"},
         {"Gast101|10.05.2026 14:00|", "Gast102||", "Gast104|10.05.2026 14:00|"}},
        {"a checked-in room is skipped", TSammelModus::CheckIn, {104, 101},
         "update \"BELEGUNG.DB\" set \"Checked_In\" = 1, \"Checked_Out\" = 1 where \"Buch-Nr.\" = 1;"
         "update \"BELEGUNG.DB\" set \"Checked_In\" = 1 where \"Zimmer-Nr.\" = 101 and \"Buch-Nr.\" = 2",
         "pbCheckIn", {},
         {"101|True||", "102|||", "104|True||0"},
         "True|",
         {"104|True|", "in 104 Albers 0", "export"},
         {"Gast101||", "Gast102||", "Gast104|10.05.2026 14:00|"}},
        {"checking out two of three leaves the booking", TSammelModus::CheckOut, {101, 102},
         "update \"BELEGUNG.DB\" set \"Checked_In\" = 1, \"EqStatus\" = 3", "pbCheckOut", {},
         {"101|True|True|0", "102|True|True|0", "104|True||3"},
         "|False",
         {"101|True|True", "out 101", "102|True|True", "out 102", "export"},
         {"Gast101||12.05.2026 10:00", "Gast102||12.05.2026 10:00", "Gast104||"}},
        {"checking out the third sets Abgereist", TSammelModus::CheckOut, {104},
         "update \"BELEGUNG.DB\" set \"Checked_In\" = 1, \"Checked_Out\" = case when \"Zimmer-Nr.\" <> 104 then 1 else 0 end", "pbCheckOut",
         {}, {"101|True|True|", "102|True|True|", "104|True|True|0"},
         "|True",
         {"104|True|True", "out 104", "export"},
         {"Gast101||", "Gast102||", "Gast104||12.05.2026 10:00"}},
        {"a room never checked in is not checked out", TSammelModus::CheckOut, {102, 101},
         "update \"BELEGUNG.DB\" set \"Checked_In\" = 1 where \"Zimmer-Nr.\" = 101 and \"Buch-Nr.\" = 2",
         "pbCheckOut", {"Zimmer 102 wurde nicht eingecheckt. Der Check-Out für dieses Zimmer wird übergangen."},
         {"101|True|True|0", "102|||", "104|||"},
         "|False",
         {"101|True|True", "out 101", "export"},
         {"Gast101||12.05.2026 10:00", "Gast102||", "Gast104||"}},
        {"cancel writes nothing", TSammelModus::CheckIn, {101, 104}, "", "pbAbbrechen", {},
         {"101|||", "102|||", "104|||"}, "|", {"export"},
         {"Gast101||", "Gast102||", "Gast104||"}},
    };
    // Each case first resets flags and dates through exec, which bypasses the tables, so they are
    // refreshed afterwards.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // back to the fixture's state
        exec(dir, [&](TDatabase& db) {
            db.ExecSQL("update \"BELEGUNG.DB\" set \"Checked_In\" = null, \"Checked_Out\" = null, \"EqStatus\" = null");
            db.ExecSQL("update \"WOHNT.DB\" set \"Anreisedatum\" = null, \"Abreisedatum\" = null");
            db.ExecSQL("update \"BUCHUNG.DB\" set \"Angetreten\" = null, \"Abgereist\" = null");
            for (const QString& sql : QString(c.before).split(';', Qt::SkipEmptyParts))
                db.ExecSQL(sql);
        });
        // Snapshot taken after the setup SQL, so that a cancel can be shown to leave everything as
        // it was.
        const QStringList before = everything();
        for (TTable* t : {B->tbBuchung, B->tbBelegung, B->tbWohnt})
            t->Refresh();
        telefon.Calls.clear();
        QStringList shown;
        QStringList liste;
        const bool in = c.modus == TSammelModus::CheckIn;
        const bool ok = runModal<bool>(
            [&] { return in ? ShowGroupCheckIn(nullptr, keys(c.rooms)) : ShowGroupCheckOut(nullptr, keys(c.rooms)); },
            [&](QDialog* dlg) {
                EXPECT_EQ(dlg->windowTitle(), in ? "Sammel-Check-In" : "Sammel-Check-Out");
                auto* grid = ctl<QTableWidget>(dlg, "StringGrid1");
                // Columns 0, 1, 3 and 4 of each grid row, joined with '|'.
                for (int row = 0; row < grid->rowCount(); ++row)
                    liste << grid->item(row, 0)->text() + "|" + grid->item(row, 1)->text() + "|" +
                                 grid->item(row, 3)->text() + "|" + grid->item(row, 4)->text();
                ShotWindow(dlg, in ? "sammel_check_in.png" : "sammel_check_out.png");
                ScriptedMessages messages;
                // One OK for each expected message, queued before the click that shows them.
                for (int i = 0; i < c.messages.size(); ++i)
                    messages.Answer(mrOk);
                click(dlg, c.button);
                shown = messages.Texts();
            },
            "pbAbbrechen");
        // The dialog reports true for every button except pbAbbrechen.
        EXPECT_EQ(ok, QString(c.button) != "pbAbbrechen");
        if (!ok) {
            EXPECT_EQ(everything(), before);
        }
        EXPECT_EQ(liste.size(), c.rooms.size());
        // Grid rows follow the order of the keys, so in the case given {104, 101} the first row is
        // room 104.
        EXPECT_TRUE(liste.value(0).startsWith(QString::number(c.rooms[0]) + "|10.05.2026|")) << liste.value(0).toStdString();
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(zimmer(), c.zimmer);
        // Abgereist becomes True only when the last room of the booking is checked out; checking
        // out two of three rooms leaves it False.
        EXPECT_EQ(buchung(), c.buchung);
        // "export" is the last call in every case, cancel included; rooms that are skipped are
        // neither announced nor written.
        EXPECT_EQ(telefon.Calls, c.calls);
        EXPECT_EQ(rows("select \"Name\", \"Anreisedatum\", \"Abreisedatum\" from \"WOHNT.DB\" order by 1"), c.gaeste);
    }
}

// A key whose occupancy is gone shows an empty row and is passed over.
TEST_F(SammelCheckTest, GoneOccupancyLeavesItsRowEmpty)
{
    // Checks out the earlier occupancy, so no room of the test booking is blocked; no occupancy of
    // this booking exists for room 103.
    exec(dir, [](TDatabase& db) { db.ExecSQL("update \"BELEGUNG.DB\" set \"Checked_Out\" = 1 where \"Buch-Nr.\" = 1"); });
    QStringList erste;
    runModal<bool>([&] { return ShowGroupCheckIn(nullptr, keys({103, 104})); },
                   [&](QDialog* dlg) {
                       auto* grid = ctl<QTableWidget>(dlg, "StringGrid1");
                       EXPECT_EQ(grid->rowCount(), 2);
                       // The key without an occupancy leaves its row without cell items, while
                       // room 104's row shows "Nein" in column 3 before check-in.
                       EXPECT_EQ(grid->item(0, 0), nullptr);
                       EXPECT_EQ(grid->item(1, 3)->text(), "Nein");
                       click(dlg, "pbCheckIn");
                   },
                   "pbAbbrechen");
    // Only room 104 is checked in; the key without an occupancy changes nothing.
    EXPECT_EQ(zimmer(), (QStringList{"101|||", "102|||", "104|True||0"}));
}

TEST_F(SammelCheckTest, GroupCommandsNeedTheRightsOfTheirSingleCounterparts)
{
    // Without a current user both commands refuse. One OK is queued for each refusal, no dialog
    // may open, and no room changes.
    DM->UserVerwaltung->CurrentUser = nullptr;
    ScriptedMessages messages;
    messages.Answer(mrOk).Answer(mrOk);
    testing_support::ExpectNoModalWindows none;
    EXPECT_FALSE(ShowGroupCheckIn(nullptr, keys({101})));
    EXPECT_FALSE(ShowGroupCheckOut(nullptr, keys({101})));
    EXPECT_EQ(messages.Texts(), QStringList(2, "Sie haben keine Berechtigung für diese Funktion."));
    EXPECT_EQ(zimmer(), (QStringList{"101|||", "102|||", "104|||"}));
}

} // namespace
