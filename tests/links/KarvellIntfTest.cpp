/*
 * Checks the link to the companion program against a small peer process that logs each request and
 * answers every command with one fixed value. Companion starts that peer in a temporary folder and
 * reads its log back as pairs of code and area. The tests then find each parameter at its block
 * offset; the area is the block without its first four bytes, which the last test shows to hold
 * the peer's process id. Records are built byte by byte with the little-endian helpers, so
 * TGebuehrSatz's getters are checked against fixed offsets.
 */
#include "KarvellIntf.h"
#include "SecondProcess.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// Reads four bytes at offset as a little-endian signed integer, the order in which the peer writes
// its codes.
qint32 int32At(const QByteArray& b, int offset) { return qFromLittleEndian<qint32>(b.constData() + offset); }

void putInt32(QByteArray& b, int offset, qint32 v) { qToLittleEndian<qint32>(v, b.data() + offset); }

// Copies the double's bits into an integer with memcpy instead of a pointer cast and stores them
// little-endian; NaN and infinity go into records this way too.
void putDouble(QByteArray& b, int offset, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    qToLittleEndian<quint64>(bits, b.data() + offset);
}

// A companion process answering every command with a fixed answer and logging what it got.
class Companion {
public:
    // The record file is written only for a non-empty record, but its path reaches the peer either
    // way; the peer then reads an empty record and leaves the area unchanged on 9001.
    explicit Companion(const QString& answer, const QByteArray& record = {})
    {
        const QString recordPath = m_dir.filePath(QStringLiteral("record.bin"));
        if (!record.isEmpty()) {
            QFile f(recordPath);
            if (f.open(QIODevice::WriteOnly))
                f.write(record);
        }
        m_process = std::make_unique<testing_support::SecondProcess>(
            QStringLiteral(KARVELL_PEER), QStringList{QStringLiteral("companion"), answer, logPath(), recordPath}, "ready");
    }
    bool ready() const { return m_process->Ready(); }
    qint64 pid() const { return m_process->ProcessId(); }
    QString logPath() const { return m_dir.filePath(QStringLiteral("log.bin")); }

    // code and area of each request received, in order
    QList<std::pair<qint32, QByteArray>> received() const
    {
        QFile f(logPath());
        QList<std::pair<qint32, QByteArray>> out;
        // A missing log, as when no request arrived, gives an empty list.
        if (!f.open(QIODevice::ReadOnly))
            return out;
        const QByteArray all = f.readAll();
        // The peer appends a 4-byte code and the 1020-byte area per request, so each 1024-byte
        // step is one request; a shorter piece at the end is skipped.
        for (int at = 0; at + 1024 <= all.size(); at += 1024)
            out.append({int32At(all, at), all.mid(at + 4, 1020)});
        return out;
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<testing_support::SecondProcess> m_process;
};

// block offsets become area offsets at the companion: the area starts at block offset 4
QByteArray sentBytes(const QByteArray& area, int blockOffset, int size) { return area.mid(blockOffset - 4, size); }

} // namespace

TEST(KarvellIntf, CheckInSendsExtensionNameAndFlagsAtTheirOffsets)
{
    // Answer 1 is what the link takes as success, so both check-ins below are expected to succeed.
    Companion companion(QStringLiteral("1"));
    ASSERT_TRUE(companion.ready());
    TKarvellIntf link(nullptr, QStringLiteral("companion"));

    EXPECT_TRUE(link.CheckIn(217, QStringLiteral("Müller-Lüdenscheidt, Hans-Joachim I"), 3));
    // a shorter name afterwards leaves the rest of the string area as it was
    EXPECT_TRUE(link.CheckIn(12, QStringLiteral("Öz"), 2));

    const auto got = companion.received();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].first, 9002);
    // Area offset 0 is block offset 4 (extension), area 4 the length byte at block 8, then 30
    // string bytes from block 9 and the flags at block 39.
    EXPECT_EQ(int32At(got[0].second, 0), 217);
    EXPECT_EQ(quint8(got[0].second[4]), 30) << "35 characters go as their first 30";
    EXPECT_EQ(sentBytes(got[0].second, 9, 30), QByteArray("M\xFCller-L\xFC" "denscheidt, Hans-Joac"));
    EXPECT_EQ(int32At(got[0].second, 39 - 4), 3);

    EXPECT_EQ(int32At(got[1].second, 0), 12);
    EXPECT_EQ(quint8(got[1].second[4]), 2);
    // Only two string bytes changed: the length byte 2 tells the companion where the new name
    // ends, and the bytes after it still hold the first name's.
    EXPECT_EQ(sentBytes(got[1].second, 9, 30), QByteArray("\xD6zller-L\xFC" "denscheidt, Hans-Joac"));
    EXPECT_EQ(int32At(got[1].second, 39 - 4), 2);
}

TEST(KarvellIntf, RoomCommandsCarryTheirCodeAndParameters)
{
    Companion companion(QStringLiteral("1"));
    ASSERT_TRUE(companion.ready());
    TKarvellIntf link(nullptr, QStringLiteral("companion"));

    // A negative extension is passed on unchanged.
    EXPECT_TRUE(link.CheckOut(-5));
    EXPECT_TRUE(link.SetEqStatus(301, 2));

    const auto got = companion.received();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].first, 9003);
    EXPECT_EQ(int32At(got[0].second, 0), -5);
    EXPECT_EQ(got[1].first, 9004);
    EXPECT_EQ(int32At(got[1].second, 0), 301);
    // The status goes to block offset 8, which is area offset 4.
    EXPECT_EQ(int32At(got[1].second, 8 - 4), 2);
}

