/*
 * Holds the helpers the booking dialog uses on the booking tables. They read the reservation
 * options from an INI file, make the standard-service table, book automatic services onto
 * occupancies, keep an occupancy's person count and update a customer's statistics.
 * BookAutoLeistungen walks the occupancies of the booking module and calls BookAutoStdLeistung for
 * each service marked automatic, once per guest or once for the room. A failure in a single
 * booking ends in EAbort, which stops the whole pass.
 */
#include "BuchungDaten.h"
#include "DMBuchungen.h"

#include "DBTables.h"
#include "Datenbank.h"
#include "Dialogs.h"
#include "IniFiles.h"
#include "Pricing.h"
#include "SysUtils.h"

namespace {

bool isOn(const TIniFile& ini, const char* key)
{
    // A missing key reads as the empty default and so counts as off, as does any value other than
    // ON.
    return ini.ReadString(QStringLiteral("RESERVIERUNG"), QString::fromLatin1(key), QString())
               .compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0;
}

} // namespace

TReservierungsOptionen ReadReservierungsOptionen(const QString& iniFileName)
{
    const TIniFile ini(iniFileName);
    TReservierungsOptionen o;
    o.SofortCheckIn = isOn(ini, "SOFORTCHECKIN");
    o.SofortDrucken = isOn(ini, "SOFORTDRUCKEN");
    o.KundeAlsGast = isOn(ini, "KUNDEALSGAST");
    return o;
}

TTable* NewStdLeistTable(QObject* owner)
{
    auto* table = new TTable(owner);
    table->setObjectName(QStringLiteral("tbStdLeist"));
    table->SetDatabaseName(QStringLiteral("dbHotel"));
    table->SetTableName(QStringLiteral("Stdleist.DB"));
    table->SetReadOnly(true);
    // The lookup matches the service's Abrechnungsart against Nummer in the central module's
    // billing types and yields their Intervall. BookAutoStdLeistung uses that value as the billing
    // interval.
    table->AddLookupField(QStringLiteral("AbrArtInt"), TFieldType::ftFloat, 0, DM->tbAbrArt,
                          QStringLiteral("Abrechnungsart"), QStringLiteral("Nummer"), QStringLiteral("Intervall"));
    return table;
}

void BookAutoStdLeistung(TTable* lstStd, const TDataSet* belegung, const TDataSet* stdLeist, const QVariant& personNr)
{
    const auto bel = [belegung](const char* f) { return belegung->FieldByName(QString::fromUtf8(f)); };
    const auto std = [stdLeist](const char* f) { return stdLeist->FieldByName(QString::fromUtf8(f)); };
    const TDateTime von = bel("Belegt von")->AsDateTime();
    const double intervall = std("AbrArtInt")->AsFloat();
    const int anzahl = CalcAnzahl(von, bel("Belegt bis")->AsDateTime(), intervall);
    if (anzahl <= 0)
        return; // e.g. a weekly service on a shorter stay: nothing to charge
    const double total = CalcSumme(anzahl, std("Saisonpreis")->AsFloat(), std("Normalpreis")->AsFloat(), von, intervall);
    // The unit price is rounded to the currency's decimals and the sum is rebuilt from it, so
    // Summe is always anzahl times the rounded unit price. A total of 100 over 3 units gives 33.33
    // each and a sum of 99.99.
    const double einzel = RoundToDecimals(total / anzahl, FormatSettings().CurrencyDecimals);
    try {
        lstStd->Append();
        const auto set = [lstStd](const char* f) { return lstStd->FieldByName(QString::fromUtf8(f)); };
        // The row takes the occupancy's full key, so it belongs to that occupancy as a detail.
        for (const char* key : {"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr."})
            set(key)->SetValue(bel(key)->Value());
        if (!personNr.isNull())
            set("Person-Nr.")->SetValue(personNr);
        set("Datum/Zeit")->SetAsDateTime(von);
        set("Std-Leistung-Nr.")->SetValue(std("Nummer")->Value());
        set("Anzahl")->SetAsInteger(anzahl);
        set("Summe")->SetAsFloat(anzahl * einzel);
        set("Bezeichnung")->SetAsString(std("Bezeichnung")->AsString());
        set("StKZ")->SetValue(std("StKZ")->Value());
        set("Netto")->SetAsBoolean(std("Netto")->AsBoolean());
        set("Abgerechnet")->SetAsBoolean(false);
        lstStd->Post();
    } catch (const std::exception& e) {
        // Only a row still being inserted or edited is cancelled. The exception is shown here, and
        // the EAbort that follows lets callers stop without a second message.
        if (lstStd->State() == dsInsert || lstStd->State() == dsEdit)
            lstStd->Cancel();
        HandleApplicationException(e);
        throw EAbort(QString()); // shown: the pass stops without a second message
    }
}

