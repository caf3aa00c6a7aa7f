// Cursor, states, indexes, ranges, filters, master-detail and computed fields.
#include "DbTestSchema.h"
#include "SqlEngine.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

using dbtest::Fixture;

namespace {

QStringList Column(TDataSet& ds, const QString& field)
{
    QStringList out;
    ds.First();
    while (!ds.Eof()) {
        out << ds.FieldByName(field)->AsString();
        ds.Next();
    }
    return out;
}

} // namespace

TEST(DataSet, NavigationKeepsEofBofAndPositions)
{
    Fixture fx;
    auto t = fx.Table("Kunde.DB");
    EXPECT_EQ(t->RecordCount(), 9);
    EXPECT_TRUE(t->Bof());
    EXPECT_FALSE(t->Eof());
    EXPECT_EQ(t->FieldByName("nummer")->AsInteger(), 1); // names without regard to case
    t->Prior();
    EXPECT_TRUE(t->Bof());
    EXPECT_EQ(t->FieldByName("Nummer")->AsInteger(), 1);
    EXPECT_EQ(t->MoveBy(4), 4);
    EXPECT_EQ(t->RecNo(), 5);
    t->Last();
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(t->FieldByName("Nummer")->AsInteger(), 9);
    t->Next();
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(t->RecNo(), 9);
    t->SetRecNo(3);
    EXPECT_EQ(t->FieldByName("Nummer")->AsInteger(), 3);
    EXPECT_FALSE(t->Bof());
    EXPECT_EQ(t->MoveBy(-10), -2);
    EXPECT_TRUE(t->Bof());
    EXPECT_EQ(Column(*t, "Nummer"), QStringList({"1", "2", "3", "4", "5", "6", "7", "8", "9"}));

    // an empty view
    t->SetRange({100}, {200});
    EXPECT_TRUE(t->IsEmpty());
    EXPECT_TRUE(t->Eof());
    EXPECT_TRUE(t->Bof());
    EXPECT_EQ(t->RecordCount(), 0);
    EXPECT_EQ(t->RecNo(), 0);
}

TEST(DataSet, StatesPostCancelAndStoredValues)
{
    Fixture fx;
    auto t = fx.Table("BUCHUNG");
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_THROW(t->FieldByName("Bemerkung")->SetAsString("x"), EDatabaseError); // not editing

    t->Insert();
    EXPECT_EQ(t->State(), dsInsert);
    t->FieldByName("Knd-Nr.")->SetAsInteger(3);
    EXPECT_THROW(t->FieldByName("Bemerkung")->SetAsString("eine viel zu lange Bemerkung"), EDatabaseError); // never cut
    t->FieldByName("Bemerkung")->SetAsString("eine kurze Bemerkung");
    t->FieldByName("Reserv.-Datum")->SetAsDateTime(EncodeDateTime(2012, 5, 1, 14, 30, 0, 0));
    t->Post();
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(t->FieldByName("Nummer")->AsInteger(), 3);                       // autoincrement
    EXPECT_EQ(t->FieldByName("Bemerkung")->AsString(), "eine kurze Bemerkung"); // all 20 characters
    EXPECT_EQ(t->FieldByName("Reserv.-Datum")->AsDateTime(), EncodeDate(2012, 5, 1)); // a date keeps no time
    EXPECT_EQ(t->RecordCount(), 3);

    t->Edit();
    t->FieldByName("Bemerkung")->SetAsString("   ");
    EXPECT_TRUE(t->FieldByName("Bemerkung")->IsNull()); // blank text is NULL
    t->Cancel();
    EXPECT_EQ(t->FieldByName("Bemerkung")->AsString(), "eine kurze Bemerkung");

    t->Edit();
    t->FieldByName("Bemerkung")->Clear();
    t->Post();
    TQuery q;
    q.SetDatabaseName("dbHotel");
    q.SQL().Add("select count(*) as N from Buchung where Bemerkung is null and Nummer = 3");
    q.Open();
    EXPECT_EQ(q.FieldByName("N")->AsInteger(), 1);

    // cancelling an insert returns to the row before
    t->First();
    t->Insert();
    t->Cancel();
    EXPECT_EQ(t->FieldByName("Nummer")->AsInteger(), 1);
    EXPECT_EQ(t->RecordCount(), 3);

    // Delete moves to the next row, or the one before at the end
    ASSERT_TRUE(t->FindKey({3}));
    t->Delete();
    EXPECT_EQ(t->FieldByName("Nummer")->AsInteger(), 2);
    EXPECT_EQ(t->RecordCount(), 2);

    // a required field without a value refuses the post and keeps the insert
    auto b = fx.Table("BELEGUNG");
    b->Insert();
    b->FieldByName("Buch-Nr.")->SetAsInteger(2);
    EXPECT_THROW(b->Post(), EDatabaseError);
    EXPECT_EQ(b->State(), dsInsert);
    b->Cancel();
}

TEST(DataSet, BeforePostMayChangeOrAbort)
{
    Fixture fx;
    auto t = fx.Table("BUCHUNG");
    bool abort = true;
    t->BeforePost = [&](TDataSet* ds) {
        if (abort) Abort();
        ds->FieldByName("Bemerkung")->SetAsString("nummeriert");
    };
    t->Insert();
    t->FieldByName("Knd-Nr.")->SetAsInteger(1);
    EXPECT_THROW(t->Post(), EAbort);
    EXPECT_EQ(t->State(), dsInsert);            // state kept
    EXPECT_EQ(t->FieldByName("Knd-Nr.")->AsInteger(), 1);
    auto other = fx.Table("BUCHUNG");
    EXPECT_EQ(other->RecordCount(), 2);         // nothing written
    abort = false;
    t->Post();
    other->Refresh();
    EXPECT_EQ(other->RecordCount(), 3);
    other->Last();
    EXPECT_EQ(other->FieldByName("Bemerkung")->AsString(), "nummeriert");
}

