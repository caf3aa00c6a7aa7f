// The telephone settings, extension assignment and device dialogs on the offscreen platform.
#include "ShotWindow.h"
#include "TelConfigDlg.h"
#include "TelGebFixture.h"
#include "TelZuordDlg.h"
#include "VantrioDlg.h"
#include "VlxExchange.h"
#include "VlxWaitDlg.h"

#include "DBCtrls.h"
#include "DBTables.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using testing_support::ScriptedMessages;

namespace {

template <class T> T* ctl(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

void click(QWidget* w, const char* name)
{
    QTest::mouseClick(ctl<QAbstractButton>(w, name), Qt::LeftButton);
}

class TelDialogTest : public TelGebFixture {
public:
    void emptySettings()
    {
        DM->CloseDatabase();
        exec(dir, [](TDatabase& db) { db.ExecSQL("delete from \"TelConf.DB\""); });
        reopen();
    }
    QString conf(const char* field) { return rows(QString("select \"%1\" from \"TelConf.DB\"").arg(field)).value(0); }
};

} // namespace

TEST_F(TelDialogTest, SettingsMadeWithDefaultPathsAndRefusedWithoutService)
{
    emptySettings();
    TdlgTelConfig dlg(nullptr);
    dlg.show();
    ShotWindow(&dlg, "TelConfig.png");
    EXPECT_EQ(dlg.windowTitle(), "Einstellungen der Telefon-Gebührenabrechnung");
    EXPECT_EQ(T->tbTelConf->State(), dsInsert);
    EXPECT_EQ(ctl<QLineEdit>(&dlg, "edProtokolldatei")->text(),
        QDir(CfgStatus->LogfilesDir).filePath("Telefonprotokoll.log"));
    {
        ScriptedMessages messages;
        messages.Answer(mrOk).Answer(mrOk);
        click(&dlg, "pbOk");
        EXPECT_EQ(messages.Texts(), QStringList {"Bitte eine gültige Zusatzleistung wählen!"});
        click(&dlg, "pbZuordnung");
        EXPECT_EQ(messages.Texts().size(), 2) << "the assignment is refused the same way";
    }
    EXPECT_TRUE(dlg.isVisible());
    auto* choice = ctl<TDBLookupComboBox>(&dlg, "lcZusLeistung");
    const int telefon = choice->findText("7", Qt::MatchStartsWith);
    ASSERT_GE(telefon, 0);
    choice->setCurrentIndex(telefon);
    emit choice->activated(telefon); // as a choice in the list
    click(&dlg, "cbEingeschaltet");
    click(&dlg, "pbOk");
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(count("TelConf.DB"), 1);
    EXPECT_EQ(conf("Zus-Leistung-Nr."), "7");
    EXPECT_EQ(conf("Datenverzeichnis"), QDir(CfgStatus->TransferDir).filePath("Karvell") + "/");
}

TEST_F(TelDialogTest, CancelDropsThePendingEdit)
{
    const QString before = conf("Eingeschaltet");
    {
        TdlgTelConfig dlg(nullptr);
        dlg.show();
        click(&dlg, "cbEingeschaltet");
        click(&dlg, "pbCancel");
        EXPECT_FALSE(dlg.isVisible());
    }
    EXPECT_EQ(T->tbTelConf->State(), dsBrowse);
    T->ImportGebuehren(); // an import used to post what was left in edit
    EXPECT_EQ(conf("Eingeschaltet"), before);
}

TEST_F(TelDialogTest, AssignmentFieldsOpenOnlyForANewOrEditedRow)
{
    TdlgTelZuord dlg(nullptr);
    dlg.show();
    ShotWindow(&dlg, "TelZuord.png");
    EXPECT_EQ(dlg.windowTitle(), "Zuordnung der Nebenstellen");
    auto* sockel = ctl<QLineEdit>(&dlg, "edSockelbetrag");
    EXPECT_FALSE(sockel->isEnabled());
    click(&dlg, "pbNeu");
    EXPECT_TRUE(sockel->isEnabled());
    EXPECT_EQ(T->tbTelZuord->FieldByName("Zus-Leistung-Nr.")->AsInteger(), 7) << "taken from the settings";
    EXPECT_DOUBLE_EQ(T->tbTelZuord->FieldByName("Sockelbetrag")->AsFloat(), 0.5);
    click(&dlg, "pbAbbruch");
    EXPECT_FALSE(sockel->isEnabled());

    click(&dlg, "pbEditieren");
    EXPECT_TRUE(sockel->isEnabled());
    sockel->setFocus();
    sockel->selectAll();
    QTest::keyClicks(sockel, "9");
    click(&dlg, "pbSchliessen");
    EXPECT_EQ(T->tbTelZuord->State(), dsBrowse) << "closing drops the unfinished row";
    EXPECT_EQ(rows("select count(*) from \"TelZuord.db\" where \"Sockelbetrag\" = 9").value(0), "0");
    EXPECT_EQ(count("TelZuord.db"), 3);
}

TEST_F(TelDialogTest, DeviceFlagsAreStoredOnlyWhenTheCompanionConfirms)
{
    struct Case {
        QStringList options;
        bool ok;
        int flags;
    } cases[] = {{{}, true, 6}, {{"--answer", "0"}, false, 5}};
    for (const Case& c : cases) {
        CompanionProcess companion({}, c.options);
        ASSERT_TRUE(companion.ready());
        use(companion);
        int flags = 5; // telephone and a foreign bit
        ScriptedMessages messages;
        if (!c.ok)
            messages.Answer(mrOk);
        testing_support::ExpectModalWindows expected;
        QTimer::singleShot(0, [] {
            auto* dlg = qobject_cast<TdlgVantrio*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            ShotWindow(dlg, "Vantrio.png");
            EXPECT_EQ(ctl<QLabel>(dlg, "lbZimmerNr")->text(), "101");
            EXPECT_TRUE(ctl<QCheckBox>(dlg, "cbTelefon")->isChecked());
            EXPECT_FALSE(ctl<QCheckBox>(dlg, "cbInternet")->isChecked());
            click(dlg, "cbTelefon");
            click(dlg, "cbInternet");
            click(dlg, "pbOk");
        });
        EXPECT_EQ(EditVantrioFlags(nullptr, 101, flags), c.ok);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(companion.log(), QStringList {"SetEqStatus Nebenstelle=21 Geraete=6"});
        if (!c.ok) {
            EXPECT_EQ(
                messages.Texts().value(0), SGeraeteNichtGeschaltet.arg(101).arg(STelGebAbgelehnt).replace('\r', '\n'));
        }
    }
}

TEST_F(TelDialogTest, CancelledDeviceDialogSendsNothing)
{
    CompanionProcess companion;
    ASSERT_TRUE(companion.ready());
    use(companion);
    int flags = 3;
    testing_support::ExpectModalWindows expected;
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TdlgVantrio*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        click(dlg, "cbTelefon");
        click(dlg, "pbCancel");
    });
    EXPECT_FALSE(EditVantrioFlags(nullptr, 101, flags));
    EXPECT_EQ(flags, 3);
    EXPECT_TRUE(companion.log().isEmpty());
}

