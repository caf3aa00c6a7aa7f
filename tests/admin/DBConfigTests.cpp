#include "DmFixture.h"

#include "DBConfig.h"
#include "DirectoryEdit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using testing_support::ScriptedMessages;

using DBConfigTest = DmFixture;

namespace {
TDirectoryEdit* edit(QWidget* dlg, const char* name)
{
    return dlg->findChild<TDirectoryEdit*>(name);
}
QTabWidget* pages(QWidget* dlg)
{
    return dlg->findChild<QTabWidget*>("PageControl1");
}
QPushButton* button(QWidget* dlg, const char* name)
{
    return dlg->findChild<QPushButton*>(name);
}
} // namespace

TEST_F(DBConfigTest, RefusesAFolderWithoutDatabaseAndTakesAGoodOne)
{
    const QString current = makeDataDir();
    const QString other = makeDataDir();
    CfgStatus->DatabaseDir = current;
    const QString empty = testing_support::NewTempDir("leer");

    TDlgDBConfig dlg(nullptr, false);
    EXPECT_EQ(dlg.windowTitle(), "Datenbank und Verzeichnisse");
    EXPECT_EQ(edit(&dlg, "edDatabase")->Text(), current);
    EXPECT_EQ(pages(&dlg)->count(), 2);

    ScriptedMessages messages;
    messages.Answer(mrOk);
    pages(&dlg)->setCurrentIndex(1);
    edit(&dlg, "edDatabase")->SetText(empty);
    QTest::mouseClick(button(&dlg, "pbOk"), Qt::LeftButton);
    EXPECT_EQ(messages.Texts(), QStringList({"Bitte geben Sie ein gültiges Datenbankverzeichnis ein."}));
    EXPECT_EQ(pages(&dlg)->currentIndex(), 0);
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(CfgStatus->DatabaseDir, current);

    const QString reports = testing_support::NewTempDir("rep") + "/neu/Reports";
    edit(&dlg, "edDatabase")->SetText(ExcludeTrailingPathDelimiter(other));
    edit(&dlg, "edReport")->SetText(reports);
    QTest::mouseClick(button(&dlg, "pbOk"), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(CfgStatus->DatabaseDir, other);
    EXPECT_EQ(CfgStatus->ReportsDir, reports + "/");
    EXPECT_TRUE(DirectoryExists(reports));
}

TEST_F(DBConfigTest, CurrentFolderNeedsNoTestAndReportPageCanBeHidden)
{
    const QString gone = testing_support::NewTempDir("weg") + "/";
    CfgStatus->DatabaseDir = gone; // no database there, but it is the current one
    TDlgDBConfig dlg(nullptr, true);
    EXPECT_EQ(pages(&dlg)->count(), 1);
    ScriptedMessages messages;
    QTest::mouseClick(button(&dlg, "pbOk"), Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(messages.Shown().isEmpty());
}

TEST_F(DBConfigTest, CancelChangesNothingThroughShowDBConfig)
{
    testing_support::ExpectModalWindows expected;
    const QString current = makeDataDir();
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TDlgDBConfig*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        edit(dlg, "edDatabase")->SetText("/tmp");
        QTest::mouseClick(button(dlg, "pbCancel"), Qt::LeftButton);
    });
    EXPECT_FALSE(ShowDBConfig(nullptr, false));
    EXPECT_EQ(CfgStatus->DatabaseDir, current);
}
