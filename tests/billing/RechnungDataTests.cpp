// The invoice data module on the small hotel: positions of each kind of invoice, the
// totals per VAT key, and what cancelling, deleting and withdrawing leave behind.
#include "Mwst.h"
#include "RechnungFixture.h"
#include "SmallDisk.h"
#include "SqlEngine.h"
#include "TestSupport.h"

#include <QFile>

#include <cmath>

using testing_support::ScriptedMessages;

namespace {

struct Pos {
    double summe;
    int stKz;
    bool netto;
    bool rabattierbar;
};

struct TotalsCase {
    const char* name;
    bool nettoPreise;
    double rabatt;
    double anzahlung;
    double satz1;  // the invoice's snapshot of key 1 (0: as taken at its date)
    QList<Pos> positions;
    // expected
    double summeNetto, summeBrutto, summeMwSt, summeRabatt, saldo;
    double stSumme[10];
};

const TotalsCase kTotals[] = {
    {"empty invoice keeps the deposit due back", false, 0, 30, 0, {}, 0, 0, 0, 0, -30, {}},
    {"gross hotel, two rates", false, 0, 0, 0, {{119, 1, false, true}, {107, 2, false, true}},
     200, 226, 26, 0, 226, {0, 19, 7}},
    {"net hotel, two rates and a deposit", true, 0, 50, 0, {{100, 1, true, true}, {100, 2, true, true}},
     200, 226, 26, 0, 176, {0, 19, 7}},
    {"discount 50: half cents go to the even cent, not discountable stays", false, 50, 0, 0,
     {{0.25, 0, false, true}, {0.75, 0, false, true}, {1.00, 0, false, false}}, 1.5, 2, 0, 0.5, 1.5, {}},
    {"amounts with half cents", false, 0, 0, 0, {{10.125, 0, false, true}, {10.375, 0, false, true}},
     20.5, 20.5, 0, 0, 20.5, {}},
    {"net hotel, discount 10 on a net key-1 position", true, 10, 0, 0, {{200, 1, true, true}},
     200, 214.2, 34.2, 20, 214.2, {0, 34.2}},
    {"gross hotel, discount 10 on a gross key-2 position", false, 10, 20, 0, {{107, 2, false, true}},
     90, 107, 6.3, 10.7, 76.3, {0, 0, 6.3}},
    {"a net position in a gross hotel counts by its own flag", false, 0, 0, 0, {{100, 1, true, true}},
     100, 119, 19, 0, 119, {0, 19}},
    {"a gross position in a net hotel counts by its own flag", true, 0, 0, 0, {{119, 1, false, true}},
     100, 119, 19, 0, 119, {0, 19}},
    {"keys 3 and 7 only", false, 0, 0, 0, {{10, 3, false, true}, {10, 7, false, true}}, 20, 20, 0, 0, 20, {}},
    {"the invoice's own rate snapshot, not today's table", true, 0, 0, 16, {{100, 1, true, true}},
     100, 116, 16, 0, 116, {0, 16}},
};

} // namespace

