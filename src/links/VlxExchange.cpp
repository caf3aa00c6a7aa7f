/*
 * Implements the exchange guarded by semaphore files. Open takes the own lock file and then either
 * reads the whole data file into m_lines (read mode) or opens a QSaveFile for it (write mode).
 * Close writes back the kept lines or commits the output and then removes the lock; Release
 * removes the lock without touching the data. TVlxExchBelegung writes fixed-width occupancy lines
 * built by FormatBelegungLine. TVlxExchRechnung hands out parsed revenue lines through ReadNext
 * and gathers the lines to keep in m_kept. WriteRecord, ReadNext and KeepLine throw
 * EVlxTransferError unless Open succeeded first. Both sides use Windows-1252 text with CRLF line
 * ends.
 */
#include "VlxExchange.h"

#include "Dialogs.h"
#include "SysUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThread>
#include <cmath>

const QString SVlxTransferError = QStringLiteral("Funktion nur bei geöffneter Transferdatei möglich!");
const QString SVlxOpenError = QStringLiteral(
    "Der Datenaustausch mit den angeschlossenen Kassensystemen ist fehlgeschlagen! Unter Umständen wurden nicht "
    "alle Daten der Gästekonten synchronisiert! Bitte prüfen Sie Ihre Zugriffsrechte im Verzeichnis :");

EVlxTransferError::EVlxTransferError()
    : std::runtime_error(SVlxTransferError.toStdString())
{
}
QString EVlxTransferError::Message() const
{
    return SVlxTransferError;
}

namespace {

QString dateText(TDateTime d)
{
    // Always ten characters, such as 05.03.2024.
    return FormatDateTime(QStringLiteral("dd.mm.yyyy"), d);
}

// A right-aligned number in width columns; nothing when it needs more.
std::optional<QString> number(qint64 value, int width)
{
    // Width 10 turns 42 into eight blanks followed by 42. Width 2 takes -5, but -10 comes out
    // three characters long and is refused.
    const QString text = QString::number(value).rightJustified(width, QLatin1Char(' '));
    if (text.size() > width)
        return std::nullopt;
    return text;
}

QString column(const QString& text, int width)
{
    // Cuts the text first and then pads it, so the result is always exactly width characters.
    return text.left(width).leftJustified(width, QLatin1Char(' '));
}

bool toInt(const QString& text, int& value)
{
    bool ok = false;
    // Trimming lets blank-padded columns such as "       123" convert; an empty or blank column
    // fails.
    value = text.trimmed().toInt(&ok);
    return ok;
}

bool toFloat(const QString& text, double& value)
{
    // The dot is swapped for the program's decimal separator because TryStrToFloat reads that
    // format, and NaN or infinity count as failures.
    return TryStrToFloat(DotToDecimalSeparator(text.trimmed()), value) && std::isfinite(value);
}

} // namespace

std::optional<QString> FormatBelegungLine(const TVlxBelegungSatz& s)
{
    // The amount goes out in cents, so 12.34 becomes 1234. The 9e15 bound keeps it where a double
    // still holds whole numbers exactly, and the width-10 column below refuses anything longer.
    const double cents = s.Betrag * 100;
    if (!std::isfinite(cents) || std::abs(cents) > 9e15)
        return std::nullopt;
    const auto room = number(s.ZimmerNr, 10);
    const auto index = number(s.GastIndex, 2);
    const auto amount = number(Round(cents), 10);
    if (!room || !index || !amount)
        return std::nullopt;
    const QString day = dateText(s.Anreise);
    // Room 10 + reservation date 10 + arrival time 8 + arrival date 10 + index 2 + amount 10 +
    // sign 1 + three names of 50 + arrival date 10 gives 211 characters. Any sign other than '-'
    // is written as '+'.
    return *room + dateText(s.ReservDatum) + FormatDateTime(QStringLiteral("hh:nn:ss"), s.Anreise) + day + *index
        + *amount + (s.Vorzeichen == QLatin1Char('-') ? QLatin1Char('-') : QLatin1Char('+')) + column(s.Name, 50)
        + column(s.Vorname, 50) + column(s.Kundenname, 50) + day;
}

QString DotToDecimalSeparator(const QString& text)
{
    // With a comma as the separator, "12.50" becomes "12,50".
    return QString(text).replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
}

