/*
 * Tests the hotel settings kept in the FIRMA record: the default record made on first opening, the
 * copy of the record into the global HotelSettings and the currency format, and the rewrite of the
 * Netto flags in five tables when Nettopreise changes. SeedNettoRows fills rooms, standard and
 * extra services and their booked rows with known flags, flags reads them back through the
 * module's database, and expectedAfterSwitch works out what a switch must leave. The rewrite runs
 * through SaveHotelData or SetNettoFlags. The failure tests lock a row from a SecondWorkstation or
 * add a row that cannot be posted, then check that every flag, the stored record and the
 * transaction state are as they were.
 */
#include "FirmaFixture.h"

#include "Exceptions.h"
#include "NumKreisFixture.h"

namespace {

// Rooms, services and booked services with mixed "Netto" flags; the booked
// services 1 and 3 are billed (3 also without a billing date), 2 and 4 are not.
void SeedNettoRows(TDatabase& db)
{
    // Rooms 1 to 3 get Netto 0, 1 and 0, so room 2 already differs from the others.
    for (int n : {1, 2, 3})
        db.ExecSQL("insert into \"ZIMMER\" (\"Nummer\", \"Typ\", \"Abrechnungsart\", \"Netto\") values (:n, :t, 1, :netto)",
                   {{"n", n}, {"t", "EZ"}, {"netto", n == 2 ? 1 : 0}});
    for (int n : {1, 2})
        db.ExecSQL("insert into \"Stdleist\" (\"Nummer\", \"Bezeichnung\", \"Abrechnungsart\", \"Netto\") values (:n, :b, 1, :netto)",
                   {{"n", n}, {"b", QString("Frühstück %1").arg(n)}, {"netto", 0}});
    for (int n : {1, 2})
        db.ExecSQL("insert into \"Zusleist\" (\"Nummer\", \"Typ\", \"Abrechnungsart\", \"Netto\") values (:n, :t, 3, :netto)",
                   {{"n", n}, {"t", "GETR"}, {"netto", 0}});
    // An empty QVariant, bound as Abgerechnet of booked row 4 to leave the billed flag empty.
    const QVariant noFlag;
    const struct {
        int nummer;
        QVariant abgerechnet;
    } booked[] = {{1, 1}, {2, 0}, {3, 1}, {4, noFlag}};
    for (const auto& b : booked) {
        // Each booked row starts with Netto 0, and both booked tables get the same four rows.
        db.ExecSQL("insert into \"LstStd\" (\"Nummer\", \"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Datum/Zeit\", "
                   "\"Std-Leistung-Nr.\", \"Anzahl\", \"Abgerechnet\", \"Netto\") "
                   "values (:n, 1, 1, 1, :d, 1, 1, :a, 0)",
                   {{"n", b.nummer}, {"d", "2012-05-10T08:00:00.000"}, {"a", b.abgerechnet}});
        db.ExecSQL("insert into \"LstZus\" (\"Nummer\", \"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Datum/Zeit\", "
                   "\"Zus-Leistung-Nr.\", \"Anzahl\", \"Abgerechnet\", \"Netto\") "
                   "values (:n, 1, 1, 1, :d, 1, 1, :a, 0)",
                   {{"n", b.nummer}, {"d", "2012-05-10T08:00:00.000"}, {"a", b.abgerechnet}});
    }
}

using NettoFlags = QMap<QString, QList<bool>>;

// The flags as SeedNettoRows writes them.
const NettoFlags kSeededFlags = {
    {"ZIMMER", {false, true, false}},
    {"Stdleist", {false, false}},
    {"Zusleist", {false, false}},
    {"LstStd", {false, false, false, false}},
    {"LstZus", {false, false, false, false}},
};

} // namespace

// Adds a flag reader, the expected result of a switch and a way to put a new Nettopreise into an
// edited FIRMA record.
class HotelSettingsTest : public FirmaFixture {
public:
    // "Netto" of every row of the five tables, as the flags read (null = false).
    QMap<QString, QList<bool>> flags(TDM* dm)
    {
        QMap<QString, QList<bool>> result;
        for (const char* table : {"ZIMMER", "Stdleist", "Zusleist", "LstStd", "LstZus"}) {
            // column is keyed by Nummer, so each list is in ascending Nummer order and index 1
            // means row 2.
            const QMap<int, QVariant> values = column(dm, table, "Netto");
            QList<bool> list;
            for (const QVariant& v : values)
                list << (v.isValid() && !v.isNull() && v.toInt() != 0);
            result.insert(table, list);
        }
        return result;
    }

