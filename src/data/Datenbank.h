#pragma once
// The central data module: the database "dbHotel" in the data directory, its
// shared tables and the objects that live as long as the database is open.
#include <QObject>
#include <QString>

class TUserVerw;

class TDM : public QObject {
    Q_OBJECT
public:
    explicit TDM(QObject* owner);
    ~TDM() override;

    // Opens the database in ActiveDatabaseDir; OpenError is 0 on success.
    void OpenDatabase();
    void CloseDatabase();
    void FlushTables();
    bool IsOpen() const { return m_open; }

    // The hotel's first name line ("Name1" of the hotel data), trimmed.
    QString HotelName() const;

    TUserVerw* UserVerwaltung = nullptr;
    QString ActiveDatabaseDir;
    int OpenError = 0;
    QString OpenErrorText;
    int DBVersion = 0;

private:
    bool m_open = false;
};

extern TDM* DM;
