#pragma once
// What the customer and invoice-address editors do to their tables, apart
// from their windows: the edit loop, the address copied into a new invoice
// address, and the removal of a new customer that was not kept.
#include <QList>

#include <functional>

class TDataSet;
class TNummernKreise;
class TTable;

// Opens the tables in the order given; a failure raises EDatabaseError with
// "Tabelle konnte nicht geöffnet werden. Fehler: %s" and the engine's text.
void OpenDialogTables(const QList<TDataSet*>& tables);

// True while the data set is in edit or insert state.
bool IsEditing(const TDataSet* table);

// The editors' loop. showDialog() shows the dialog and says whether it was
// closed with "OK": then the row is posted, and a failed post is reported
// through the application's exception display and the dialog shown again with
// the entries kept. Any other close runs cancelled(), which ends the edit.
// The loop goes on while the table is still in edit or insert state.
// True when the row was posted.
bool RunEditLoop(TDataSet* table, const std::function<bool()>& showDialog, const std::function<void()>& cancelled);

// Street, house number, postal code, town and country of the customer's
// current row into the address being edited.
void CopyKundenAnschrift(const TDataSet* kunde, TDataSet* anschrift);

// Removes the current customer, which the editor created and the user did not
// keep: its invoice-address links first (the addresses stay), then the row,
// then its number goes back to the number range (ranges may be null), all in
// one transaction. The table is in browse state on that row. Raises what the
// engine raises; then nothing was removed and the table shows the row again.
void DiscardNewKunde(TTable* kunden, TNummernKreise* ranges);
