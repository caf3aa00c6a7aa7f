#pragma once
// The rules of checking rooms and guests in and out, shared by the check-in and
// check-out dialogs and the immediate check-in of a new booking: the guests' dates,
// the room's flags and device switches, the booking's "Angetreten" / "Abgereist",
// and telling the telephone system, with a warning when that fails.
#include "DateTime.h"

#include <QString>

class TDataSet;

// Whether the hotel works with the telephone system at all: in the device mode, or with the
// telephone settings switched on. Only then is a failed command worth a warning.
bool TelefonInBetrieb();
// Warns once about a failed telephone command (ok false) while the telephone system is in use.
void MeldeTelefonFehler(bool ok);
extern const QString STelefonNichtErreicht;

// The device switches of a room at check-in: the defaults in the device mode, else none.
int GeraeteFlags();

// The data sets these rules work on: the booking row, its occupancies (current one = O) and
// the guests of O (a detail following the occupancy).
struct TCheckTables {
    TDataSet* Buchung;
    TDataSet* Belegung;
    TDataSet* Wohnt;
};

// Sets a date field of every guest of O.
void SetzeGastDatum(TDataSet* wohnt, const QString& field, TDateTime d);

// Checks O in: device switches, announcement, "Checked_In"; false when the announcement failed.
bool CheckInBelegung(const TCheckTables& t);
// Checks O out: "Checked_Out", "EqStatus" 0, withdrawal; false when the withdrawal failed.
bool CheckOutBelegung(const TCheckTables& t);

// Recomputes O from its guests (guest level) and the booking's "Angetreten" from its rooms;
// the booking row (in edit) is not posted. False when an announcement failed.
bool UpdateCheckInFlags(const TCheckTables& t, bool guestLevel);
// The same for departures and "Abgereist"; "EqStatus" becomes 0 only with the room checked out.
bool UpdateCheckOutFlags(const TCheckTables& t, bool guestLevel);

// Checks in every room and guest of the current booking of DMBuchung at once, as the check-in
// dialog does room by room, and posts the booking's "Angetreten"; one transaction, then the
// rooms are announced (a failure warned about once).
void SofortCheckIn();
