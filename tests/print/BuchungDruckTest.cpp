// The booking confirmation of a booking with two rooms: its rows per room and service
// with their VAT, the address and totals of the header, the report "Buchungsbestätigung"
// from the shipped template written as PDF, and a room that no longer exists.
#include "BuchungDruck.h"
#include "DBTables.h"
#include "DMBuchungen.h"
#include "PrintedReport.h"

namespace {

// Fixture that swaps in the booking and print data modules and captures the report dialog, so each
// case can check what the booking print prepares and prints without a window appearing.
class BuchungDruckTest : public PrintedReportFixture {
protected:
    void SetUp() override
    {
        PrintedReportFixture::SetUp();
        // The factory list and the dialog hook are process-wide; saving them here lets TearDown
        // put them back, so later suites see the program's own wiring again.
        m_savedFactories = TDM::DataModuleFactories();
        // openDM creates the booking module from this list (its flag is true); the print module is
        // only built on demand, owned by the given object.
        TDM::DataModuleFactories() = {{QStringLiteral("DMBuchung"), CreateDMBuchung, true},
                                      {QStringLiteral("DMDruck"), [](QObject* owner) -> QObject* { return new TDMDruck(owner); }, false}};
        m_savedDialog = TDMDruck::ShowReportDialog();
        // Stands in for the report dialog. It counts calls, keeps the report type and copies the
        // rows at call time, because the rows are emptied once printing ends. m_inspect runs
        // before the template is loaded and printed, while the print object still holds its rows.
        TDMDruck::ShowReportDialog() = [this](const QString& type, const QString&, const QString&, const QString&, ReportJob& LL) {
            ++m_shown;
            m_type = type;
            m_rows = DMBuchung->DruckPositionen;
            if (m_inspect)
                m_inspect();
            LL.load(standardTemplate(type));
            m_printed = print(LL, QStringLiteral("Buchungsbestaetigung"));
        };
        // Seeds three rooms, two customers and one standard and one extra service, each service
        // numbered 1 as addLeistung expects. Room 101 has 10 per person on top of 80; 102 is
        // marked net and has its own invoice text; 104 has neither.
        ASSERT_TRUE(openDM([](TDatabase& db) {
            seedHotel(db);
            db.ExecSQL("insert into \"ZIMMER.DB\" (\"Nummer\", \"Typ\", \"Personen\", \"Aktiv\", \"Normalpreis\", "
                       "\"Normalpreis p.P.\", \"Abrechnungsart\", \"StKz\", \"Netto\", \"Rechnungstext\") values "
                       "(101, 'DZ', 3, 1, 80, 10, 1, 2, 0, ''), (102, 'EZ', 1, 1, 60, 0, 1, 2, 1, 'Einzelzimmer Seeblick'), "
                       "(104, 'EZ', 1, 1, 50, 0, 1, 2, 0, '')");
            // Customer 1 has a full address with a foreign country code; customer 2 has only a
            // surname, for the empty-lines case.
            db.ExecSQL("insert into \"KUNDE.DB\" (\"Nummer\", \"Anrede\", \"Vorname\", \"Name\", \"Strasse\", \"Hausnr.\", "
                       "\"Plz.\", \"Ort\", \"Land\") values (1, 'FR', 'Anna', 'Albers', 'Lindenweg', '7', '79098', "
                       "'Freiburg', 'AT'), (2, NULL, NULL, 'Brandt', NULL, NULL, NULL, NULL, NULL)");
            db.ExecSQL("insert into \"Stdleist.DB\" (\"Nummer\", \"Bezeichnung\") values (1, 'Frühstück')");
            db.ExecSQL("insert into \"Zusleist.DB\" (\"Nummer\", \"Typ\", \"Bezeichnung\") values (1, 'SONST', 'Minibar')");
        })) << "data directory";
        // DMBuchung is the module openDM created; every helper below works through B.
        ASSERT_NE(DMBuchung, nullptr);
        B = DMBuchung;
    }

    void TearDown() override
    {
        // The dialog hook is restored first; the factories go back only after the base TearDown
        // has run.
        TDMDruck::ShowReportDialog() = m_savedDialog;
        B = nullptr;
        PrintedReportFixture::TearDown();
        TDM::DataModuleFactories() = m_savedFactories;
    }

    // Builds the given hour on the given day of one fixed month, so stays and service times
    // compare as exact TDateTime values.
    static TDateTime At(int day, int hour) { return EncodeDateTime(2026, 5, day, hour, 0, 0, 0); }

