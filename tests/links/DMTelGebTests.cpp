// The telephone data module against the stand-in companion program as a second process.
#include "CheckInOut.h"
#include "TelGebFixture.h"

#include "SysUtils.h"

#include <QDir>
#include <QStringEncoder>
#include <cmath>

using testing_support::ScriptedMessages;

namespace {

// The lines are joined into a std::string so that a failed comparison prints both sides whole.
std::string joined(const QStringList& l)
{
    return l.join(QLatin1Char('\n')).toStdString();
}

// Each line is encoded in windows-1252 and ends with CR LF, which is the byte form of the log, so
// expectations can be compared to logBytes() byte for byte.
QByteArray cp1252Lines(const QStringList& lines)
{
    QStringEncoder encode("windows-1252");
    QByteArray out;
    for (const QString& l : lines)
        out += QByteArray(encode(l)) + "\r\n";
    return out;
}

// The booked extras are read in insertion order, and the two comparison columns print 1 when a
// booking number is set and no person is assigned.
const char* kBookedRows = "select \"Buch-Nr.\" > 0, \"Zimmer-Nr.\", \"Zus-Leistung-Nr.\", \"Anzahl\", \"Summe\", "
                          "\"STKZ\", \"Netto\", \"Bezeichnung\", \"Person-Nr.\" is null from \"LstZus.DB\" "
                          "order by \"Nummer\"";

} // namespace

TEST_F(TelGebFixture, CallRecordsArePricedBookedAndLogged)
{
    setConf("Rufnummernangabe", true);
    setConf("StellenKuerzung", 3);
    setConf("Zeitangabe", true);
    // The NaN amount makes this record unsound; it is handed over raw and must end up only in the
    // log.
    const TGebuehrSatz bad = TGebuehrSatz::Make(At(11, 5, 12), 0.001, 0, 21, "1", 1, std::nan(""));
    CompanionProcess companion({
        "2026-05-11 10:00:00;00:03:20;0;21;0891234567;3;0", // normal price, base fee added
        "2026-07-11 09:00:00;00:01:00;0;22;12345;2;0", // season price, no base fee
        "2026-05-11 11:00:00;00:00:30;0;21;555;5;1.25", // priced by the system: 1 unit
        "2026-05-11 12:00:00;00:01:00;0;99;777;1;0", // unknown extension
        "2026-05-11 12:00:00;00:01:00;0;23;778;1;0", // room 104 not occupied
        "2026-05-11 13:00:00;00:01:00;1;21;779;1;0", // not to be charged
        "raw:" + bad.Hex(), // not a call
    });
    ASSERT_TRUE(companion.ready());
    use(companion);

    EXPECT_TRUE(T->ImportGebuehren());
    // At 0,20 a unit plus a base fee of 0,50, 3 units give 1,1; the season call's 2 units give 0,6
    // with no fee; the system's 1,25 plus 0,50 gives 1,75 as one unit. StellenKuerzung 3 leaves
    // seven of ten digits, two of 12345, and one of 555 rather than none.
    EXPECT_EQ(joined(rows(kBookedRows)),
        joined({
            "1|101|7|3|1,1|1|False|Tel. 0891234... Dauer=00:03:20|1",
            "1|102|7|2|0,6|1|False|Tel. 12... Dauer=00:01:00|1",
            "1|101|7|1|1,75|1|False|Tel. 5... Dauer=00:00:30|1",
        }));
    EXPECT_TRUE(companion.remainingCalls().isEmpty());
    // These records are rebuilt from the same fields as the companion lines so that their hex
    // matches the logged record; 60 / 86400 is one minute as a fraction of a day.
    const TGebuehrSatz unknown = TGebuehrSatz::Make(At(11, 5, 12), 60 / 86400.0, 0, 99, "777", 1, 0);
    const TGebuehrSatz empty = TGebuehrSatz::Make(At(11, 5, 12), 60 / 86400.0, 0, 23, "778", 1, 0);
    const TGebuehrSatz free = TGebuehrSatz::Make(At(11, 5, 13), 60 / 86400.0, 1, 21, "779", 1, 0);
    // Booked calls log their room and amount, refused calls log their reason and hex, and the
    // unsound record's line has no date prefix.
    EXPECT_EQ(logBytes(),
        cp1252Lines({
            "11.05.2026 10:00:00 Dauer:00:03:20 Einh.:3 Nebenst.:21 Rufnr.:0891234567 auf Zimmer:101 Betrag:1,1",
            "11.07.2026 09:00:00 Dauer:00:01:00 Einh.:2 Nebenst.:22 Rufnr.:12345 auf Zimmer:102 Betrag:0,6",
            "11.05.2026 11:00:00 Dauer:00:00:30 Einh.:5 Nebenst.:21 Rufnr.:555 auf Zimmer:101 Betrag:1,75",
            "11.05.2026 12:00:00 Dauer:00:01:00 Einh.:1 Nebenst.:99 Rufnr.:777 keine Zuordnung Satz:" + unknown.Hex(),
            "11.05.2026 12:00:00 Dauer:00:01:00 Einh.:1 Nebenst.:23 Rufnr.:778 Zimmer 104 nicht belegt Satz:"
                + empty.Hex(),
            "11.05.2026 13:00:00 Dauer:00:01:00 Einh.:1 Nebenst.:21 Rufnr.:779 nicht gebührenpflichtig Satz:"
                + free.Hex(),
            "Ungültiger Gebührensatz nicht gebucht Satz:" + bad.Hex(),
        }));
}

