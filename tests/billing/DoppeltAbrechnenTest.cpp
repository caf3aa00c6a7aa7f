// Billing the same services from two workstations, as real processes: a service that the
// other workstation billed after this one read its list is not added a second time.
#include "RechnungFixture.h"
#include "SecondProcess.h"
#include "TestSupport.h"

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
