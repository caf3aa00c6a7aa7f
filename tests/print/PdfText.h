#pragma once
// A laid-out report written as PDF and its text read back (pdftotext -layout). With
// HOTEL_SHOTS naming a folder, the first page is also saved there as a picture (pdftoppm).
#include "ReportDocument.h"
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

inline QString PdfText(const ReportDocument& document, const QString& stem)
{
    const QString pdf = QDir(testing_support::NewTempDir(QStringLiteral("pdf"))).filePath(stem + ".pdf");
    document.writePdf(pdf);
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        ADD_FAILURE() << "pdftotext missing: install poppler-utils (tools/deps.sh)";
    QProcess text;
    text.start(tool, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    text.waitForFinished(30000);
    const QString shots = qEnvironmentVariable("HOTEL_SHOTS");
    if (!shots.isEmpty()) {
        QProcess::execute(QStandardPaths::findExecutable(QStringLiteral("pdftoppm")),
                          {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-f"),
                           QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                           pdf, QDir(shots).filePath(stem)});
    }
    return QString::fromUtf8(text.readAllStandardOutput());
}
