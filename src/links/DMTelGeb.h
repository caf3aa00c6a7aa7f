#pragma once
// The telephone data module: the call-charge settings, the extensions of the rooms, the import
// of the companion program's call records as booked additional services with their log, and
// the room commands (check-in, check-out, device switches) sent to the companion program.
// While it exists it is the front desk's telephone link.
#include "DateTime.h"
#include "TelGebLink.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class TKarvellIntf;
class TTable;
class TVlxExchBelegung;
class TVlxExchRechnung;
class TDataSet;
struct TGebuehrSatz;

class TDMTelGeb : public QObject, public TTelGebLink {
    Q_OBJECT
public:
    explicit TDMTelGeb(QObject* owner);
    ~TDMTelGeb() override;

    TTable* tbTelConf;
    TTable* tbTelZuord;
    TTable* tbLstZus;
    TTable* tbBelegung; // the occupancies in the house when filtered
    TKarvellIntf* KarvellIntf; // goes with the module
    std::unique_ptr<TVlxExchBelegung> ExchBelegung;
    std::unique_ptr<TVlxExchRechnung> ExchRechnung;
    // The point-of-sale exchange; nothing switches it on.
    bool PosLinkEnabled = false;

    // TTelGebLink
    bool CheckIn(int zimmerNr, const QString& name, int flags) override;
    bool CheckOut(int zimmerNr) override;
    int GetVantrioDefaults() override;
    // Books the pending call records; false when the companion did not answer or a booking
    // failed (the record is kept for the next import).
    bool ImportGebuehren() override;
    void ExportBelegung() override;
    QString LastError() const override { return m_error; }
    bool Log(const QString& line) override { return WriteTelLog(line); }

    bool SetEqStatus(int zimmerNr, int flags);
    // The extension of a room, -1 when none.
    int GetNebenstelle(int zimmerNr);
    // Books one call record or logs why not; raises when the booking itself fails.
    void BookGebuehr(const TGebuehrSatz& record);
    // Appends one line to the log file; false on any error.
    bool WriteTelLog(const QString& line);
    // Books the revenues of the point-of-sale systems onto the occupied rooms.
    void ImportKassenumsaetze();
    // One revenue of the current line of the exchange at its VAT rate; raises when it cannot be posted.
    void BookKassenumsatz(double rate, double amount);

    // The records whose booking failed, kept in the data directory for the next import.
    QString PendingFileName() const;

    // Where the companion program listens; tests give their own.
    static QString& PartnerName();

private:
    void tbLstZusBeforePost(TDataSet* ds);
    void tbTelZuordAfterInsert(TDataSet* ds);
    int extensionOf(int zimmerNr);
    bool roomCommand(int zimmerNr, const std::function<bool(int)>& send);
    bool bookOrKeep(const TGebuehrSatz& record, QStringList& kept);
    bool bookPending();
    bool savePending(const QStringList& hexRecords);
    bool kassenLeistung();
    QString m_error;
    // the occupancy and guest of the revenue line being booked
    int m_kasseBuchNr = 0;
    int m_kasseKndNr = 0;
    int m_kassePersonNr = 0;
    QString m_kasseBezeichnung;
};

// The one instance while the database is open, else null.
extern TDMTelGeb* DMTelGeb;

// Creates DMTelGeb owned by owner (the central data module); raises a database error when its
// tables cannot be opened.
QObject* CreateDMTelGeb(QObject* owner);

// Device flags from "vantrio.ini" beside the program: 1 telephone, 2 internet; 0 without the file.
int GetVantrioDefaults();

// Bounds of a call record that can be real: more units, or a price or sum above the amount,
// are not booked but logged.
constexpr qint32 TelMaxEinheiten = 99999;
constexpr double TelMaxBetrag = 99999.99;

extern const QString STelGebFehler;
extern const QString STelGebKeineAntwort;
extern const QString STelGebAbgelehnt;
extern const QString STelGebKeineNebenstelle;
extern const QString SKassenFehler;
extern const QString SKassenLeistungFehlt;
extern const QString SKassenSteuersatz;
