#pragma once
// The central data module: the database "dbHotel" in the data directory, its
// 22 shared tables, and the objects that live as long as the database is open
// (users, VAT rates, number ranges and the data modules of the other parts).
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

class TDatabase;
class TDataSet;
class TTable;
class TUserVerw;
class TMwst;
class TNummernKreise;

// A data module of another subsystem, created by the opening and owned by DM.
struct TDataModuleFactory {
    QString name;                                   // e.g. "DMBuchung"
    std::function<QObject*(QObject* owner)> create; // returns the module; its tables are opened after all are created
    bool openTables = true;
};

class TDM : public QObject {
    Q_OBJECT
public:
    explicit TDM(QObject* owner);
    ~TDM() override;

    std::unique_ptr<TDatabase> DB;
    TTable* tbAnrede;
    TTable* tbBelegung;
    TTable* tbBuchung;
    TTable* tbFirma;
    TTable* tbKndAnsch;
    TTable* tbKredBank;
    TTable* tbKunde;
    TTable* tbLand;
    TTable* tbZusLeist;
    TTable* tbLeistTyp;
    TTable* tbRAnschr;
    TTable* tbWohnt;
    TTable* tbZimmer;
    TTable* tbZimmTyp;
    TTable* tbAusstatt;
    TTable* tbStdLeist;
    TTable* tbLstStd;
    TTable* tbLstZus;
    TTable* tbAbrArt;
    TTable* tbRechnung;
    TTable* tbRechDet;
    TTable* tbQVStatus;

    bool ConnectAllowed = false;
    int OpenError = 0;
    QString OpenErrorText;
    int DBVersion = 0;
    std::unique_ptr<TUserVerw> UserVerwaltung;
    QString ActiveDatabaseDir;
    std::unique_ptr<TMwst> MwstSaetze;
    std::unique_ptr<TNummernKreise> NummernKreise;
    bool QuorvelEnabled = false;
    bool IsOpen = false;

    bool OpenDatabase();
    void CloseDatabase();
    void SetTableNum(TDataSet* dataSet);
    void FlushTables();
    int GetActiveUserCount();
    void GetActiveUserNames(QStringList& list, bool unique);
    void CheckQuorvelStatus();

    // Version check and upgrades.
    // -1 missing, empty or too old, 1 newer than the program, 0 usable; raises the
    // engine's error when the data directory cannot be read or written at all.
    int CheckDBVersion();
    void UpdateDatabase();
    int SetDBVersion(TTable* table, int version);
    void UpdateDB201002();
    void UpdateDB201003();
    void UpdateDB201201();

    // The hotel's first name line ("Name1" of the hotel data), or "" when closed.
    QString HotelName() const;

    // The data modules of later parts, in creation order.
    static QList<TDataModuleFactory>& DataModuleFactories();
    // Replaces the loading of the hotel settings (tests make it fail).
    static std::function<void(TDM*)> LoadHotelSettings;

    static constexpr int CurrentDBVersion = 201201;

private:
    void DBBeforeConnect(TDatabase* db);
    TTable* addTable(const char* component, const char* tableName);
    void setupFields();
    bool askUpdateStep(const QString& label);
    QList<QPointer<QObject>> m_dataModules;
};

extern TDM* DM;

// The planning board's window while it is open (it sets and clears this itself).
extern QPointer<QObject> BPWindowHandle;
void PostBPRefresh();

// The application-wide display of exceptions: German texts for three engine errors.
void HandleDBEngineError(const std::exception& e);

// The tables and data sources a data module owns: named as its components, tables on "dbHotel".
class TDataSource;
TTable* NewModuleTable(QObject* owner, const char* component, const char* tableName);
TDataSource* NewModuleSource(QObject* owner, const char* component, TDataSet* dataSet);

// True when dir holds a database with its version table. False with the German cause in
// *cannotOpen when it holds one that cannot be opened now (its server not answering or refusing
// the login, its file unreadable); false with *cannotOpen empty when it holds none.
bool DataDirectoryHasDatabase(const QString& dir, QString* cannotOpen = nullptr);

// The message of an exception: its German text, or what() of a foreign one.
QString ExceptionText(const std::exception& e);

// The text of the silent abort.
extern const QString SAbortText;
