// Number ranges: numbering of new records, give-back, the lock retry against a
// second workstation, and the refusal of a post that could get no number.
#include "NumKreisFixture.h"

#include <climits>

namespace {
const QString kBuchung = QStringLiteral("BUCHUNG.DB");
const QString kKunde = QStringLiteral("KUNDE.DB");
const QString kNummer = QStringLiteral("Nummer");
} // namespace

using NumKreisTest = NumKreisFixture;

TEST_F(NumKreisTest, NextNumberFollowsMinValueAndAktValue)
{
    struct Case {
        int minValue, aktValue, expected;
    };
    const Case cases[] = {
        {0, 0, 1},          // fresh range
        {1000, 0, 1001},    // start value 1000 gives 1001
        {1000, 1500, 1501}, // already past the start value
        {1000, 1000, 1001},
        {0, 57, 58},
        {-10, -20, -9},
    };
    TTable* buchung = numbered(kBuchung);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "MinValue " << c.minValue << ", AktValue " << c.aktValue);
        setRange(kBuchung, kNummer, c.minValue, c.aktValue);
        buchung->Insert();
        buchung->FieldByName(QStringLiteral("Bemerkung"))->SetAsString(QStringLiteral("neu"));
        buchung->Post();
        EXPECT_EQ(buchung->FieldByName(kNummer)->AsInteger(), c.expected);
        EXPECT_EQ(aktValue(kBuchung, kNummer), c.expected);
        EXPECT_EQ(ranges->Table()->State(), dsBrowse);
        buchung->Delete();
    }
    // Numbers follow each other.
    setRange(kBuchung, kNummer, 0, 0);
    for (int expected = 1; expected <= 3; ++expected) {
        buchung->Insert();
        buchung->Post();
        EXPECT_EQ(buchung->FieldByName(kNummer)->AsInteger(), expected);
    }
    EXPECT_TRUE(shown.empty());
}

TEST_F(NumKreisTest, EveryRangeOfTheTableFillsItsField)
{
    addRange(kKunde, QStringLiteral("Buchungsanzahl"), 100);
    setRange(kKunde, kNummer, 0, 41);
    TTable* kunde = numbered(QStringLiteral("Kunde.db"));  // letter case of the component does not matter
    kunde->Insert();
    kunde->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("Berger"));
    kunde->Post();
    EXPECT_EQ(kunde->FieldByName(kNummer)->AsInteger(), 42);
    EXPECT_EQ(kunde->FieldByName(QStringLiteral("Buchungsanzahl"))->AsInteger(), 101);
    EXPECT_EQ(aktValue(kKunde, kNummer), 42);
    EXPECT_EQ(aktValue(kKunde, QStringLiteral("Buchungsanzahl")), 101);
}

TEST_F(NumKreisTest, RecordsThatGetNoNumber)
{
    // A table without a range: nothing changes, the result is true.
    TTable* zimmer = numbered(QStringLiteral("ZIMMER.DB"));
    zimmer->Insert();
    zimmer->FieldByName(kNummer)->SetAsInteger(7);
    zimmer->FieldByName(QStringLiteral("Typ"))->SetAsString(QStringLiteral("DZ"));
    EXPECT_TRUE(ranges->AssignNumbers(zimmer));
    EXPECT_EQ(zimmer->FieldByName(kNummer)->AsInteger(), 7);
    zimmer->Cancel();

    // An edit of a posted record keeps its number and leaves the range alone.
    TTable* buchung = numbered(kBuchung);
    buchung->Insert();
    buchung->Post();
    ASSERT_EQ(buchung->FieldByName(kNummer)->AsInteger(), 1);
    buchung->Edit();
    buchung->FieldByName(QStringLiteral("Bemerkung"))->SetAsString(QStringLiteral("geändert"));
    buchung->Post();
    EXPECT_EQ(buchung->FieldByName(kNummer)->AsInteger(), 1);
    EXPECT_EQ(aktValue(kBuchung, kNummer), 1);

    // A range row naming the table in small letters is never used.
    db->ExecSQL(QStringLiteral("update \"Nummern.db\" set \"Tablename\"='buchung.db', \"AktValue\"=500 "
                               "where \"Tablename\"='BUCHUNG.DB'"));
    buchung->Insert();
    buchung->Post();
    EXPECT_NE(buchung->FieldByName(kNummer)->AsInteger(), 501);  // the table numbered it itself
    EXPECT_EQ(aktValue(QStringLiteral("buchung.db"), kNummer), 500);
    EXPECT_TRUE(shown.empty());
}