// An umlaut sorts as its plain letter ("Mäz" after "Maf"), not as the letter and an e.
TEST(DataSet, UmlautsSortAsTheirPlainLetters)
{
    Fixture fx;
    const QStringList names = {"Maf", QString::fromUtf8("Mäz"), "Mad", QString::fromUtf8("Mäd"), "Mae", "Mb"};
    for (int i = 0; i < names.size(); ++i)
        fx.db->ExecSQL("insert into KUNDE (Nummer, Name) values (:n, :name)", {{"n", 100 + i}, {"name", names.at(i)}});
    auto t = fx.Table("KUNDE");
    t->SetIndexName("Namen");
    QStringList ordered;
    for (const QString& name : Column(*t, "Name"))
        if (names.contains(name)) ordered << name;
    EXPECT_EQ(ordered, QStringList({"Mad", QString::fromUtf8("Mäd"), "Mae", "Maf", QString::fromUtf8("Mäz"), "Mb"}));
    t->FindNearest({QString::fromUtf8("mäe")});
    EXPECT_EQ(t->FieldByName("Name")->AsString(), "Maf");
}

TEST(DataSet, GermanIndexOrderAndKeySearch)
{
    Fixture fx;
    auto t = fx.Table("KUNDE");
    t->SetIndexName("Namen");
    EXPECT_EQ(Column(*t, "Name"),
              QStringList({"Abel", QString::fromUtf8("Ärger"), "Mahler", QString::fromUtf8("Müller"), "Mullner",
                           QString::fromUtf8("Öser"), "Otto", "Stratmann", QString::fromUtf8("Strauß")}));
    struct Case {
        QVariantList key;
        const char* nearest;
    } cases[] = {
        {{QString::fromUtf8("mü")}, "Müller"},
        {{"MAH"}, "Mahler"},
        {{"mb"}, "Müller"},
        {{"mullm"}, "Mullner"},
        {{QString::fromUtf8("ärg")}, "Ärger"},
        {{"o"}, "Öser"},
        {{"strass"}, "Stratmann"},
        {{"strau"}, "Strauß"},
        {{"STRAUSS"}, "Strauß"},
        {{"zz"}, "Strauß"},     // nothing at or after: the last row
        {{"Mullner", "Hans"}, "Mullner"},
        {{QString::fromUtf8("Müller"), "B"}, "Mullner"},
        {{""}, "Abel"},
    };
    for (const Case& c : cases) {
        t->FindNearest(c.key);
        EXPECT_EQ(t->FieldByName("Name")->AsString(), QString::fromUtf8(c.nearest)) << c.key.first().toString().toStdString();
    }
    EXPECT_TRUE(t->FindKey({QString::fromUtf8("MÜLLER")}));
    EXPECT_EQ(t->FieldByName("Nummer")->AsInteger(), 1);
    EXPECT_FALSE(t->FindKey({"Mül"}));
    EXPECT_EQ(t->FieldByName("Nummer")->AsInteger(), 1); // a failed search does not move

    t->SetIndexName("");
    EXPECT_TRUE(t->FindKey({7}));
    EXPECT_EQ(t->FieldByName("Name")->AsString(), QString::fromUtf8("Strauß"));
    t->Next();
    EXPECT_EQ(t->FieldByName("Nummer")->AsInteger(), 8);
    EXPECT_THROW(t->SetIndexName("Gibtsnicht"), EDatabaseError);

    // descending index, and IndexFieldNames
    auto b = fx.Table("BELEGUNG");
    b->SetIndexName("Belegt_bis");
    EXPECT_EQ(Column(*b, "Zimmer-Nr."), QStringList({"103", "101", "102", "101"}));
    b->FindNearest({EncodeDate(2012, 5, 5)});
    EXPECT_EQ(b->FieldByName("Belegt bis")->AsDateTime(), EncodeDate(2012, 5, 4));
    b->SetIndexFieldNames("Zimmer-Nr.");
    EXPECT_EQ(Column(*b, "Zimmer-Nr."), QStringList({"101", "101", "102", "103"}));
}

TEST(DataSet, RangesOnIndexFields)
{
    Fixture fx;
    auto b = fx.Table("BELEGUNG");
    b->SetIndexName("Zimmer-Nr/Belegt_bis");
    struct Case {
        QVariantList from, to;
        int count;
    } cases[] = {
        {{101}, {101}, 2},
        {{101, EncodeDate(2012, 5, 4)}, {101, EncodeDate(2012, 12, 31)}, 1},
        {{101, EncodeDate(2012, 5, 1)}, {101}, 2},
        {{101}, {102}, 3},
        {{104}, {200}, 0},
        {{101, EncodeDate(2012, 5, 9)}, {103, EncodeDate(2012, 6, 1)}, 2}, // key order, not a box
    };
    for (const Case& c : cases) {
        b->SetRange(c.from, c.to);
        EXPECT_EQ(b->RecordCount(), c.count);
        int walked = 0;
        for (b->First(); !b->Eof(); b->Next()) ++walked;
        EXPECT_EQ(walked, c.count);
    }
    b->CancelRange();
    EXPECT_EQ(b->RecordCount(), 4);
}

