#pragma once
// The invoice print: the invoice read by a query, its positions and for each position
// its room, category, occupancy, booked service and catalogue entry, handed to the
// report "Rechnung" as the header variables "Kopf" and the field groups of a position,
// with address lines, unit prices and the guests of each room.
#include "DMRechnung.h"
#include "ReportJob.h"

#include <QHash>
#include <QObject>
#include <QString>

class TDataSet;
class TDataSource;
class TQuery;
class TTable;

class TDMRechnungDruck : public QObject {
    Q_OBJECT
public:
    explicit TDMRechnungDruck(QObject* owner);
    ~TDMRechnungDruck() override;

    TQuery* quRechnung;
    TDataSource* dsRechnung;
    TTable* tbRechDet;
    TDataSource* dsRechDet;
    TTable* tbDruckZimmer;
    TTable* tbDruckKategorie;
    TTable* tbDruckBelegung;
    TTable* tbDruckLstStd;
    TTable* tbDruckLstZus;
    TTable* tbDruckStdLst;
    TTable* tbDruckZusLst;
    TTable* tbDruckWohnt;
    ReportJob LL;

    // Previews, prints or designs the invoice through the report chooser.
    void PrintRechnung(int nummer);
    void OpenTables();
    void ResetTables();

    // The query opened on one invoice, its positions following (the print's own first steps).
    void OpenRechnung(int nummer);

    void quRechnungCalcFields(TDataSet* ds);
    void tbRechDetCalcFields(TDataSet* ds);
    void LLDefineVariables(ReportJob& job);
    void LLDefineFields(ReportJob& job, bool isDesignMode, int& percentage, bool& isLastRecord);

private:
    struct Gast {
        QString anrede, vorname, name;
    };
    // The groups the report shows (or that lead to one it shows) follow the position.
    void positionGroups(const ReportJob& job, bool isDesignMode);
    // A group's range set to key unless it holds that range already.
    void follow(TTable* table, const QVariantList& key);
    // The guests of a room of the invoice's booking, by "Person-Nr."; read once per run.
    const QList<Gast>& guestsOf(const QVariant& buchNr, const QVariant& kndNr, int zimmerNr);
    QString anredeText(const QVariant& kuerzel);
    // What a run read and kept is read again by the next.
    void forgetReads();

    TMwstImHundert m_imHundert;
    QHash<TTable*, QVariantList> m_followed;
    bool m_guestsRead = false;
    QVariantList m_guestsOf; // booking and customer
    QHash<int, QList<Gast>> m_guests; // by room
    QList<std::pair<QVariant, QString>> m_anreden;
};

extern TDMRechnungDruck* DMRechnungDruck;

// Creates DMRechnungDruck owned by owner; its tables open with the other modules'.
QObject* CreateDMRechnungDruck(QObject* owner);
