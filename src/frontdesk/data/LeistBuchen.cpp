/*
 * Books a service for one occupancy into the standard or extra service table. BucheLeistung opens
 * its own table cut down to the occupancy's key. It then writes one row per unit, merges into an
 * unbilled row with the same unit price, or adds one summary row. fillRow sets the columns of new
 * rows, and findMergeRow picks the row to merge into. All writes of one call run inside one write
 * transaction. RundeBetrag and TeileOderNull give the unit prices that are compared and stored.
 */
#include "LeistBuchen.h"

#include "DBTables.h"
#include "Datenbank.h"
#include "HotelSettings.h"
#include "Pricing.h"
#include "ZimmerFrei.h"

#include <cmath>

const QString SLeistungUeberBelegung =
    QStringLiteral("Der Zeitpunkt für die Leistungsbuchung übersteigt den Belegungszeitraum des Zimmers.\r "
                   "Soll trotzdem darüber hinaus gebucht werden?");

namespace {

// RundeBetrag scales by 10 to this power, 100.
constexpr int kCurrencyDecimals = 2;

// Only date, quantity and sum vary between calls; every new row starts unbilled.
void fillRow(TDataSet* t, const TLeistBuchung& b, TDateTime datum, int anzahl, double summe)
{
    t->FieldByName(QStringLiteral("Buch-Nr."))->SetAsInteger(b.BuchNr);
    t->FieldByName(QStringLiteral("Knd-Nr."))->SetAsInteger(b.KndNr);
    t->FieldByName(QStringLiteral("Zimmer-Nr."))->SetAsInteger(b.ZimmerNr);
    t->FieldByName(QStringLiteral("Person-Nr."))->SetAsInteger(b.PersonNr);
    t->FieldByName(QStringLiteral("Datum/Zeit"))->SetAsDateTime(datum);
    t->FieldByName(LeistNrFeld(b.Standard))->SetAsInteger(b.LeistNr);
    t->FieldByName(QStringLiteral("Anzahl"))->SetAsInteger(anzahl);
    t->FieldByName(QStringLiteral("Summe"))->SetAsFloat(summe);
    t->FieldByName(QStringLiteral("Bezeichnung"))->SetAsString(b.Bezeichnung);
    t->FieldByName(QStringLiteral("Abgerechnet"))->SetAsBoolean(false);
    t->FieldByName(QStringLiteral("StKZ"))->SetAsInteger(b.StKZ);
    t->FieldByName(QStringLiteral("Netto"))->SetAsBoolean(b.Netto);
}

// The first unbilled row of the occupancy that only needs a larger quantity.
bool findMergeRow(TTable* t, const TLeistBuchung& b)
{
    // E.g. 3 units for 45.00 give a unit price of 15.00; a quantity of 0 gives 0.
    const double neuerPreis = TeileOderNull(b.Summe, b.Anzahl);
    // Scans from the first row of the occupancy's range; on a match the cursor stays on that row,
    // which BucheLeistung then edits.
    for (t->First(); !t->Eof(); t->Next()) {
        // Held as a double so that the division below is not an integer one.
        const double anzahl = t->FieldByName(QStringLiteral("Anzahl"))->AsInteger();
        const double preis = TeileOderNull(t->FieldByName(QStringLiteral("Summe"))->AsFloat(), anzahl);
        // Standard services need the exact unit price; extra services compare prices rounded to
        // cents, so 10.004 and 10.00 match.
        const bool gleicherPreis = b.Standard ? preis == neuerPreis : RundeBetrag(preis) == RundeBetrag(neuerPreis);
        if (t->FieldByName(QStringLiteral("Person-Nr."))->AsInteger() == b.PersonNr
            && t->FieldByName(LeistNrFeld(b.Standard))->AsInteger() == b.LeistNr
            && t->FieldByName(QStringLiteral("Bezeichnung"))->AsString() == b.Bezeichnung
            && t->FieldByName(QStringLiteral("StKZ"))->AsInteger() == b.StKZ
            && t->FieldByName(QStringLiteral("Netto"))->AsBoolean() == b.Netto && gleicherPreis
            && !t->FieldByName(QStringLiteral("Abgerechnet"))->AsBoolean())
            return true;
    }
    return false;
}

} // namespace

