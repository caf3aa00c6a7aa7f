// The invoice print: the header's address lines, the positions' amounts, unit prices,
// guest lists and record types, and the invoice of the small hotel rendered to PDF.
#include "DMRechDruck.h"
#include "RechnungLayout.h"
#include "DruckManager.h"
#include "RechnungFixture.h"
#include "ReportDocument.h"
#include "ReportLayout.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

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
        if (HasFatalFailure())
            return;
        ASSERT_NE(DMRechnungDruck, nullptr);
        D = DMRechnungDruck;
    }

    // A saved final invoice of the small hotel; its number.
    int finalInvoice()
    {
        const int rnr = newRechnung();
        R->tbRechnung->FieldByName("Anzahlung")->SetAsFloat(100);
        copyAddress();
        R->tbRechnung->FieldByName("Name1")->SetAsString("Albers");
        R->tbRechnung->FieldByName("Name2")->SetAsString("Anna");
        R->AddPositions(0, 0, 0);
        R->Recalc();
        R->SaveRechnung(DM->tbBuchung, false);
        return rnr;
    }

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
        D->ResetTables();
    }
}

TEST_F(RechnungDruckFixture, PositionFieldsAndRecordTypes)
{
    // a third guest in room 101, so that its list has three lines, the first by number
    exec(dir, [](TDatabase& db) {
        db.ExecSQL("insert into \"WOHNT.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Person-Nr.\", \"Name\", "
                   "\"Vorname\", \"Anrede\") values (1, 1, 101, 7, 'Carls', 'Clara', 'FR')");
        db.ExecSQL("insert into \"WOHNT.DB\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\", \"Person-Nr.\", \"Name\") "
                   "values (1, 1, 101, 5, 'Dorn')");
    });
    const int rnr = finalInvoice();
    R->tbRechnung->Edit();
    addPosition(10, 1, false, true);
    R->tbRechDet->Edit();
    R->tbRechDet->FieldByName("Anzahl")->SetAsInteger(4);
    R->tbRechDet->Post();
    addPosition(5, 1, false, true);
    R->tbRechDet->Edit();
    R->tbRechDet->FieldByName("Anzahl")->SetAsInteger(0);
    R->tbRechDet->Post();
    R->tbRechnung->Post();

    D->OpenRechnung(rnr);
    QStringList satzarten, zeilen;
    int percentage = 0;
    bool last = false;
    ReportJob job;
    while (!last) {
        const int posArt = D->tbRechDet->FieldByName("Pos-Art")->AsInteger();
        const QString text = D->tbRechDet->FieldByName("Text")->AsString();
        if (posArt == 0 && D->tbRechDet->FieldByName("ID")->AsInteger() == 101) {
            EXPECT_EQ(D->tbRechDet->FieldByName("Gast_Liste")->AsString(), "Frau Anna Albers\r\nDorn\r\nFrau Clara Carls");
            EXPECT_EQ(D->tbRechDet->FieldByName("Gast_Liste_Linear")->AsString(), "Frau Anna Albers; Dorn; Frau Clara Carls");
            EXPECT_EQ(D->tbRechDet->FieldByName("Gast_Namekomplett")->AsString(), "Anna Albers");
            EXPECT_EQ(D->tbRechDet->FieldByName("Belegung_ZimmerNr")->AsInteger(), 101);
        }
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
    EXPECT_EQ(satzarten, (QStringList{"0", "0", "1", "1", "2", "3", "3"}));
    EXPECT_EQ(PrintRecordIndex, 0);

    // a run that stopped after two positions: the next one starts at the first again
    last = false;
    D->LLDefineFields(job, false, percentage, last);
    D->LLDefineFields(job, false, percentage, last);
    EXPECT_EQ(PrintRecordIndex, 2);
    D->LLDefineVariables(job);
    EXPECT_EQ(PrintRecordIndex, 0);
    EXPECT_EQ(D->tbRechDet->RecNo(), 1);
    D->ResetTables();
}

TEST_F(RechnungDruckFixture, InvoiceAsPdf)
{
    const int rnr = finalInvoice();
    const QString out = testing_support::NewTempDir("pdf");
    const QString pdf = out + "/rechnung.pdf";
    QString reportType;
    TDMDruck::ShowReportDialog() = [&](const QString& type, const QString&, const QString&, const QString&, ReportJob& LL) {
        reportType = type;
        LL.setLayout(rechnung_layout::invoiceLayout(), out + "/Rechnung.lst");
        LL.run().writePdf(pdf);
    };
    D->PrintRechnung(rnr);
    TDMDruck::ShowReportDialog() = nullptr;
    EXPECT_EQ(reportType, "Rechnung");
    EXPECT_FALSE(D->quRechnung->Active());

    QProcess p;
    p.start(tool("pdftotext"), {"-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0);
    const QString pdfText = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString& expected :
         {QString("Anna Albers"), QString("Hafenweg 3"), QString("Rechnung Nr. %1").arg(rnr), QString("Zahlungsart: Bar"),
          QString("Zimmer 101 (DZ) / 2 Pers."), QString("Einzelzimmer Garten / 1 Pers."), QString("Minibar"),
          QString("360,00"), QString("120,00"), QString("12,50"), QString("7,35"), QString("504,85"), QString("30,09"),
          QString("7,16"), QString("404,85")})
        EXPECT_TRUE(pdfText.contains(expected)) << expected.toStdString() << "\n" << pdfText.toStdString();

    // page 1 as a picture, kept beside the PDF for a look
    QProcess ppm;
    ppm.start(tool("pdftoppm"), {"-png", "-r", "60", "-f", "1", "-l", "1", pdf, out + "/seite"});
    ASSERT_TRUE(ppm.waitForFinished(30000));
    EXPECT_EQ(ppm.exitCode(), 0);
    if (qEnvironmentVariableIsSet("HOTEL_KEEP_PDF"))
        QFile::copy(pdf, qEnvironmentVariable("HOTEL_KEEP_PDF"));
}
