#pragma once
// The booking data module: the current booking with its occupancies, their guests
// and booked services as linked tables; numbering, the room-capacity warning, the
// cascade deletes, and changing a booking's customer, an occupancy's period and room.
#include "DateTime.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

class TDataSet;
class TDataSource;
class TTable;
class TZimmerFreiTest;

class TDMBuchung : public QObject {
    Q_OBJECT
public:
    explicit TDMBuchung(QObject* owner);
    ~TDMBuchung() override;

    TTable* tbBuchung;
    TDataSource* dsBuchung;
    TTable* tbBelegung;
    TDataSource* dsBelegung;
    TTable* tbWohnt;
    TDataSource* dsWohnt;
    TTable* tbLstStd;
    TTable* tbLstZus;
    TTable* tbZimm;

    // The rows of the booking confirmation while it prints; empty otherwise.
    QList<QVariantMap> DruckPositionen;

    // Moves the occupancy (buchNr, kndNr, oldZimmerNr) with its guests and booked services
    // to room newZimmerNr and von..bis, all in one write transaction; false on any failure,
    // nothing changed then. The booking's record lock is taken first: while another
    // workstation edits the booking, the move is refused with a message. A room in the
    // house is checked out of the telephone system and the new one checked in.
    bool MoveBelegung(int buchNr, int kndNr, int oldZimmerNr, int newZimmerNr, TDateTime newVon, TDateTime newBis);

    // Why the current booking (whole) or only its current occupancy may not be deleted: a
    // German text naming what is billed, empty when nothing is. Read from the database.
    QString LoeschSperre(bool ganzeBuchung);
    // The rooms of the current booking (whole) or of its current occupancy that are checked
    // in and not out, read from the database.
    QList<int> EingecheckteZimmer(bool ganzeBuchung);
    // Asked before the user deletes the current booking (whole) or occupancy: a billed one is
    // refused with the reason; rooms in the house need a Yes to a question naming them, which
    // stands for the generic question (generic false then). True when the delete may go on.
    bool DarfLoeschen(bool ganzeBuchung, bool& generic);

    // The booking confirmation: closes what printing opened and frees its rows.
    void CloseBuchungDruck();
    // Prints the confirmation of the current booking; false while no report is connected.
    bool PrintBuchung();

    // Where the confirmation's report is connected; unset, nothing is printed.
    static std::function<bool(TDMBuchung*)> BuchungDrucken;

    TZimmerFreiTest& ZimmerFreiTest();

    // Table hooks (bound to the components).
    void tbBuchungBeforePost(TDataSet* dataSet);
    void tbBuchungBeforeDelete(TDataSet* dataSet);
    void tbBelegungBeforeDelete(TDataSet* dataSet);
    void tbWohntBeforeInsert(TDataSet* dataSet);
    void tbWohntBeforePost(TDataSet* dataSet);
    void tbLstStdBeforePost(TDataSet* dataSet);
    void tbLstZusBeforePost(TDataSet* dataSet);

private:
    void setupFields();
    void deleteDetails(TTable* detail);
    void refuseBilled(bool ganzeBuchung);
    void withdraw(const QList<int>& zimmer, int buchNr);
    std::unique_ptr<TZimmerFreiTest> m_freiTest;
    bool m_moving = false;
    bool m_deletingBuchung = false;
    QList<int> m_withdrawn; // rooms in the house of the booking being deleted
};

// The one instance while the database is open, else null.
extern TDMBuchung* DMBuchung;

// Creates DMBuchung owned by owner (the central data module); raises a database error
// when its tables cannot be opened.
QObject* CreateDMBuchung(QObject* owner);

// Called with the booking in edit after its "Knd-Nr." changed from oldKndNr: keeps the new
// customer, or restores the old one when rooms are reserved on it already. Does not post.
void ChangeKunde(int oldKndNr, TTable* buchung, TTable* belegung);

// Sets the period of the current occupancy of belegung after testing the time added; true
// when posted. An end not after the start is refused, as is a room taken in the new time.
bool ChangeBelegungszeit(TTable* belegung, TDateTime newVon, TDateTime newBis);

extern const QString SBelegungszeitBelegt;
extern const QString SBuchungGesperrt;
extern const QString SUmbuchenFehler;
extern const QString SStornoAbgerechnet;
extern const QString SStornoZimmerAbgerechnet;
extern const QString SStornoLeistungAbgerechnet;
extern const QString SLoeschenZimmerAbgerechnet;
extern const QString SLoeschenLeistungAbgerechnet;
extern const QString SBelegungszeitUngueltig;
extern const QString SKundeNichtAenderbar;
