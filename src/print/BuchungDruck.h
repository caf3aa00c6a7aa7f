#pragma once
// The booking confirmation: the current booking of the booking data module turned
// into print data (one row per room, then its booked services, each with its VAT,
// the customer's address and the totals per VAT key) and handed to the report
// "Buchungsbestätigung" through the print manager.
#include "ReportJob.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

class TDataSet;
class TDataSource;
class TDMBuchung;
class TMemDataSet;
class TQuery;
class TTable;

class TBuchungDruck : public QObject {
    Q_OBJECT
public:
    explicit TBuchungDruck(TDMBuchung* owner);
    ~TBuchungDruck() override;

    // The booking row and its computed header fields (address lines, totals, VAT per key).
    TQuery* quDruckBuchung;
    TDataSource* dsDruckBuchung;
    TTable* tbDruckKunde;
    TTable* tbDruckAnrede;
    TTable* tbDruckLand;
    // The confirmation rows of the booking module as a data set, open while printing.
    TMemDataSet* DruckPositionen;
    TDataSource* dsDruckBuchungDet;
    TTable* tbDruckZimmer;
    TTable* tbDruckKategorie;
    TTable* tbDruckStdLst;
    TTable* tbDruckZusLst;
    ReportJob LL;

    // Builds the rows and opens the print data. False, after an error message naming
    // the room, when an occupancy's room does not exist; nothing is open then.
    bool PrepareBuchungDruck();
    // Closes the print data and frees the rows.
    void CloseBuchungDruck();
    // Prints the confirmation of the booking module's current booking; false when it
    // could not be prepared. The print data are closed afterwards, also after an error.
    bool PrintBuchung();

    // The report's handlers.
    void LLDefineVariables(ReportJob& job);
    void LLDefineFields(ReportJob& job, bool isDesignMode, int& percentage, bool& isLastRecord);

private:
    void quDruckBuchungCalcFields(TDataSet* dataSet);
    bool appendRoomRow();
    void appendServiceRows(TTable* services, int posArt, const char* serviceNumberField);
    static bool locate(TTable* table, const char* keyField, const QVariant& key);

    TDMBuchung* m_buchung;
    bool m_kundeFound = false, m_anredeFound = false, m_landFound = false;
};

// Fills the VAT fields of a confirmation row ("StSatz", "StBetrag", "NettoBetrag",
// "BruttoBetrag") from its "Summe", "Netto" and "StKZ" at the VAT object's current
// date; an empty key reads as 0. Nothing is rounded.
void CalcPositionSteuer(QVariantMap& row);

// The confirmation of the current booking of DMBuchung, as the booking dialog and the
// planning board print it; false when it could not be prepared.
bool PrintBuchungsbestaetigung(TDMBuchung* buchung);

extern const QString SZimmerFehlt;