double RundeBetrag(double value)
{
    const double factor = std::pow(10.0, kCurrencyDecimals);
    // E.g. 0.125 scales to 12.5, which rounds to 12, giving 0.12.
    return std::nearbyint(value * factor) / factor; // the default mode rounds a half to even
}

double TeileOderNull(double a, double b)
{
    // Guards against a zero quantity, which would otherwise divide by zero.
    return b == 0 ? 0 : a / b;
}

double LeistungsTotal(int n, double saisonPreis, double normalPreis, TDateTime datum, double intervall, bool aufteilen)
{
    return aufteilen ? CalcSumme(n, saisonPreis, normalPreis, datum, intervall)
                     : CalcPreis(n, saisonPreis, normalPreis, datum);
}

QString LeistTabelle(bool standard)
{
    return standard ? QStringLiteral("LstStd.DB") : QStringLiteral("LstZus.DB");
}

QString LeistNrFeld(bool standard)
{
    return standard ? QStringLiteral("Std-Leistung-Nr.") : QStringLiteral("Zus-Leistung-Nr.");
}

int BucheLeistung(const TLeistBuchung& b, const std::function<bool()>& darueberHinaus)
{
    TTable t;
    t.SetDatabaseName(QStringLiteral("dbHotel"));
    t.SetTableName(LeistTabelle(b.Standard));
    // Each Post below first passes the row through DM->SetTableNum.
    t.BeforePost = [](TDataSet* ds) { DM->SetTableNum(ds); };
    t.Open();
    // only this occupancy's rows, in the order of the index
    t.SetIndexFieldNames(QStringLiteral("Buch-Nr.;Knd-Nr.;Zimmer-Nr."));
    // Start and end keys are equal, so the range holds only this booking, customer and room, and
    // findMergeRow sees only these rows.
    t.SetRange({b.BuchNr, b.KndNr, b.ZimmerNr}, {b.BuchNr, b.KndNr, b.ZimmerNr});

    // The transaction covers every insert and edit below; the single Commit at the end stores the
    // rows of this call together.
    TWriteTransaction transaction(t.Database(), {&t});
    int rows = 0;
    if (b.Einzeln) {
        TDateTime d = b.Datum;
        bool gefragt = false;
        for (int i = 1; i <= b.Anzahl; ++i) {
            // The question is asked at most once. After a yes, later units past the end are booked
            // without asking; a no stops the loop and keeps the rows already written. A unit dated
            // exactly on BelegtBis is not past the end. E.g. with an interval of 1 and Datum two
            // days before BelegtBis, the fourth unit asks.
            if (b.BelegtBis < d && !gefragt) {
                if (!darueberHinaus())
                    break;
                gefragt = true;
            }
            // A fixed price (no price adjustment, or a typed price) splits the total evenly, e.g.
            // 100 over 3 units is 33.33 each, so the rows add to 99.99; otherwise each unit takes
            // the price of its own date.
            const double preis = !HotelSettings.Preisangleichung || b.PreisGeaendert
                                     ? RundeBetrag(TeileOderNull(b.Summe, b.Anzahl))
                                     : CalcPreis(1, b.Saisonpreis, b.Normalpreis, d);
            t.Insert();
            fillRow(&t, b, d, 1, preis);
            t.Post();
            ++rows;
            // Without spreading, every per-unit row carries the same date.
            if (b.Aufteilen)
                d += b.Intervall;
        }
    } else {
        if (b.Zusammenfassen && findMergeRow(&t, b)) {
            double preis = TeileOderNull(b.Summe, b.Anzahl);
            // Standard services keep the unrounded unit price, in line with their exact comparison
            // in findMergeRow.
            if (!b.Standard)
                preis = RundeBetrag(preis);
            t.Edit();
            // The sum is recomputed from the new unit price rather than added, e.g. 2 existing
            // units plus 3 new at 15.00 give 5 and 75.00.
            const int anzahl = t.FieldByName(QStringLiteral("Anzahl"))->AsInteger() + b.Anzahl;
            t.FieldByName(QStringLiteral("Anzahl"))->SetAsInteger(anzahl);
            t.FieldByName(QStringLiteral("Summe"))->SetAsFloat(anzahl * preis);
            t.Post();
        } else {
            t.Insert();
            fillRow(&t, b, b.Datum, b.Anzahl, b.Summe);
            t.Post();
        }
        // A merge and an insert each count as one row.
        rows = 1;
    }
    transaction.Commit();
    return rows;
}
