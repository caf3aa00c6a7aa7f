// The point-of-sale exchange: line formats, the parser and the semaphore rules on a folder.
#include "VlxExchange.h"

#include "Dialogs.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cmath>

using testing_support::ScriptedMessages;

namespace {

std::string str(const QString& s)
{
    return s.toStdString();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ageSeconds moves the modification time into the past, so a lock file can be made to look stale
// without waiting.
void writeFile(const QString& path, const QByteArray& bytes, int ageSeconds = 0)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // The file is opened a second time after close() because setting the file time needs an open
    // handle.
    if (ageSeconds) {
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    }
}

TVlxBelegungSatz belegung()
{
    TVlxBelegungSatz s;
    s.ZimmerNr = 101;
    s.ReservDatum = EncodeDate(2026, 4, 2);
    s.Anreise = EncodeDateTime(2026, 5, 10, 14, 5, 9, 0);
    s.GastIndex = 1;
    s.Betrag = 9999.0;
    s.Name = QStringLiteral("Müller");
    s.Vorname = QStringLiteral("Jörg");
    s.Kundenname = QStringLiteral("Albers");
    return s;
}

} // namespace

TEST(VlxFormat, BelegungLineColumns)
{
    // A full line is room 10, reservation date 10, time 8, arrival date 10, guest index 2, amount
    // in cents 10, sign 1, three names of 50 each and the arrival date 10 again, for 211
    // characters; each 6-character name is padded with 44 blanks.
    const QString blanks44(44, ' ');
    struct Case {
        const char* what;
        std::function<void(TVlxBelegungSatz&)> change;
        QString line; // empty: refused
    } cases[] = {
        {"guest", [](TVlxBelegungSatz&) {},
            "       10102.04.202614:05:0910.05.2026 1    999900-Müller" + blanks44 + "Jörg" + QString(46, ' ')
                + "Albers" + blanks44 + "10.05.2026"},
        {"plus for any other sign",
            [](TVlxBelegungSatz& s) {
                // An unknown sign character is written as '+', and 0.5 comes out as 50 cents
                // right-aligned in its ten columns.
                s.Vorzeichen = 'x';
                s.Betrag = 0.5;
            },
            "       10102.04.202614:05:0910.05.2026 1        50+Müller" + blanks44 + "Jörg" + QString(46, ' ')
                + "Albers" + blanks44 + "10.05.2026"},
        {"names cut to 50",
            [](TVlxBelegungSatz& s) {
                s.Name = QString(60, 'N');
                s.Vorname = QString();
                s.Kundenname = QString();
            },
            "       10102.04.202614:05:0910.05.2026 1    999900-" + QString(50, 'N') + QString(100, ' ')
                + "10.05.2026"},
        {"room too wide", [](TVlxBelegungSatz& s) { s.ZimmerNr = -2147483647 - 1; }, QString()},
        {"index too wide", [](TVlxBelegungSatz& s) { s.GastIndex = 100; }, QString()},
        {"amount too wide", [](TVlxBelegungSatz& s) { s.Betrag = 1e9; }, QString()},
        {"amount not a number", [](TVlxBelegungSatz& s) { s.Betrag = std::nan(""); }, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVlxBelegungSatz s = belegung();
        c.change(s);
        const auto line = FormatBelegungLine(s);
        // An empty expected line marks a case that must be refused: INT_MIN is 11 characters wide
        // for a 10-column room, 100 is 3 for 2, 1e9 is 100000000000 cents (12 digits) for 10, and
        // NaN has no digits at all.
        if (c.line.isEmpty()) {
            EXPECT_FALSE(line.has_value());
            continue;
        }
        ASSERT_TRUE(line.has_value());
        // Every accepted line has the fixed width of 211, whatever the length of the names.
        EXPECT_EQ(line->size(), 211);
        EXPECT_EQ(str(*line), str(c.line));
    }
}

TEST(VlxFormat, RechnungLineParser)
{
    //                 room      dd.mm.yyyyhh:mm:ssnumber    rate1amount1   rate2amount2   rate3amount3   gi receipt
    const QString good
        = "       10111.05.202619:30:05      4711 19.0     12.50  7.0      3.00  0.0      0.00 1      0815";
    // The columns are room 1-10, date 11-20, time 21-28, number 29-38, three pairs of a 5-wide
    // rate and a 10-wide amount at 39, 54 and 69, guest index 84-85 and receipt number 86-95.
    ASSERT_EQ(good.size(), 95);
    TVlxRechnungSatz s;
    ASSERT_TRUE(ParseRechnungLine(good, s));
    EXPECT_EQ(s.ZimmerNr, 101);
    EXPECT_DOUBLE_EQ(s.Datum, EncodeDateTime(2026, 5, 11, 19, 30, 5, 0));
    EXPECT_DOUBLE_EQ(s.Nummer, 4711);
    EXPECT_DOUBLE_EQ(s.Satz[0], 19);
    EXPECT_DOUBLE_EQ(s.Betrag[0], 12.5);
    EXPECT_DOUBLE_EQ(s.Satz[1], 7);
    EXPECT_DOUBLE_EQ(s.Betrag[1], 3);
    EXPECT_DOUBLE_EQ(s.Betrag[2], 0);
    EXPECT_EQ(s.GastIndex, 1);
    EXPECT_EQ(s.BelegNr, 815);

    struct Bad {
        const char* what;
        int column;
        const char* text;
    } bad[] = {
        {"room", 1, "      1x1"},
        {"day", 11, "3x"},
        {"no such day", 11, "31.02"},
        {"hour", 21, "25"},
        {"rate", 39, "19,0,"},
        {"amount", 44, "     abc  "},
        {"not finite", 44, "       nan"},
        {"guest", 84, "x1"},
        {"receipt", 86, "      08a5"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        QString line = good;
        // Each bad case overwrites its text at the given 1-based start column without shifting the
        // rest, so only that one field is broken; for example "31.02" turns the date into
        // 31.02.2026, which does not exist.
        line.replace(b.column - 1, int(strlen(b.text)), QString::fromLatin1(b.text));
        // The parse goes into a copy of the good record, so the check below shows that a refused
        // line writes none of its fields.
        TVlxRechnungSatz keep = s;
        EXPECT_FALSE(ParseRechnungLine(line, keep));
        EXPECT_EQ(keep.BelegNr, 815) << "a refused line leaves the record alone";
    }
    // One character short of 95 is refused, while extra characters after column 95 are ignored.
    EXPECT_FALSE(ParseRechnungLine(good.left(94), s)) << "short line";
    EXPECT_TRUE(ParseRechnungLine(good + "  trailing", s));
    EXPECT_EQ(DotToDecimalSeparator("12.50"), "12,50");
}

class VlxFolder : public ::testing::Test {
protected:
    void SetUp() override { dir = testing_support::NewTempDir(QStringLiteral("vlx")); }
    QString path(const char* name) const { return QDir(dir).filePath(QString::fromLatin1(name)); }
    QString dir;
};

TEST_F(VlxFolder, ExportWritesTheFileAndHoldsItsLockMeanwhile)
{
    writeFile(path("BELEGUNG.DAT"), "old\r\n");
    TVlxExchBelegung ex;
    ex.SetDirectory(dir);
    // The folder is stored with a trailing slash.
    EXPECT_EQ(ex.Directory(), dir + "/");
    // Writing before Open throws rather than returning false.
    EXPECT_THROW(ex.WriteRecord(), EVlxTransferError);
    ASSERT_TRUE(ex.Open());
    // While the exchange is open, a new folder is ignored.
    ex.SetDirectory(QStringLiteral("/elsewhere"));
    EXPECT_EQ(ex.Directory(), dir + "/") << "not while open";
    const QByteArray sem = readAll(path("FRONTOFF.SEM"));
    EXPECT_TRUE(sem.endsWith('\0'));
    // Our lock holds the current time as text followed by a NUL byte; only the length is compared,
    // because the clock may move on between the two calls.
    EXPECT_EQ(sem.size(), FormatDateTime("c", Now()).size() + 1);
    ex.Satz = belegung();
    EXPECT_TRUE(ex.WriteRecord());
    ex.Satz.GastIndex = 2;
    EXPECT_TRUE(ex.WriteRecord());
    ex.Close();
    EXPECT_FALSE(QFile::exists(path("FRONTOFF.SEM")));
    const QByteArray bytes = readAll(path("BELEGUNG.DAT"));
    // Each record is 211 characters plus CR LF, so two records take 426 bytes and the old contents
    // are gone.
    EXPECT_EQ(bytes.size(), 2 * 213);
    EXPECT_TRUE(bytes.contains("M\xfcller")) << "code page 1252";
    EXPECT_EQ(bytes.mid(211, 2), "\r\n");
    // Offset 213 starts the second record, and the guest index sits at columns 38-39 of it, after
    // room, two dates and the time.
    EXPECT_EQ(bytes.mid(213 + 38, 2), " 2");
}

TEST_F(VlxFolder, PartnerLockRules)
{
    struct Case {
        const char* what;
        int partnerAge; // seconds; -1 no partner lock
        bool opens;
    } cases[] = {{"no partner", -1, true}, {"stale partner lock", 5 * 60, true}, {"partner at work", 0, false},
        {"partner lock one minute old", 60, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path("VLXLESEN.SEM"));
        writeFile(path("BELEGUNG.DAT"), "old\r\n");
        if (c.partnerAge >= 0)
            writeFile(path("VLXLESEN.SEM"), "partner", c.partnerAge);
        TVlxExchBelegung ex;
        ex.SetDirectory(dir);
        ex.WaitSeconds = 1;
        ScriptedMessages messages;
        // A refused open shows a message, and this queues the OK answer for it.
        if (!c.opens)
            messages.Answer(mrOk);
        EXPECT_EQ(ex.Open(), c.opens);
        if (c.opens) {
            EXPECT_FALSE(QFile::exists(path("VLXLESEN.SEM"))) << "a stale lock is removed";
            ex.Close();
            // An open with no records written still empties the old file on Close.
            EXPECT_EQ(readAll(path("BELEGUNG.DAT")), "");
        } else {
            EXPECT_TRUE(QFile::exists(path("VLXLESEN.SEM")));
            // The message text is the open error, a newline, and the folder with its trailing
            // slash.
            EXPECT_EQ(str(messages.Texts().value(0)), str(SVlxOpenError + "\n" + dir + "/"));
            EXPECT_EQ(readAll(path("BELEGUNG.DAT")), "old\r\n");
        }
        EXPECT_FALSE(QFile::exists(path("FRONTOFF.SEM"))) << "no lock of ours stays behind";
    }
}

TEST_F(VlxFolder, ImportKeepsWhatItCannotBookAndEmptiesTheRest)
{
    TVlxExchRechnung ex;
    ex.SetDirectory(dir);
    // A missing RECHNUNG.DAT is reported by a false return only, with no message and no lock left
    // behind.
    EXPECT_FALSE(ex.Open()) << "no file, no message";
    EXPECT_FALSE(QFile::exists(path("FRTLESEN.SEM")));
    EXPECT_THROW(ex.ReadNext(), EVlxTransferError);

    const QByteArray a
        = "       10111.05.202619:30:05      4711 19.0     12.50  0.0      0.00  0.0      0.00 0         1";
    const QByteArray b
        = "       10211.05.202619:31:00      4712 19.0      2.00  0.0      0.00  0.0      0.00 0         2";
    // The middle line "kaputt" cannot be parsed and sits between two good records.
    writeFile(path("RECHNUNG.DAT"), a + "\r\nkaputt\r\n" + b + "\r\n");
    ASSERT_TRUE(ex.Open());
    EXPECT_TRUE(QFile::exists(path("FRTLESEN.SEM")));
    ASSERT_TRUE(ex.ReadNext());
    EXPECT_EQ(ex.Satz.BelegNr, 1);
    // ReadNext skips the unparsable line on its own and delivers the next good record.
    ASSERT_TRUE(ex.ReadNext()) << "the unreadable line is passed over";
    EXPECT_EQ(ex.Satz.BelegNr, 2);
    // KeepLine marks the record just read as not booked, so Close writes it back.
    ex.KeepLine();
    EXPECT_FALSE(ex.ReadNext());
    ex.Close();
    // Close rewrites the file with the unparsable line and the kept record, in their old order,
    // and drops the booked one.
    EXPECT_EQ(readAll(path("RECHNUNG.DAT")), "kaputt\r\n" + b + "\r\n");
    EXPECT_FALSE(QFile::exists(path("FRTLESEN.SEM")));

    writeFile(path("RECHNUNG.DAT"), a + "\r\n");
    ASSERT_TRUE(ex.Open());
    while (ex.ReadNext()) { }
    ex.Close();
    EXPECT_EQ(readAll(path("RECHNUNG.DAT")), "") << "everything booked";

    writeFile(path("RECHNUNG.DAT"), a + "\r\n");
    ASSERT_TRUE(ex.Open());
    // Release ends the import without touching the file, even though it was opened, and still
    // removes the FRTLESEN.SEM lock.
    ex.Release();
    EXPECT_EQ(readAll(path("RECHNUNG.DAT")), a + "\r\n") << "given back untouched";
    EXPECT_FALSE(QFile::exists(path("FRTLESEN.SEM")));
}