TEST(DataSet, FilterExpressionsAndEvents)
{
    Fixture fx;
    auto n = fx.Table("Nummern.db");
    struct Case {
        const char* expr;
        int count;
    } cases[] = {
        {"TableName='BUCHUNG.DB'", 1},   // case matters: "buchung.db" is another table
        {"Public=Wahr", 2},
        {"Public = Falsch", 2},
        {"NOT Public", 2},
        {"Public", 2},
        {"AktValue > 5 and Public = Wahr", 2},
        {"AktValue >= 10 or Fieldname = 'Person-Nr.'", 2},
        {"(AktValue < 5) AND NOT (Tablename = 'WOHNT.DB')", 1},
        {"[Tablename] = 'KUNDE.DB'", 1},
        {"Tablename = 'BU*'", 1},
        {"Tablename <> 'KUNDE.DB'", 3},
    };
    for (const Case& c : cases) {
        n->SetFilter(c.expr);
        n->SetFiltered(true);
        EXPECT_EQ(n->RecordCount(), c.count) << c.expr;
        int walked = 0;
        for (n->First(); !n->Eof(); n->Next()) ++walked;
        EXPECT_EQ(walked, c.count) << c.expr;
    }
    EXPECT_THROW(n->SetFilter("Public = = 1"), EDatabaseError);
    n->SetFiltered(false);
    EXPECT_EQ(n->RecordCount(), 4);

    // the event filter; switching filtering on again re-evaluates and goes to the first row
    int limit = 5;
    n->SetFilter("");
    n->OnFilterRecord = [&](TDataSet* ds, bool& accept) { accept = ds->FieldByName("AktValue")->AsInteger() > limit; };
    n->SetFiltered(true);
    EXPECT_EQ(n->RecordCount(), 2);
    n->Last();
    limit = -1;
    n->SetFiltered(true);
    EXPECT_TRUE(n->Bof());
    EXPECT_EQ(n->RecordCount(), 4);
    EXPECT_TRUE(n->Locate("Tablename", "buchung.db"));
    EXPECT_EQ(n->FieldByName("AktValue")->AsInteger(), 3);
    EXPECT_TRUE(n->Locate("Tablename;Fieldname", QVariantList{"kunde.db", "NUMMER"}, loCaseInsensitive));
    EXPECT_EQ(n->FieldByName("AktValue")->AsInteger(), 9);
}

TEST(DataSet, MasterDetailFollowsTheMaster)
{
    Fixture fx;
    auto buchung = fx.Table("BUCHUNG");
    TDataSource ds;
    ds.SetDataSet(buchung.get());
    auto bel = fx.Table("BELEGUNG", false);
    bel->SetIndexFieldNames("Buch-Nr.;Knd-Nr.");
    bel->SetMasterSource(&ds);
    bel->SetMasterFields("Nummer;Knd-Nr.");
    bel->Open();
    EXPECT_EQ(Column(*bel, "Zimmer-Nr."), QStringList({"101", "102"}));
    buchung->Next();
    EXPECT_EQ(Column(*bel, "Zimmer-Nr."), QStringList({"101", "103"}));

    // a new detail row takes the master's link fields
    bel->Insert();
    EXPECT_EQ(bel->FieldByName("Buch-Nr.")->AsInteger(), 2);
    EXPECT_EQ(bel->FieldByName("Knd-Nr.")->AsInteger(), 2);
    bel->FieldByName("Zimmer-Nr.")->SetAsInteger(104);
    bel->Post();
    EXPECT_EQ(bel->RecordCount(), 3);

    // a new master shows no details; changing a link field while editing follows it
    buchung->Insert();
    EXPECT_TRUE(bel->IsEmpty());
    buchung->Cancel();
    buchung->First();
    buchung->Edit();
    buchung->FieldByName("Knd-Nr.")->SetAsInteger(2);
    EXPECT_TRUE(bel->IsEmpty());   // no occupancies of booking 1 under customer 2
    buchung->FieldByName("Knd-Nr.")->SetAsInteger(1);
    EXPECT_EQ(bel->RecordCount(), 2);
    buchung->Cancel();
}