TEST_F(RechnungFixture, TotalsPerVatKey)
{
    // Each case builds a fresh invoice from the settings in its row, adds its positions,
    // recalculates, checks every stored total, and posts the invoice before the next case starts
    // another.
    for (const TotalsCase& c : kTotals) {
        SCOPED_TRACE(c.name);
        HotelSettings.NettoPreise = c.nettoPreise;
        newRechnung();
        // Zero means no override. The invoice then keeps the rate it took for its date. Only the
        // snapshot case writes StSatz1, and it does so before any position exists, so every
        // position is computed at 16 % instead of today's rate.
        if (c.satz1)
            R->tbRechnung->FieldByName("StSatz1")->SetAsFloat(c.satz1);
        // The discount is a percentage of the discountable amounts. In the discount-50 row, the
        // halves 0.125 and 0.375 round to the even cents 0.12 and 0.38, so the discount is 0.50.
        // The 1.00 marked not discountable is left whole, and 2 − 0.5 leaves a net total of 1.5.
        R->tbRechnung->FieldByName("Rabatt")->SetAsFloat(c.rabatt);
        R->tbRechnung->FieldByName("Anzahlung")->SetAsFloat(c.anzahlung);
        for (const Pos& p : c.positions)
            addPosition(p.summe, p.stKz, p.netto, p.rabattierbar);
        // Recalc writes every total onto the invoice row, which field() then reads back. The
        // expectations below are the stored values, not values computed here.
        R->Recalc();
        // Worked example for the discounted gross row: 107 at key 2 less 10 % gives 96.3 gross,
        // which is 90 net plus 6.3 VAT. Summe-Brutto keeps the undiscounted 107, and the saldo is
        // 96.3 less the deposit of 20, so 76.3. In the discounted net row the roles swap: 200 net
        // less 20 is 180, plus 19 % is 34.2, so Summe-Netto keeps 200 and Summe-Brutto is 214.2.
        EXPECT_NEAR(field("Summe-Netto"), c.summeNetto, 1e-9);
        EXPECT_NEAR(field("Summe-Brutto"), c.summeBrutto, 1e-9);
        EXPECT_NEAR(field("Summe-MwSt"), c.summeMwSt, 1e-9);
        EXPECT_NEAR(field("Summe-Rabatt"), c.summeRabatt, 1e-9);
        EXPECT_NEAR(field("Saldo"), c.saldo, 1e-9);
        // All keys from 0 to 9 are checked, including those a case never uses, so a tax amount
        // that lands on the wrong key shows up as a failure. Keys 3 and 7 in their own row produce
        // no tax and no StSumme entry.
        for (int k = 0; k <= 9; ++k)
            EXPECT_NEAR(field(qPrintable(QString("StSumme%1").arg(k))), c.stSumme[k], 1e-9) << "key " << k;
        // the computed totals follow the stored ones
        const double gesamt = c.nettoPreise ? field("Gesamt-Netto") + field("Summe-MwSt") : field("Gesamt-Brutto");
        EXPECT_NEAR(gesamt - c.anzahlung, c.saldo, 1e-9);
        // Posting stores this invoice and ends the edit, so the next case's newRechnung starts
        // from a table that is not in insert mode.
        R->tbRechnung->Post();
    }
}

TEST_F(RechnungFixture, NewInvoiceGetsItsDateAndTheRatesOfThatDate)
{
    // This is taken before the invoice exists, so the invoice date must fall between this moment
    // and the Now() after it. The tolerance is one second, which is 1/86400 of a day.
    const TDateTime before = Now();
    newRechnung();
    const TDateTime datum = R->tbRechnung->FieldByName("Datum")->AsDateTime();
    EXPECT_GE(datum, before - 1.0 / 86400);
    EXPECT_LE(datum, Now() + 1.0 / 86400);
    // For today, key 1 must come out at 19 % and key 2 at 7 %. These are the rates copied onto the
    // invoice when it is created.
    EXPECT_DOUBLE_EQ(field("StSatz1"), 19);
    EXPECT_DOUBLE_EQ(field("StSatz2"), 7);

    // another date takes that date's rates and recomputes
    addPosition(100, 1, true, true);
    HotelSettings.NettoPreise = true;
    // Changing the date alone, without calling Recalc, must fetch the key rates valid on that date
    // (16 % and 5 %) and recompute. The net 100 on key 1 then carries 16 of VAT.
    R->tbRechnung->FieldByName("Datum")->SetAsDateTime(EncodeDateTime(2020, 9, 1, 12, 0, 0, 0));
    EXPECT_DOUBLE_EQ(field("StSatz1"), 16);
    EXPECT_DOUBLE_EQ(field("StSatz2"), 5);
    EXPECT_NEAR(field("StSumme1"), 16, 1e-9);
}

TEST_F(RechnungFixture, RecalcRefusesAKeyOutsideTheTable)
{
    newRechnung();
    addPosition(100, 1, false, true);
    R->Recalc();
    const double before = field("Summe-MwSt");
    // Key 12 lies beyond the keys 0 to 9 that the totals hold, so Recalc must throw ERangeError.
    // The check below makes sure the VAT total stored by the earlier Recalc is left as it was.
    addPosition(10, 12, false, true);
    EXPECT_THROW(R->Recalc(), ERangeError);
    EXPECT_DOUBLE_EQ(field("Summe-MwSt"), before);
}

