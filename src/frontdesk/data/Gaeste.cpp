/*
 * Fills a guest row (Wohnt) from a customer record or from its occupancy; neither function posts,
 * so the caller's later post or cancel settles the row.
 */
#include "Gaeste.h"

#include "DBTables.h"
#include "Dialogs.h"

const QString SKundendatenFehler = QStringLiteral("Fehler beim Übernehmen der Kundendaten.");

namespace {

// Each name is looked up in both tables, so the guest and customer tables must both carry it.
const char* const kKopierteFelder[] = {"Name", "Vorname", "Anrede", "Namenszusatz", "Strasse", "Hausnr.",
                                       "Plz.", "Ort", "Land", "Bemerkung", "Pass-Nr.", "Tel. privat",
                                       "Tel. geschäftl.", "Fax", "EMail"};

bool isEditing(const TDataSet* ds)
{
    return ds->State() == dsEdit || ds->State() == dsInsert;
}

} // namespace

bool CopyKundeToWohnt(TDataSet* Wohnt, TTable* Kunde, int KndNr)
{
    try {
        // The row is put into edit before anything else so the assignments below land in it; an
        // inserted row stays inserted.
        if (!isEditing(Wohnt))
            Wohnt->Edit();
        // The edit has already begun, so a missing customer returns false with the row in edit and
        // nothing copied.
        if (!Kunde->Locate(QStringLiteral("Nummer"), KndNr))
            return false;
        for (const char* name : kKopierteFelder) {
            const QString field = QString::fromUtf8(name);
            Wohnt->FieldByName(field)->SetAsString(Kunde->FieldByName(field)->AsString());
        }
        const TField* geb = Kunde->FieldByName(QStringLiteral("Geb.-Datum"));
        // A null birthday is skipped, so the guest keeps whatever date it had.
        if (!geb->IsNull())
            Wohnt->FieldByName(QStringLiteral("Geb.-Datum"))->SetAsDateTime(geb->AsDateTime());
        return true;
    } catch (const std::exception&) {
        MessageDlg(SKundendatenFehler, mtError, mbOK);
        return false;
    }
}

void SetGastZeitraum(TDataSet* Wohnt, const TDataSet* Belegung)
{
    // Only a newly inserted guest of a checked-out occupancy takes the period; in every other case
    // the row is left as it is.
    if (Wohnt->State() != dsInsert || !Belegung->FieldByName(QStringLiteral("Checked_Out"))->AsBoolean())
        return;
    // SetValue passes the raw field values on, so a null period date stays null.
    Wohnt->FieldByName(QStringLiteral("Anreisedatum"))
        ->SetValue(Belegung->FieldByName(QStringLiteral("Belegt von"))->Value());
    Wohnt->FieldByName(QStringLiteral("Abreisedatum"))
        ->SetValue(Belegung->FieldByName(QStringLiteral("Belegt bis"))->Value());
}