TEST(DataSet, LookupCalculatedAndDisplayTexts)
{
    Fixture fx;
    auto anrede = fx.Table("ANREDE");
    auto kunde = fx.Table("KUNDE", false);
    kunde->AddField("Nummer");
    kunde->AddField("Name");
    kunde->AddField("Anrede");
    TField* serien = kunde->AddField("Serienbrief");
    TField* umsatz = kunde->AddField("Umsatz");
    kunde->AddLookupField("Anredetext", TFieldType::ftString, 30, anrede.get(), "Anrede", "Kuerzel", "Anredetext");
    kunde->AddCalcField("Anzeige", TFieldType::ftString, 60);
    kunde->OnCalcFields = [](TDataSet* ds) {
        ds->FieldByName("Anzeige")->SetAsString(ds->FieldByName("Anredetext")->AsString() + "|" + ds->FieldByName("Name")->AsString());
    };
    serien->SetDisplayValues("Ja;Nein");
    umsatz->SetDisplayFormat("#,##0.00");
    kunde->Open();
    EXPECT_EQ(kunde->FieldCount(), 7);
    EXPECT_EQ(kunde->FindField("Vorname"), nullptr); // persistent fields only
    EXPECT_EQ(kunde->FieldByName("Anredetext")->AsString(), "Frau");
    EXPECT_EQ(kunde->FieldByName("Anzeige")->AsString(), QString::fromUtf8("Frau|Müller"));
    kunde->Next();
    EXPECT_EQ(kunde->FieldByName("Anzeige")->AsString(), "Herr|Mahler");
    kunde->Next(); // no salutation: the lookup reads empty
    EXPECT_TRUE(kunde->FieldByName("Anredetext")->IsNull());
    EXPECT_EQ(kunde->FieldByName("Anredetext")->AsString(), "");

    EXPECT_EQ(serien->DisplayText(), "");
    kunde->Edit();
    serien->SetAsBoolean(true);
    umsatz->SetAsFloat(1234.5);
    kunde->FieldByName("Anrede")->SetAsString("HR");
    EXPECT_EQ(kunde->FieldByName("Anzeige")->AsString(), QString::fromUtf8("Herr|Ärger")); // recalculated on change
    // a change of another field computes again without looking the salutation up again
    const SqlEngine* engine = fx.db->Engine();
    const qint64 work = engine->StepsTaken() + engine->ExchangesTaken();
    kunde->FieldByName("Name")->SetAsString("Bauer");
    EXPECT_EQ(kunde->FieldByName("Anzeige")->AsString(), "Herr|Bauer");
    EXPECT_EQ(engine->StepsTaken() + engine->ExchangesTaken(), work);
    kunde->FieldByName("Name")->SetAsString(QString::fromUtf8("Ärger"));
    kunde->Post();
    EXPECT_EQ(serien->DisplayText(), "Ja");
    EXPECT_EQ(umsatz->DisplayText(), "1.234,50");
    kunde->Edit();
    serien->SetAsString("Nein");
    EXPECT_FALSE(serien->AsBoolean());
    EXPECT_EQ(serien->DisplayText(), "Nein");
    EXPECT_THROW(kunde->FieldByName("Nummer")->SetAsString("abc"), EConvertError);
    kunde->Cancel();
    kunde->Close();
    EXPECT_EQ(kunde->FieldCount(), 7); // persistent fields survive closing
}

TEST(DataSet, BookmarksRefreshAndNotifications)
{
    Fixture fx;
    auto a = fx.Table("KUNDE");
    auto b = fx.Table("KUNDE");
    TDataSource src;
    src.SetDataSet(a.get());
    int dataChanges = 0, stateChanges = 0;
    QObject::connect(&src, &TDataSource::dataChanged, [&](TField*) { ++dataChanges; });
    QObject::connect(&src, &TDataSource::stateChanged, [&] { ++stateChanges; });

    a->MoveBy(3);
    const TBookmark bm = a->GetBookmark();
    a->Last();
    EXPECT_TRUE(a->BookmarkValid(bm));
    a->GotoBookmark(bm);
    EXPECT_EQ(a->FieldByName("Nummer")->AsInteger(), 4);
    EXPECT_GT(dataChanges, 0);

    b->FindKey({4});
    b->Edit();
    EXPECT_EQ(stateChanges, 0);
    b->FieldByName("Name")->SetAsString("Abendroth");
    b->Post();
    EXPECT_EQ(a->FieldByName("Name")->AsString(), "Abel");
    a->Refresh();
    EXPECT_EQ(a->FieldByName("Name")->AsString(), "Abendroth");

    a->Edit();
    EXPECT_EQ(stateChanges, 1);
    a->Cancel();
    EXPECT_EQ(stateChanges, 2);

    const int before = dataChanges;
    a->DisableControls();
    a->First();
    a->Next();
    EXPECT_EQ(dataChanges, before);
    a->EnableControls();
    EXPECT_EQ(dataChanges, before + 1);
}

namespace {

struct LocateCase {
    QString key;
    TLocateOptions options;
    int found; // customer number, 0: none
};

// Each key located on "Name" of the customers from the first row, in a table in key order, the same
// filtered, one in name order and a query; the customer found is checked, in name order only where
// the cases say that order finds the same.
void ExpectLocated(Fixture& fx, const std::vector<LocateCase>& cases, bool sameInNameOrder)
{
    auto plain = fx.Table("KUNDE");
    auto filtered = fx.Table("KUNDE");
    filtered->SetFilter("Nummer > 0");
    filtered->SetFiltered(true);
    auto byName = fx.Table("KUNDE");
    byName->SetIndexName("Namen");
    TQuery query;
    query.SetDatabaseName("dbHotel");
    query.SQL().Add("select * from Kunde order by Nummer");
    query.Open();
    TDataSet* sets[] = {plain.get(), filtered.get(), byName.get(), &query};
    for (TDataSet* ds : sets) {
        for (const LocateCase& c : cases) {
            ds->First();
            const bool found = ds->Locate("Name", c.key, c.options);
            EXPECT_EQ(found, c.found != 0) << c.key.toStdString() << " in " << ds->metaObject()->className();
            if (found && (sameInNameOrder || ds != byName.get())) {
                EXPECT_EQ(ds->FieldByName("Nummer")->AsInteger(), c.found) << c.key.toStdString();
            }
        }
    }
}

} // namespace

TEST(DataSet, LocateFoldsCaseLikeTheGermanCollation)
{
    Fixture fx;
    ExpectLocated(fx,
                  {
                      {QString::fromUtf8("MÜLLER"), loCaseInsensitive, 1},
                      {QString::fromUtf8("müller"), loCaseInsensitive, 1},
                      {"MULLER", loCaseInsensitive, 0},       // an umlaut is another letter
                      {QString::fromUtf8("müller"), 0, 0},    // case counts without the option
                      {QString::fromUtf8("Müller"), 0, 1},
                      {QString::fromUtf8("STRAUß"), loCaseInsensitive, 7},
                      {"STRAUSS", loCaseInsensitive, 0},
                      {QString::fromUtf8("ÄR"), loCaseInsensitive | loPartialKey, 3},
                      {QString::fromUtf8("är"), loPartialKey, 0},
                      {"Stra", loPartialKey, 7},              // the first in the order of the data set
                      {QString::fromUtf8("ö"), loCaseInsensitive | loPartialKey, 5},
                      {"Mu", loCaseInsensitive | loPartialKey, 8},
                  },
                  false);
    // in name order the first "Stra..." is Stratmann as well, and Locate follows the order
    auto byName = fx.Table("KUNDE");
    byName->SetIndexName("Namen");
    byName->Locate("Name", "Str", loPartialKey);
    EXPECT_EQ(byName->FieldByName("Nummer")->AsInteger(), 9);
    EXPECT_TRUE(byName->Locate("Name;Vorname", QVariantList{"MAHLER", "gustav"}, loCaseInsensitive));
    EXPECT_EQ(byName->FieldByName("Nummer")->AsInteger(), 2);
}

