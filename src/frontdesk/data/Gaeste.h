#pragma once
// What the guest editor and the dialogs that post guests do to a guest row apart
// from their windows: the customer's data copied in and the period of a checked-out
// room.
#include <QString>

class TDataSet;
class TTable;

// Copies the customer KndNr (found in Kunde by "Nummer") into the current guest row,
// which is put into edit unless it is edited or inserted already; does not post.
// False when the customer is missing or the copy failed (then the failure is shown
// and the row keeps what was copied so far).
bool CopyKundeToWohnt(TDataSet* Wohnt, TTable* Kunde, int KndNr);

// Before a guest row of a checked-out occupancy is posted: a new guest gets the
// occupancy's period as arrival and departure; an existing guest keeps the dates
// confirmed at its check-in and check-out.
void SetGastZeitraum(TDataSet* Wohnt, const TDataSet* Belegung);

extern const QString SKundendatenFehler;
