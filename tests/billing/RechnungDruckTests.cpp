// The invoice print: the header's address lines, the positions' amounts, unit prices,
// guest lists and record types, and the invoice of the small hotel rendered to PDF.
#include "BuchungDruck.h"
#include "DMRechDruck.h"
#include "RechnungLayout.h"
#include "DruckManager.h"
#include "RechnungFixture.h"
#include "ReportDocument.h"
#include "ReportJob.h"
#include "ReportLayout.h"
#include "SysUtils.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Finds a command-line tool on the PATH. When it is missing, the test is marked failed and an
// empty path is returned, so the process started with it fails as well.
QString tool(const char* name)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        ADD_FAILURE() << name << " missing: install poppler-utils (tools/deps.sh)";
    return path;
}

} // namespace

class RechnungDruckFixture : public RechnungFixture {
public:
    void SetUp() override
    {
        RechnungFixture::SetUp();
        // After a fatal failure in the base SetUp, the modules are not usable, so the rest of the
        // setup is skipped.
        if (HasFatalFailure())
            return;
        ASSERT_NE(DMRechnungDruck, nullptr);
        // D is the print module whose tables and fields the tests read.
        D = DMRechnungDruck;
    }

    // A saved final invoice of the small hotel; its number.
    int finalInvoice()
    {
        const int rnr = newRechnung();
        // A deposit of 100, so that the saldo differs from the gross total.
        R->tbRechnung->FieldByName("Anzahlung")->SetAsFloat(100);
        copyAddress();
        R->tbRechnung->FieldByName("Name1")->SetAsString("Albers");
        R->tbRechnung->FieldByName("Name2")->SetAsString("Anna");
        // Kind 0 takes every open room and service of the booking. Saving afterwards marks the
        // booking billed.
        R->AddPositions(0, 0, 0);
        R->Recalc();
        R->SaveRechnung(DM->tbBuchung, false);
        return rnr;
    }

    // Copies six address fields from the customer row onto the invoice and selects address type 0.
    void copyAddress()
    {
        for (const char* f : {"Strasse", "Hausnr.", "Plz.", "Ort", "Anrede", "Land"})
            R->tbRechnung->FieldByName(f)->SetValue(R->tbKunde->FieldByName(f)->Value());
        R->tbRechnung->FieldByName("AnschriftenTyp")->SetAsInteger(0);
    }

    TDMRechnungDruck* D = nullptr;
};