    // Posts a booking for the given customer with a fixed reservation date and returns the number
    // read back after Post. It stays the current tbBuchung record, which addBelegung reads.
    int newBuchung(int kndNr)
    {
        B->tbBuchung->Insert();
        B->tbBuchung->FieldByName("Knd-Nr.")->SetAsInteger(kndNr);
        B->tbBuchung->FieldByName("Reserv.-Datum")->SetAsDateTime(EncodeDate(2026, 4, 2));
        B->tbBuchung->Post();
        return B->tbBuchung->FieldByName("Nummer")->AsInteger();
    }

    // Adds a stay in one room to the current booking. Customer and booking number come from
    // tbBuchung's current record, so newBuchung must run first. After Post the new stay is the
    // current tbBelegung record that fillKey copies from.
    void addBelegung(int zimmerNr, TDateTime von, TDateTime bis, int personen)
    {
        B->tbBelegung->Insert();
        for (const char* key : {"Knd-Nr."})
            B->tbBelegung->FieldByName(key)->SetValue(B->tbBuchung->FieldByName(key)->Value());
        B->tbBelegung->FieldByName("Buch-Nr.")->SetValue(B->tbBuchung->FieldByName("Nummer")->Value());
        B->tbBelegung->FieldByName("Zimmer-Nr.")->SetAsInteger(zimmerNr);
        B->tbBelegung->FieldByName("Belegt von")->SetAsDateTime(von);
        B->tbBelegung->FieldByName("Belegt bis")->SetAsDateTime(bis);
        B->tbBelegung->FieldByName("Personenzahl")->SetAsInteger(personen);
        B->tbBelegung->Post();
    }

    // Copies the three-part key of the current stay, so a guest or service always belongs to
    // whichever room was added last.
    void fillKey(TDataSet* ds)
    {
        for (const char* key : {"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr."})
            ds->FieldByName(key)->SetValue(B->tbBelegung->FieldByName(key)->Value());
    }

    // A null salutation or first name leaves that field unset, which gives a guest listed by
    // surname alone.
    void addGast(const char* anrede, const char* vorname, const char* name)
    {
        B->tbWohnt->Insert();
        fillKey(B->tbWohnt);
        if (anrede)
            B->tbWohnt->FieldByName("Anrede")->SetAsString(anrede);
        if (vorname)
            B->tbWohnt->FieldByName("Vorname")->SetAsString(vorname);
        B->tbWohnt->FieldByName("Name")->SetAsString(name);
        B->tbWohnt->Post();
    }

    // Books a standard or extra service on the current stay at a fixed time. Both kinds use number
    // 1, the only record seeded in each service table; stKz picks the tax code and netto says
    // whether summe is a net amount.
    void addLeistung(bool standard, const char* text, int anzahl, double summe, int stKz, bool netto)
    {
        TTable* lst = standard ? B->tbLstStd : B->tbLstZus;
        lst->Insert();
        fillKey(lst);
        lst->FieldByName("Datum/Zeit")->SetAsDateTime(At(11, 8));
        lst->FieldByName(standard ? "Std-Leistung-Nr." : "Zus-Leistung-Nr.")->SetAsInteger(1);
        lst->FieldByName("Anzahl")->SetAsInteger(anzahl);
        lst->FieldByName("Summe")->SetAsFloat(summe);
        lst->FieldByName("Bezeichnung")->SetAsString(text);
        lst->FieldByName("StKZ")->SetAsInteger(stKz);
        lst->FieldByName("Netto")->SetAsBoolean(netto);
        lst->Post();
    }

    // Room 101 for three nights with two persons and two guests, breakfast and the
    // minibar booked on it; room 102 (net prices) for one night without persons.
    int twoRooms()
    {
        const int nr = newBuchung(1);
        // Three nights in room 101. Its guests and services must be added now, before the next
        // addBelegung moves the current stay.
        addBelegung(101, At(10, 14), At(13, 10), 2);
        addGast("FR", "Anna", "Albers");
        addGast(nullptr, nullptr, "Bode");
        addLeistung(true, "Frühstück", 2, 24.0, 2, false);
        addLeistung(false, "Minibar", 1, 8.5, 1, false);
        // One night in room 102 with no guests and no services.
        addBelegung(102, At(10, 15), At(11, 11), 0);
        // Leaves the cursor on the first stay rather than on the last one added.
        B->tbBelegung->First();
        return nr;
    }