TEST_F(TelGebFixture, BaseFeeOptions)
{
    // With 3 units at 0,20 and a fee of 0,50, neither option gives 0,60 + 0,50 = 1,10.
    // SockelalsEinheit lets the fee cover one unit, so 0,50 + 2 × 0,20 = 0,90. Sockelanrechnen
    // charges the larger of 0,60 and 0,50, and both options together give 0,50. A system price of
    // 2,40 gets the fee added (2,90) only with neither option.
    struct Case {
        bool alsEinheit;
        bool anrechnen;
        double betrag; // > 0: priced by the system
        double summe;
        int anzahl;
    } cases[] = {
        {false, false, 0, 1.10, 3},
        {true, false, 0, 0.90, 3},
        {false, true, 0, 0.60, 3},
        {true, true, 0, 0.50, 3},
        // a price of the system stays the price; the base fee stands in only for a cheaper call
        {true, false, 2.40, 2.40, 1},
        {true, true, 2.40, 2.40, 1},
        {true, false, 0.30, 0.50, 1},
        {false, false, 2.40, 2.90, 1},
        {false, true, 2.40, 2.40, 1},
    };
    for (const Case& c : cases) {
        // The options and the amount go into the trace so that a failing case names itself.
        SCOPED_TRACE(testing::Message() << c.alsEinheit << c.anrechnen << c.betrag);
        setConf("SockelalsEinheit", c.alsEinheit);
        setConf("Sockelanrechnen", c.anrechnen);
        const int before = count("LstZus.DB");
        T->BookGebuehr(TGebuehrSatz::Make(At(11, 5, 10), 0.001, 0, 21, "0891", 3, c.betrag));
        // Each call must add exactly one row, and the newest row is read by descending Nummer.
        ASSERT_EQ(count("LstZus.DB"), before + 1);
        const QStringList last = rows("select \"Summe\", \"Anzahl\" from \"LstZus.DB\" order by \"Nummer\" desc");
        const QStringList f = last.value(0).split('|');
        EXPECT_NEAR(QString(f.value(0)).replace(',', '.').toDouble(), c.summe, 1e-9);
        EXPECT_EQ(f.value(1).toInt(), c.anzahl);
    }
}

TEST_F(TelGebFixture, CallsOfNoUnitAreNotBookedUnderEitherBaseFeeOption)
{
    for (const bool alsEinheit : {false, true})
        for (const bool anrechnen : {false, true}) {
            SCOPED_TRACE(testing::Message() << alsEinheit << anrechnen);
            setConf("SockelalsEinheit", alsEinheit);
            setConf("Sockelanrechnen", anrechnen);
            // Zero units books nothing, even with a system amount of 1,5 and any combination of
            // the fee options.
            T->BookGebuehr(TGebuehrSatz::Make(At(11, 5, 10), 0.001, 0, 21, "0891", 0, 0));
            T->BookGebuehr(TGebuehrSatz::Make(At(11, 5, 10), 0.001, 0, 21, "0891", 0, 1.5));
            EXPECT_EQ(count("LstZus.DB"), 0);
        }
}

