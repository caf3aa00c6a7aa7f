// Billing the same booking from two workstations, as real processes: a service or a room
// that the other workstation billed after this one read it is not billed a second time, of
// two final invoices made at once one is stored, and a workstation killed while it makes
// an invoice leaves none behind.
#include "RechnungFixture.h"
#include "SecondProcess.h"
#include "TestSupport.h"

#include <algorithm>
#include <csignal>

namespace {

using testing_support::SecondProcess;

// A workstation started on the data directory with the services it will add; ready once
// it printed READY.
std::unique_ptr<SecondProcess> startWorkstation(const QString& dir, const QStringList& nummern)
{
    auto p = std::make_unique<SecondProcess>(QStringLiteral(RECHNUNG_WORKSTATION), QStringList{dir} + nummern);
    EXPECT_TRUE(p->Ready());
    return p;
}

// A workstation making a final invoice of booking 1, ready once it read what it would bill;
// with halt it stops for good after posting the invoice row.
std::unique_ptr<SecondProcess> startFinalInvoice(const QString& dir, bool halt = false)
{
    QStringList args{dir, "endabrechnung"};
    if (halt)
        args << "halt";
    auto p = std::make_unique<SecondProcess>(QStringLiteral(RECHNUNG_WORKSTATION), args);
    EXPECT_TRUE(p->Ready()) << p->FirstLine().toStdString() << p->Errors().toStdString();
    return p;
}

QStringList finish(SecondProcess& p)
{
    EXPECT_EQ(p.Finish(), 0) << p.Errors().toStdString();
    return p.Lines();
}

} // namespace

TEST_F(RechnungFixture, AServiceBilledMeanwhileElsewhereIsNotAddedAgain)
{
    const int rnr = newRechnung();
    ASSERT_TRUE(R->tbLstStd->Locate("Nummer", 1)); // this picker shows service 1 unbilled
    ASSERT_FALSE(R->tbLstStd->FieldByName("Abgerechnet")->AsBoolean());

    auto other = startWorkstation(dir, {"1"});
    other->Write("go");
    const QStringList out = finish(*other);
    ASSERT_EQ(out.value(0), "ADDED 1");

    EXPECT_FALSE(R->AddStdPosition());
    EXPECT_TRUE(positions(rnr).isEmpty());
    EXPECT_EQ(rows("select count(*) from \"RechDet.db\" where \"Pos-Art\" = 1 and \"ID\" = 1"), QStringList{"1"});
}

TEST_F(RechnungFixture, TwoWorkstationsBillEveryServiceOnce)
{
    QStringList nummern{"1", "2"};
    exec(dir, [&](TDatabase& db) {
        for (int n = 3; n <= 80; ++n) {
            db.ExecSQL("insert into \"LstStd.DB\" (\"Nummer\", \"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", "
                       "\"Datum/Zeit\", \"Std-Leistung-Nr.\", \"Anzahl\", \"Summe\", \"Bezeichnung\", \"Abgerechnet\") "
                       "values (:n, 1, 1, 101, :d, 1, 1, 12.5, 'Frühstück', 0)",
                       {{"n", n}, {"d", DateTimeToIso(At(11, 5, 8))}});
            nummern << QString::number(n);
        }
    });
    auto a = startWorkstation(dir, nummern);
    auto b = startWorkstation(dir, nummern);
    a->Write("go");
    b->Write("go");
    const QStringList outA = finish(*a);
    const QStringList outB = finish(*b);
    const int addedA = outA.filter("ADDED").size();
    const int addedB = outB.filter("ADDED").size();
    EXPECT_EQ(addedA + addedB, nummern.size());
    EXPECT_TRUE(rows("select \"ID\" from \"RechDet.db\" group by \"ID\" having count(*) > 1").isEmpty());
    EXPECT_EQ(count("RechDet.db"), nummern.size());
    EXPECT_EQ(rows("select count(*) from \"LstStd.DB\" where \"Abgerechnet\" = 1"), QStringList{QString::number(nummern.size())});
}

// The other workstation read both rooms of the booking as unbilled; this one bills room 102
// meanwhile. The final invoice made there then bills room 101 alone: room 102 has exactly
// one room position, found billed under its record lock.
TEST_F(RechnungFixture, ARoomBilledMeanwhileElsewhereGetsNoSecondRoomPosition)
{
    auto other = startFinalInvoice(dir);
    testing_support::ScriptedMessages messages;
    const int mine = createRechnung(1, 102);
    ASSERT_EQ(mine, 1);
    R->SaveRechnung(DM->tbBuchung, false);

    EXPECT_EQ(other->Command("go"), "CREATED 2") << other->Errors().toStdString();
    EXPECT_EQ(other->Command("ok"), "SAVED");
    EXPECT_EQ(finish(*other), QStringList{});
    EXPECT_EQ(rows("select \"RNr\", \"ID\" from \"RechDet.db\" where \"Pos-Art\" = 0 order by \"ID\""),
              (QStringList{"2|101", "1|102"}));
    // its services on room 102 went with this invoice, once
    EXPECT_TRUE(rows("select \"Pos-Art\", \"ID\" from \"RechDet.db\" group by \"Pos-Art\", \"ID\" having count(*) > 1").isEmpty());
    EXPECT_EQ(positions(2).size(), 2);
    EXPECT_EQ(billed(), "B:True R:101=True,102=True S:1=True,2=True Z:1=True");
}

