#pragma once
// A template folder and a user report folder with report files and their
// descriptions, written as the chooser and a shipped installation write them.
#include "ReportDescriptions.h"
#include "ReportLayout.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

class ReportFolders : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString root = testing_support::NewTempDir("reports");
        m_templates = root + "/Vorlagen/";
        m_user = root + "/Reports/";
        m_printers = root + "/Drucker/";
        for (const QString& d : {m_templates, m_user, m_printers})
            QDir().mkpath(d);
    }

    // A report file whose title shows text.
    static void writeReport(const QString& file, const QString& text)
    {
        ReportLayout l;
        ReportObject o;
        o.name = "Titel";
        o.width = 120;
        o.height = 10;
        o.value = ReportExpression::parse('"' + text + '"');
        l.title.objects.append(o);
        l.save(file);
    }

    // A description with the given elements (leaving out those not given).
    static void writeDescription(const QString& file, const QMap<QString, QString>& elements, const QString& root = "VELMORA")
    {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root.toUtf8() + " Type=\"XMLRep\" Version=\"1.0\">\n";
        for (auto it = elements.begin(); it != elements.end(); ++it)
            xml += "  <" + it.key().toUtf8() + ">" + it.value().toHtmlEscaped().toUtf8() + "</" + it.key().toUtf8() + ">\n";
        xml += "</" + root.toUtf8() + ">\n";
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(xml);
    }

    // A report of type "Rechnung" in dir: its file (unless withFile is false) and its description.
    void addReport(const QString& dir, const QString& stem, const QString& name, bool resource, bool standard,
                   bool active = true, bool withFile = true, const QString& type = "Rechnung")
    {
        if (withFile)
            writeReport(dir + stem + ".lst", name);
        writeDescription(dir + stem + ".xml", {{"File", stem + ".lst"},
                                               {"Type", type},
                                               {"Name", name},
                                               {"Resource", resource ? "True" : "False"},
                                               {"Standard", standard ? "True" : "False"},
                                               {"Active", active ? "True" : "False"},
                                               {"Copies", "1"},
                                               {"ShowPrintDlg", "True"}});
    }

    static QByteArray bytes(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QStringList userFiles() const { return QDir(m_user).entryList(QDir::Files, QDir::Name); }

    QString m_templates, m_user, m_printers;
};