TEST_F(RechnungDruckFixture, AddressLines)
{
    const struct {
        int typ;
        const char *name1, *name2, *name3;
        QStringList lines;
    } cases[] = {
        {0, "Albers", "Anna", "", {"Frau", "Anna Albers", "", "", "Hafenweg 3", "20095 Hamburg"}},
        {0, "Albers", "", "jun.", {"Frau", "Albers", "jun.", "", "Hafenweg 3", "20095 Hamburg"}},
        {1, "Reederei Nord", "  Einkauf", "z. Hd. Frau Albers",
         {"Frau", "Reederei Nord", "Einkauf", "z. Hd. Frau Albers", "Hafenweg 3", "20095 Hamburg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name2);
        const int rnr = newRechnung();
        R->AddPositions(3, 0, 0);
        copyAddress();
        R->tbRechnung->FieldByName("AnschriftenTyp")->SetAsInteger(c.typ);
        R->tbRechnung->FieldByName("Name1")->SetAsString(c.name1);
        R->tbRechnung->FieldByName("Name2")->SetAsString(c.name2);
        R->tbRechnung->FieldByName("Name3")->SetAsString(c.name3);
        // Payment kind 2 must print as Kreditkarte.
        R->tbRechnung->FieldByName("Zahlungsart")->SetAsInteger(2);
        R->tbRechnung->Post();
        D->OpenRechnung(rnr);
        QStringList lines;
        for (int i = 1; i <= 6; ++i)
            lines << D->quRechnung->FieldByName(QString("AdressZeile%1").arg(i))->AsString();
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(D->quRechnung->FieldByName("ZahlArtText")->AsString(), "Kreditkarte");
        EXPECT_EQ(D->quRechnung->FieldByName("AdressZeile7")->AsString(),
                  DM->tbLand->Lookup("Kuerzel", "DE", "Name").toString());
        // Closes the print tables so that the next case opens them afresh.
        D->ResetTables();
    }
}

TEST_F(RechnungDruckFixture, PositionFieldsAndRecordTypes)
{
    // a third guest in room 101, so that its list has three lines, the first by number
    exec(dir, [](TDatabase& db) {
        // Person numbers 7 and 5 are inserted out of order, and the list must put 5 before 7.
        // Dorn, who has no first name and no salutation, prints as the surname alone.
        db.ExecSQL("insert into \"WOHNT.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Person-Nr.\", \"Name\", "
                   "\"Vorname\", \"Anrede\") values (1, 1, 101, 7, 'Carls', 'Clara', 'FR')");
        db.ExecSQL("insert into \"WOHNT.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Person-Nr.\", \"Name\") "
                   "values (1, 1, 101, 5, 'Dorn')");
    });
    const int rnr = finalInvoice();
    // The saved invoice is put back into edit so that two more positions can be added to it.
    R->tbRechnung->Edit();
    addPosition(10, 1, false, true);
    R->tbRechDet->Edit();
    // A quantity of 4 on an amount of 10 gives a gross unit price of 2.5.
    R->tbRechDet->FieldByName("Anzahl")->SetAsInteger(4);
    R->tbRechDet->Post();
    addPosition(5, 1, false, true);
    R->tbRechDet->Edit();
    // A quantity of 0 must give unit fields of 0 rather than a division by zero.
    R->tbRechDet->FieldByName("Anzahl")->SetAsInteger(0);
    R->tbRechDet->Post();
    R->tbRechnung->Post();

    D->OpenRechnung(rnr);
    QStringList satzarten, zeilen;
    int percentage = 0;
    bool last = false;
    ReportJob job;
    // Each non-design call to LLDefineFields moves to the next position and sets last on the final
    // one, so every position is visited exactly once.
    while (!last) {
        const int posArt = D->tbRechDet->FieldByName("Pos-Art")->AsInteger();
        const QString text = D->tbRechDet->FieldByName("Text")->AsString();
        // Room 101 lists its three guests sorted by person number, both as lines joined by CRLF
        // and on one line joined by "; ". Gast_Namekomplett is the first guest without the
        // salutation.
        if (posArt == 0 && D->tbRechDet->FieldByName("ID")->AsInteger() == 101) {
            EXPECT_EQ(D->tbRechDet->FieldByName("Gast_Liste")->AsString(), "Frau Anna Albers\r\nDorn\r\nFrau Clara Carls");
            EXPECT_EQ(D->tbRechDet->FieldByName("Gast_Liste_Linear")->AsString(), "Frau Anna Albers; Dorn; Frau Clara Carls");
            EXPECT_EQ(D->tbRechDet->FieldByName("Gast_Namekomplett")->AsString(), "Anna Albers");
            EXPECT_EQ(D->tbRechDet->FieldByName("Belegung_ZimmerNr")->AsInteger(), 101);
        }
        // Service positions have no room and no guest list.
        if (posArt == 1) {
            EXPECT_EQ(D->tbRechDet->FieldByName("Belegung_ZimmerNr")->AsInteger(), 0);
            EXPECT_TRUE(D->tbRechDet->FieldByName("Gast_Liste")->AsString().isEmpty());
        }
        if (text == "Position" && D->tbRechDet->FieldByName("Anzahl")->AsInteger() == 4) {
            EXPECT_DOUBLE_EQ(D->tbRechDet->FieldByName("Brutto_Einzel")->AsFloat(), 2.5);
        }
        if (text == "Position" && D->tbRechDet->FieldByName("Anzahl")->AsInteger() == 0) {
            EXPECT_EQ(D->tbRechDet->FieldByName("Netto_Einzel")->AsFloat(), 0);
            EXPECT_EQ(D->tbRechDet->FieldByName("Brutto_Einzel")->AsFloat(), 0);
            EXPECT_EQ(D->tbRechDet->FieldByName("Steuer_Einzel")->AsFloat(), 0);
        }
        // At breakfast 1, a design-mode call fills the standard-service group tables without
        // stepping on. The room and occupancy groups stay empty.
        if (posArt == 1 && D->tbRechDet->FieldByName("ID")->AsInteger() == 1) {
            D->LLDefineFields(job, true, percentage, last); // design mode: groups only, no step
            EXPECT_EQ(D->tbDruckLstStd->FieldByName("Nummer")->AsInteger(), 1);
            EXPECT_EQ(D->tbDruckStdLst->FieldByName("Bezeichnung")->AsString(), "Frühstück");
            EXPECT_TRUE(D->tbDruckZimmer->Eof());
            EXPECT_TRUE(D->tbDruckBelegung->Eof());
        }
        satzarten << QString::number(posArt);
        D->LLDefineFields(job, false, percentage, last);
    }
    // Two rooms of kind 0, two breakfasts of kind 1, the minibar of kind 2, then the two added
    // positions of kind 3.
    EXPECT_EQ(satzarten, (QStringList{"0", "0", "1", "1", "2", "3", "3"}));
    // A complete run leaves the record index back at 0.
    EXPECT_EQ(PrintRecordIndex, 0);

    // a run that stopped after two positions: the next one starts at the first again
    last = false;
    D->LLDefineFields(job, false, percentage, last);
    D->LLDefineFields(job, false, percentage, last);
    EXPECT_EQ(PrintRecordIndex, 2);
    // LLDefineVariables, with which a run begins, resets the index and puts the positions back on
    // their first record.
    D->LLDefineVariables(job);
    EXPECT_EQ(PrintRecordIndex, 0);
    EXPECT_EQ(D->tbRechDet->RecNo(), 1);
    D->ResetTables();
}

// A report that shows one name: the job the report chooser hands over with it loaded.
ReportJob jobShowing(const QString& name)
{
    // A single object in the title band whose value is the parsed name, in a layout named
    // Rechnung.lst.
    ReportObject shown;
    shown.value = ReportExpression::parse(name);
    ReportLayout layout;
    layout.title.objects.append(shown);
    ReportJob job;
    job.setLayout(layout, "Rechnung.lst");
    return job;
}

// The value of name declared for each position of a run of the invoice, as the report reads it.
QStringList shownPerPosition(TDMRechnungDruck* D, int rnr, const QString& name)
{
    // Variables are defined first, then one field step per position. After each step, the name's
    // value is read back as display text, or as "(nicht erklärt)" when the step did not declare
    // it.
    ReportJob job = jobShowing(name);
    D->OpenRechnung(rnr);
    D->LLDefineVariables(job);
    QStringList values;
    int percentage = 0;
    bool last = false;
    while (!last) {
        D->LLDefineFields(job, false, percentage, last);
        ReportValue v;
        values << (job.lookup(name, v) ? v.toDisplay() : QString("(nicht erklärt)"));
    }
    D->ResetTables();
    return values;
}

// A report showing a single group still gets that group's row for each position, also a group
// that hangs on another one the report does not show (the category on the room, a catalogue
// entry on its booked service), after positions that had the same row or none. Positions:
// room 101, room 102, breakfast 1 and 2, minibar 1 (a service group follows the position's
// number whatever its kind).
TEST_F(RechnungDruckFixture, EachGroupFollowsThePositionsWhenTheReportShowsItAlone)
{
    const int rnr = finalInvoice();
    // Positions are read in the order room 101, room 102, breakfast 1, breakfast 2, minibar.
    // Breakfast 1 shows extra service 1, the minibar, because both have number 1. Breakfast 2
    // finds no extra service 2 and shows it empty.
    const struct {
        const char* name;
        QStringList values;
    } cases[] = {
        {"Zimmer.Typ", {"DZ", "EZ", "", "", ""}},
        {"Kategorie.Bezeichnung", {"Doppelzimmer", "Einzelzimmer", "", "", ""}},
        {"Belegung.Personenzahl", {"2", "1", "0", "0", "0"}},
        {"Standardleistung.Anzahl", {"0", "0", "2", "1", "2"}},
        {"Standardleistungsstamm.Bezeichnung", {"", "", "Frühstück", "Frühstück", "Frühstück"}},
        {"Zusatzleistung.Summe", {"0", "0", "7,35", "0", "7,35"}},
        {"Zusatzleistungsstamm.Bezeichnung", {"", "", "Minibar", "", "Minibar"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shownPerPosition(D, rnr, c.name), c.values);
    }
}

// Each room position lists the guests of its own room of the invoice's booking and customer,
// by person number, as they are at each print: guests are added and renamed between prints.
TEST_F(RechnungDruckFixture, GuestListsOfEachRoomAsTheyAreAtThePrint)
{
    const int rnr = finalInvoice();
    // Each case's SQL stays applied for the cases after it, so the changes add up from one print
    // to the next.
    const QString guest = "insert into \"WOHNT.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Person-Nr.\", "
                          "\"Name\", \"Vorname\", \"Anrede\") values ";
    const struct {
        const char* change;
        QString sql;
        QString room101, room102;
    } cases[] = {
        {"as booked", {}, "Frau Anna Albers", "Herr Bernd Bode"},
        {"a guest of room 101 of another customer", guest + "(1, 2, 101, 3, 'Cramer', 'Carl', 'HR')", "Frau Anna Albers",
         "Herr Bernd Bode"},
        {"a guest of room 101 of another booking", guest + "(2, 1, 101, 4, 'Dorn', 'Doris', 'FR')", "Frau Anna Albers",
         "Herr Bernd Bode"},
        {"a second guest of room 101, without salutation", guest + "(1, 1, 101, 5, 'Ernst', 'Emil', NULL)",
         "Frau Anna Albers; Emil Ernst", "Herr Bernd Bode"},
        {"a guest of room 102 numbered before its first", guest + "(1, 1, 102, 1, 'Falk', 'Frida', 'FR')",
         "Frau Anna Albers; Emil Ernst", "Frau Frida Falk; Herr Bernd Bode"},
        {"a guest renamed", "update \"WOHNT.DB\" set \"Name\" = 'Albers-Bode' where \"Name\" = 'Albers'",
         "Frau Anna Albers-Bode; Emil Ernst", "Frau Frida Falk; Herr Bernd Bode"},
        {"the guests of room 101 gone", "delete from \"WOHNT.DB\" where \"Buch-Nr.\" = 1 and \"Zimmer-Nr.\" = 101", "",
         "Frau Frida Falk; Herr Bernd Bode"},
    };
    // Only guests of booking 1 and customer 1 in the position's room count. Person number 1 puts
    // Falk before Bode in room 102, and a missing salutation drops only the salutation.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        if (!c.sql.isEmpty())
            DM->DB->ExecSQL(c.sql);
        // Only the two room positions have guests; the three services list none.
        EXPECT_EQ(shownPerPosition(D, rnr, "Position.Gast_Liste_Linear"), (QStringList{c.room101, c.room102, "", "", ""}));
    }
}

TEST_F(RechnungDruckFixture, InvoiceAsPdf)
{
    const int rnr = finalInvoice();
    const QString out = testing_support::NewTempDir("pdf");
    const QString pdf = out + "/rechnung.pdf";
    QString reportType;
    // The hook records the report type, runs the invoice layout built in code on the job, and
    // writes the PDF.
    TDMDruck::ShowReportDialog() = [&](const QString& type, const QString&, const QString&, const QString&, ReportJob& LL) {
        reportType = type;
        LL.setLayout(rechnung_layout::invoiceLayout(), out + "/Rechnung.lst");
        LL.run().writePdf(pdf);
    };
    D->PrintRechnung(rnr);
    TDMDruck::ShowReportDialog() = nullptr;
    EXPECT_EQ(reportType, "Rechnung");
    // After printing, the invoice query is closed again.
    EXPECT_FALSE(D->quRechnung->Active());

    QProcess p;
    // -layout keeps the columns in place and "-" sends the text to standard output. The wait below
    // allows 30 seconds.
    p.start(tool("pdftotext"), {"-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0);
    const QString pdfText = QString::fromUtf8(p.readAllStandardOutput());
    // 504,85 is the gross total, 30,09 and 7,16 are the VAT of key 2 and key 1, and 404,85 is the
    // saldo after the deposit of 100.
    for (const QString& expected :
         {QString("Anna Albers"), QString("Hafenweg 3"), QString("Rechnung Nr. %1").arg(rnr), QString("Zahlungsart: Bar"),
          QString("Zimmer 101 (DZ) / 2 Pers."), QString("Einzelzimmer Garten / 1 Pers."), QString("Minibar"),
          QString("360,00"), QString("120,00"), QString("12,50"), QString("7,35"), QString("504,85"), QString("30,09"),
          QString("7,16"), QString("404,85")})
        EXPECT_TRUE(pdfText.contains(expected)) << expected.toStdString() << "\n" << pdfText.toStdString();

    // page 1 as a picture, kept beside the PDF for a look
    QProcess ppm;
    // Renders only page 1, as a PNG at 60 dpi, with the file prefix seite in the output directory.
    ppm.start(tool("pdftoppm"), {"-png", "-r", "60", "-f", "1", "-l", "1", pdf, out + "/seite"});
    ASSERT_TRUE(ppm.waitForFinished(30000));
    EXPECT_EQ(ppm.exitCode(), 0);
    // When HOTEL_KEEP_PDF is set, the PDF is also copied to the path it names.
    if (qEnvironmentVariableIsSet("HOTEL_KEEP_PDF"))
        QFile::copy(pdf, qEnvironmentVariable("HOTEL_KEEP_PDF"));
}

namespace {

// The text of a PDF as pdftotext lays it out, blanks run together.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(tool("pdftotext"), {"-layout", pdf, "-"});
    p.waitForFinished(30000);
    // simplified() turns every run of whitespace into one blank, so the expected texts can be
    // written with single blanks between columns.
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}

// Two decimals with thousands grouping, the form in which the expected totals are compared with
// the printed text.
QString money(double x) { return FormatFloat("#,##0.00", x); }

} // namespace

// The shipped invoice template, printed for a gross and a net hotel, with and without a
// discount, a deposit and a second currency: every printed total is the stored one, the
// lines add up, and a later change of the hotel's prices changes nothing printed.
TEST_F(RechnungDruckFixture, ShippedTemplatePrintsWhatTheInvoiceStores)
{
    const struct {
        bool netto;
        double rabatt;
        double kurs; // second currency, 0 none
    } cases[] = {{false, 0, 0}, {false, 10, 1.1}, {true, 0, 0}, {true, 10, 0.9}};
    const QString out = testing_support::NewTempDir("pdf");
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "netto " << c.netto << " rabatt " << c.rabatt);
        // a hotel with net prices has its rooms and services net
        DM->CloseDatabase();
        exec(dir, [&](TDatabase& db) {
            // Rooms and services get the case's net flag, and every billed mark is cleared, so the
            // final invoice can take all of them again.
            for (const char* t : {"ZIMMER.DB", "LstStd.DB", "LstZus.DB"})
                db.ExecSQL(QString("update \"%1\" set \"Netto\" = :n").arg(t), {{"n", c.netto ? 1 : 0}});
            for (const char* t : {"BELEGUNG.DB", "LstStd.DB", "LstZus.DB"})
                db.ExecSQL(QString("update \"%1\" set \"Abgerechnet\" = 0").arg(t));
        });
        ASSERT_TRUE(DM->OpenDatabase());
        // After reopening, R and D are fetched again from DMRech and DMRechnungDruck.
        R = DMRech;
        D = DMRechnungDruck;
        HotelSettings.NettoPreise = c.netto;
        HotelSettings.ZweitWKZ = c.kurs != 0 ? "CHF" : "";
        HotelSettings.ZweitWKurs = c.kurs;

        const int rnr = newRechnung();
        R->tbRechnung->FieldByName("Anzahlung")->SetAsFloat(50);
        R->tbRechnung->FieldByName("Rabatt")->SetAsFloat(c.rabatt);
        R->AddPositions(0, 0, 0);
        R->Recalc();
        R->SaveRechnung(DM->tbBuchung, false);
        // The stored totals arrive as one row joined by '|'. An empty field counts as 0.
        const QStringList stored =
            rows("select \"Summe-Netto\", \"Summe-Brutto\", \"Summe-MwSt\", \"Summe-Rabatt\", \"Anzahlung\", "
                 "\"Saldo\", \"StSumme1\", \"StSumme2\", \"StSatz1\", \"StSatz2\" from \"Rechnung.DB\" where \"Nummer\" = :r",
                 {{"r", rnr}})
                .value(0)
                .split('|');
        ASSERT_EQ(stored.size(), 10);
        auto v = [&](int i) { return StrToFloat(stored[i].isEmpty() ? QString("0") : stored[i]); };
        const double sn = v(0), sb = v(1), mwst = v(2), rabatt = v(3), anzahlung = v(4), saldo = v(5);
        // In a net hotel, Gesamt netto is the net sum less the discount. In a gross hotel, it is
        // the gross sum less the discount and the VAT. Gesamt brutto adds the VAT back, and less
        // the deposit it must match the saldo. Example without a discount in the gross hotel:
        // 504.85 − 0 − 37.25 = 467.60 net, 504.85 gross, 454.85 after the deposit of 50.
        const double gn = c.netto ? sn - rabatt : sb - rabatt - mwst;
        const double gb = gn + mwst;
        EXPECT_EQ(money(gb - anzahlung), money(saldo)) << "the stored totals add up";
        // A discount on the invoice must appear as a stored discount, and no discount as none.
        EXPECT_EQ(c.rabatt != 0, rabatt != 0);

        auto printed = [&] {
            const QString pdf = QString("%1/rechnung%2.pdf").arg(out).arg(++run);
            TDMDruck::ShowReportDialog() = [&](const QString&, const QString&, const QString&, const QString&, ReportJob& LL) {
                LL.load(QStringLiteral(HOTEL_REPORTS_DIR) + "/Rechnung.lst");
                LL.run().writePdf(pdf);
            };
            D->PrintRechnung(rnr);
            TDMDruck::ShowReportDialog() = nullptr;
            return pdfText(pdf);
        };
        const QString text = printed();
        QStringList expected;
        if (c.netto) {
            // A net invoice prints the net sum and then the VAT added per rate. A gross invoice
            // prints the gross sum, the VAT contained per rate and the net sum. The discount lines
            // appear only when there is a discount.
            expected << "Summe netto " + money(sn) << "zzgl. MwSt 19 % " + money(v(6)) << "zzgl. MwSt 7 % " + money(v(7));
            if (c.rabatt != 0)
                expected << "./. Rabatt " + money(rabatt) << "Gesamt netto " + money(gn);
        } else {
            expected << "Summe brutto " + money(sb) << "enthaltene MwSt 19 % " + money(v(6))
                     << "enthaltene MwSt 7 % " + money(v(7)) << "Summe netto " + money(gn);
            if (c.rabatt != 0)
                expected << "./. Rabatt " + money(rabatt) << "Gesamt brutto " + money(gb);
        }
        expected << "Rechnungsbetrag " + money(gb) << "./. Anzahlung " + money(anzahlung) << "Zahlbetrag " + money(saldo);
        // With a second currency, the amount due is also printed divided by that currency's rate.
        if (c.kurs != 0)
            expected << "entspricht " + money(saldo / c.kurs) + " CHF";
        for (const QString& e : expected)
            EXPECT_TRUE(text.contains(e)) << e.toStdString() << "\n" << text.toStdString();
        EXPECT_EQ(text.contains("Betrag"), !c.netto) << "the amount column is headed by the invoice's form";

        // the hotel changes its prices: the invoice prints as it was made
        HotelSettings.NettoPreise = !c.netto;
        // With the hotel switched to the other price form, a reprint must give exactly the same
        // text.
        EXPECT_EQ(printed(), text);
        // Removes the invoice and its positions so that the next case starts without one.
        DM->DB->ExecSQL("delete from \"RechDet.db\"");
        DM->DB->ExecSQL("delete from \"Rechnung.DB\"");
    }
}

// The printed unit prices are the position's printed amounts divided by its quantity, for
// a gross and a net position.
TEST_F(RechnungDruckFixture, UnitFieldsAreTheAmountsDividedByTheQuantity)
{
    const int rnr = newRechnung();
    // A gross 100 and a net 100, both on key 1.
    addPosition(100, 1, false, true);
    addPosition(100, 1, true, true);
    // Every position gets a quantity of 3 before the totals are recalculated.
    R->tbRechDet->First();
    while (!R->tbRechDet->Eof()) {
        R->tbRechDet->Edit();
        R->tbRechDet->FieldByName("Anzahl")->SetAsInteger(3);
        R->tbRechDet->Post();
        R->tbRechDet->Next();
    }
    R->Recalc();
    R->tbRechnung->Post();
    D->OpenRechnung(rnr);
    int seen = 0;
    for (D->tbRechDet->First(); !D->tbRechDet->Eof(); D->tbRechDet->Next(), ++seen) {
        auto f = [&](const char* name) { return D->tbRechDet->FieldByName(name)->AsFloat(); };
        const bool netto = D->tbRechDet->FieldByName("Netto")->AsBoolean();
        SCOPED_TRACE(netto);
        EXPECT_DOUBLE_EQ(netto ? f("NettoBetrag") : f("BruttoBetrag"), 100);
        EXPECT_NEAR(f("NettoBetrag") + f("StBetrag"), f("BruttoBetrag"), 1e-9);
        // Unit fields are the amounts divided by 3 without rounding, so they compare exactly.
        EXPECT_DOUBLE_EQ(f("Netto_Einzel"), f("NettoBetrag") / 3);
        EXPECT_DOUBLE_EQ(f("Brutto_Einzel"), f("BruttoBetrag") / 3);
        EXPECT_DOUBLE_EQ(f("Steuer_Einzel"), f("StBetrag") / 3);
        // The net 100 carries 19 of VAT. The gross 100 contains 100 × 19/119 = 15.966, stored as
        // 15.97.
        EXPECT_DOUBLE_EQ(f("StBetrag"), netto ? 19 : 15.97);
    }
    EXPECT_EQ(seen, 2);
    D->ResetTables();
}

// The booking confirmation of a stay splits its VAT as the final invoice of the same stay
// does, for a gross and a net hotel, and its net and VAT lines add up to its total.
TEST_F(RechnungDruckFixture, ConfirmationSplitsVatAsTheInvoiceOfTheStay)
{
    for (const bool netto : {false, true}) {
        SCOPED_TRACE(netto);
        DM->CloseDatabase();
        exec(dir, [&](TDatabase& db) {
            for (const char* t : {"ZIMMER.DB", "LstStd.DB", "LstZus.DB"})
                db.ExecSQL(QString("update \"%1\" set \"Netto\" = :n").arg(t), {{"n", netto ? 1 : 0}});
            for (const char* t : {"BELEGUNG.DB", "LstStd.DB", "LstZus.DB"})
                db.ExecSQL(QString("update \"%1\" set \"Abgerechnet\" = 0").arg(t));
            // The invoices are deleted as well, so that the stay starts unbilled.
            db.ExecSQL("delete from \"RechDet.db\"");
            db.ExecSQL("delete from \"Rechnung.DB\"");
        });
        ASSERT_TRUE(DM->OpenDatabase());
        R = DMRech;
        HotelSettings.NettoPreise = netto;

        // Booking 1 is the stay that the confirmation prints and the invoice below bills.
        ASSERT_TRUE(DMBuchung->tbBuchung->Locate("Nummer", 1));
        TBuchungDruck druck(DMBuchung);
        ASSERT_TRUE(druck.PrepareBuchungDruck());
        auto kopf = [&](const QString& name) { return FormatFloat("0.00", druck.quDruckBuchung->FieldByName(name)->AsFloat()); };
        const double bestNetto = druck.quDruckBuchung->FieldByName("Summe-Netto")->AsFloat();
        const double bestMwst = druck.quDruckBuchung->FieldByName("Summe-MwSt")->AsFloat();
        const double bestBrutto = druck.quDruckBuchung->FieldByName("Summe-Brutto")->AsFloat();
        // The confirmation's net and VAT must add up to its gross total to the cent.
        EXPECT_EQ(FormatFloat("0.00", bestNetto + bestMwst), FormatFloat("0.00", bestBrutto));
        const QStringList confirmation{kopf("Summe-Netto"), kopf("Summe-Brutto"), kopf("StSumme1"), kopf("StSumme2")};
        druck.CloseBuchungDruck();

        newRechnung();
        R->AddPositions(0, 0, 0);
        R->Recalc();
        R->tbRechnung->Post();
        // RechnungGesamt gives the invoice's totals. Its net flag must follow the hotel setting,
        // and its totals and per-key VAT, formatted to two decimals, must equal the
        // confirmation's.
        const TRechnungGesamt g = RechnungGesamt(R->tbRechnung);
        EXPECT_EQ(g.netto, netto);
        EXPECT_EQ(confirmation, (QStringList{FormatFloat("0.00", g.gesamtNetto), FormatFloat("0.00", g.gesamtBrutto),
                                             FormatFloat("0.00", field("StSumme1")), FormatFloat("0.00", field("StSumme2"))}));
    }
}