// Two workstations make the final invoice of the same booking at once: one invoice is
// made and saved, the other is refused before it takes a number.
TEST_F(RechnungFixture, TwoFinalInvoicesOfOneBookingAtOnceStoreOne)
{
    auto a = startFinalInvoice(dir);
    auto b = startFinalInvoice(dir);
    a->Write("go");
    b->Write("go");
    QStringList replies{a->ReadLine(30000), b->ReadLine(30000)};
    SecondProcess* made = replies.at(0).startsWith("CREATED") ? a.get() : b.get();
    SecondProcess* refused = made == a.get() ? b.get() : a.get();
    std::sort(replies.begin(), replies.end());
    ASSERT_EQ(replies, (QStringList{"CREATED 1", "REFUSED"})) << a->Errors().toStdString() << b->Errors().toStdString();
    EXPECT_EQ(made->Command("ok"), "SAVED");
    EXPECT_EQ(made->Finish(), 0);
    EXPECT_EQ(refused->Finish(), 0);
    EXPECT_TRUE(refused->Errors().contains("message: Buchung ist bereits abgerechnet!"));
    EXPECT_EQ(rows("select \"Nummer\" from \"Rechnung.DB\""), QStringList{"1"});
    EXPECT_EQ(positions(1).size(), 5);
    EXPECT_EQ(billed(), "B:True R:101=True,102=True S:1=True,2=True Z:1=True");
    EXPECT_EQ(numbersDrawn().section('|', 0, 0), "1");
}

// A workstation killed after it posted the invoice row and before the first position
// leaves no numbered invoice without positions, and nothing billed.
TEST_F(RechnungFixture, AWorkstationKilledWhileMakingAnInvoiceLeavesNone)
{
    const QStringList before = invoiceState();
    auto other = startFinalInvoice(dir, true);
    ASSERT_EQ(other->Command("go"), "HEADER 1") << other->Errors().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(other->ProcessId()), SIGKILL), 0);
    EXPECT_EQ(other->Finish(), -2);
    EXPECT_EQ(invoiceState(), before);
    // the number was never used
    testing_support::ScriptedMessages messages;
    EXPECT_EQ(createRechnung(0), 1);
    EXPECT_EQ(positions(1).size(), 5);
}

// A source or the booking held in edit by another workstation refuses the whole final invoice
// with the lock's message: nothing is stored, no number used; once it is let go, the same
// invoice is made whole. The sources of a kind are locked together, so this is also the
// guard that no lock taken for the others stays behind.
TEST_F(RechnungFixture, ARowHeldElsewhereRefusesTheWholeFinalInvoice)
{
    const QStringList before = invoiceState();
    const struct {
        const char* what;
        QStringList row;
    } held[] = {
        {"a standard service in the middle", {"LstStd.DB", "Nummer", "2"}},
        {"the additional service", {"LstZus.DB", "Nummer", "1"}},
        {"a room", {"BELEGUNG.DB", "Zimmer-Nr.", "102"}},
        {"the booking", {"BUCHUNG.DB", "Nummer", "1"}},
    };
    for (const auto& h : held) {
        SCOPED_TRACE(h.what);
        SecondProcess other(QStringLiteral(RECHNUNG_WORKSTATION), QStringList{dir, "sperren"} + h.row);
        ASSERT_TRUE(other.Ready()) << other.FirstLine().toStdString() << other.Errors().toStdString();
        testing_support::ScriptedMessages messages;
        try {
            createRechnung(0);
            ADD_FAILURE() << "stored despite the lock";
        } catch (const EDBEngineError& e) {
            EXPECT_EQ(e.Errors(0).ErrorCode, DBIERR_LOCKED);
            EXPECT_EQ(e.Message(), "Der Datensatz ist durch einen anderen Benutzer gesperrt.");
        }
        if (R->tbRechnung->State() == dsInsert)
            R->tbRechnung->Cancel();
        EXPECT_EQ(invoiceState(), before);
        other.Write("ende");
        EXPECT_EQ(other.Finish(), 0) << other.Errors().toStdString();
    }
    testing_support::ScriptedMessages messages;
    EXPECT_EQ(createRechnung(0), 1);
    EXPECT_EQ(positions(1).size(), 5);
    EXPECT_EQ(billed(), "B:True R:101=True,102=True S:1=True,2=True Z:1=True");
    // no lock of this workstation stayed on a source: another one takes each
    for (const auto& h : held) {
        SecondProcess other(QStringLiteral(RECHNUNG_WORKSTATION), QStringList{dir, "sperren"} + h.row);
        EXPECT_TRUE(other.Ready()) << h.what << other.FirstLine().toStdString();
        other.Write("ende");
        EXPECT_EQ(other.Finish(), 0);
    }
}