TEST_F(NumKreisTest, GiveBackStepsBackOnlyWhileTheNumberIsTheLastOne)
{
    enum Other { None, Posted, Drawn };
    struct Case {
        const char* name;
        Other other;       // what a second workstation does after our number 57
        int expectedAkt;   // after giving 57 back
        int nextNumber;    // the next number we draw
    };
    const Case cases[] = {
        {"nobody else", None, 56, 57},
        {"another workstation posted 58", Posted, 58, 59},
        {"another workstation drew 58 but has not posted it yet", Drawn, 58, 59},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db->ExecSQL(QStringLiteral("delete from \"KUNDE.DB\""));
        setRange(kKunde, kNummer, 0, 56);
        ranges = std::make_unique<TNummernKreise>(QStringLiteral("dbHotel"), QStringLiteral("Nummern.db"));
        ASSERT_TRUE(ranges->Open());
        TTable* kunde = numbered(kKunde);
        kunde->Insert();
        kunde->Post();
        ASSERT_EQ(kunde->FieldByName(kNummer)->AsInteger(), 57);

        std::unique_ptr<SecondWorkstation> other;
        if (c.other != None) {
            other = std::make_unique<SecondWorkstation>(dir);
            ASSERT_TRUE(other->Ready());
            const QString verb = c.other == Posted ? QStringLiteral("draw") : QStringLiteral("reserve");
            ASSERT_EQ(other->Command(verb + QStringLiteral(" KUNDE.DB Nummer")), QStringLiteral("NUMBER 58"));
        }

        kunde->Delete();  // the new customer is thrown away
        EXPECT_TRUE(ranges->ReturnNumber(kunde, kNummer, QString()));
        EXPECT_EQ(aktValue(kKunde, kNummer), c.expectedAkt);
        EXPECT_EQ(ranges->Table()->State(), dsBrowse);
        if (other) {
            EXPECT_EQ(other->Command(QStringLiteral("trylock KUNDE.DB Nummer")), QStringLiteral("FREE"));
        }

        kunde->Insert();
        kunde->Post();
        EXPECT_EQ(kunde->FieldByName(kNummer)->AsInteger(), c.nextNumber);
    }
    EXPECT_TRUE(shown.empty());
}

TEST_F(NumKreisTest, GiveBackEdges)
{
    TTable* kunde = numbered(kKunde);
    setRange(kKunde, kNummer, 0, 56);
    kunde->Insert();
    kunde->Post();  // 57
    // A higher number still present keeps the range at it.
    db->ExecSQL(QStringLiteral("insert into \"KUNDE.DB\" (\"Nummer\", \"Name\") values (60, 'Hand')"));
    kunde->Locate(kNummer, 57);
    kunde->Delete();
    EXPECT_TRUE(ranges->ReturnNumber(kunde, kNummer, QString()));
    EXPECT_EQ(aktValue(kKunde, kNummer), 60);
    // Giving back twice steps back once.
    EXPECT_TRUE(ranges->ReturnNumber(kunde, kNummer, QString()));
    EXPECT_EQ(aktValue(kKunde, kNummer), 60);
    // A number this workstation did not draw is left to its owner.
    setRange(kKunde, kNummer, 0, 70);
    EXPECT_TRUE(ranges->ReturnNumber(kunde, kNummer, QString()));
    EXPECT_EQ(aktValue(kKunde, kNummer), 70);
    // No range for the table or field: false.
    TTable* zimmer = numbered(QStringLiteral("ZIMMER.DB"));
    EXPECT_FALSE(ranges->ReturnNumber(zimmer, kNummer, QString()));
    EXPECT_FALSE(ranges->ReturnNumber(kunde, QStringLiteral("Name"), QString()));
    EXPECT_TRUE(shown.empty());
}

// Our number given back, then drawn again by another workstation that has not posted
// its record yet: a second give-back must not hand that number out once more.
TEST_F(NumKreisTest, SecondGiveBackAfterAnotherWorkstationDrewTheSameNumber)
{
    TTable* kunde = numbered(kKunde);
    setRange(kKunde, kNummer, 0, 56);
    kunde->Insert();
    kunde->Post();
    ASSERT_EQ(kunde->FieldByName(kNummer)->AsInteger(), 57);
    kunde->Delete();
    EXPECT_TRUE(ranges->ReturnNumber(kunde, kNummer, QString()));
    EXPECT_EQ(aktValue(kKunde, kNummer), 56);

    SecondWorkstation other(dir);
    ASSERT_TRUE(other.Ready());
    ASSERT_EQ(other.Command(QStringLiteral("reserve KUNDE.DB Nummer")), QStringLiteral("NUMBER 57"));
    EXPECT_TRUE(ranges->ReturnNumber(kunde, kNummer, QString()));
    EXPECT_EQ(aktValue(kKunde, kNummer), 57);
    kunde->Insert();
    kunde->Post();
    EXPECT_EQ(kunde->FieldByName(kNummer)->AsInteger(), 58);
    EXPECT_TRUE(shown.empty());
}