TEST_F(TelGebFixture, UnitsAndAmountsBeyondTheBoundAreLoggedNotBooked)
{
    // The first three cases are refused with the general message. The last passes that check, but
    // its total with the 0,50 fee, 99999,99 + 0,50 = 100000,49, is refused with its own message.
    const struct {
        qint32 einheiten;
        double betrag;
        const char* log;
    } cases[] = {
        {2147483647, 0, " nicht gebucht: mehr als 99999 Einheiten oder Betrag über 99.999,99"},
        {100000, 0, " nicht gebucht: mehr als 99999 Einheiten oder Betrag über 99.999,99"},
        {1, 1e6, " nicht gebucht: mehr als 99999 Einheiten oder Betrag über 99.999,99"},
        {1, 99999.99, " nicht gebucht: Betrag 100000,49 über 99.999,99"}, // with the base fee of 0,50
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.einheiten);
        // Removing the log first makes endsWith test only this case's line.
        QFile::remove(logPath);
        const TGebuehrSatz r = TGebuehrSatz::Make(At(11, 5, 10), 0.001, 0, 21, "0891", c.einheiten, c.betrag);
        T->BookGebuehr(r);
        EXPECT_EQ(count("LstZus.DB"), 0);
        EXPECT_TRUE(logBytes().endsWith(cp1252Lines({QString::fromUtf8(c.log) + " Satz:" + r.Hex()})))
            << logBytes().toStdString();
    }
    // the largest call that can be real is booked
    T->BookGebuehr(TGebuehrSatz::Make(At(11, 5, 10), 0.001, 0, 21, "0891", 99999, 0));
    // The booked amount is 99999 × 0,20 + 0,50 = 20000,3.
    EXPECT_EQ(rows("select \"Anzahl\", \"Summe\" from \"LstZus.DB\""), QStringList {"99999|20000,3"});
}

TEST_F(TelGebFixture, BookedTextShortensTheNumber)
{
    setConf("Rufnummernangabe", true);
    // StellenKuerzung drops that many digits from the end of 08912345 and appends "...", but keeps
    // at least one digit. So 3 leaves 08912, 10 leaves 0, and 0 keeps the number whole with no
    // dots.
    for (const auto& [kuerzung, text] :
        {std::pair {3, "Tel. 08912..."}, std::pair {10, "Tel. 0..."}, std::pair {0, "Tel. 08912345"}}) {
        setConf("StellenKuerzung", kuerzung);
        T->BookGebuehr(TGebuehrSatz::Make(At(11, 5, 10), 0.001, 0, 21, "08912345", 1, 0));
        EXPECT_EQ(rows("select \"Bezeichnung\" from \"LstZus.DB\" order by \"Nummer\" desc").value(0), text);
    }
}

TEST_F(TelGebFixture, SwitchedOffImportFetchesNothing)
{
    CompanionProcess companion({"2026-05-11 10:00:00;00:03:20;0;21;089;3;0"});
    ASSERT_TRUE(companion.ready());
    use(companion);
    // The import is switched off after use(), yet it still reports success and the record stays
    // with the companion.
    setConf("Eingeschaltet", false);
    EXPECT_TRUE(T->ImportGebuehren());
    EXPECT_EQ(companion.remainingCalls().size(), 1);
    EXPECT_EQ(count("LstZus.DB"), 0);
}

TEST_F(TelGebFixture, FailedBookingKeepsTheRecordForTheNextImport)
{
    CompanionProcess companion(
        {"2026-05-11 10:00:00;00:03:20;0;21;089;3;0", "2026-05-11 11:00:00;00:01:00;0;21;090;1;0"});
    ASSERT_TRUE(companion.ready());
    use(companion);
    // The hook is saved so that the second import can post normally.
    const auto hook = T->tbLstZus->BeforePost;
    T->tbLstZus->BeforePost = [](TDataSet*) { throw EDatabaseError(QStringLiteral("Schlüsselverletzung.")); };
    {
        ScriptedMessages messages;
        messages.Answer(mrOk);
        EXPECT_FALSE(T->ImportGebuehren());
        EXPECT_EQ(messages.Texts(), QStringList {STelGebFehler});
    }
    EXPECT_EQ(count("LstZus.DB"), 0);
    // The failed record is kept in the pending file, and the second call line stays unfetched.
    EXPECT_TRUE(QFile::exists(T->PendingFileName()));
    EXPECT_EQ(companion.remainingCalls().size(), 1) << "the import stops at the failure";
    EXPECT_TRUE(logBytes().contains(cp1252Lines({"Buchung fehlgeschlagen (Schlüsselverletzung.)"}).chopped(2)));

    T->tbLstZus->BeforePost = hook;
    // The second import books the kept record before fetching the next, so the rows follow the
    // companion's order. Without Rufnummernangabe the text is "Tel. " alone.
    EXPECT_TRUE(T->ImportGebuehren());
    EXPECT_EQ(rows("select \"Bezeichnung\", \"Anzahl\" from \"LstZus.DB\" order by \"Nummer\""),
        (QStringList {"Tel. |3", "Tel. |1"}));
    EXPECT_FALSE(QFile::exists(T->PendingFileName()));
}

