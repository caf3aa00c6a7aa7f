#pragma once
// What the booking dialog does to the booking tables apart from its window: the
// options of the reservation section, the standard services booked by themselves onto
// rooms added, the person count of an occupancy and the customer's booking statistics.
#include <QSet>
#include <QString>
#include <QVariant>

class TDMBuchung;
class TDataSet;
class TTable;

struct TReservierungsOptionen {
    bool SofortCheckIn = false;
    bool SofortDrucken = false;
    bool KundeAlsGast = false;
};

// Section "RESERVIERUNG" of the INI file: a key is on when its value is "ON" in any case.
TReservierungsOptionen ReadReservierungsOptionen(const QString& iniFileName);

// "Stdleist.DB" read only, with the billing interval "AbrArtInt" looked up; not opened.
TTable* NewStdLeistTable(QObject* owner);

// One automatic service for the occupancy (for the guest personNr, or the room when it
// is null) appended to lstStd and posted. No row when the period holds no unit of the
// service's interval. A failed post cancels the row, is shown, and ends in the silent abort.
void BookAutoStdLeistung(TTable* lstStd, const TDataSet* belegung, const TDataSet* stdLeist, const QVariant& personNr);

// For every occupancy of the current booking whose room is not in initialRooms, every
// service of stdLeist marked "Automatisch buchen": per guest when "Pro Person" and the
// room has guests, else once for the room. The occupancy is first again afterwards.
void BookAutoLeistungen(TDMBuchung* dm, TTable* stdLeist, const QSet<QString>& initialRooms);

// Sets the current occupancy's "Personenzahl" to its number of guest rows (the detail
// wohnt) when they differ; nothing without an occupancy.
void UpdatePersonCount(TDataSet* belegung, TDataSet* wohnt);

// After a new booking: the customer's "Letzte Buchung" := the booking's "Reserv.-Datum";
// "Buchungsanzahl" goes up by one when a last booking was known. Nothing happens for
// a missing customer; a failure is shown and the customer row left as it was.
void UpdateKundenStatistik(TTable* kunde, const TDataSet* buchung);