// The highest number cannot be read during the give-back: the error is shown, the
// range stays as it was, and its row is free for every other workstation.
TEST_F(NumKreisTest, FailedReadDuringTheGiveBackLeavesTheRowFree)
{
    const struct {
        const char* name;
        QString field;
        QString index;
    } cases[] = {
        {"index the table does not have", kNummer, QStringLiteral("KeinIndex")},
        {"field the table does not have", QStringLiteral("Fehlt"), QString()},
    };
    TTable* kunde = numbered(kKunde);
    setRange(kKunde, kNummer, 0, 56);
    kunde->Insert();
    kunde->Post(); // 57, kept so that the table has a last row to read
    addRange(kKunde, QStringLiteral("Fehlt"), 0);
    SecondWorkstation other(dir);
    ASSERT_TRUE(other.Ready());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = aktValue(kKunde, c.field);
        shown.clear();
        answers = {mrOk};
        EXPECT_FALSE(ranges->ReturnNumber(kunde, c.field, c.index));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].type, mtError);
        EXPECT_EQ(aktValue(kKunde, c.field), before);
        EXPECT_EQ(ranges->Table()->State(), dsBrowse);
        EXPECT_EQ(other.Command(QStringLiteral("trylock KUNDE.DB ") + c.field), QStringLiteral("FREE"));
    }
}