    // Catalogue tables take the new value in every row; in the booked tables only indexes 1 and 3
    // (rows 2 and 4, the unbilled ones) change. From kSeededFlags with netto true, LstStd becomes
    // false, true, false, true.
    static QMap<QString, QList<bool>> expectedAfterSwitch(bool netto, const QMap<QString, QList<bool>>& before)
    {
        QMap<QString, QList<bool>> result = before;
        for (const char* table : {"ZIMMER", "Stdleist", "Zusleist"})
            for (bool& b : result[table])
                b = netto;
        for (const char* table : {"LstStd", "LstZus"}) {
            result[table][1] = netto; // unbilled
            result[table][3] = netto; // billed flag empty: unbilled
        }
        return result;
    }

    // Leaves tbFirma in edit state with the new value not yet posted; SaveHotelData or
    // SetNettoFlags then work on this pending edit.
    static void setNettopreise(TDM* dm, bool netto)
    {
        dm->tbFirma->First();
        dm->tbFirma->Edit();
        dm->tbFirma->FieldByName("Nettopreise")->SetAsBoolean(netto);
    }
};

// Opening an empty FIRMA table makes one record with fixed defaults and copies them into
// HotelSettings; WaehrungKZ takes the CurrencyString in force before the opening.
TEST_F(HotelSettingsTest, FirstOpeningMakesTheDefaultRecord)
{
    FormatSettings().CurrencyString = "€";
    TDM* dm = openDM();
    ASSERT_TRUE(dm->IsOpen);
    TTable* firma = dm->tbFirma;
    ASSERT_EQ(firma->RecordCount(), 1);
    firma->First();
    EXPECT_EQ(firma->FieldByName("Name1")->AsString(), "Bitte Hotelnamen eintragen.");
    EXPECT_EQ(dm->HotelName(), "Bitte Hotelnamen eintragen.");
    EXPECT_EQ(firma->FieldByName("Land")->AsString(), "DE");
    EXPECT_TRUE(SameDateTime(firma->FieldByName("CheckInZeit")->AsDateTime(), EncodeTime(11, 0, 0, 0)));
    EXPECT_TRUE(SameDateTime(firma->FieldByName("CheckOutZeit")->AsDateTime(), EncodeTime(10, 0, 0, 0)));
    EXPECT_TRUE(firma->FieldByName("Preisangleichung")->AsBoolean());
    EXPECT_EQ(firma->FieldByName("VorgabeStKZ")->AsInteger(), 1);
    EXPECT_EQ(firma->FieldByName("VorgabeStKZLogis")->AsInteger(), 2);
    EXPECT_FALSE(firma->FieldByName("Nettopreise")->IsNull());
    EXPECT_FALSE(firma->FieldByName("Nettopreise")->AsBoolean());
    EXPECT_EQ(firma->FieldByName("WaehrungKZ")->AsString(), "€");
    for (const char* empty : {"Name2", "Strasse", "Saison1 von", "Saison2 bis", "ZweitWKZ", "ZweitWKurs", "Druckname1",
                              "Rabatt", "Kurtaxe normal", "Bank1_IBAN"})
        EXPECT_TRUE(firma->FieldByName(empty)->IsNull()) << empty;

    EXPECT_EQ(HotelSettings.Land, "DE");
    EXPECT_TRUE(SameDateTime(HotelSettings.CheckInZeit, EncodeTime(11, 0, 0, 0)));
    EXPECT_TRUE(SameDateTime(HotelSettings.CheckOutZeit, EncodeTime(10, 0, 0, 0)));
    EXPECT_TRUE(HotelSettings.Preisangleichung);
    EXPECT_FALSE(HotelSettings.NettoPreise);
    EXPECT_EQ(HotelSettings.VorgabeStKZ, 1);
    EXPECT_EQ(HotelSettings.VorgabeStKZLogis, 2);
    EXPECT_EQ(HotelSettings.WaehrungKZ, "€");
    // Null dates and rates come through as 0.
    EXPECT_EQ(HotelSettings.Saison1Von, 0.0);
    EXPECT_EQ(HotelSettings.ZweitWKurs, 0.0);

    // A second opening finds the record and adds none.
    dm->CloseDatabase();
    // Reopening finds the existing record, so the count stays 1.
    ASSERT_TRUE(dm->OpenDatabase());
    EXPECT_EQ(dm->tbFirma->RecordCount(), 1);
}