    // The booking module under test; set in SetUp and cleared in TearDown.
    TDMBuchung* B = nullptr;
    // Number of times the report dialog hook ran.
    int m_shown = 0;
    QString m_type;
    // Rows copied at the moment the dialog hook ran, before printing empties them.
    QList<QVariantMap> m_rows;
    // Optional action the dialog hook runs before printing, while the print object is still
    // filled.
    std::function<void()> m_inspect;
    // Result of printing the loaded template, with its text and page count.
    Printed m_printed;

private:
    // Factories and dialog hook in force before SetUp, put back in TearDown.
    QList<TDataModuleFactory> m_savedFactories;
    TDMDruck::ShowReportDialogFunction m_savedDialog;
};

TEST_F(BuchungDruckTest, RowsPerRoomThenItsServicesWithTheirTax)
{
    // PrepareBuchungDruck fills B->DruckPositionen and opens the header query quDruckBuchung;
    // CloseBuchungDruck undoes both.
    TBuchungDruck druck(B);
    const int nr = twoRooms();
    ASSERT_TRUE(druck.PrepareBuchungDruck());
    const QList<QVariantMap>& rows = B->DruckPositionen;

    // each amount and its tax to the cent, as the invoice counts them
    const struct {
        // Gross rows are split at 7 % for code 2 and 19 % for code 1: 300 / 1.07 = 280.37 net and
        // 19.63 tax; 24 / 1.07 = 22.43 and 1.57; 8.50 / 1.19 = 7.14 and 1.36. Room 102 is net, so
        // 60 × 1.07 = 64.20 gross. Room 101's 300 matches three nights at 80 plus 10 for each of
        // two persons.
        int posArt, zimmer, leistung, anzahl, personen;
        const char* text;
        bool netto;
        int stKz;
        double summe, nettoBetrag, bruttoBetrag, stBetrag;
        // Guests are joined by CRLF, the salutation code is written out as a word, and only the
        // room row carries them.
        const char* gaeste;
    } expected[] = {
        {0, 101, 0, 3, 2, "Zimmer 101 (DZ) / 2 Pers.", false, 2, 300.0, 280.37, 300.0, 19.63, "Frau Anna Albers\r\nBode"},
        {1, 101, 1, 2, 0, "Frühstück", false, 2, 24.0, 22.43, 24.0, 1.57, ""},
        {2, 101, 1, 1, 0, "Minibar", false, 1, 8.5, 7.14, 8.5, 1.36, ""},
        {0, 102, 0, 1, 0, "Einzelzimmer Seeblick", true, 2, 60.0, 60.0, 64.2, 4.2, ""},
    };
    // The order matters: each room row is followed by its own services before the next room
    // begins.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const QVariantMap& r = rows[i];
        const auto& e = expected[i];
        EXPECT_EQ(r["Buch-Nr."].toInt(), nr);
        EXPECT_EQ(r["Knd-Nr."].toInt(), 1);
        EXPECT_EQ(r["Pos-Art"].toInt(), e.posArt);
        EXPECT_EQ(r["Zimmer-Nr."].toInt(), e.zimmer);
        EXPECT_EQ(r["Leistung-Nr."].toInt(), e.leistung);
        EXPECT_EQ(r["Anzahl"].toInt(), e.anzahl);
        EXPECT_EQ(r["Personenzahl"].toInt(), e.personen);
        EXPECT_EQ(r["Text"].toString(), QString::fromUtf8(e.text));
        EXPECT_EQ(r["Netto"].toBool(), e.netto);
        EXPECT_EQ(r["StKZ"].toInt(), e.stKz);
        // The rate follows the code: 1 gives 19, any other code here 7.
        EXPECT_DOUBLE_EQ(r["StSatz"].toDouble(), e.stKz == 1 ? 19.0 : 7.0);
        EXPECT_NEAR(r["Summe"].toDouble(), e.summe, 1e-9);
        EXPECT_NEAR(r["NettoBetrag"].toDouble(), e.nettoBetrag, 1e-9);
        EXPECT_NEAR(r["BruttoBetrag"].toDouble(), e.bruttoBetrag, 1e-9);
        EXPECT_NEAR(r["StBetrag"].toDouble(), e.stBetrag, 1e-9);
        EXPECT_EQ(r["Gast_Liste"].toString(), QString::fromUtf8(e.gaeste));
        // The linear form is the same guest list joined by "; " instead of line breaks.
        EXPECT_EQ(r["Gast_Liste_Linear"].toString(), QString::fromUtf8(e.gaeste).replace("\r\n", "; "));
    }
    // A room row dates from the booking, a service row from its own time.
    EXPECT_DOUBLE_EQ(rows[0]["Datum"].toDouble(), EncodeDate(2026, 4, 2));
    // A room row runs from arrival to departure of the stay.
    EXPECT_DOUBLE_EQ(rows[0]["DatumVon"].toDouble(), At(10, 14));
    EXPECT_DOUBLE_EQ(rows[0]["DatumBis"].toDouble(), At(13, 10));
    // A service row starts at the time the service was booked.
    EXPECT_DOUBLE_EQ(rows[1]["DatumVon"].toDouble(), At(11, 8));