// The second workstation holds the booking range; our post waits, asks, and
// either gets its number or is refused with the record kept for another try.
TEST_F(NumKreisTest, LockedRowIsRetriedThenAsked)
{
    struct Case {
        const char* name;
        std::vector<int> answers;   // to the question(s)
        bool releaseAfterFirstYes;  // the other workstation lets go after the first Yes
        bool posted;
    };
    const Case cases[] = {
        {"Yes, then the row comes free", {mrYes}, true, true},
        {"Yes, still locked, then No", {mrYes, mrNo}, false, false},
        {"No at once", {mrNo}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SecondWorkstation other(dir);
        ASSERT_TRUE(other.Ready());
        ASSERT_EQ(other.Command(QStringLiteral("lock BUCHUNG.DB Nummer")), QStringLiteral("LOCKED"));
        setRange(kBuchung, kNummer, 0, 10);

        shown.clear();
        pauses.clear();
        answers.assign(c.answers.begin(), c.answers.end());
        if (!c.posted)
            answers.push_back(mrOk);  // the refusal
        bool released = false;
        onSleep = [&] {
            if (c.releaseAfterFirstYes && !released && !shown.empty()) {
                released = other.Command(QStringLiteral("release")) == QLatin1String("DONE");
            }
        };
        const int64_t start = now;

        TTable* buchung = numbered(kBuchung);
        buchung->Insert();
        buchung->FieldByName(QStringLiteral("Bemerkung"))->SetAsString(QStringLiteral("Anreise spät"));
        if (c.posted) {
            buchung->Post();
            EXPECT_EQ(buchung->State(), dsBrowse);
            EXPECT_EQ(buchung->FieldByName(kNummer)->AsInteger(), 11);
            EXPECT_EQ(aktValue(kBuchung, kNummer), 11);
        } else {
            EXPECT_THROW(buchung->Post(), EAbort);
            // Nothing typed is lost and nothing was numbered.
            EXPECT_EQ(buchung->State(), dsInsert);
            EXPECT_EQ(buchung->FieldByName(QStringLiteral("Bemerkung"))->AsString(), QStringLiteral("Anreise spät"));
            EXPECT_EQ(aktValue(kBuchung, kNummer), 10);
        }

        // The question comes once the row was locked for 15 s, and again 15 s after each Yes.
        const int questions = static_cast<int>(c.answers.size());
        ASSERT_EQ(static_cast<int>(shown.size()), questions + (c.posted ? 0 : 1));
        int64_t askedBefore = start;
        for (int i = 0; i < questions; ++i) {
            EXPECT_EQ(shown[i].text, SNumKreisLocked);
            EXPECT_EQ(shown[i].type, mtConfirmation);
            EXPECT_GE(shown[i].at - askedBefore, TNummernKreise::LockRetryMs);
            EXPECT_LT(shown[i].at - askedBefore, TNummernKreise::LockRetryMs + 50);
            askedBefore = shown[i].at;
        }
        if (!c.posted) {
            EXPECT_EQ(shown.back().type, mtError);
            EXPECT_TRUE(shown.back().text.contains(QStringLiteral("nicht gespeichert")));
            EXPECT_TRUE(shown.back().text.contains(QStringLiteral("Ihre Eingaben bleiben erhalten")));
        }
        // The retry pauses between attempts instead of spinning.
        ASSERT_FALSE(pauses.empty());
        for (int ms : pauses) {
            EXPECT_GE(ms, 1);
            EXPECT_LE(ms, 50);
        }
        // Our number-range row is neither in edit nor locked.
        EXPECT_EQ(ranges->Table()->State(), dsBrowse);
        if (!c.posted) {
            EXPECT_EQ(other.Command(QStringLiteral("release")), QStringLiteral("DONE"));
            EXPECT_EQ(other.Command(QStringLiteral("trylock BUCHUNG.DB Nummer")), QStringLiteral("FREE"));
            // With the row free, the same record posts with its number.
            onSleep = nullptr;
            buchung->Post();
            EXPECT_EQ(buchung->FieldByName(kNummer)->AsInteger(), 11);
            EXPECT_EQ(buchung->FieldByName(QStringLiteral("Bemerkung"))->AsString(), QStringLiteral("Anreise spät"));
        } else {
            EXPECT_EQ(other.Command(QStringLiteral("trylock BUCHUNG.DB Nummer")), QStringLiteral("FREE"));
        }
        onSleep = nullptr;
        db->ExecSQL(QStringLiteral("delete from \"BUCHUNG.DB\""));
    }
}

TEST_F(NumKreisTest, FailedAdvanceRefusesThePostAndReleasesTheRow)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* reasonPart;
    };
    const Case cases[] = {
        {"range at the largest integer", [this] { setRange(kBuchung, kNummer, 0, INT_MAX); }, ""},
        {"number-range row cannot be written",
         [this] {
             testing_support::RefuseWrites(*db, QStringLiteral("nk_refuse"), QStringLiteral("Nummern.db"),
                                           QStringLiteral("update"), QStringLiteral("Schreibfehler"));
         },
         "Schreibfehler"},
        {"range names a field the table does not have", [this] { addRange(kBuchung, QStringLiteral("Fehlt"), 0); },
         "Fehlt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const int aktBefore = aktValue(kBuchung, kNummer);
        shown.clear();
        answers = {mrOk};
        TTable* buchung = numbered(kBuchung);
        buchung->Insert();
        buchung->FieldByName(QStringLiteral("Bemerkung"))->SetAsString(QStringLiteral("Gruppe"));
        EXPECT_THROW(buchung->Post(), EAbort);
        EXPECT_EQ(buchung->State(), dsInsert);
        EXPECT_EQ(buchung->FieldByName(QStringLiteral("Bemerkung"))->AsString(), QStringLiteral("Gruppe"));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].type, mtError);
        EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("Der Datensatz kann nicht gespeichert werden")));
        EXPECT_TRUE(shown[0].text.contains(QString::fromUtf8(c.reasonPart)));
        EXPECT_EQ(aktValue(kBuchung, kNummer), aktBefore);
        EXPECT_EQ(ranges->Table()->State(), dsBrowse);
        SecondWorkstation other(dir);
        ASSERT_TRUE(other.Ready());
        EXPECT_EQ(other.Command(QStringLiteral("trylock BUCHUNG.DB Nummer")), QStringLiteral("FREE"));
        buchung->Cancel();

        // Repair for the next case.
        testing_support::AllowWrites(*db, QStringLiteral("nk_refuse"), QStringLiteral("Nummern.db"));
        db->ExecSQL(QStringLiteral("delete from \"Nummern.db\" where \"Fieldname\"='Fehlt'"));
        setRange(kBuchung, kNummer, 0, 0);
    }
}

TEST_F(NumKreisTest, OpenFailsWithoutTheTable)
{
    TNummernKreise missing(QStringLiteral("dbHotel"), QStringLiteral("Fehlt.db"));
    EXPECT_FALSE(missing.Open());
    TNummernKreise noDatabase(QStringLiteral("dbNirgends"), QStringLiteral("Nummern.db"));
    EXPECT_FALSE(noDatabase.Open());
    EXPECT_TRUE(shown.empty());
}