void BookAutoLeistungen(TDMBuchung* dm, TTable* stdLeist, const QSet<QString>& initialRooms)
{
    TTable* belegung = dm->tbBelegung;
    TTable* wohnt = dm->tbWohnt;
    // Each occupancy moves the cursor of belegung. A thrown EAbort leaves the cursor where the
    // failure happened, because the return to the first row below is then skipped.
    for (belegung->First(); !belegung->Eof(); belegung->Next()) {
        // Rooms are compared as text: the occupancy's room number in string form is looked up in
        // the set.
        if (initialRooms.contains(belegung->FieldByName(QStringLiteral("Zimmer-Nr."))->AsString()))
            continue;
        for (stdLeist->First(); !stdLeist->Eof(); stdLeist->Next()) {
            if (!stdLeist->FieldByName(QStringLiteral("Automatisch buchen"))->AsBoolean())
                continue;
            // These are the guests of the current occupancy only, because wohnt follows it. A
            // per-person service on a room without guests is booked once for the room.
            if (stdLeist->FieldByName(QStringLiteral("Pro Person"))->AsBoolean() && !wohnt->IsEmpty()) {
                for (wohnt->First(); !wohnt->Eof(); wohnt->Next())
                    BookAutoStdLeistung(dm->tbLstStd, belegung, stdLeist,
                                        wohnt->FieldByName(QStringLiteral("Person-Nr."))->Value());
            } else {
                BookAutoStdLeistung(dm->tbLstStd, belegung, stdLeist, QVariant());
            }
        }
    }
    belegung->First();
}

void UpdatePersonCount(TDataSet* belegung, TDataSet* wohnt)
{
    if (belegung->IsEmpty())
        return;
    // An empty guest list counts as 0 guests.
    const int gaeste = wohnt->IsEmpty() ? 0 : wohnt->RecordCount();
    TField* personen = belegung->FieldByName(QStringLiteral("Personenzahl"));
    // An unchanged count is left alone, so no edit or post happens. A null count is always
    // written, even when it becomes 0.
    if (!personen->IsNull() && personen->AsInteger() == gaeste)
        return;
    belegung->Edit();
    personen->SetAsInteger(gaeste);
    belegung->Post();
}

void UpdateKundenStatistik(TTable* kunde, const TDataSet* buchung)
{
    try {
        if (!kunde->Locate(QStringLiteral("Nummer"), buchung->FieldByName(QStringLiteral("Knd-Nr."))->Value()))
            return;
        kunde->Edit();
        TField* letzte = kunde->FieldByName(QStringLiteral("Letzte Buchung"));
        // The previous last booking is read here, before it is overwritten below. So a customer's
        // first booking only sets the date and does not raise the count.
        if (!letzte->IsNull()) {
            TField* anzahl = kunde->FieldByName(QStringLiteral("Buchungsanzahl"));
            anzahl->SetAsInteger(anzahl->AsInteger() + 1);
        }
        letzte->SetValue(buchung->FieldByName(QStringLiteral("Reserv.-Datum"))->Value());
        kunde->Post();
    } catch (const std::exception& e) {
        if (kunde->State() == dsEdit)
            kunde->Cancel();
        HandleApplicationException(e);
    }
}