bool ParseRechnungLine(const QString& line, TVlxRechnungSatz& s)
{
    // The last column starts at position 86 and is 10 wide, so a shorter line cannot hold it.
    if (line.size() < 95)
        return false;
    // Positions count from 1 as in the file layout. The day is read at 11-12, the month at 14-15
    // and the year at 17-20, skipping the separators at 13 and 16; the hour at 21-22, the minute
    // at 24-25 and the second at 27-28.
    const auto col = [&line](int first, int width) { return line.mid(first - 1, width); };
    TVlxRechnungSatz r;
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (!toInt(col(1, 10), r.ZimmerNr) || !toInt(col(11, 2), day) || !toInt(col(14, 2), month)
        || !toInt(col(17, 4), year) || !toInt(col(21, 2), hour) || !toInt(col(24, 2), minute)
        || !toInt(col(27, 2), second) || !toFloat(col(29, 10), r.Nummer) || !toFloat(col(39, 5), r.Satz[0])
        || !toFloat(col(44, 10), r.Betrag[0]) || !toFloat(col(54, 5), r.Satz[1]) || !toFloat(col(59, 10), r.Betrag[1])
        || !toFloat(col(69, 5), r.Satz[2]) || !toFloat(col(74, 10), r.Betrag[2]) || !toInt(col(84, 2), r.GastIndex)
        || !toInt(col(86, 10), r.BelegNr))
        return false;
    TDateTime date;
    // TryEncodeDate refuses dates such as 31.02., and the time limits are checked by hand.
    if (!TryEncodeDate(year, month, day, date) || hour > 23 || minute > 59 || second > 59 || hour < 0 || minute < 0
        || second < 0)
        return false;
    // The time is added as a fraction of a day: 12:00:00 gives 43200/86400 = 0.5.
    r.Datum = date + (hour * 3600 + minute * 60 + second) / 86400.0;
    // s is written only on success, so a line that fails leaves the caller's record unchanged.
    s = r;
    return true;
}

TVlxExchange::WaitFunction& TVlxExchange::WaitHook()
{
    // One hook is shared by every exchange and stays empty until the window layer installs one.
    static WaitFunction hook;
    return hook;
}

// Only the read side empties its data file on Close when nothing was kept.
TVlxExchange::TVlxExchange(const QString& ownSem, const QString& partnerSem, const QString& dataName, bool readMode)
    : m_ownSem(ownSem)
    , m_partnerSem(partnerSem)
    , m_dataName(dataName)
    , m_readMode(readMode)
    , m_truncateWhenEmpty(readMode)
{
}

TVlxExchange::~TVlxExchange()
{
    if (m_open)
        Close();
}

void TVlxExchange::SetDirectory(const QString& path)
{
    // The path is ignored while open, so the paths of the held lock and data file cannot change in
    // the middle of an exchange. The slash is added because the paths are built by concatenation.
    if (m_open || path.isEmpty())
        return;
    m_dir = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

bool TVlxExchange::EitherSemaphoreExists() const
{
    return QFile::exists(OwnSemaphore()) || QFile::exists(PartnerSemaphore());
}

bool TVlxExchange::WaitForPartner(int seconds)
{
    if (WaitHook())
        return WaitHook()(*this, seconds);
    int count = 0;
    // Waits in one-second steps while either lock exists, keeping the UI alive. With seconds 3,
    // locks gone during the second step give count 2 and true; with locks still there after three
    // steps the result is false. With seconds 0 the result is always false.
    while (count < seconds && EitherSemaphoreExists()) {
        QElapsedTimer second;
        second.start();
        while (!second.hasExpired(1000)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
        }
        ++count;
    }
    return count < seconds;
}

bool TVlxExchange::AcquireLock()
{
    // Taken once, so a partner lock's age is measured against the start of all three attempts.
    const QDateTime started = QDateTime::currentDateTime();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        bool success = false;
        // A leftover own lock is removed first; if it cannot be removed, this attempt fails and
        // waits.
        if (QFile::exists(OwnSemaphore()))
            QFile::remove(OwnSemaphore());
        if (!QFile::exists(OwnSemaphore())) {
            // a partner lock older than the rule allows was left behind by a partner that ended
            const QFileInfo partner(PartnerSemaphore());
            if (partner.exists() && partner.lastModified().secsTo(started) >= StaleLockSeconds)
                QFile::remove(PartnerSemaphore());
            m_ownFile.setFileName(OwnSemaphore());
            if (m_ownFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                // The stamp is the current time followed by a NUL byte.
                const QByteArray stamp = FormatDateTime(QStringLiteral("c"), Now()).toLatin1() + '\0';
                // The partner lock is checked again after ours is on disk, so a side that sees the
                // other's lock after writing its own backs off and deletes its file.
                if (m_ownFile.write(stamp) == stamp.size() && m_ownFile.flush() && !QFile::exists(PartnerSemaphore()))
                    success = true;
                else {
                    m_ownFile.close();
                    QFile::remove(OwnSemaphore());
                }
            }
        }
        if (success)
            return true;
        // At most three attempts, with a wait after the first and second; a cancelled or timed-out
        // wait gives up at once.
        if (attempt == 3 || !WaitForPartner(WaitSeconds))
            return false;
    }
    return false;
}