TEST(KarvellIntf, OnlyAnAnswerOfOneIsSuccess)
{
    // "silent" makes the peer accept connections and never answer, and the 500 ms timeout keeps
    // that case short; 0, 2 and -1 are answers that arrive but are not 1.
    for (const char* answer : {"0", "2", "-1", "silent"}) {
        SCOPED_TRACE(answer);
        Companion companion(QString::fromLatin1(answer));
        ASSERT_TRUE(companion.ready());
        TKarvellIntf link(nullptr, QStringLiteral("companion"));
        link.setTimeoutMs(500);
        TGebuehrSatz record;
        EXPECT_FALSE(link.CheckIn(1, QStringLiteral("A"), 1));
        EXPECT_FALSE(link.CheckOut(1));
        EXPECT_FALSE(link.SetEqStatus(1, 0));
        EXPECT_FALSE(link.GetGebuehr(record));
    }
}

TEST(KarvellIntf, WithoutCompanionEveryCommandFailsAndTheRecordIsStillCopied)
{
    // No peer runs, so no partner is found and GetPartnerWnd gives 0.
    TKarvellIntf link(nullptr, QStringLiteral("companion"));
    EXPECT_EQ(link.GetPartnerWnd(), 0);
    EXPECT_FALSE(link.SetEqStatus(77, 3)); // parameters are written all the same
    TGebuehrSatz record;
    record.Bytes.fill('\x55');
    EXPECT_FALSE(link.GetGebuehr(record));
    // GetGebuehr copies from block offset 4 even after failing, so the 0x55 fill is replaced by
    // what SetEqStatus left there: 77 and 3 as the record's first two integers.
    const QByteArray expected = link.Block().mid(4, TGebuehrSatz::Size);
    EXPECT_EQ(QByteArray(record.Bytes.data(), TGebuehrSatz::Size), expected);
    EXPECT_EQ(int32At(expected, 0), 77);
    EXPECT_EQ(int32At(expected, 4), 3);
}

TEST(KarvellIntf, CallRecordIsReadAtItsOffsets)
{
    // The fill covers bytes no getter reads, such as 0..3 and 20..23; the copy must still match
    // them byte for byte.
    QByteArray raw(TGebuehrSatz::Size, '\x7F'); // unread bytes hold rubbish
    putDouble(raw, 4, 46000.5);
    putDouble(raw, 12, 0.25);
    putInt32(raw, 24, 0);
    putInt32(raw, 28, 214);
    // Length byte 11 for the 11 bytes from offset 33; the field runs to 62, with Einheiten at 63.
    raw[32] = char(11);
    raw.replace(33, 11, "0049891234\xE9");
    putInt32(raw, 63, 7);
    putDouble(raw, 67, 1.5);

    // The peer copies this record to the start of the area when it gets code 9001, the code
    // GetGebuehr sends.
    Companion companion(QStringLiteral("1"), raw);
    ASSERT_TRUE(companion.ready());
    TKarvellIntf link(nullptr, QStringLiteral("companion"));
    TGebuehrSatz record;
    ASSERT_TRUE(link.GetGebuehr(record));
    EXPECT_EQ(QByteArray(record.Bytes.data(), TGebuehrSatz::Size), raw);
    EXPECT_EQ(record.Beginn(), 46000.5);
    EXPECT_EQ(record.Dauer(), 0.25);
    EXPECT_EQ(record.Status(), 0);
    EXPECT_EQ(record.Nebenstelle(), 214);
    EXPECT_EQ(record.Rufnummer(), QStringLiteral("0049891234é"));
    EXPECT_EQ(record.Einheiten(), 7);
    EXPECT_EQ(record.Betrag(), 1.5);
    // value(0) gives a default pair on an empty log, so a missing request fails the check without
    // crashing.
    EXPECT_EQ(companion.received().value(0).first, 9001);
}

TEST(KarvellIntf, OutsideRecordValuesAreNotTrusted)
{
    TGebuehrSatz record;
    QByteArray raw(TGebuehrSatz::Size, 'x');
    putDouble(raw, 4, 46000.0);
    putDouble(raw, 12, 0.1);
    putDouble(raw, 67, 0.0);
    // A length of 200 is far beyond the 30-byte field at 33..62.
    raw[32] = char(200);
    std::memcpy(record.Bytes.data(), raw.constData(), raw.size());
    EXPECT_EQ(record.Rufnummer(), QString(30, QLatin1Char('x'))) << "length byte clamped to the field";
    // Integer fields full of 'x' bytes do not make the record unsound.
    EXPECT_TRUE(record.IsSound());

    // Each of Beginn, Dauer and Betrag alone makes the record unsound when NaN or infinite; broken
    // starts from raw each round, so the other two stay valid.
    for (int offset : {4, 12, 67}) {
        for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
            SCOPED_TRACE(offset);
            QByteArray broken = raw;
            putDouble(broken, offset, bad);
            std::memcpy(record.Bytes.data(), broken.constData(), broken.size());
            EXPECT_FALSE(record.IsSound());
        }
    }
}

TEST(KarvellIntf, EveryInstanceFindsTheRunningCompanion)
{
    Companion companion(QStringLiteral("1"));
    ASSERT_TRUE(companion.ready());
    TKarvellIntf first(nullptr, QStringLiteral("companion"));
    // A second link, made while the first still exists, finds the same peer.
    TKarvellIntf second(nullptr, QStringLiteral("companion")); // as after reopening the database
    EXPECT_EQ(first.GetPartnerWnd(), qint32(companion.pid()));
    EXPECT_EQ(second.GetPartnerWnd(), qint32(companion.pid()));
    // Block offset 0 carries the partner's process id, compared here as a 32-bit value.
    EXPECT_EQ(int32At(second.Block(), 0), qint32(companion.pid()));
}