TEST_F(RechnungFixture, PositionsOfEachKind)
{
    // Each case describes one invoice kind. The kind, room and person are passed to AddPositions;
    // positions lists the rows expected in RechDet; billed is what billed() must report afterwards
    // for the booking, rooms, standard services and extra service.
    struct Case {
        int kind, room, person;
        QStringList positions;
        QString billed;
    };
    const QString zimmer101 = "0|101|Zimmer 101 (DZ) / 2 Pers.|3|360|2|True";
    // Kind 0 takes everything that is open. Kind 1 with room 102 takes that room, breakfast 2 and
    // the minibar. Kind 2 with person 1 takes only standard service 1. Kind 3 takes nothing and
    // marks nothing billed.
    const Case cases[] = {
        {0, 0, 0,
         {zimmer101, "0|102|Einzelzimmer Garten / 1 Pers.|2|100|2|True", "1|1|Frühstück|2|25|1|True",
          "1|2|Frühstück|1|12,5|1|True", "2|1|Minibar|1|7,35|1|False"},
         "B:False R:101=True,102=True S:1=True,2=True Z:1=True"},
        {1, 102, 0,
         {"0|102|Einzelzimmer Garten / 1 Pers.|2|100|2|True", "1|2|Frühstück|1|12,5|1|True", "2|1|Minibar|1|7,35|1|False"},
         "B:False R:101=False,102=True S:1=False,2=True Z:1=True"},
        {2, 0, 1, {"1|1|Frühstück|2|25|1|True"}, "B:False R:101=False,102=False S:1=True,2=False Z:1=False"},
        {3, 0, 0, {}, "B:False R:101=False,102=False S:1=False,2=False Z:1=False"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // A fresh message recorder for each case, so any message the case raises is caught and
        // must be absent.
        ScriptedMessages messages;
        const int rnr = newRechnung();
        R->AddPositions(c.kind, c.room, c.person);
        R->Recalc();
        EXPECT_EQ(positions(rnr), c.positions);
        EXPECT_EQ(billed(), c.billed);
        EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join('\n').toStdString();
        // the sources carry the invoice's date
        for (const QString& am : rows("select \"Abgerechnet am\" from \"LstStd.DB\" where \"Abgerechnet\" = 1"))
            EXPECT_FALSE(am.isEmpty());
        // Cancelling releases the sources again, so every kind starts from the same unbilled data.
        R->StornoRechnung(rnr);
    }
}

TEST_F(RechnungFixture, RoomPositionPriceAndDiscountedFinalInvoice)
{
    const int rnr = newRechnung();
    // The deposit of 100 comes off the gross total: 504.85 − 100 gives the saldo of 404.85.
    R->tbRechnung->FieldByName("Anzahlung")->SetAsFloat(100);
    R->AddPositions(0, 0, 0);
    R->Recalc();
    // 2 persons x 20 x 3 nights + 80 x 3 nights
    EXPECT_EQ(rows("select \"Summe\" from \"RechDet.db\" where \"RNr\" = :r and \"ID\" = 101", {{"r", rnr}}),
              QStringList{"360"});
    // 360 + 100 (key 2, 7 %) + 25 + 12.5 + 7.35 (key 1, 19 %), all gross
    EXPECT_NEAR(field("Summe-Brutto"), 504.85, 1e-9);
    // VAT is contained in the gross amounts and rounded per position. For key 2, 360 × 7/107 =
    // 23.55 and 100 × 7/107 = 6.54. For key 1, 25, 12.5 and 7.35 at 19/119 give 3.99, 2.00 and
    // 1.17.
    EXPECT_NEAR(field("StSumme2"), 23.55 + 6.54, 1e-9);
    EXPECT_NEAR(field("StSumme1"), 3.99 + 2.00 + 1.17, 1e-9);
    EXPECT_NEAR(field("Saldo"), 404.85, 1e-9);
}

TEST_F(RechnungFixture, NoPositionsForAFinalInvoiceIsReported)
{
    const int first = newRechnung();
    R->AddPositions(0, 0, 0);
    // Posting the first invoice keeps its five sources billed, so the second final invoice finds
    // nothing left to take.
    R->tbRechnung->Post();
    ScriptedMessages messages;
    // The single expected message is answered with OK. The second invoice must end up with no
    // positions, and the first must keep all five.
    messages.Answer(mrOk);
    const int second = newRechnung();
    R->AddPositions(0, 0, 0);
    EXPECT_EQ(messages.Texts(), QStringList{SKeineLeistungen});
    EXPECT_TRUE(positions(second).isEmpty());
    EXPECT_EQ(positions(first).size(), 5);
}

// What cancelling, deleting and withdrawing leave: the sources and the booking unbilled,
// the invoice and its positions gone; only a withdrawal gives the number back.
TEST_F(RechnungFixture, CancelDeleteAndWithdrawalReleaseTheSources)
{
    // The summary that every way must return to: the booking, both rooms, both standard services
    // and the extra service all unbilled.
    const QString unbilled = "B:False R:101=False,102=False S:1=False,2=False Z:1=False";
    enum Way { Storno, Loeschen, Zurueckziehen };
    // Only the withdrawal skips saving. Cancelling and deleting first save the invoice, and then
    // the booking is marked billed directly in SQL, so releasing it can be seen.
    for (Way way : {Storno, Loeschen, Zurueckziehen}) {
        // The enum value is shown as its number in the trace.
        SCOPED_TRACE(way);
        const int rnr = newRechnung();
        R->AddPositions(0, 0, 0);
        R->Recalc();
        if (way == Zurueckziehen) {
            EXPECT_TRUE(R->WithdrawRechnung());
        } else {
            R->SaveRechnung(DM->tbBuchung, false);
            exec(dir, [](TDatabase& db) { db.ExecSQL("update \"BUCHUNG.DB\" set \"Abgerechnet\" = 1"); });
            if (way == Storno)
                R->StornoRechnung(rnr);
            else
                R->DeleteRechnung(rnr);
        }
        EXPECT_EQ(billed(), unbilled);
        EXPECT_EQ(count("RechDet.db"), 0);
        EXPECT_EQ(count("Rechnung.DB"), 0);
        const int next = newRechnung();
        // A withdrawal hands the number back for reuse. After cancelling or deleting, the number
        // stays used and the next invoice gets the one after it.
        EXPECT_EQ(next, way == Zurueckziehen ? rnr : rnr + 1);
        // The fresh invoice is withdrawn again, returning its number before the next way starts
        // from unbilled data.
        R->WithdrawRechnung();
    }
}

TEST_F(RechnungFixture, CancelWithoutTheBookingChangesNothing)
{
    const int rnr = newRechnung();
    R->AddPositions(0, 0, 0);
    R->SaveRechnung(DM->tbBuchung, false);
    // The booking row is removed underneath the module. Refresh makes tbBuchung see that it is
    // gone before the cancel looks for it.
    exec(dir, [](TDatabase& db) { db.ExecSQL("delete from \"BUCHUNG.DB\""); });
    DM->tbBuchung->Refresh();
    ScriptedMessages messages;
    // The message about the missing booking is answered with Cancel. The cancel then stops, and
    // the invoice keeps all five positions.
    messages.Answer(mrCancel);
    R->StornoRechnung(rnr);
    EXPECT_EQ(messages.Texts(),
              QStringList{"Stornieren nicht möglich. Die zur Rechnung gehörende Buchung Nr. 1 ist nicht vorhanden."});
    EXPECT_EQ(positions(rnr).size(), 5);
    // deleting it releases what it billed all the same
    R->DeleteRechnung(rnr);
    EXPECT_EQ(count("Rechnung.DB"), 0);
    // B: is empty because no booking row exists any more. The rooms and services are released all
    // the same.
    EXPECT_EQ(billed(), "B: R:101=False,102=False S:1=False,2=False Z:1=False");
}

TEST_F(RechnungFixture, ReleasingWithAMissingSourceReportsOnceAndRemovesTheRest)
{
    const int rnr = newRechnung();
    R->AddPositions(0, 0, 0);
    R->SaveRechnung(DM->tbBuchung, false);
    // Emptying the extra services table leaves one source that cannot be reset. The cancel must
    // report this once, still remove the invoice and its positions, and release the other sources.
    exec(dir, [](TDatabase& db) { db.ExecSQL("delete from \"LstZus.DB\""); });
    DM->tbLstZus->Refresh();
    ScriptedMessages messages;
    messages.Answer(mrOk);
    R->StornoRechnung(rnr);
    EXPECT_EQ(messages.Texts(), QStringList{SBelegungNichtZurueckgesetzt});
    EXPECT_EQ(count("Rechnung.DB"), 0);
    EXPECT_EQ(count("RechDet.db"), 0);
    // Z: is empty because LstZus has no row left.
    EXPECT_EQ(billed(), "B:False R:101=False,102=False S:1=False,2=False Z:");
}

TEST_F(RechnungFixture, RemovingOnePositionReleasesItsSourceAndRecomputes)
{
    const int rnr = newRechnung();
    R->AddPositions(0, 0, 0);
    R->Recalc();
    const double before = field("Summe-Brutto");
    // Pos-Art 2 with ID 1 is the minibar position of 7.35.
    ASSERT_TRUE(R->tbRechDet->Locate("RNr;Pos-Art;ID", QVariantList{rnr, 2, 1}));
    // Deleting the current position clears its source's billed mark and recomputes, so the gross
    // total drops by exactly 7.35 and Z:1 turns False.
    R->DeletePosition();
    EXPECT_NEAR(field("Summe-Brutto"), before - 7.35, 1e-9);
    EXPECT_EQ(billed(), "B:False R:101=True,102=True S:1=True,2=True Z:1=False");
    // a service released is billed again through the picker's route
    EXPECT_TRUE(R->AddZusLeistung(1));
    EXPECT_NEAR(field("Summe-Brutto"), before, 1e-9);
}

TEST_F(RechnungFixture, PositionFilterShowsOneKind)
{
    const int rnr = newRechnung();
    R->AddPositions(0, 0, 0);
    // A filter on one kind narrows what tbRechDet shows: kind 2 is the minibar, kind 1 the two
    // breakfasts, and -1 shows all five again.
    R->SetPosFilter(2);
    EXPECT_EQ(R->tbRechDet->RecordCount(), 1);
    R->SetPosFilter(1);
    EXPECT_EQ(R->tbRechDet->RecordCount(), 2);
    R->SetPosFilter(-1);
    EXPECT_EQ(R->tbRechDet->RecordCount(), 5);
    // PositionCount agrees with the record count once no filter is set.
    EXPECT_EQ(R->PositionCount(), 5);
    (void)rnr;
}

// The positions of a run are computed once it has ended: the row the table stands on then
// shows its amounts, as every other row does when the editor's grid reads it.
TEST_F(RechnungFixture, PositionsOfARunShowTheirAmounts)
{
    newRechnung();
    R->AddPositions(0, 0, 0);
    ASSERT_EQ(R->PositionCount(), 5);
    TTable* det = R->tbRechDet;
    // Formats the four amount fields of the current row with two decimals, joined by '|', so two
    // reads of the same row compare as a single string.
    const auto amounts = [det] {
        const auto f = [det](const char* name) { return det->FieldByName(name)->AsFloat(); };
        return QString("%1|%2|%3|%4").arg(f("StSatz"), 0, 'f', 2).arg(f("NettoBetrag"), 0, 'f', 2).arg(f("StBetrag"), 0, 'f', 2).arg(f("BruttoBetrag"), 0, 'f', 2);
    };
    // Right after AddPositions, the row the table stands on must already carry a computed gross
    // amount rather than null.
    EXPECT_FALSE(det->FieldByName("BruttoBetrag")->IsNull());
    const QString current = amounts();
    const int posNr = det->FieldByName("Pos-Nr.")->AsInteger();
    // the same row read afresh
    det->First();
    ASSERT_TRUE(det->Locate("Pos-Nr.", posNr));
    EXPECT_EQ(amounts(), current);
}

TEST_F(RechnungFixture, PositionFieldsUseTheSnapshotAndTheirOwnFlag)
{
    newRechnung();
    // The key-1 snapshot is overridden to 10 % before any position exists. The gross 110 then
    // splits into 100 net and 10 VAT.
    R->tbRechnung->FieldByName("StSatz1")->SetAsFloat(10);
    addPosition(110, 1, false, true);
    EXPECT_DOUBLE_EQ(R->tbRechDet->FieldByName("StSatz")->AsFloat(), 10);
    EXPECT_NEAR(R->tbRechDet->FieldByName("NettoBetrag")->AsFloat(), 100, 1e-9);
    EXPECT_NEAR(R->tbRechDet->FieldByName("StBetrag")->AsFloat(), 10, 1e-9);
    // A net 100 on the same key is computed from its own net flag: adding its 10 % gives a gross
    // of 110.
    addPosition(100, 1, true, true);
    EXPECT_NEAR(R->tbRechDet->FieldByName("BruttoBetrag")->AsFloat(), 110, 1e-9);
}

// The kind of a key's rate ("im Hundert" or "von Hundert") comes from the invoice's date;
// finding it leaves the shared VAT object at the date a dialog gave it.
TEST_F(RechnungFixture, RateKindOfTheInvoiceDateLeavesTheSharedRatesAlone)
{
    // Adds two rows for key 3, both at 10 %. The earlier row is "von Hundert" (STIMHUNDERT 0) and
    // the later row is "im Hundert" (STIMHUNDERT 1).
    exec(dir, [](TDatabase& db) {
        for (const auto& [jahr, imHundert] : {std::pair{2020, 0}, std::pair{2021, 1}})
            db.ExecSQL("insert into \"MWSTTAB\" (\"STKZ\", \"STGUELTIGAB\", \"STSATZ\", \"STIMHUNDERT\", \"STTEXT\") "
                       "values (3, :ab, 10, :h, 'Test')",
                       {{"ab", DateToIso(EncodeDate(jahr, 1, 1))}, {"h", imHundert}});
    });
    // For a gross 110 at 10 %, "von Hundert" adds 10 % of 110, which is 11. "im Hundert" takes the
    // share contained in 110, which is 110 × 10/110 = 10.
    struct Case {
        const char* name;
        TDateTime datum;
        double steuer; // of a gross 110 at 10 %
    } const cases[] = {{"von Hundert", EncodeDateTime(2020, 6, 1, 12, 0, 0, 0), 11},
                       {"im Hundert", EncodeDateTime(2022, 6, 1, 12, 0, 0, 0), 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int nummer = newRechnung();
        R->tbRechnung->FieldByName("Datum")->SetAsDateTime(c.datum);
        // an editor opened meanwhile sets the shared rates to now
        const TDateTime jetzt = Now();
        DM->MwstSaetze->SetDate(jetzt);
        addPosition(110, 3, false, true);
        EXPECT_NEAR(R->tbRechDet->FieldByName("StBetrag")->AsFloat(), c.steuer, 1e-9);
        R->Recalc();
        EXPECT_NEAR(field("StSumme3"), c.steuer, 1e-9);
        R->tbRechnung->Post();
        // The print module, opening the stored invoice, must reach the same VAT for the position.
        DMRechnungDruck->OpenRechnung(nummer);
        EXPECT_NEAR(DMRechnungDruck->tbRechDet->FieldByName("StBetrag")->AsFloat(), c.steuer, 1e-9);
        // Finding the rate kind for the invoice date must not move the shared object. It keeps the
        // date given to it here, and key 1 still reads today's 19 %.
        EXPECT_EQ(DM->MwstSaetze->CachedDate(), jetzt);
        EXPECT_DOUBLE_EQ(DM->MwstSaetze->GetSatz(1), 19);
    }
}

// A new invoice is stored whole or not at all: a failure at any step (its row, a
// position, a billed mark, the booking) leaves no invoice, no position, no mark, and the
// number ranges as they were, so no number is used up by an invoice that is not there.
TEST_F(RechnungFixture, ANewInvoiceThatCannotBeStoredWholeLeavesNothing)
{
    // State taken before any attempt. Each failed attempt must leave invoiceState() exactly equal
    // to it, number ranges included.
    const QStringList before = invoiceState();
    const struct {
        const char* name;
        const char* table;
        const char* event;
        const char* condition;
    } failures[] = {
        {"the invoice row", "Rechnung.DB", "insert", ""},
        {"the first position, after the row", "RechDet.db", "insert", ""},
        // written with the others in one go (to a server without waiting for each)
        {"a position in the middle", "RechDet.db", "insert", "new.\"Pos-Art\" = 1 and new.\"ID\" = 2"},
        {"the last billed mark", "LstZus.DB", "update", ""},
        {"the booking billed last", "BUCHUNG.DB", "update", ""},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        // Installs a refusal named "geplant" on one table and event, with an optional condition
        // and the message that the failure must carry. AllowWrites below removes it again before
        // the next case.
        testing_support::RefuseWrites(*DM->DB, "geplant", f.table, f.event, "Geplanter Fehler", f.condition);
        ScriptedMessages messages;
        try {
            // Kind 0 is the final invoice. Getting past this call means the invoice was stored
            // despite the refusal.
            createRechnung(0);
            ADD_FAILURE() << "stored despite the failure";
        } catch (const std::exception& e) {
            EXPECT_TRUE(ExceptionText(e).contains("Geplanter Fehler")) << ExceptionText(e).toStdString();
        }
        // The invoice table must not be left in insert mode after the failure.
        EXPECT_NE(R->tbRechnung->State(), dsInsert);
        EXPECT_EQ(invoiceState(), before);
        testing_support::AllowWrites(*DM->DB, "geplant", f.table);
    }
    // the first number is still free
    EXPECT_EQ(createRechnung(0), 1);
    EXPECT_EQ(positions(1).size(), 5);
    // All marks are set, the booking's included, now that nothing refuses the writes.
    EXPECT_EQ(billed(), "B:True R:101=True,102=True S:1=True,2=True Z:1=True");
}

// The disk filling up between the invoice row and its positions leaves no invoice.
TEST_F(RechnungFixture, AFullDiskBetweenRowAndPositionsLeavesNoInvoice)
{
    if (dbtest::OnServer())
        GTEST_SKIP() << "the server keeps its data on its own disk";
    // An 8 MB file system on which the hotel data is opened, so that it can be filled on purpose.
    SmallDisk disk(QStringLiteral("8m"));
    if (!disk.Mounted())
        GTEST_SKIP() << "no right to mount a small file system";
    openHotel(disk.Dir());
    const QStringList before = invoiceState();
    bool filled = false;
    // Fills the disk just before the first position is inserted, which is after the invoice row
    // has been written. The flag keeps the disk from being filled a second time.
    R->tbRechDet->BeforeInsert = [&](TDataSet*) {
        if (!filled)
            filled = disk.Fill();
    };
    ScriptedMessages messages;
    EXPECT_ANY_THROW(createRechnung(0));
    EXPECT_TRUE(filled);
    // The hook is cleared and the filler file removed, so the second attempt has space again.
    R->tbRechDet->BeforeInsert = nullptr;
    QFile::remove(disk.Dir() + "/filler");
    EXPECT_EQ(invoiceState(), before);
    // Number 1 is still free, because the failed attempt used up no number.
    EXPECT_EQ(createRechnung(0), 1);
    EXPECT_EQ(positions(1).size(), 5);
}

// Cancelling or deleting an invoice that fails part-way changes nothing: the invoice, its
// positions, every billed mark and the booking stay as they were.
TEST_F(RechnungFixture, ACancelOrDeleteThatFailsPartWayChangesNothing)
{
    const int rnr = createRechnung(0);
    ASSERT_EQ(rnr, 1);
    // Saving marks the booking billed, so the state every failed attempt is compared against has
    // every mark set.
    R->SaveRechnung(DM->tbBuchung, false);
    const QStringList before = invoiceState();
    ASSERT_TRUE(before.contains("B:True R:101=True,102=True S:1=True,2=True Z:1=True"));
    const struct {
        const char* name;
        const char* table;
        const char* event;
    } failures[] = {
        {"a source in the middle", "LstStd.DB", "update"},
        {"the last source", "LstZus.DB", "update"},
        {"the booking", "BUCHUNG.DB", "update"},
        {"the invoice row at the end", "Rechnung.DB", "delete"},
    };
    for (const bool storno : {true, false}) {
        for (const auto& f : failures) {
            SCOPED_TRACE(std::string(storno ? "cancel: " : "delete: ") + f.name);
            testing_support::RefuseWrites(*DM->DB, "geplant", f.table, f.event, "Geplanter Fehler",
                                          QString::fromLatin1(f.table) == "LstStd.DB" ? "new.\"Nummer\" = 2" : QString());
            ScriptedMessages messages;
            // Cancelling and deleting are each tried against every refusal. Both must throw and
            // leave the state untouched.
            EXPECT_ANY_THROW(storno ? R->StornoRechnung(rnr) : R->DeleteRechnung(rnr));
            EXPECT_EQ(invoiceState(), before);
            testing_support::AllowWrites(*DM->DB, "geplant", f.table);
        }
    }
    // With no refusal left, the cancel goes through and releases everything.
    R->StornoRechnung(rnr);
    EXPECT_EQ(count("Rechnung.DB"), 0);
    EXPECT_EQ(billed(), "B:False R:101=False,102=False S:1=False,2=False Z:1=False");
}

// On a database server the final invoice costs a few exchanges per invoice, not several per
// position: 40 more services cost no more exchanges, and rooms none per room beyond a few.
TEST_F(RechnungFixture, AFinalInvoiceExchangesLittleWithTheServerWhateverItsPositions)
{
    if (!dbtest::OnServer())
        GTEST_SKIP() << "the embedded database has no exchanges";
    const SqlEngine* engine = DM->DB->Engine();
    // Counts the exchanges of one final invoice, then withdraws it, so its sources and number are
    // free for the next count.
    const auto exchangesOfAFinalInvoice = [&] {
        ScriptedMessages messages;
        const qint64 before = engine->ExchangesTaken();
        EXPECT_NE(createRechnung(0), 0);
        const qint64 taken = engine->ExchangesTaken() - before;
        EXPECT_TRUE(R->WithdrawRechnung(true));
        return taken;
    };
    // This first count is discarded, because it also includes preparing the statements, a cost
    // paid only once.
    exchangesOfAFinalInvoice(); // the statements prepared once
    const qint64 few = exchangesOfAFinalInvoice();
    exec(dir, [&](TDatabase& db) {
        // Forty more unbilled breakfasts, numbers 3 to 42, for booking 1 and room 101. Together
        // with the two rooms, two breakfasts and the minibar, the final invoice then has 45
        // positions.
        for (int n = 3; n <= 42; ++n)
            db.ExecSQL("insert into \"LstStd.DB\" (\"Nummer\", \"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", "
                       "\"Datum/Zeit\", \"Std-Leistung-Nr.\", \"Anzahl\", \"Summe\", \"Bezeichnung\", \"Abgerechnet\") "
                       "values (:n, 1, 1, 101, :d, 1, 1, 12.5, 'Frühstück', 0)",
                       {{"n", n}, {"d", DateTimeToIso(At(11, 5, 8))}});
    });
    // Another uncounted run after the data has grown, then the count that is compared.
    exchangesOfAFinalInvoice();
    const qint64 many = exchangesOfAFinalInvoice();
    // Forty more positions may cost at most two more exchanges than five positions.
    EXPECT_LE(many, few + 2) << "5 positions: " << few << " exchanges, 45 positions: " << many;
    // Every counted invoice was withdrawn and gave its number back, so the first stored invoice is
    // still number 1.
    EXPECT_EQ(createRechnung(0), 1);
    EXPECT_EQ(positions(1).size(), 45);
}