// A search that ignores case finds on either engine the rows the German collation holds equal:
// letters of each case with their small letters (Σ as σ), but no others (ß is not ss, ẞ not ß, İ not i,
// ς not σ, a soft hyphen counts), and characters beyond the first plane only as written.
TEST(DataSet, SearchesIgnoringCaseFindWhatTheGermanCollationHoldsEqual)
{
    Fixture fx;
    auto plain = fx.Table("KUNDE");
    const QStringList names{QString::fromUtf8("Weiß"),  QString::fromUtf8("GROẞ"),  QString::fromUtf8("İnci"),
                            QString::fromUtf8("ΟΔΟΣ"),  QString::fromUtf8("Kö\u00ADnig"), QString::fromUtf8("\u212Bke"),
                            QString::fromUtf8("Weber"), QString::fromUtf8("WEBER"), QString::fromUcs4(U"\U00010400x")};
    for (int i = 0; i < names.size(); ++i) {
        plain->Insert();
        plain->FieldByName("Nummer")->SetAsInteger(10 + i);
        plain->FieldByName("Name")->SetAsString(names.at(i));
        plain->Post();
    }
    ExpectLocated(fx,
                  {
                      {QString::fromUtf8("ÄRGER"), loCaseInsensitive, 3},
                      {QString::fromUtf8("öSER"), loCaseInsensitive, 5},
                      {QString::fromUtf8("WEIß"), loCaseInsensitive, 10},
                      {QString::fromUtf8("weiss"), loCaseInsensitive, 0},        // ß is not ss
                      {QString::fromUtf8("WEIẞ"), loCaseInsensitive, 0},         // nor is the capital ẞ
                      {QString::fromUtf8("groß"), loCaseInsensitive, 0},
                      {QString::fromUtf8("GROẞ"), loCaseInsensitive, 11},
                      {QString::fromUtf8("INCI"), loCaseInsensitive, 0},         // İ is not an i
                      {QString::fromUtf8("İNCI"), loCaseInsensitive, 12},
                      {QString::fromUtf8("οδοσ"), loCaseInsensitive, 13},        // Σ is σ, also at the end of a word
                      {QString::fromUtf8("οδος"), loCaseInsensitive, 0},         // not ς
                      {QString::fromUtf8("KÖNIG"), loCaseInsensitive, 0},        // the soft hyphen counts
                      {QString::fromUtf8("kö\u00ADNIG"), loCaseInsensitive, 14},
                      {QString::fromUtf8("åke"), loCaseInsensitive, 0},          // the Ångström sign is a letter of its own
                      {QString::fromUtf8("\u212BKE"), loCaseInsensitive, 15},
                      {QString::fromUtf8("weber"), loCaseInsensitive, 16},       // two names that differ only in case: the first
                      {QString::fromUtf8("WEBER"), 0, 17},
                      {QString::fromUcs4(U"\U00010428X"), loCaseInsensitive, 0}, // beyond the first plane only as written
                      {QString::fromUcs4(U"\U00010400X"), loCaseInsensitive, 18},
                      {QString::fromUtf8("WEI"), loCaseInsensitive, 0},           // the whole name, not its beginning
                      {QString::fromUtf8("WEI"), loCaseInsensitive | loPartialKey, 10},
                      {QString::fromUtf8("weiss"), loCaseInsensitive | loPartialKey, 0},
                      {QString::fromUtf8("İN"), loCaseInsensitive | loPartialKey, 12},
                      {QString::fromUtf8("in"), loCaseInsensitive | loPartialKey, 0},
                      {QString::fromUtf8("ΟΔΟ"), loCaseInsensitive | loPartialKey, 13},
                      {QString::fromUtf8("ΟΔΟς"), loCaseInsensitive | loPartialKey, 0},
                      {QString::fromUtf8("KÖN"), loCaseInsensitive | loPartialKey, 0},
                      {QString::fromUtf8("ärg"), loCaseInsensitive | loPartialKey, 3},
                      {QString::fromUtf8("XY"), loCaseInsensitive | loPartialKey, 0},
                  },
                  true);
}

