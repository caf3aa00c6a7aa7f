#pragma once
// The file exchange with point-of-sale systems through a shared folder: "BELEGUNG.DAT" (the
// guests in the house, written here) and "RECHNUNG.DAT" (revenues charged to rooms, read here),
// each guarded by a semaphore file per side.
#include "DateTime.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class EVlxTransferError : public std::runtime_error {
public:
    EVlxTransferError();
    QString Message() const;
};

extern const QString SVlxTransferError;
extern const QString SVlxOpenError;

// One line of "BELEGUNG.DAT".
struct TVlxBelegungSatz {
    int ZimmerNr = 0;
    TDateTime ReservDatum = 0;
    TDateTime Anreise = 0; // time and date of the guest's arrival
    int GastIndex = 0;
    double Betrag = 0;
    QChar Vorzeichen = QLatin1Char('-');
    QString Name;
    QString Vorname;
    QString Kundenname;
};

// One line of "RECHNUNG.DAT".
struct TVlxRechnungSatz {
    int ZimmerNr = 0;
    TDateTime Datum = 0; // date plus time of the charge
    double Nummer = 0; // read, not booked
    double Satz[3] = {0, 0, 0};
    double Betrag[3] = {0, 0, 0};
    int GastIndex = 0; // 0 none, 1 the first guest of the occupancy ...
    int BelegNr = 0;
};

// The 211 characters of a line (without line end); nothing when a number does not fit its column.
std::optional<QString> FormatBelegungLine(const TVlxBelegungSatz& satz);
// False when a column does not convert.
bool ParseRechnungLine(const QString& line, TVlxRechnungSatz& satz);
// A number with "." as decimal point in the form the program reads.
QString DotToDecimalSeparator(const QString& text);

class TVlxExchange {
public:
    virtual ~TVlxExchange();

    void SetDirectory(const QString& path);
    QString Directory() const { return m_dir; }
    bool IsOpen() const { return m_open; }
    bool Open();
    void Close();
    // Gives the lock back without touching the data file (the exchange cannot go on).
    void Release();

    QString OwnSemaphore() const { return m_dir + m_ownSem; }
    QString PartnerSemaphore() const { return m_dir + m_partnerSem; }
    QString DataFile() const { return m_dir + m_dataName; }

    // Seconds to wait for the partner between two attempts.
    int WaitSeconds = 3;
    // Shows the wait while the partner holds its lock: returns false when the user cancelled.
    // Installed by the window layer; without it the wait is silent.
    using WaitFunction = std::function<bool(TVlxExchange& exchange, int seconds)>;
    static WaitFunction& WaitHook();
    // A partner lock older than this is one left behind and is removed.
    static constexpr int StaleLockSeconds = 120;
    bool PartnerOrOwnLockExists() const { return EitherSemaphoreExists(); }

protected:
    TVlxExchange(const QString& ownSem, const QString& partnerSem, const QString& dataName, bool readMode);
    virtual bool AcquireLock();
    virtual bool WaitForPartner(int seconds);
    bool EitherSemaphoreExists() const;

    QStringList m_kept;
    QStringList m_lines; // read mode: the file's lines
    int m_next = 0;
    QString m_lastLine;
    std::unique_ptr<QSaveFile> m_out; // write mode

private:
    void releaseLock();
    QString m_ownSem, m_partnerSem, m_dataName, m_dir;
    bool m_readMode;
    bool m_truncateWhenEmpty;
    bool m_open = false;
    bool m_lockHeld = false;
    QFile m_ownFile;
};

class TVlxExchBelegung : public TVlxExchange {
public:
    TVlxExchBelegung();
    TVlxBelegungSatz Satz;
    // Writes Satz as one line; false when it does not fit or cannot be written.
    bool WriteRecord();
};

class TVlxExchRechnung : public TVlxExchange {
public:
    TVlxExchRechnung();
    TVlxRechnungSatz Satz;
    // The next line that parses into Satz; lines that do not are kept for the next import.
    bool ReadNext();
    // Keeps the last line read, to be written back on closing.
    void KeepLine();
};
