#pragma once
// The invoice data module: the current invoice with its positions and the booking-side
// rows it draws on; every rule that changes invoice data (positions from unbilled
// occupancies and services, releasing them, cancelling and deleting invoices) and the
// totals per VAT key from the invoice's own rate snapshot.
#include "DateTime.h"
#include "SysUtils.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class TDataSet;
class TDataSource;
class TField;
class TMwst;
class TQuery;
class TTable;

// Tax of an amount at a rate in percent ("im Hundert": a share of the net amount, else
// of the gross amount), from a net or from a gross amount.
double MwstAusNetto(double satz, bool imHundert, double netto);
double MwstAusBrutto(double satz, bool imHundert, double brutto);

// Net, gross and tax of a position amount by the position's own net flag, as the invoice
// totals count it: the amount to the cent, its tax from that to the cent, so that net and
// tax add up to gross in every printed and shown line.
struct TPositionsBetrag {
    double netto = 0, brutto = 0, steuer = 0;
};
TPositionsBetrag PositionsBetragInCent(double summe, bool netto, double satz, bool imHundert);

// Whether the VAT rate of a key is a share of the net amount, at an invoice date, as the
// VAT object finds it (the latest row of the key dated on or before; "im Hundert" without
// one). The rows are read here in one query: the shared object's date belongs to the dialogs
// that set it. Forget reads the rates anew at the next question (a change of rates then
// counts), except while held: inside a write transaction nobody else changes them.
class TMwstImHundert {
public:
    TMwstImHundert();
    ~TMwstImHundert();
    bool operator()(int stKz, TDateTime datum);
    void Forget();
    // While held (nested), Forget keeps the rates read.
    void Hold() { ++m_held; }
    void Release() { --m_held; }

private:
    struct Row {
        int stKz;
        TDateTime ab;
        bool imHundert;
    };
    bool m_read = false;
    int m_held = 0;
    QList<Row> m_rows;
};

// Whether an invoice row was totalled with net prices. Its stored totals tell when it has
// a discount (net: "Summe-Brutto" = "Summe-Netto" - discount + VAT, gross: "Summe-Netto" =
// "Summe-Brutto" - discount - VAT); without one both forms store the same figures, and with
// withPositions the net flag of its first room or service position tells (it was the hotel's
// setting when the invoice was made), else the hotel's present setting. So a later change of
// the setting changes no invoice's figures, and no printed or shown form of them.
bool RechnungNettoForm(TDataSet* ds, bool withPositions = false);

// The totals after the discount of an invoice row, in the form it was totalled in (which
// the figures depend on only with a discount).
struct TRechnungGesamt {
    bool netto = false;
    double gesamtNetto = 0, gesamtBrutto = 0;
};
TRechnungGesamt RechnungGesamt(TDataSet* ds, bool withPositions = false);

// The computed totals of an invoice row: "Gesamt-Netto" and "Gesamt-Brutto" after the
// discount (RechnungGesamt) and "SaldoEuro" in the second currency.
void RechnungGesamtFelder(TDataSet* ds);

// The criteria of the invoice list, 0 meaning "not given". A number range counts only
// with its end, a period only with its end day; the period runs from midnight of the
// start day to midnight after the end day, that moment excluded.
struct TRechFilter {
    int NrVon = 0;
    int NrBis = 0;
    TDateTime DatumVon = 0;
    TDateTime DatumBis = 0;
    int ZahlArt = 4; // 4 "Alle"
    bool Offen = false;
};
// The criteria as the filter expression of "Rechnung.DB", which the database decides through
// its indexes; empty when they admit every invoice. An empty field counts as 0 (an empty
// "Bezahlt" as not paid), as the criteria always read the invoices.
QString RechnungFilterText(const TRechFilter& filter);

// The unbilled sources of the invoice's booking and customer that a new invoice of a kind
// takes, as read at one moment: occupancies by "Zimmer-Nr.", services by "Nummer". Billing
// them finds each again and re-checks it under its record lock, since another workstation
// may have billed it since.
struct TRechnungsQuellen {
    QList<int> zimmer;
    QList<int> std;
    QList<int> zus;
    int Count() const { return int(zimmer.size() + std.size() + zus.size()); }
};

class TDMRech : public QObject {
    Q_OBJECT
public:
    explicit TDMRech(QObject* owner);
    ~TDMRech() override;

    TTable* tbRechnung;
    TDataSource* dsRechnung;
    TTable* tbRechDet;
    TDataSource* dsRechDet;
    TTable* tbBelegung;
    TDataSource* dsBelegung;
    TTable* tbLstStd;
    TDataSource* dsLstStd;
    TTable* tbLstZus;
    TDataSource* dsLstZus;
    TTable* tbKunde;
    TTable* tbWohnt;
    TTable* tbZimmer;
    TTable* tblStdLst;
    TTable* tblZusLst;