TEST(DataSet, SearchesRespectTheRowFilter)
{
    Fixture fx;
    auto k = fx.Table("KUNDE");
    k->SetFilter("Name <> 'Abel'");
    k->SetFiltered(true);
    EXPECT_FALSE(k->FindKey({4}));      // filtered out
    EXPECT_TRUE(k->FindKey({5}));
    EXPECT_FALSE(k->Locate("Name", "Abel"));
    EXPECT_EQ(k->FieldByName("Nummer")->AsInteger(), 5);

    // of several rows with the key, the first one the filter accepts
    auto b = fx.Table("BELEGUNG");
    b->SetIndexFieldNames("Zimmer-Nr.");
    b->SetFilter("[Buch-Nr.] = 2");
    b->SetFiltered(true);
    ASSERT_TRUE(b->FindKey({101}));
    EXPECT_EQ(b->FieldByName("Buch-Nr.")->AsInteger(), 2);
    EXPECT_FALSE(b->FindKey({102}));
    EXPECT_EQ(b->FieldByName("Buch-Nr.")->AsInteger(), 2); // a failed search does not move

    // the same decided row by row in the program: the rows after a refused one are still offered
    auto r = fx.Table("BELEGUNG");
    r->SetIndexFieldNames("Zimmer-Nr.");
    r->OnFilterRecord = [](TDataSet* ds, bool& accept) { accept = ds->FieldByName("Buch-Nr.")->AsInteger() == 2; };
    r->SetFiltered(true);
    ASSERT_TRUE(r->FindKey({101}));
    EXPECT_EQ(r->FieldByName("Buch-Nr.")->AsInteger(), 2);
    r->First();
    ASSERT_TRUE(r->Locate("Zimmer-Nr.", 101));
    EXPECT_EQ(r->FieldByName("Buch-Nr.")->AsInteger(), 2);
    EXPECT_FALSE(r->FindKey({102}));
}

TEST(DataSet, RangeOnADescendingIndex)
{
    Fixture fx;
    auto b = fx.Table("BELEGUNG");
    b->SetIndexName("Belegt_bis");
    // bounds in the order of the index: from the later day down to the earlier
    b->SetRange({EncodeDate(2012, 5, 9)}, {EncodeDate(2012, 5, 3)});
    EXPECT_EQ(b->RecordCount(), 3);
    QStringList days;
    for (b->First(); !b->Eof(); b->Next()) days << FormatDateTime("dd.mm.", b->FieldByName("Belegt bis")->AsDateTime());
    EXPECT_EQ(days, QStringList({"09.05.", "04.05.", "03.05."}));
    b->Last();
    EXPECT_EQ(b->FieldByName("Belegt bis")->AsDateTime(), EncodeDate(2012, 5, 3));
    EXPECT_EQ(b->RecNo(), 3);
    b->SetRange({EncodeDate(2012, 5, 4)}, {EncodeDate(2012, 5, 4)});
    EXPECT_EQ(b->RecordCount(), 1);
    b->SetRange({EncodeDate(2012, 5, 3)}, {EncodeDate(2012, 5, 9)}); // wrong way round: nothing
    EXPECT_EQ(b->RecordCount(), 0);
}