    // The header: the customer's address and the totals over every row.
    TQuery* kopf = druck.quDruckBuchung;
    ASSERT_TRUE(kopf->Active());
    const QStringList address = {"Frau", "Anna Albers", "", "", "Lindenweg 7", "79098 Freiburg", "Österreich"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(kopf->FieldByName(QString("AdressZeile%1").arg(i + 1))->AsString(), address[i]) << i + 1;
    // the net and VAT lines add up to the total
    EXPECT_NEAR(kopf->FieldByName("Summe-Brutto")->AsFloat(), 396.70, 1e-9);
    EXPECT_NEAR(kopf->FieldByName("Summe-Netto")->AsFloat(), 369.94, 1e-9);
    EXPECT_NEAR(kopf->FieldByName("Summe-MwSt")->AsFloat(), 26.76, 1e-9);
    EXPECT_NEAR(kopf->FieldByName("StSumme2")->AsFloat(), 25.40, 1e-9);
    EXPECT_NEAR(kopf->FieldByName("StSumme1")->AsFloat(), 1.36, 1e-9);
    EXPECT_DOUBLE_EQ(kopf->FieldByName("StSatz1")->AsFloat(), 19.0);
    EXPECT_DOUBLE_EQ(kopf->FieldByName("StSumme0")->AsFloat(), 0.0);

    // Closing empties the rows and shuts both queries, so the next run starts from nothing.
    druck.CloseBuchungDruck();
    EXPECT_TRUE(B->DruckPositionen.isEmpty());
    EXPECT_FALSE(kopf->Active());
    EXPECT_FALSE(druck.DruckPositionen->Active());
}

TEST_F(BuchungDruckTest, CustomerWithoutSalutationOrCountryLeavesThoseLinesEmpty)
{
    TBuchungDruck druck(B);
    newBuchung(2);
    // Room 104 has no invoice text and zero persons, so the text is number and type only, without
    // a person count.
    addBelegung(104, At(10, 14), At(12, 10), 0);
    ASSERT_TRUE(druck.PrepareBuchungDruck());
    ASSERT_EQ(B->DruckPositionen.size(), 1);
    EXPECT_EQ(B->DruckPositionen[0]["Text"].toString(), "Zimmer 104 (EZ)");
    QStringList lines;
    for (int i = 1; i <= 7; ++i)
        lines << druck.quDruckBuchung->FieldByName(QString("AdressZeile%1").arg(i))->AsString();
    // An absent salutation and country leave their lines empty rather than shifting the others, so
    // the surname stays on line two.
    EXPECT_EQ(lines, QStringList({"", "Brandt", "", "", "", "", ""}));
}

TEST_F(BuchungDruckTest, ConfirmationPrintedFromTheShippedTemplate)
{
    const int nr = twoRooms();
    // The planning board and the booking dialog print through the module's hook.
    const auto savedHook = TDMBuchung::BuchungDrucken;
    // PrintBuchung prints through this static hook. It is restored right after the call, before
    // any ASSERT could return early and leave it swapped.
    TDMBuchung::BuchungDrucken = PrintBuchungsbestaetigung;
    // The rows move while the report runs; the booking's own position does not.
    B->tbBelegung->Last();
    const int roomBefore = B->tbBelegung->FieldByName("Zimmer-Nr.")->AsInteger();
    const bool printed = B->PrintBuchung();
    TDMBuchung::BuchungDrucken = savedHook;

    ASSERT_TRUE(printed);
    // Exactly one dialog, the four rows of the first case, and the rows emptied once printing
    // ended.
    EXPECT_EQ(m_shown, 1);
    EXPECT_EQ(m_type, "Buchungsbestätigung");
    EXPECT_EQ(m_rows.size(), 4);
    EXPECT_TRUE(B->DruckPositionen.isEmpty());
    EXPECT_EQ(B->tbBelegung->FieldByName("Zimmer-Nr.")->AsInteger(), roomBefore);
    // PrintRecordIndex is expected back at 0 after the run.
    EXPECT_EQ(PrintRecordIndex, 0);
    EXPECT_EQ(m_printed.pages, 1);

    // simplified() collapses line breaks and runs of blanks, so the checks do not depend on the
    // template's layout.
    const QString text = m_printed.text.simplified();
    for (const QString& expected : {
             QStringLiteral("Hotel Linde"), QStringLiteral("Buchungsbestätigung"), QStringLiteral("Sehr geehrte Frau Albers,"),
             QStringLiteral("Frau"), QStringLiteral("Anna Albers"), QStringLiteral("Lindenweg 7"), QStringLiteral("79098 Freiburg"),
             QStringLiteral("Österreich"), QStringLiteral("Buchungs-Nr.: %1").arg(nr), QStringLiteral("Zimmer 101 (DZ) / 2 Pers."),
             QStringLiteral("Gäste: Frau Anna Albers; Bode"), QStringLiteral("10.05.2026 – 13.05.2026"),
             QStringLiteral("Einzelzimmer Seeblick"), QStringLiteral("Frühstück"), QStringLiteral("Minibar"),
             QStringLiteral("300,00 €"), QStringLiteral("64,20 €"), QStringLiteral("8,50 €"),
             QStringLiteral("Summe netto"), QStringLiteral("369,94 €"), QStringLiteral("MwSt 7 %"), QStringLiteral("25,40 €"),
             QStringLiteral("MwSt 19 %"), QStringLiteral("1,36 €"), QStringLiteral("Gesamtbetrag 396,70 €"),
             QStringLiteral("ab 15:00 Uhr"), QStringLiteral("IBAN DE02 6805 0101 0012 3456 78"), QStringLiteral("Seite 1 von 1")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << m_printed.text.toStdString();
}

TEST_F(BuchungDruckTest, MissingRoomIsNamedAndNothingPrinted)
{
    twoRooms();
    TBuchungDruck druck(B);
    // Another workstation removed room 102 meanwhile.
    TQuery remove;
    remove.SetDatabaseName("dbHotel");
    remove.SQL().SetText("delete from \"ZIMMER.DB\" where \"Nummer\" = 102");
    remove.ExecSQL();
    B->tbZimm->Refresh();

    // The error box is answered with Ok by script, so nothing blocks.
    testing_support::ScriptedMessages messages;
    messages.Answer(mrOk);
    // The run fails before any dialog: one error naming the room, no rows and neither query left
    // open.
    EXPECT_FALSE(druck.PrintBuchung());
    EXPECT_EQ(m_shown, 0);
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_EQ(messages.Shown()[0].type, mtError);
    EXPECT_TRUE(messages.Texts()[0].contains("Das Zimmer 102 der Buchung")) << messages.Texts()[0].toStdString();
    EXPECT_TRUE(B->DruckPositionen.isEmpty());
    EXPECT_FALSE(druck.quDruckBuchung->Active());
    EXPECT_FALSE(druck.DruckPositionen->Active());
}

TEST_F(BuchungDruckTest, ProgressRunsOverTheRowsAndStartsAgainForTheNextRun)
{
    twoRooms();
    QList<int> percentages;
    QStringList satzarten;
    // Runs inside the dialog hook, where the print object exists as a child of B with its rows
    // filled. Each LLDefineFields call hands out the next row with its progress, and last ends a
    // run.
    m_inspect = [&] {
        auto* druck = B->findChild<TBuchungDruck*>();
        ASSERT_NE(druck, nullptr);
        // Two full runs show that progress starts again at 0 on the second instead of carrying on.
        for (int run = 0; run < 2; ++run) {
            bool last = false;
            while (!last) {
                int percentage = -1;
                druck->LLDefineFields(druck->LL, false, percentage, last);
                percentages << percentage;
                ReportValue v;
                if (run == 0 && druck->LL.lookup("Satzart", v))
                    satzarten << v.asText();
            }
        }
    };
    ASSERT_TRUE(PrintBuchungsbestaetigung(B));
    // Progress is rows already passed × 100 / 4 rows: 0, 25, 50, 75, so 100 never appears.
    EXPECT_EQ(percentages, QList<int>({0, 25, 50, 75, 0, 25, 50, 75}));
    // The record kinds follow Pos-Art 0, 1, 2, 0 of the four rows: room, standard service, extra
    // service, room.
    EXPECT_EQ(satzarten, QStringList({"L", "S", "Z", "L"}));
}

} // namespace