    // What a new invoice of kind 0 final, 1 room, 2 guest, 3 single would bill now.
    TRechnungsQuellen UnbilledSources(int kind, int room, int person);
    // Stores the new invoice that tbRechnung holds in insert state, in one transaction with
    // everything it bills: its number is drawn, fillAddress fills the address (the invoice
    // in edit), the sources become positions and are marked billed, the totals are
    // computed and the row posted; a final invoice that bills anything marks its booking
    // billed as well (bookingBilled tells). On any failure nothing of it stays, no number
    // is used, and the exception travels on. False, with "Buchung ist bereits
    // abgerechnet!" shown and nothing stored, when a final invoice finds its booking billed
    // meanwhile. The invoice is left in edit.
    bool CreateRechnung(int kind, const TRechnungsQuellen& sources, const std::function<void()>& fillAddress,
                        bool* bookingBilled = nullptr);
    // Positions of the current invoice from the sources a kind takes; one transaction. A
    // source billed meanwhile by another workstation is left out.
    void AddPositions(int kind, int room, int person);
    void AddRoomPositions(int kind, int room);
    // One position from the current row of tbLstStd / tbLstZus; false (nothing written)
    // when the row is billed already, as found under its record lock.
    bool AddStdPosition();
    bool AddZusPosition();
    // The service with that "Nummer" among the invoice's booking and customer; false when
    // there is none or it is billed already.
    bool AddStdLeistung(int nummer);
    bool AddZusLeistung(int nummer);

    // Remove the current position of tbRechDet and make its source unbilled.
    void DeleteRoomPosition();
    void DeleteStdPosition();
    void DeleteZusPosition();
    void DeleteTextPosition();
    // The removal routine of the current position's "Pos-Art".
    void DeletePosition();
    void ReleaseAllPositions();

    // Cancels or deletes the invoice: its sources and booking become unbilled, the row
    // goes; one transaction each. The number is not given back.
    void StornoRechnung(int nummer);
    void DeleteRechnung(int nummer);
    // Withdraws the new, never printed invoice being edited: sources released, row
    // deleted and its number given back, in one transaction; false when the number stayed used.
    // releaseBooking: the invoice had marked its booking billed, which it is no longer.
    bool WithdrawRechnung(bool releaseBooking = false);
    // Saves the invoice being edited; with markBooking the booking (of bookingTable's
    // current row) becomes billed at the invoice's date, in the same transaction.
    void SaveRechnung(TTable* bookingTable, bool markBooking);

    // The totals of the current invoice computed from its positions; how many it has.
    int Recalc();
    void SetPosFilter(int posArt);
    int PosFilter() const { return m_posFilter; }
    // Number of positions of the current invoice, whatever the filter.
    int PositionCount();

    // Handlers, bound to the components.
    void dsRechnungDataChange(TField* field);
    void tbRechDetFilterRecord(TDataSet* dataSet, bool& accept);
    void tbRechnungBeforeDelete(TDataSet* dataSet);
    void tbRechnungNewRecord(TDataSet* dataSet);
    void tbRechnungCalcFields(TDataSet* dataSet);
    void tbRechDetCalcFields(TDataSet* dataSet);

private:
    friend class TDeferredMessages;
    bool addServicePosition(TTable* lst, int posArt);
    // Positions of the services of a table with these numbers (the locks of all taken together).
    void addServicePositions(TTable* lst, const QList<int>& nummern, int posArt);
    void addPositions(const TRechnungsQuellen& sources);
    void addRoomPositions(const QList<int>& zimmer);
    bool addLeistung(TTable* lst, int nummer, int posArt);
    // "Zimmer-Nr." of the unbilled occupancies of the invoice's booking and customer a kind takes.
    QList<int> unbilledRooms(int kind, int room);
    bool admits(int posArt) const { return m_posFilter == -1 || m_posFilter == posArt; }
    void releaseSource(TTable* source, const QString& keyFields, const QVariant& keyValues);
    void releaseAndDelete(int nummer, bool bookingRequired);
    void report(const QString& text);
    double snapshotSatz(int stKz) const;
    bool snapshotImHundert(int stKz) const;

    int m_posFilter = -1;
    int m_deferDepth = 0;
    bool m_holdRecalc = false;
    bool m_building = false;
    // Position numbers drawn for the run of AddPositions: the next to give and the last.
    int m_nextPosNr = 0;
    int m_lastPosNr = 0;
    // "Rabattfähig" of the standard [0] and additional [1] services a run has billed, by number
    QHash<QString, QVariant> m_rabattfaehig[2];
    // The fields a service position is made from and written to, found by name once per run.
    struct TLeistFelder {
        TField *rnr, *posArt, *id, *text, *anzahl, *summe, *stKz, *netto, *rabattierbar; // the position
        TField *nummer, *leistung, *bezeichnung, *lAnzahl, *lSumme, *lStKz, *lNetto, *abgerechnet, *abgerechnetAm; // the service
        TField *rechNummer, *rechDatum; // the invoice
    };
    TLeistFelder leistFelder(TTable* lst, bool standard) const;
    void writeServicePosition(const TLeistFelder& f, int posArt);
    bool m_haveFelder = false;
    TLeistFelder m_felder[2] = {};
    QStringList m_deferred;
    std::unique_ptr<TQuery> m_quPositionen;
    mutable TMwstImHundert m_imHundert;
};

// The one instance while the database is open, else null.
extern TDMRech* DMRech;

// Creates DMRech owned by owner (the central data module); raises a database error when
// its tables cannot be opened.
QObject* CreateDMRech(QObject* owner);

extern const QString SKeineLeistungen;
extern const QString SBelegungNichtZurueckgesetzt;
extern const QString SLeistungSchonAbgerechnet;
extern const QString SBuchungAbgerechnet;
