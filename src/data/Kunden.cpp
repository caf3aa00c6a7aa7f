/*
 * Helpers the customer editors run on their tables. They open a set of tables under one error text
 * and repeat a dialog until the table leaves edit or insert state. They also copy five address
 * fields by name and delete an unkept new customer with its address links. RunEditLoop ends only
 * when a successful Post or cancelled() takes the table out of edit or insert state; until then
 * showDialog is called again.
 */
#include "Kunden.h"

#include "DBTables.h"
#include "Dialogs.h"
#include "NumKreis.h"
#include "SysUtils.h"

void OpenDialogTables(const QList<TDataSet*>& tables)
{
    try {
        for (TDataSet* table : tables)
            table->Open();
    } catch (const EAbort&) {
        // A silent abort is passed on unchanged rather than wrapped into a database error with a
        // message.
        throw;
    } catch (const Exception& e) {
        throw EDatabaseError(Format(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: %s"), {e.Message()}));
    }
}

bool IsEditing(const TDataSet* table)
{
    const TDataSetState state = table->State();
    return state == dsEdit || state == dsInsert;
}

bool RunEditLoop(TDataSet* table, const std::function<bool()>& showDialog, const std::function<void()>& cancelled)
{
    bool posted = false;
    do {
        if (showDialog()) {
            try {
                table->Post();
                posted = true;
            } catch (const std::exception& e) {
                // The failed post leaves the table in edit or insert state, so the loop condition
                // brings the dialog back.
                HandleApplicationException(e);
            }
        } else {
            cancelled();
        }
    } while (IsEditing(table));
    return posted;
}

void CopyKundenAnschrift(const TDataSet* kunde, TDataSet* anschrift)
{
    for (const char* name : {"Strasse", "Hausnr.", "Plz.", "Ort", "Land"}) {
        const QString field = QString::fromUtf8(name);
        anschrift->FieldByName(field)->SetValue(kunde->FieldByName(field)->Value());
    }
}

void DiscardNewKunde(TTable* kunden, TNummernKreise* ranges)
{
    TDatabase* db = kunden->Database();
    // Read before Delete, because after it the cursor no longer stands on this customer.
    const int nummer = kunden->FieldByName(QStringLiteral("Nummer"))->AsInteger();
    // Inside a caller's transaction the caller decides; otherwise this is one of its own.
    const bool own = !db->InTransaction();
    if (own)
        db->StartTransaction();
    try {
        db->ExecSQL(QStringLiteral("delete from \"KNDANSCH.DB\" where \"Knd-Nr.\" = :nummer"),
                    {{QStringLiteral("nummer"), nummer}});
        kunden->Delete();
        // A number that cannot be given back stays used; the customer goes all the same.
        if (ranges)
            ranges->ReturnNumber(kunden, QStringLiteral("Nummer"), QString());
        if (own)
            db->Commit();
    } catch (...) {
        if (own) {
            try {
                db->Rollback();
                kunden->Refresh();
                if (ranges && ranges->Table() && ranges->Table()->Active())
                    ranges->Table()->Refresh();
            } catch (const std::exception&) {
                // the first failure is the one to report
            }
        }
        throw;
    }
}
