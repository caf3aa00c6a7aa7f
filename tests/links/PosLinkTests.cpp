// The point-of-sale exchange of the telephone data module, switched on for the test.
#include "TelGebFixture.h"
#include "VlxExchange.h"

#include <QDir>

using testing_support::ScriptedMessages;

namespace {

// Joins with newlines so a failed comparison prints one entry per line.
std::string joined(const QStringList& l)
{
    return l.join(QLatin1Char('\n')).toStdString();
}

// Reads Latin-1 and splits on CRLF, dropping the empty piece after the last line ending; a missing
// file gives "<missing>", so it never equals an empty expectation.
QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {"<missing>"};
    return QString::fromLatin1(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
}

// A revenue line: room, day in May 2026, three rate/amount pairs, guest index, receipt.
QString revenue(
    int room, int day, const char* r1, const char* a1, const char* r2, const char* a2, int guest, int receipt)
{
    // Fixed-width, right-aligned fields: room 0..9, date 10..19, time 20..27, a 10-wide field
    // holding 1, then three rate/amount pairs of 5 and 10 characters from 38 (the third always 0),
    // guest index 83..84 and receipt 85..94; revenue(101, 11, ...) begins with "       101" and
    // then "11.05.2026".
    return QString("%1%2.05.202612:00:00%3%4%5%6%7%8%9%10%11")
        .arg(room, 10)
        .arg(day, 2, 10, QChar('0'))
        .arg("1", 10)
        .arg(r1, 5)
        .arg(a1, 10)
        .arg(r2, 5)
        .arg(a2, 10)
        .arg("0", 5)
        .arg("0", 10)
        .arg(guest, 2)
        .arg(receipt, 10);
}

class PosLinkTest : public TelGebFixture {
public:
    void SetUp() override
    {
        // Every test starts with service 1000 present, both exchange files in one temporary folder
        // and the link switched on.
        TelGebFixture::SetUp();
        addKasse();
        folder = testing_support::NewTempDir(QStringLiteral("pos"));
        T->ExchBelegung->SetDirectory(folder);
        T->ExchRechnung->SetDirectory(folder);
        T->PosLinkEnabled = true;
    }
    void addKasse(bool present = true)
    {
        // Row 1000 is deleted first, so a second call with present true does not insert it twice;
        // the change is made with the database closed, and then the database is reopened.
        DM->CloseDatabase();
        exec(dir, [present](TDatabase& db) {
            db.ExecSQL("delete from \"Zusleist.DB\" where \"Nummer\" = 1000");
            if (present)
                db.ExecSQL("insert into \"Zusleist.DB\" (\"Nummer\", \"Typ\", \"Bezeichnung\") values (1000, 'SONST', "
                           "'Kasse')");
        });
        reopen();
    }
    void checkIn()
    {
        // Acts on whichever occupancy row is current.
        B->tbBelegung->Edit();
        B->tbBelegung->FieldByName("Checked_In")->SetAsBoolean(true);
        B->tbBelegung->Post();
    }
    QString file(const char* name) const { return QDir(folder).filePath(name); }
    void writeRechnung(const QStringList& lines)
    {
        QFile f(file("RECHNUNG.DAT"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Every line, the last included, ends in CRLF.
        f.write((lines.join("\r\n") + "\r\n").toLatin1());
    }
    QString folder;
};

} // namespace

TEST_F(PosLinkTest, GuestsInTheHouseAreExported)
{
    occupy(103, At(1, 6, 14), At(5, 6, 10)); // not checked in
    occupy(101, At(1, 6, 14), At(5, 6, 10));
    checkIn();
    addGast("Zander");
    addGast("Young");
    occupy(102, At(1, 6, 14), At(5, 6, 10));
    checkIn(); // no guests
    T->ExportBelegung();
    const QStringList lines = fileLines(file("BELEGUNG.DAT"));
    // Room 103 is not checked in and gives nothing; 101 gives one line per guest, and 102, without
    // guests, one line.
    ASSERT_EQ(lines.size(), 3) << joined(lines);
    QStringList summary;
    // Columns: room 0..9, guest index 38..39, an 11-character field at 40, and 50-wide names at 51
    // and 151.
    for (const QString& l : lines)
        summary << QString("%1|%2|%3|%4|%5")
                       .arg(l.mid(0, 10).trimmed(), l.mid(38, 2).trimmed(), l.mid(51, 50).trimmed(),
                           l.mid(151, 50).trimmed(), l.mid(40, 11));
    EXPECT_EQ(joined(summary),
        joined({"101|0|Zander|Brandt|    999900-", "101|1|Young|Brandt|    999900-", "102|0|Brandt||    999900-"}));
    EXPECT_EQ(lines[2].mid(28, 10), "01.06.2026") << "without guests the occupancy's start";
    // No FRONTOFF.SEM is left behind after the export.
    EXPECT_FALSE(QFile::exists(file("FRONTOFF.SEM")));
}

TEST_F(PosLinkTest, RevenuesAreBookedOrKept)
{
    occupy(101, At(1, 6, 14), At(5, 6, 10)); // a second stay of room 101
    addGast("Zander");
    const int young = addGast("Young");
    const QStringList lines = {
        revenue(101, 11, "19.0", "12.50", "7.0", "3.00", 0, 816), // two rates, a third amount 0
        revenue(104, 11, "19", "5.00", "0", "0", 0, 817), // room not occupied
        "kaputt", // not a revenue line
        revenue(101, 12, "16", "5.00", "0", "0", 0, 818), // no VAT key has 16 % in 2026
        revenue(101, 2, "19", "4.00", "0", "0", 2, 819).replace(".05.", ".06."), // June stay: its second guest
    };
    writeRechnung(lines);
    ScriptedMessages messages;
    messages.Answer(mrOk);
    T->ImportKassenumsaetze();
    // Three lines stay unbooked, but only receipt 818 is reported; the unoccupied room and the
    // broken line stay in the file without a message.
    EXPECT_EQ(joined(messages.Texts()),
        joined({"Der Beleg 818 für Zimmer 101 wurde nicht gebucht: Zum Steuersatz 16 % gibt es keinen "
                "Mehrwertsteuerschlüssel."}));
    // Receipt 816 gives one row per non-zero amount, 12.50 under STKZ 1 and 3.00 under STKZ 2; its
    // third pair, 0, gives none. Person-Nr. is empty for guest index 0.
    EXPECT_EQ(joined(rows("select \"Zimmer-Nr.\", \"Zus-Leistung-Nr.\", \"Anzahl\", \"Summe\", \"STKZ\", "
                          "\"Bezeichnung\", \"Person-Nr.\" from \"LstZus.DB\" order by \"Nummer\"")),
        joined({"101|1000|1|12,5|1|Kasse Beleg Nr. 816|", "101|1000|1|3|2|Kasse Beleg Nr. 816|",
            QString("101|1000|1|4|1|Kasse Beleg Nr. 819|%1").arg(young)}));
    // Only the unbooked lines remain, in their order.
    EXPECT_EQ(joined(fileLines(file("RECHNUNG.DAT"))), joined({lines[1], lines[2], lines[3]}));
    EXPECT_FALSE(QFile::exists(file("FRTLESEN.SEM")));
}

TEST_F(PosLinkTest, WithoutItsServiceTheExchangeClosesAndKeepsTheFile)
{
    addKasse(false);
    // Set again after addKasse(false) reopened the database.
    T->ExchRechnung->SetDirectory(folder);
    T->PosLinkEnabled = true;
    const QStringList lines = {revenue(101, 11, "19", "5.00", "0", "0", 0, 1)};
    writeRechnung(lines);
    ScriptedMessages messages;
    messages.Answer(mrOk);
    T->ImportKassenumsaetze();
    EXPECT_EQ(joined(messages.Texts()), joined({SKassenLeistungFehlt}));
    EXPECT_EQ(joined(fileLines(file("RECHNUNG.DAT"))), joined(lines));
    EXPECT_FALSE(QFile::exists(file("FRTLESEN.SEM"))) << "the lock is given back";
    EXPECT_FALSE(T->ExchRechnung->IsOpen());
    EXPECT_EQ(count("LstZus.DB"), 0);
}

TEST_F(PosLinkTest, SwitchedOffNothingIsTouched)
{
    T->PosLinkEnabled = false;
    writeRechnung({revenue(101, 11, "19", "5.00", "0", "0", 0, 1)});
    T->ImportKassenumsaetze();
    T->ExportBelegung();
    EXPECT_EQ(fileLines(file("RECHNUNG.DAT")).size(), 1);
    EXPECT_FALSE(QFile::exists(file("BELEGUNG.DAT")));
    EXPECT_EQ(count("LstZus.DB"), 0);
}

TEST_F(PosLinkTest, FailedBookingKeepsTheLineWholeAndTheRest)
{
    const QStringList lines = {revenue(101, 11, "19", "1.00", "0", "0", 0, 1),
        revenue(101, 11, "19", "12.50", "7", "3.00", 0, 2), // its second row fails
        revenue(101, 12, "19", "2.00", "0", "0", 0, 3)};
    writeRechnung(lines);
    const auto hook = T->tbLstZus->BeforePost;
    int posts = 0;
    // Posts are counted across the whole import: post 1 is receipt 1, post 2 the 12.50 row of
    // receipt 2, and post 3 its 3.00 row, which throws.
    T->tbLstZus->BeforePost = [&](TDataSet* ds) {
        if (++posts == 3)
            throw EDatabaseError(QStringLiteral("Schlüsselverletzung."));
        hook(ds);
    };
    ScriptedMessages messages;
    messages.Answer(mrOk);
    T->ImportKassenumsaetze();
    // Restored while posts still exists, since the replacement captures it by reference.
    T->tbLstZus->BeforePost = hook;
    EXPECT_EQ(joined(messages.Texts()), joined({SKassenFehler}));
    // The 12.50 row posted just before the failure is not kept either.
    EXPECT_EQ(joined(rows("select \"Bezeichnung\", \"Summe\" from \"LstZus.DB\" order by \"Nummer\"")),
        joined({"Kasse Beleg Nr. 1|1"}))
        << "the failed line is booked not even in part";
    // The import stops at the failed line, so that line and receipt 3 after it stay in the file;
    // only receipt 1 is removed.
    EXPECT_EQ(joined(fileLines(file("RECHNUNG.DAT"))), joined({lines[1], lines[2]}));
}
