#pragma once
// Checking a group of rooms in or out in one step, each room at the start or end of its
// occupancy for all its guests, each room written on its own; the telephone system hears
// of a room only after its rows are stored.
#include <QList>
#include <QStringList>

// The key of one occupancy.
struct TBelegungsKey {
    int BuchNr = 0;
    int KndNr = 0;
    int ZimmerNr = 0;
    bool operator==(const TBelegungsKey&) const = default;
};

enum class TSammelModus { CheckIn, CheckOut };

// The list row of an occupancy: room, start and end ("ddddd"), "Checked_In" and
// "Checked_Out" as "Ja" / "Nein"; empty when its booking or occupancy is gone. Positions
// DMBuchung on it.
QStringList SammelZeile(const TBelegungsKey& key);

// Checks every occupancy in (or out) in the order given. Skipped: a key whose booking or
// occupancy is gone, a room already checked in (out); with a message naming the room, a
// check-in while the room's previous occupancy is not checked out and a check-out of a
// room never checked in. An error stops the loop; the rooms done so far stay done.
// DMBuchung is left on the last occupancy processed.
void SammelCheck(TSammelModus modus, const QList<TBelegungsKey>& keys);

extern const QString SFruehereBelegung;
extern const QString SNichtEingecheckt;