TEST_F(HotelSettingsTest, RecordIsCopiedAndItsCurrencyFormatsMoney)
{
    struct Case {
        const char* name;
        QVariant waehrung;
        QString money; // Format("%m", 1234.5)
    } cases[] = {
        {"own symbol", "CHF", "1.234,50 CHF"},
        {"no symbol", QVariant(), "1.234,50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset between cases so no value carries over from the previous case.
        HotelSettings = THotelSettings();
        TDM* dm = openDM([&](TDatabase& db) {
            db.ExecSQL("insert into \"FIRMA\" (\"Name1\", \"Land\", \"Saison1 von\", \"Saison1 bis\", \"Saison2 von\", "
                       "\"Saison2 bis\", \"CheckInZeit\", \"CheckOutZeit\", \"Nettopreise\", \"Preisangleichung\", "
                       "\"VorgabeStKZ\", \"VorgabeStKZLogis\", \"WaehrungKZ\", \"ZweitWKZ\", \"ZweitWKurs\", "
                       "\"Druckname1\", \"Druckname2\") values (:name, :land, :s1v, :s1b, :s2v, :s2b, :in, :out, 1, 0, "
                       "3, 4, :wkz, :zwkz, 1.95583, :d1, :d2)",
                       {{"name", "Hotel Linde"}, {"land", "AT"}, {"s1v", "2010-06-01"}, {"s1b", "2010-08-31"},
                        {"s2v", "2010-12-20"}, {"s2b", "2011-01-06"}, {"in", "14:00:00.000"}, {"out", "10:30:00.000"},
                        {"wkz", c.waehrung}, {"zwkz", "DM"}, {"d1", "Hotel Linde"}, {"d2", "Bad Tölz"}});
        });
        ASSERT_TRUE(dm->IsOpen);
        EXPECT_EQ(dm->tbFirma->RecordCount(), 1);
        EXPECT_TRUE(SameDateTime(HotelSettings.Saison1Von, EncodeDate(2010, 6, 1)));
        EXPECT_TRUE(SameDateTime(HotelSettings.Saison1Bis, EncodeDate(2010, 8, 31)));
        EXPECT_TRUE(SameDateTime(HotelSettings.Saison2Von, EncodeDate(2010, 12, 20)));
        EXPECT_TRUE(SameDateTime(HotelSettings.Saison2Bis, EncodeDate(2011, 1, 6)));
        EXPECT_TRUE(SameDateTime(HotelSettings.CheckInZeit, EncodeTime(14, 0, 0, 0)));
        EXPECT_TRUE(SameDateTime(HotelSettings.CheckOutZeit, EncodeTime(10, 30, 0, 0)));
        EXPECT_TRUE(HotelSettings.NettoPreise);
        EXPECT_FALSE(HotelSettings.Preisangleichung);
        EXPECT_EQ(HotelSettings.VorgabeStKZ, 3);
        EXPECT_EQ(HotelSettings.VorgabeStKZLogis, 4);
        EXPECT_EQ(HotelSettings.WaehrungKZ, c.waehrung.toString());
        EXPECT_EQ(HotelSettings.ZweitWKZ, "DM");
        EXPECT_DOUBLE_EQ(HotelSettings.ZweitWKurs, 1.95583);
        EXPECT_EQ(HotelSettings.Land, "AT");
        EXPECT_EQ(HotelSettings.DruckName1, "Hotel Linde");
        EXPECT_EQ(HotelSettings.DruckName2, "Bad Tölz");
        EXPECT_EQ(FormatSettings().CurrencyString, c.waehrung.toString());
        EXPECT_EQ(Format("%m", {1234.5}).trimmed(), c.money);
        EXPECT_FALSE(Format("%m", {1234.5}).contains("€"));
    }
}

// Opening takes Nettopreise from the record but leaves every Netto flag as seeded, even when the
// value held before differs, and the same holds on a second opening.
TEST_F(HotelSettingsTest, OpeningNeverRewritesTheNetFlags)
{
    // The settings held before (another data directory) say the opposite of this one's record.
    struct Case {
        const char* name;
        bool heldBefore;
        int recordNetto;
    } cases[] = {{"gross before, net record", false, 1}, {"net before, gross record", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HotelSettings = THotelSettings();
        HotelSettings.NettoPreise = c.heldBefore;
        TDM* dm = openDM([&](TDatabase& db) {
            SeedNettoRows(db);
            db.ExecSQL("insert into \"FIRMA\" (\"Name1\", \"Nettopreise\") values (:n, :netto)",
                       {{"n", "Hotel Linde"}, {"netto", c.recordNetto}});
        });
        EXPECT_EQ(HotelSettings.NettoPreise, c.recordNetto != 0);
        EXPECT_EQ(flags(dm), kSeededFlags);
        dm->CloseDatabase();
        ASSERT_TRUE(dm->OpenDatabase());
        EXPECT_EQ(flags(dm), kSeededFlags);
    }
}

// Another workstation holds one row of one of the five tables: the rewrite stops there,
// and nothing of it stays, whichever table it is, the last one too.
TEST_F(HotelSettingsTest, RowHeldByAnotherWorkstationLeavesEveryFlagAsItWas)
{
    const struct {
        const char* table;
        // The row locked is the last one a switch to net changes (room 3, catalogue row 2, booked
        // row 4), so earlier rows are written before the lock is hit.
        int nummer; // the table's last row that the rewrite changes
    } tables[] = {{"ZIMMER.DB", 3}, {"Stdleist.DB", 2}, {"Zusleist.db", 2}, {"LstZus.DB", 4}, {"LstStd.DB", 4}};
    // Both paths are tried: the dialog's save and SetNettoFlags on its own.
    for (const bool throughSave : {true, false}) {
        for (const auto& c : tables) {
            SCOPED_TRACE(QString("%1, %2").arg(c.table, throughSave ? "save of the hotel data" : "rewrite alone").toStdString());
            HotelSettings = THotelSettings();
            TDM* dm = openDM(SeedNettoRows);
            ASSERT_EQ(flags(dm), kSeededFlags);
            // A second process on the same directory locks one row, answers "LOCKED", and frees it
            // on "release".
            SecondWorkstation other(CfgStatus->DatabaseDir);
            ASSERT_TRUE(other.Ready());
            ASSERT_EQ(other.Command(QString("lockrow %1 Nummer %2").arg(c.table).arg(c.nummer)), "LOCKED");

            const auto rewrite = [&] {
                if (throughSave)
                    SaveHotelData(dm);
                else
                    SetNettoFlags(dm, true);
            };
            // The switch is pending in tbFirma before the rewrite, so the save path has a change
            // to carry over.
            setNettopreise(dm, true);
            try {
                rewrite();
                ADD_FAILURE() << "rewritten although a row is held";
            } catch (const EDBEngineError& e) {
                EXPECT_EQ(e.ErrorCode(), DBIERR_LOCKED);
            }
            // After DBIERR_LOCKED no transaction is left open, no flag changed, and both
            // HotelSettings and the stored Nettopreise are still false.
            EXPECT_FALSE(dm->DB->InTransaction());
            EXPECT_EQ(flags(dm), kSeededFlags);
            EXPECT_FALSE(HotelSettings.NettoPreise);
            TQuery stored;
            stored.SetDatabase(dm->DB.get());
            stored.SQL().Add("select \"Nettopreise\" from \"FIRMA\"");
            stored.Open();
            EXPECT_FALSE(stored.Fields(0)->AsBoolean());
            stored.Close();

            // Once the row is free the same rewrite goes through.
            ASSERT_EQ(other.Command("release"), "DONE");
            // With the edit still pending, the same call now switches the flags.
            rewrite();
            EXPECT_EQ(flags(dm), expectedAfterSwitch(true, kSeededFlags));
        }
    }
}

// Saving an unchanged Nettopreise rewrites nothing; a change rewrites the flags as
// expectedAfterSwitch says, posts tbFirma and shows at once in tbZimmer; switching back rewrites
// the same rows again.
TEST_F(HotelSettingsTest, SwitchingNetAndGrossRewritesCatalogueAndUnbilledServices)
{
    TDM* dm = openDM(SeedNettoRows);
    const auto original = flags(dm);
    EXPECT_EQ(original["ZIMMER"], QList<bool>({false, true, false}));

    // Saved without a change: nothing is rewritten.
    setNettopreise(dm, false);
    SaveHotelData(dm);
    EXPECT_EQ(flags(dm), original);

    setNettopreise(dm, true);
    SaveHotelData(dm);
    EXPECT_TRUE(HotelSettings.NettoPreise);
    EXPECT_EQ(dm->tbFirma->State(), dsBrowse);
    const auto net = flags(dm);
    EXPECT_EQ(net, expectedAfterSwitch(true, original));
    // The shared tables show it at once.
    ASSERT_TRUE(dm->tbZimmer->Locate("Nummer", 1));
    EXPECT_TRUE(dm->tbZimmer->FieldByName("Netto")->AsBoolean());

    // Loading again without a change rewrites nothing, even with propagation.
    LoadHotelSettings(dm, true);
    EXPECT_EQ(flags(dm), net);

    setNettopreise(dm, false);
    SaveHotelData(dm);
    EXPECT_FALSE(HotelSettings.NettoPreise);
    // Going back to gross sets the catalogue all false and booked rows 2 and 4 false, while billed
    // rows 1 and 3 keep what they had.
    EXPECT_EQ(flags(dm), expectedAfterSwitch(false, net));
}

// Extra service 9 with category "XXX" cannot be posted, so the rewrite fails with
// DBIERR_FOREIGNKEYERR, and everything written before it must be undone.
TEST_F(HotelSettingsTest, FailureInTheMiddleOfTheRewriteRollsEverythingBack)
{
    // A service whose category is missing from "LEISTTYP" cannot be posted: the rewrite
    // fails after the rooms and standard services were already done.
    const auto seedBroken = [](TDatabase& db) {
        SeedNettoRows(db);
        db.ExecSQL("insert into \"Zusleist\" (\"Nummer\", \"Typ\", \"Abrechnungsart\", \"Netto\") values (9, :t, 3, 0)",
                   {{"t", "XXX"}});
    };
    struct Case {
        const char* name;
        bool throughSave; // the dialog's save, or the rewrite on its own
    } cases[] = {{"save of the hotel data", true}, {"rewrite alone", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HotelSettings = THotelSettings();
        TDM* dm = openDM(seedBroken);
        const auto before = flags(dm);
        if (c.throughSave) {
            setNettopreise(dm, true);
            // A second, unrelated edit shows that the failed save leaves the whole record
            // unposted, not only the flag.
            dm->tbFirma->FieldByName("Name2")->SetAsString("am See");
            try {
                SaveHotelData(dm);
                FAIL() << "no error";
            } catch (const EDBEngineError& e) {
                EXPECT_EQ(e.ErrorCode(), DBIERR_FOREIGNKEYERR);
            }
            // Nothing stays written, the hotel record included; what the user entered is still there.
            EXPECT_FALSE(HotelSettings.NettoPreise);
            // The record stays in edit state with the user's values, while the stored row keeps
            // Nettopreise false and Name2 null.
            EXPECT_EQ(dm->tbFirma->State(), dsEdit);
            EXPECT_TRUE(dm->tbFirma->FieldByName("Nettopreise")->AsBoolean());
            EXPECT_EQ(dm->tbFirma->FieldByName("Name2")->AsString(), "am See");
            TQuery q;
            q.SetDatabase(dm->DB.get());
            q.SQL().Add("select \"Nettopreise\", \"Name2\" from \"FIRMA\"");
            q.Open();
            EXPECT_FALSE(q.Fields(0)->AsBoolean());
            EXPECT_TRUE(q.Fields(1)->IsNull());
        } else {
            EXPECT_THROW(SetNettoFlags(dm, true), EDBEngineError);
        }
        EXPECT_FALSE(dm->DB->InTransaction());
        EXPECT_EQ(flags(dm), before);

        // Once the row is mended the same save goes through.
        dm->DB->ExecSQL("update \"Zusleist\" set \"Typ\"=:t where \"Nummer\"=9", {{"t", "SONST"}});
        if (c.throughSave) {
            SaveHotelData(dm);
            EXPECT_TRUE(HotelSettings.NettoPreise);
        } else {
            SetNettoFlags(dm, true);
        }
        // before has three Zusleist entries including row 9; expectedAfterSwitch sets every
        // catalogue entry, so row 9 is expected true as well.
        auto expected = expectedAfterSwitch(true, before);
        EXPECT_EQ(flags(dm), expected);
    }
}