bool TVlxExchange::Open()
{
    if (m_open)
        return false;
    // In read mode a missing data file means there is nothing to import: the call returns false
    // with no lock and no message.
    if (m_readMode && !QFile::exists(DataFile()))
        return false;
    // Clears what a previous open left behind.
    m_kept.clear();
    m_lines.clear();
    m_next = 0;
    bool ok = AcquireLock();
    if (ok) {
        m_lockHeld = true;
        if (m_readMode) {
            QFile in(DataFile());
            ok = in.open(QIODevice::ReadOnly);
            if (ok) {
                QStringDecoder decode("windows-1252");
                const QString text = decode(in.readAll());
                ok = in.error() == QFileDevice::NoError;
                // "a\r\nb\r\n" splits into "a", "b" and an empty piece, and the empty piece is
                // dropped.
                m_lines = text.split(QStringLiteral("\r\n"));
                if (!m_lines.isEmpty() && m_lines.last().isEmpty())
                    m_lines.removeLast();
            }
        } else {
            m_out = std::make_unique<QSaveFile>(DataFile());
            ok = m_out->open(QIODevice::WriteOnly);
        }
    }
    if (!ok) {
        // Dropping the QSaveFile without commit leaves the old data file as it was, and the lock
        // is handed back before the message.
        m_out.reset();
        releaseLock();
        MessageDlg(SVlxOpenError + QLatin1Char('\n') + m_dir, mtError, mbOK);
        return false;
    }
    m_open = true;
    return true;
}

void TVlxExchange::releaseLock()
{
    if (m_ownFile.isOpen())
        m_ownFile.close();
    // The own semaphore is removed even when it is not recorded as held.
    if (m_lockHeld || QFile::exists(OwnSemaphore()))
        QFile::remove(OwnSemaphore());
    m_lockHeld = false;
}

void TVlxExchange::Release()
{
    // cancelWriting keeps the previous content of the data file.
    if (m_out)
        m_out->cancelWriting();
    m_out.reset();
    releaseLock();
    m_open = false;
}

void TVlxExchange::Close()
{
    if (!m_open)
        return;
    bool written = true;
    if (m_readMode) {
        // what was not booked goes back; with nothing left the file is emptied
        if (!m_kept.isEmpty() || (m_lockHeld && m_truncateWhenEmpty)) {
            // QSaveFile replaces the data file only on commit. If 5 lines were read and 2 kept,
            // the file holds just those 2.
            QSaveFile out(DataFile());
            QStringEncoder encode("windows-1252");
            QByteArray bytes;
            for (const QString& line : m_kept)
                bytes += QByteArray(encode(line)) + "\r\n";
            written = out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
        }
    } else if (m_out) {
        written = m_out->commit();
    }
    m_out.reset();
    releaseLock();
    m_open = false;
    // The lock is already released here, so the partner is not blocked while the user reads the
    // message.
    if (!written)
        MessageDlg(SVlxOpenError + QLatin1Char('\n') + m_dir, mtError, mbOK);
}

TVlxExchBelegung::TVlxExchBelegung()
    : TVlxExchange(
        QStringLiteral("FRONTOFF.SEM"), QStringLiteral("VLXLESEN.SEM"), QStringLiteral("BELEGUNG.DAT"), false)
{
}

bool TVlxExchBelegung::WriteRecord()
{
    if (!IsOpen())
        throw EVlxTransferError();
    // A record that does not fit writes nothing and leaves the exchange open for the next one.
    const auto line = FormatBelegungLine(Satz);
    if (!line)
        return false;
    QStringEncoder encode("windows-1252");
    const QByteArray bytes = QByteArray(encode(*line)) + "\r\n";
    return m_out->write(bytes) == bytes.size();
}

TVlxExchRechnung::TVlxExchRechnung()
    : TVlxExchange(QStringLiteral("FRTLESEN.SEM"), QStringLiteral("VLXREC.SEM"), QStringLiteral("RECHNUNG.DAT"), true)
{
}

bool TVlxExchRechnung::ReadNext()
{
    if (!IsOpen())
        throw EVlxTransferError();
    // Blank lines are dropped. After the last line every call returns false, and m_lastLine keeps
    // the line for KeepLine.
    while (m_next < m_lines.size()) {
        m_lastLine = m_lines.at(m_next++);
        if (ParseRechnungLine(m_lastLine, Satz))
            return true;
        if (!m_lastLine.trimmed().isEmpty())
            m_kept << m_lastLine; // a line this side cannot read is not thrown away
    }
    return false;
}

void TVlxExchRechnung::KeepLine()
{
    if (!IsOpen())
        throw EVlxTransferError();
    // Meant to follow a ReadNext that returned true; each call appends the line again.
    m_kept << m_lastLine;
}