TEST_F(TelGebFixture, KeptRecordsStayKeptWhenTheFirstFailsAgain)
{
    // The three records are written as hex Latin-1 lines ending in CR LF, which is the form read
    // back below.
    QStringList kept;
    for (const char* nr : {"0891", "0892", "0893"})
        kept << TGebuehrSatz::Make(At(11, 5, 10), 0.001, 0, 21, nr, 1, 0).Hex();
    {
        QFile f(T->PendingFileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((kept.join("\r\n") + "\r\n").toLatin1());
    }
    const auto hook = T->tbLstZus->BeforePost;
    bool failed = false;
    // only the first booking fails: a record tried after it would be booked
    T->tbLstZus->BeforePost = [&](TDataSet* ds) {
        // std::exchange returns the old false only once, so only the first post throws.
        if (!std::exchange(failed, true))
            throw EDatabaseError(QStringLiteral("Schlüsselverletzung."));
        hook(ds);
    };
    {
        ScriptedMessages messages;
        messages.Answer(mrOk);
        EXPECT_FALSE(T->ImportGebuehren());
        EXPECT_EQ(messages.Texts(), QStringList {STelGebFehler});
    }
    EXPECT_EQ(count("LstZus.DB"), 0);
    QFile f(T->PendingFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A failure on the first record keeps all three records, in their order, and books none of
    // them.
    EXPECT_EQ(QString::fromLatin1(f.readAll()).split("\r\n", Qt::SkipEmptyParts), kept);
    f.close();

    T->tbLstZus->BeforePost = hook;
    setConf("Rufnummernangabe", true);
    // use() was never called, so fetching fails and the import returns false, but the kept records
    // are booked all the same.
    EXPECT_FALSE(T->ImportGebuehren()) << "no companion: the kept records are booked all the same";
    EXPECT_EQ(rows("select \"Bezeichnung\" from \"LstZus.DB\" order by \"Nummer\""),
        (QStringList {"Tel. 0891", "Tel. 0892", "Tel. 0893"}));
    EXPECT_FALSE(QFile::exists(T->PendingFileName()));
}

TEST_F(TelGebFixture, RoomCommandsUseTheExtensionOrInVantrioModeTheRoom)
{
    CompanionProcess companion;
    ASSERT_TRUE(companion.ready());
    use(companion);
    // Room 101 maps to extension 21 and room 102 to 22. Room 103 has none, so GetNebenstelle gives
    // -1 and CheckIn fails with the room's own message.
    EXPECT_TRUE(T->CheckIn(101, QStringLiteral("Albers"), 3));
    EXPECT_TRUE(T->SetEqStatus(101, 2));
    EXPECT_TRUE(T->CheckOut(101));
    EXPECT_FALSE(T->CheckIn(103, QStringLiteral("Brandt"), 0)) << "room without extension";
    EXPECT_EQ(T->LastError(), STelGebKeineNebenstelle.arg(103));
    // In Vantrio mode the room number itself is sent as the extension, so room 103 reaches the
    // companion as 103.
    VantrioMode = true;
    EXPECT_TRUE(T->CheckIn(103, QStringLiteral("Brandt"), 1));
    EXPECT_EQ(companion.log(),
        (QStringList {"CheckIn Nebenstelle=21 Name=Albers Geraete=3", "SetEqStatus Nebenstelle=21 Geraete=2",
            "CheckOut Nebenstelle=21", "CheckIn Nebenstelle=103 Name=Brandt Geraete=1"}));
    EXPECT_EQ(T->GetNebenstelle(102), 22);
    EXPECT_EQ(T->GetNebenstelle(103), -1);
}

TEST_F(TelGebFixture, RefusingOrSilentCompanionIsReportedAndNothingIsStored)
{
    {
        // The block is scoped so that the refusing companion is gone before the silent one is
        // used.
        CompanionProcess refusing({}, {"--answer", "0"});
        ASSERT_TRUE(refusing.ready());
        use(refusing);
        EXPECT_FALSE(T->CheckIn(101, QStringLiteral("Albers"), 0));
        EXPECT_EQ(T->LastError(), STelGebAbgelehnt);
    }
    CompanionProcess silent({}, {"--silent"});
    ASSERT_TRUE(silent.ready());
    use(silent);
    EXPECT_FALSE(T->CheckOut(101));
    EXPECT_EQ(T->LastError(), STelGebKeineAntwort);
    EXPECT_FALSE(T->ImportGebuehren());
    EXPECT_EQ(T->LastError(), STelGebKeineAntwort);
    EXPECT_EQ(count("LstZus.DB"), 0);
    ScriptedMessages messages;
    messages.Answer(mrOk);
    // The expected text has its carriage returns replaced by line feeds to match the shown
    // message.
    MeldeTelefonFehler(T->CheckIn(101, QStringLiteral("Albers"), 0));
    EXPECT_EQ(joined(messages.Texts()),
        joined({STelefonNichtErreicht.arg(STelGebKeineAntwort).replace(QLatin1Char('\r'), QLatin1Char('\n'))}));
}

TEST_F(TelGebFixture, WithoutCompanionTheLinkSaysSo)
{
    // The name is set before closing and reopening, so the new link seeks a partner nobody listens
    // on and reports STelGebNichtAktiv.
    TDMTelGeb::PartnerName() = QStringLiteral("nobody-listens-here");
    DM->CloseDatabase();
    reopen();
    EXPECT_FALSE(T->CheckIn(101, QStringLiteral("Albers"), 0));
    EXPECT_EQ(T->LastError(), STelGebNichtAktiv);
}

TEST_F(TelGebFixture, TheLinkGoesWithTheModule)
{
    // TelGeb() returns the open module's link, and after each close it no longer does. Three
    // close-and-reopen rounds still leave one TKarvellIntf child, so the links do not pile up.
    EXPECT_EQ(TelGeb(), static_cast<TTelGebLink*>(T));
    for (int i = 0; i < 3; ++i) {
        DM->CloseDatabase();
        EXPECT_NE(TelGeb(), static_cast<TTelGebLink*>(T));
        reopen();
    }
    EXPECT_EQ(TelGeb(), static_cast<TTelGebLink*>(T));
    EXPECT_EQ(DM->findChildren<TKarvellIntf*>().size(), 1);
}

TEST_F(TelGebFixture, LogLinesAreAppendedInCp1252WithCrLf)
{
    EXPECT_TRUE(T->WriteTelLog(QStringLiteral("Gebühr")));
    EXPECT_TRUE(T->WriteTelLog(QStringLiteral("zweite")));
    // The ü becomes the single windows-1252 byte 0xFC, and each line ends with CR LF.
    EXPECT_EQ(logBytes(), QByteArray("Geb\xfchr\r\nzweite\r\n"));
    // A log path in a folder that does not exist makes WriteTelLog return false.
    setConf("Protokolldatei", QDir(logPath).filePath("../missing/folder/x.log"));
    EXPECT_FALSE(T->WriteTelLog(QStringLiteral("verloren")));
}

TEST_F(TelGebFixture, VantrioDefaultsComeFromTheIniBesideTheProgram)
{
    const QString ini = QDir(CfgStatus->ExeDir).filePath("vantrio.ini");
    // Telefon adds 1 and Internet adds 2. Internet=5 counts like 1, Telefon=0 adds nothing, and a
    // missing file gives 0.
    struct Case {
        const char* content;
        int flags;
    } cases[] = {{nullptr, 0}, {"[Vantrio]\r\nTelefon=1\r\n", 1}, {"[Vantrio]\r\nTelefon=1\r\nInternet=5\r\n", 3},
        {"[Vantrio]\r\nTelefon=0\r\nInternet=1\r\n", 2}};
    for (const Case& c : cases) {
        QFile::remove(ini);
        if (c.content) {
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        EXPECT_EQ(GetVantrioDefaults(), c.flags) << (c.content ? c.content : "no file");
    }
    // The ini is removed at the end so that no later test finds it.
    QFile::remove(ini);
}