// Comparisons of dates with date literals, groups joined by OR and tests for an empty field
// are decided by the database: the data set reads only the rows the filter accepts, counts
// them and numbers them without reading them one by one. What the database could decide
// differently stays a row filter.
TEST(DataSet, FilterConditionsTheDatabaseDecides)
{
    Fixture fx;
    auto b = fx.Table("BELEGUNG");
    b->Insert(); // leaves on 4 May at 18:00
    b->FieldByName("Buch-Nr.")->SetAsInteger(2);
    b->FieldByName("Knd-Nr.")->SetAsInteger(2);
    b->FieldByName("Zimmer-Nr.")->SetAsInteger(104);
    b->FieldByName("Belegt von")->SetAsDateTime(EncodeDate(2012, 5, 2));
    b->FieldByName("Belegt bis")->SetAsDateTime(EncodeDateTime(2012, 5, 4, 18, 0, 0, 0));
    b->Post();
    b->Insert(); // no dates
    b->FieldByName("Buch-Nr.")->SetAsInteger(2);
    b->FieldByName("Knd-Nr.")->SetAsInteger(2);
    b->FieldByName("Zimmer-Nr.")->SetAsInteger(105);
    b->Post();
    auto buchung = fx.Table("BUCHUNG");
    buchung->Edit();
    buchung->FieldByName("Reserv.-Datum")->SetAsDateTime(EncodeDate(2012, 5, 1)); // a date without a time
    buchung->Post();

    struct Case {
        TTable* table;
        const char* expr;
        QList<int> keys; // "Zimmer-Nr." in the key order (booking, customer, room); booking numbers for BUCHUNG
        bool byDatabase;
    } cases[] = {
        // "Belegt bis" of 101 (booking 1) 3 May, 102 4 May, 101 (booking 2) 9 May, 103 5 June,
        // 104 4 May at 18:00, 105 empty
        {b.get(), "[Belegt bis] >= '04.05.2012'", {102, 101, 103, 104}, true},
        {b.get(), "[Belegt bis] > '04.05.2012'", {101, 103, 104}, true},
        {b.get(), "[Belegt bis] < '04.05.2012'", {101}, true},
        {b.get(), "[Belegt bis] <= '04.05.2012 18:00'", {101, 102, 104}, true},
        {b.get(), "[Belegt bis] = '04.05.2012 18:00'", {104}, true},
        {b.get(), "[Belegt bis] <> '04.05.2012'", {101, 101, 103, 104, 105}, true},
        {b.get(), "[Belegt bis] >= '04.05.2012' AND [Belegt bis] < '05.05.2012'", {102, 104}, true},
        {b.get(), "([Belegt bis] < '04.05.2012' OR [Belegt bis] IS NULL)", {101, 105}, true},
        {b.get(), "[Belegt von] = NULL", {105}, true},
        {b.get(), "[Belegt von] <> NULL AND ([Zimmer-Nr.] = 101 OR [Zimmer-Nr.] = 103)", {101, 101, 103}, true},
        {b.get(), "[Zimmer-Nr.] >= 102 AND ([Belegt bis] > '01.06.2012' OR [Belegt von] IS NULL)", {103, 105}, true},
        // an empty date is not before the day, so NOT takes it: only the row filter says so
        {b.get(), "NOT ([Belegt bis] < '04.05.2012')", {102, 101, 103, 104, 105}, false},
        {b.get(), "[Belegt bis] >= 'Mai'", {}, false},
        // a date column keeps no time: "from noon" is for the row filter
        {buchung.get(), "[Reserv.-Datum] >= '01.05.2012 12:00'", {}, false},
        {buchung.get(), "[Reserv.-Datum] = '01.05.2012'", {1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        TTable* t = c.table;
        const QString key = t == b.get() ? "Zimmer-Nr." : "Nummer";
        t->SetFilter(c.expr);
        t->SetFiltered(true);
        QList<int> read;
        for (t->First(); !t->Eof(); t->Next())
            read << t->FieldByName(key)->AsInteger();
        EXPECT_EQ(read, c.keys);
        EXPECT_EQ(t->HasRowFilterActive(), !c.byDatabase);
        EXPECT_EQ(t->RecordCount(), c.keys.size());
        if (!c.keys.isEmpty()) {
            t->Last();
            EXPECT_EQ(t->RecNo(), c.keys.size());
            t->SetRecNo(1);
            EXPECT_EQ(t->FieldByName(key)->AsInteger(), c.keys.first());
            EXPECT_EQ(t->RecNo(), 1);
        }
    }
}

TEST(DataSet, FilterComparisonsWithAnEmptyField)
{
    Fixture fx;
    auto k = fx.Table("KUNDE"); // "Anrede" is FR, HR and empty for seven customers
    struct Case {
        const char* expr;
        int count;
    } cases[] = {
        {"Anrede <> 'HR'", 8},  // an empty field differs from any value
        {"Anrede <= 'HR'", 2},  // but is neither less nor greater
        {"Anrede >= 'A'", 2},
        {"Anrede < 'ZZ'", 2},
        {"Anrede = 'HR'", 1},
        {"Anrede = NULL", 7},
        {"Anrede <> NULL", 2},
        {"Anrede is null", 7},
        {"NOT (Anrede <= 'HR')", 7},
    };
    for (const Case& c : cases) {
        k->SetFilter(c.expr);
        k->SetFiltered(true);
        EXPECT_EQ(k->RecordCount(), c.count) << c.expr;
    }
}

// A view too large to count every position is placed by estimates from its keys. Where the
// keys are not spread evenly the estimates are far off, yet the first and the last rows are
// read where the count puts them, as a grid shows them.
TEST(DataSet, TheEdgesOfALargeViewAreReadInPlace)
{
    Fixture fx;
    TableDef schief;
    schief.name = "Schief";
    schief.fields = {schema::F("Nummer", TFieldType::ftInteger), schema::F("Wert", TFieldType::ftInteger)};
    schief.primaryKey = {"Nummer"};
    schief.indexes = {IndexDef{"Werte", {"Wert"}, false, false, true}};
    fx.db->CreateTable(schief);
    // the first tenth spread over ten million, the rest packed into forty thousand
    constexpr int kRows = 50000;
    fx.db->ExecSQL(QStringLiteral("insert into \"Schief\" (\"Nummer\", \"Wert\") with recursive n(x) as (select 1 union all "
                                  "select x + 1 from n where x < %1) select x, case when x <= 5000 then x * 2000 "
                                  "else 10000000 + x end from n").arg(kRows));
    auto t = fx.Table("Schief");
    t->SetIndexName("Werte");
    ASSERT_EQ(t->RecordCount(), kRows);
    for (int index : {0, 1, 31, 100, kRows - 101, kRows - 32, kRows - 2, kRows - 1}) {
        TRowData row;
        ASSERT_TRUE(t->ReadRowAt(index, row)) << index;
        EXPECT_EQ(row.values.value(0).toInt(), index + 1) << index;
    }
    t->SetRecNo(kRows - 1);
    EXPECT_EQ(t->FieldByName("Nummer")->AsInteger(), kRows - 1);
    EXPECT_EQ(t->RecNo(), kRows - 1);
}

// A walk through a view that holds leading order fields to one value (a master link, a range of
// equal ends) reads each window in one query: no query for rows beyond that value, which the view
// cannot hold. The rows and their order stay those of the view, forward and backward, on any index.
TEST(DataSet, WalksAskNoQueryBeyondTheValueTheViewHolds)
{
    Fixture fx;
    TableDef posten;
    posten.name = "Posten";
    posten.fields = {schema::F("Gruppe", TFieldType::ftInteger), schema::F("Nr", TFieldType::ftInteger),
                     schema::F("Wert", TFieldType::ftInteger), schema::F("Text", TFieldType::ftString, 10)};
    posten.primaryKey = {"Gruppe", "Nr"};
    posten.indexes = {IndexDef{"Gruppen", {"Gruppe", "Wert"}, false, false, true},
                      IndexDef{"Absteigend", {"Gruppe", "Wert"}, false, true, true},
                      IndexDef{"Werte", {"Wert", "Text"}, false, false, true}};
    TableDef gruppen;
    gruppen.name = "Gruppen";
    gruppen.fields = {schema::F("Nr", TFieldType::ftInteger)};
    gruppen.primaryKey = {"Nr"};
    fx.db->CreateTable(posten);
    fx.db->CreateTable(gruppen);
    struct Row {
        int gruppe, nr;
        QVariant wert, text; // null or a value; many equal
    };
    QList<Row> rows;
    constexpr int kPerGroup = 150;
    fx.db->StartTransaction();
    for (int g = 1; g <= 3; ++g) {
        fx.db->ExecSQL("insert into Gruppen (Nr) values (:g)", {{"g", g}});
        // inserted in this order: equal keys follow it
        for (int n = 1; n <= kPerGroup; ++n) {
            const Row r{g, n, n % 7 == 0 ? QVariant() : QVariant(n % 5),
                        n % 11 == 0 ? QVariant() : QVariant(QStringLiteral("T%1").arg(n * 37 % 50))};
            rows << r;
            fx.db->ExecSQL("insert into Posten (Gruppe, Nr, Wert, Text) values (:g, :n, :w, :t)",
                           {{"g", g}, {"n", n}, {"w", r.wert}, {"t", r.text}});
        }
    }
    fx.db->Commit();
    // NULL first, then by value
    const auto less = [](const QVariant& a, const QVariant& b) {
        if (a.isNull() || b.isNull()) return a.isNull() && !b.isNull();
        return a.typeId() == QMetaType::QString ? a.toString() < b.toString() : a.toInt() < b.toInt();
    };
    using Key = std::function<QVariantList(const Row&)>;
    const Key byGroup = [](const Row& r) { return QVariantList{r.gruppe}; };
    const Key byGroupValue = [](const Row& r) { return QVariantList{r.gruppe, r.wert}; };
    const Key byValueText = [](const Row& r) { return QVariantList{r.wert, r.text}; };
    TTable master;
    master.SetDatabaseName("dbHotel");
    master.SetTableName("Gruppen");
    master.Open();
    ASSERT_TRUE(master.FindKey({2}));
    TDataSource link;
    link.SetDataSet(&master);
    const struct Case {
        const char* what;
        std::function<void(TTable&)> view;
        std::function<bool(const Row&)> holds;
        Key key;
        bool descending; // the index's order, equal keys by their insertion backward too
        // queries of the walk at most: the first window, then one query for each level of the
        // order that can hold rows, for every further window and the one that finds the end
        int forwardQueries, backwardQueries;
    } cases[] = {
        {"master link on the one order field",
         [&](TTable& t) { t.SetIndexFieldNames("Gruppe"); t.SetMasterSource(&link); t.SetMasterFields("Nr"); },
         [](const Row& r) { return r.gruppe == 2; }, byGroup, false, 6, 6},
        {"range of equal ends on the first of two fields", [](TTable& t) { t.SetIndexName("Gruppen"); t.SetRange({1}, {1}); },
         [](const Row& r) { return r.gruppe == 1; }, byGroupValue, false, 11, 11},
        {"master link on the first of two fields",
         [&](TTable& t) { t.SetIndexName("Gruppen"); t.SetMasterSource(&link); t.SetMasterFields("Nr"); },
         [](const Row& r) { return r.gruppe == 2; }, byGroupValue, false, 11, 11},
        {"descending index, range of equal ends", [](TTable& t) { t.SetIndexName("Absteigend"); t.SetRange({3}, {3}); },
         [](const Row& r) { return r.gruppe == 3; }, byGroupValue, true, 11, 11},
        {"range of empty ends", [](TTable& t) { t.SetIndexName("Werte"); t.SetRange({QVariant()}, {QVariant()}); },
         [](const Row& r) { return r.wert.isNull(); }, byValueText, false, 5, 5},
        {"range of equal ends on both fields", [](TTable& t) { t.SetIndexName("Werte"); t.SetRange({1, "T12"}, {1, "T12"}); },
         [](const Row& r) { return r.wert == QVariant(1) && r.text == QVariant("T12"); }, byValueText, false, 2, 2},
        {"range of differing ends", [](TTable& t) { t.SetIndexName("Werte"); t.SetRange({1}, {3}); },
         [](const Row& r) { return !r.wert.isNull() && r.wert.toInt() >= 1 && r.wert.toInt() <= 3; }, byValueText, false, 21, 24},
        {"the whole table", [](TTable& t) { t.SetIndexName("Werte"); }, [](const Row&) { return true; }, byValueText, false, 38, 40},
    };
    SqlEngine* e = fx.db->Engine();
    for (const Case& c : cases) {
        QList<int> order; // indexes into rows, in insertion order
        for (int i = 0; i < rows.size(); ++i)
            if (c.holds(rows.at(i))) order << i;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const QVariantList ka = c.key(rows.at(a)), kb = c.key(rows.at(b));
            for (int k = 0; k < ka.size(); ++k) {
                if (less(ka.at(k), kb.at(k))) return true;
                if (less(kb.at(k), ka.at(k))) return false;
            }
            return false;
        });
        if (c.descending) std::reverse(order.begin(), order.end());
        QStringList want;
        for (int i : order) want << QStringLiteral("%1/%2").arg(rows.at(i).gruppe).arg(rows.at(i).nr);
        QStringList backward = want;
        std::reverse(backward.begin(), backward.end());
        for (const bool forward : {true, false}) {
            auto t = fx.Table("Posten", false);
            c.view(*t);
            t->Open();
            const qint64 before = e->StatementsUsed();
            QStringList got;
            const auto name = [&] { return t->FieldByName("Gruppe")->AsString() + "/" + t->FieldByName("Nr")->AsString(); };
            if (forward)
                for (t->First(); !t->Eof(); t->Next()) got << name();
            else
                for (t->Last(); !t->Bof(); t->Prior()) got << name();
            const qint64 used = e->StatementsUsed() - before;
            EXPECT_EQ(got, forward ? want : backward) << c.what << (forward ? ", forward" : ", backward");
            // a window of 32 rows each, and the one that finds the end
            EXPECT_LE(used, forward ? c.forwardQueries : c.backwardQueries) << c.what << (forward ? ", forward" : ", backward");
        }
    }
}