TEST_F(TelDialogTest, LogFileChosenWithoutQuotesAndWithItsExtension)
{
    const QString folder = testing_support::NewTempDir(QStringLiteral("logs"));
    TdlgTelConfig dlg(nullptr);
    dlg.show();
    FileDialogRequest asked;
    QString answer = "\"" + folder + "/telefon\"";
    SetFileDialogHandler([&](const FileDialogRequest& r) {
        asked = r;
        return answer;
    });
    click(&dlg, "pbProtokolldatei");
    EXPECT_EQ(asked.caption, "Protokolldatei wählen");
    EXPECT_EQ(asked.kind, FileDialogRequest::SaveFile);
    EXPECT_EQ(asked.directory, logPath) << "starts at the current file";
    EXPECT_EQ(ctl<QLineEdit>(&dlg, "edProtokolldatei")->text(), folder + "/telefon.txt");
    {
        ScriptedMessages messages;
        messages.Answer(mrOk);
        answer = folder + "/fehlt/x.txt";
        click(&dlg, "pbProtokolldatei");
        EXPECT_EQ(messages.Texts().size(), 1) << "the folder must exist";
    }
    SetFileDialogHandler({});
    click(&dlg, "pbOk");
    EXPECT_EQ(conf("Protokolldatei"), folder + "/telefon.txt");
}

TEST_F(TelDialogTest, WaitForThePartnerCanBeCancelled)
{
    const QString folder = testing_support::NewTempDir(QStringLiteral("pos"));
    QFile partner(QDir(folder).filePath("VLXLESEN.SEM"));
    ASSERT_TRUE(partner.open(QIODevice::WriteOnly));
    partner.close();
    InstallVlxWaitDlg();
    TVlxExchBelegung ex;
    ex.SetDirectory(folder);
    ex.WaitSeconds = 30;
    ScriptedMessages messages;
    messages.Answer(mrOk);
    QString shown;
    // fires inside the wait, which keeps the events going
    QTimer::singleShot(200, [&] {
        TVlxWaitDlg* dlg = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* wait = qobject_cast<TVlxWaitDlg*>(w); wait && wait->isVisible())
                dlg = wait;
        ASSERT_NE(dlg, nullptr);
        ShotWindow(dlg, "VlxWait.png");
        shown = dlg->windowTitle() + "|" + ctl<QLabel>(dlg, "lbText1")->text();
        click(dlg, "pbAbbrechen");
    });
    EXPECT_FALSE(ex.Open()) << "cancelled long before the thirty seconds";
    TVlxExchange::WaitHook() = nullptr;
    EXPECT_EQ(shown, "Bitte warten !|Ein anderer Benutzer hat die angeforderte Datei geöffnet!");
    EXPECT_EQ(messages.Texts().size(), 1);
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath("FRONTOFF.SEM")));
}
