#pragma once
// Link to the telephone companion program: the 1024-byte block travels to the companion with
// every command (platform/ipc) and comes back as the companion left it.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <array>

// One call record as the companion hands it out: 122 packed bytes, little-endian.
struct TGebuehrSatz {
    static constexpr int Size = 122;
    std::array<char, Size> Bytes{};

    double Beginn() const;        // day number of the call's start
    double Dauer() const;         // fraction of a day
    qint32 Status() const;        // 0 for a call to be charged
    qint32 Nebenstelle() const;   // extension that made the call
    QString Rufnummer() const;    // dialled number, at most 30 characters
    qint32 Einheiten() const;
    double Betrag() const;        // > 0 when the telephone system priced the call itself
    // False when a number of the record is not a finite value
    bool IsSound() const;
    // The record bytes as hexadecimal text, for the log of a record that was not booked.
    QString Hex() const;

    // A record as a telephone system hands it out (the companion program builds these).
    static TGebuehrSatz Make(double beginn, double dauer, qint32 status, qint32 nebenstelle,
                             const QString& rufnummer, qint32 einheiten, double betrag);
};

class TKarvellIntf : public QObject {
    Q_OBJECT
public:
    static constexpr int BlockSize = 1024;
    static constexpr qint32 cmdGetGebuehr = 9001;
    static constexpr qint32 cmdCheckIn = 9002;
    static constexpr qint32 cmdCheckOut = 9003;
    static constexpr qint32 cmdSetEqStatus = 9004;
    static constexpr int NameLength = 30;

    // The companion listens under this name; tests give their own.
    explicit TKarvellIntf(QObject* owner = nullptr,
                          const QString& partnerName = QStringLiteral("Karvell-SharedMem"));

    bool CheckIn(qint32 extension, const QString& name, qint32 flags);
    bool CheckOut(qint32 extension);
    bool SetEqStatus(qint32 extension, qint32 flags);
    bool GetGebuehr(TGebuehrSatz& record);
    // The companion's process id, 0 when none listens.
    qint32 GetPartnerWnd();

    const QByteArray& Block() const { return m_block; }
    // Whether the companion answered the last command at all (whatever the answer).
    bool Answered() const { return m_answered; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

private:
    bool send(qint32 code);
    void putInt32(int offset, qint32 value);

    QString m_partnerName;
    QByteArray m_block;
    int m_timeoutMs;
    bool m_answered = false;
};
