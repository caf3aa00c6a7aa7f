#pragma once
// A hotel with its letterhead data and the print manager opened on a fresh data
// directory; reports laid out from the shipped templates, written as PDF and read
// back as text (pdftotext). With HOTEL_SHOTS naming a folder, the first page of each
// PDF is also saved there as a picture (pdftoppm).
#include "DruckManager.h"
#include "PdfText.h"
#include "FirmaFixture.h"
#include "ReportDescriptions.h"
#include "ReportDocument.h"
#include "ReportJob.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

class PrintedReportFixture : public FirmaFixture {
protected:
    void TearDown() override
    {
        PrintRecordCount = 0;
        PrintRecordIndex = 0;
        FirmaFixture::TearDown();
    }

    static void seedHotel(TDatabase& db)
    {
        db.ExecSQL("insert into \"FIRMA\" (\"Name1\", \"Name2\", \"Strasse\", \"Hausnr.\", \"Plz.\", \"Ort\", \"Land\", "
                   "\"Tel.1\", \"Fax\", \"EMail\", \"WWW\", \"Steuer-ID\", \"EU-Steuer-ID\", \"Register\", \"GFuehrung\", "
                   "\"Bank1_Name\", \"Bank1_IBAN\", \"Bank1_BIC\", \"CheckInZeit\", \"CheckOutZeit\", \"Nettopreise\", "
                   "\"Preisangleichung\", \"VorgabeStKZ\", \"VorgabeStKZLogis\", \"WaehrungKZ\", \"Netto-Tage\") values "
                   "('Hotel Linde', 'am Schluchsee', 'Seestraße', '4a', '79859', 'Schluchsee', 'DE', '07656 1234', "
                   "'07656 1235', 'info@hotel-linde.example', 'www.hotel-linde.example', '11/222/33333', 'DE123456789', "
                   "'Amtsgericht Freiburg HRA 4711', 'Anna Linde', 'Sparkasse Hochschwarzwald', "
                   "'DE02 6805 0101 0012 3456 78', 'SOLADES1HSW', '1899-12-30T15:00:00.000', '1899-12-30T11:00:00.000', "
                   "0, 0, 1, 2, '€', 14)");
    }

    // The template folder as the program finds it beside itself.
    static QString templatesDir() { return QStringLiteral(HOTEL_REPORT_TEMPLATES); }

    // The standard entry of a report type as the chooser reads the template folder.
    static QString standardTemplate(const QString& reportType)
    {
        const QString user = testing_support::NewTempDir(QStringLiteral("reports"));
        TReportList list(reportType, user, templatesDir());
        list.LoadReportList();
        EXPECT_TRUE(list.Skipped.isEmpty()) << list.Skipped.join(u'\n').toStdString();
        return list.StandardReport ? list.StandardReport->FileName : QString();
    }

    struct Printed {
        int pages = 0;
        QString text;  // of the PDF, as pdftotext reads it
    };

    // Lays the job's report out, writes it as PDF and reads its text back.
    static Printed print(ReportJob& job, const QString& stem)
    {
        const ReportDocument document = job.run();
        return Printed{document.pageCount(), PdfText(document, stem)};
    }
};
