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
#include "Datenbank.h"
#include "StammFenster.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using testing_support::ScriptedMessages;

namespace {

// Finds a child by object name; a missing one is reported with its name, but the test goes on with
// a null pointer.
template <class T> T* ctl(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

void click(QWidget* w, const char* name)
{
    // A real mouse click, so the button's clicked signal runs the dialog's own handler.
    QTest::mouseClick(ctl<QAbstractButton>(w, name), Qt::LeftButton);
}

class TelDialogTest : public TelGebFixture {
public:
    void emptySettings()
    {
        // Clears the settings with the database closed and then reopens it, so the dialogs find an
        // empty TelConf.DB.
        DM->CloseDatabase();
        exec(dir, [](TDatabase& db) { db.ExecSQL("delete from \"TelConf.DB\""); });
        reopen();
    }
    // Gives the field of the first settings row, or an empty string when there is none.
    QString conf(const char* field) { return rows(QString("select \"%1\" from \"TelConf.DB\"").arg(field)).value(0); }

    // A new row made in its master-data window as a user makes it: "Neuer Datensatz", the
    // editor filled through its named controls, "OK".
    static void makeInWindow(TfrmStammdat* window, const std::function<void(QWidget*)>& fill)
    {
        // The editor runs modally from the insert click, so the zero-delay timer fires inside its
        // event loop, where the editor is the active modal widget.
        testing_support::ExpectModalWindows modal;
        window->show();
        bool seen = false;
        QTimer::singleShot(0, [&] {
            QWidget* editor = QApplication::activeModalWidget();
            ASSERT_NE(editor, nullptr);
            seen = true;
            fill(editor);
            click(editor, "pbOk");
            // Rejecting an editor that refused OK ends its loop, so the click on sbInsert returns
            // instead of hanging.
            if (editor->isVisible()) {
                ADD_FAILURE() << "editor still open";
                qobject_cast<QDialog*>(editor)->reject();
            }
        });
        click(window, "sbInsert");
        // seen stays false if the timer found no editor.
        EXPECT_TRUE(seen);
        window->close();
    }
    static void newService(QWidget* editor, const char* nummer, const char* name)
    {
        auto* edNummer = ctl<QLineEdit>(editor, "edNummer");
        // Selecting the proposed number first makes the typed number replace it.
        edNummer->selectAll();
        QTest::keyClicks(edNummer, nummer);
        auto* typ = ctl<QComboBox>(editor, "cbTyp");
        // Typing into the focused combo box picks the item that starts with those letters.
        typ->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(typ, "SONST");
        QTest::keyClicks(ctl<QLineEdit>(editor, "edBezeichnung"), name);
    }
    // The next number and its name are the editor's own proposal.
    static void newRoom(QWidget* editor)
    {
        auto* typ = ctl<QComboBox>(editor, "cbTyp");
        typ->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(typ, "DZ");
    }
};

} // namespace

TEST_F(TelDialogTest, SettingsMadeWithDefaultPathsAndRefusedWithoutService)
{
    emptySettings();
    TdlgTelConfig dlg(nullptr);
    dlg.show();
    ShotWindow(&dlg, "TelConfig.png");
    EXPECT_EQ(dlg.windowTitle(), "Einstellungen der Telefon-Gebührenabrechnung");
    // Without a settings row the dialog starts a new one in insert state.
    EXPECT_EQ(T->tbTelConf->State(), dsInsert);
    EXPECT_EQ(ctl<QLineEdit>(&dlg, "edProtokolldatei")->text(),
        QDir(CfgStatus->LogfilesDir).filePath("Telefonprotokoll.log"));
    {
        ScriptedMessages messages;
        // One answer for each of the two refusals.
        messages.Answer(mrOk).Answer(mrOk);
        click(&dlg, "pbOk");
        EXPECT_EQ(messages.Texts(), QStringList {"Bitte eine gültige Zusatzleistung wählen!"});
        click(&dlg, "pbZuordnung");
        EXPECT_EQ(messages.Texts().size(), 2) << "the assignment is refused the same way";
    }
    EXPECT_TRUE(dlg.isVisible());
    auto* choice = ctl<TDBLookupComboBox>(&dlg, "lcZusLeistung");
    // The service whose text starts with 7.
    const int telefon = choice->findText("7", Qt::MatchStartsWith);
    ASSERT_GE(telefon, 0);
    choice->setCurrentIndex(telefon);
    // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice, so
    // the signal is emitted here by hand.
    emit choice->activated(telefon); // as a choice in the list
    click(&dlg, "cbEingeschaltet");
    click(&dlg, "pbOk");
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(count("TelConf.DB"), 1);
    EXPECT_EQ(conf("Zus-Leistung-Nr."), "7");
    // The default data directory lies under TransferDir and ends in a slash.
    EXPECT_EQ(conf("Datenverzeichnis"), QDir(CfgStatus->TransferDir).filePath("Karvell") + "/");
}

// A new data directory holds no additional service: the settings are refused until one made
// in "Stammdaten > Zusatzleistungen" is chosen, which the dialog opened next offers.
TEST_F(TelDialogTest, NewDataDirectoryNeedsAServiceForTheCallsFirst)
{
    DM->CloseDatabase();
    // With no service, no assignments and no settings, the list starts empty.
    exec(dir, [](TDatabase& db) {
        for (const char* table : {"TelConf.DB", "TelZuord.db", "Zusleist.DB"})
            db.ExecSQL(QString("delete from \"%1\"").arg(table));
    });
    reopen();
    {
        TdlgTelConfig dlg(nullptr);
        dlg.show();
        EXPECT_EQ(ctl<TDBLookupComboBox>(&dlg, "lcZusLeistung")->count(), 0);
        ScriptedMessages messages;
        messages.Answer(mrOk);
        click(&dlg, "pbOk");
        EXPECT_EQ(messages.Texts(), QStringList {"Bitte eine gültige Zusatzleistung wählen!"});
        EXPECT_TRUE(dlg.isVisible());
        click(&dlg, "pbCancel");
        EXPECT_FALSE(dlg.isVisible());
    }
    // Cancelling stored no settings row.
    EXPECT_EQ(count("TelConf.DB"), 0);

    TfrmZusLeist window;
    makeInWindow(&window, [](QWidget* editor) { newService(editor, "8", "Telefon"); });
    ASSERT_EQ(rows("select \"Bezeichnung\" from \"Zusleist.DB\" where \"Nummer\" = 8"), QStringList {"Telefon"});

    // A new dialog reads the services again and offers number 8.
    TdlgTelConfig dlg(nullptr);
    dlg.show();
    auto* choice = ctl<TDBLookupComboBox>(&dlg, "lcZusLeistung");
    const int offered = choice->findText("8");
    ASSERT_GE(offered, 0) << "the service made meanwhile is offered";
    choice->setCurrentIndex(offered);
    emit choice->activated(offered); // as a choice in the list
    click(&dlg, "pbOk");
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(conf("Zus-Leistung-Nr."), "8");
}

namespace {

// A list of master data in a telephone dialog: the dialog, its closing button, the list and
// the central table it lists.
struct TelList {
    const char* what;
    std::function<QDialog*()> open;
    const char* close;
    const char* list;
    // Member pointer, resolved against DM when used, so it reaches the data module current at that
    // moment.
    TTable* TDM::*table;
};

const TelList kSettingsService {
    "settings: service", [] { return new TdlgTelConfig(nullptr); }, "pbCancel", "lcZusLeistung", &TDM::tbZusLeist};
const TelList kAssignmentRoom {
    "assignment: room", [] { return new TdlgTelZuord(nullptr); }, "pbSchliessen", "lcZimmer", &TDM::tbZimmer};
const TelList kAssignmentService {
    "assignment: service", [] { return new TdlgTelZuord(nullptr); }, "pbSchliessen", "lcZusLeistung", &TDM::tbZusLeist};

} // namespace

// The lists offer the rows that a master-data window made after they were first read, and
// their tables stay on their row.
TEST_F(TelDialogTest, ListsOfferWhatTheMasterDataWindowsMadeMeanwhile)
{
    struct Case {
        const TelList& dialog;
        std::function<TfrmStammdat*()> window;
        std::function<void(QWidget*)> fill;
        const char* key; // the new row's number as the list shows it
    } cases[] = {
        {kSettingsService, [] { return new TfrmZusLeist; }, [](QWidget* e) { newService(e, "8", "Telefax"); }, "8"},
        {kAssignmentRoom, [] { return new TfrmZimmer; }, newRoom, "105"},
        {kAssignmentService, [] { return new TfrmZusLeist; }, [](QWidget* e) { newService(e, "9", "Internet"); }, "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog.what);
        {
            // First check that the key is absent before the window makes the row.
            std::unique_ptr<QDialog> dlg(c.dialog.open());
            dlg->show();
            EXPECT_LT(ctl<TDBLookupComboBox>(dlg.get(), c.dialog.list)->findText(c.key), 0) << "not made yet";
            click(dlg.get(), c.dialog.close);
        }
        std::unique_ptr<TfrmStammdat> window(c.window());
        makeInWindow(window.get(), c.fill);
        window.reset();
        TTable* table = DM->*c.dialog.table;
        // The table is put on its second row, so a silent jump to the first row would be noticed.
        table->First();
        table->Next();
        const qint64 standing = table->GetBookmark().id;
        std::unique_ptr<QDialog> dlg(c.dialog.open());
        dlg->show();
        auto* list = ctl<TDBLookupComboBox>(dlg.get(), c.dialog.list);
        QStringList offered;
        for (int i = 0; i < list->count(); ++i)
            offered << list->itemText(i);
        EXPECT_TRUE(offered.contains(c.key));
        // The list must show exactly the table's numbers in ascending order, not only the new one.
        EXPECT_EQ(offered.join(' '), rows(QString("select \"Nummer\" from \"%1\" order by 1").arg(table->TableName())).join(' '));
        // Filling the list leaves the central table on its row and in browse state.
        EXPECT_EQ(table->GetBookmark().id, standing);
        EXPECT_EQ(table->State(), dsBrowse);
        click(dlg.get(), c.dialog.close);
    }
}

// A row of a listed table left in edit by other code is neither posted nor dropped when a
// dialog opens.
TEST_F(TelDialogTest, OpeningLeavesAnEditOfTheListedTableAlone)
{
    for (const TelList* l : {&kSettingsService, &kAssignmentRoom, &kAssignmentService}) {
        SCOPED_TRACE(l->what);
        TTable* table = DM->*l->table;
        table->First();
        const QString stored = table->FieldByName("Bezeichnung")->AsString();
        // The edit is left pending, as other code might leave it.
        table->Edit();
        table->FieldByName("Bezeichnung")->SetAsString("In Arbeit");
        {
            std::unique_ptr<QDialog> dlg(l->open());
            dlg->show();
            click(dlg.get(), l->close);
        }
        EXPECT_EQ(table->State(), dsEdit);
        EXPECT_EQ(table->FieldByName("Bezeichnung")->AsString(), "In Arbeit");
        const QString sql = QString("select count(*) from \"%1\" where \"Bezeichnung\" = 'In Arbeit'").arg(table->TableName());
        // Nothing was posted: the stored table has no row with the pending text.
        EXPECT_EQ(rows(sql), QStringList {"0"});
        // Cancel gives back the stored value and returns the table to browse state for the next
        // case.
        table->Cancel();
        EXPECT_EQ(table->FieldByName("Bezeichnung")->AsString(), stored);
    }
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
    // Cancel left the settings table in browse state, so the import below finds no edit to post.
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
    // In browse state the amount field is disabled.
    EXPECT_FALSE(sockel->isEnabled());
    click(&dlg, "pbNeu");
    EXPECT_TRUE(sockel->isEnabled());
    // A new row takes service 7 from the settings and a base amount of 0.5.
    EXPECT_EQ(T->tbTelZuord->FieldByName("Zus-Leistung-Nr.")->AsInteger(), 7) << "taken from the settings";
    EXPECT_DOUBLE_EQ(T->tbTelZuord->FieldByName("Sockelbetrag")->AsFloat(), 0.5);
    click(&dlg, "pbAbbruch");
    EXPECT_FALSE(sockel->isEnabled());

    click(&dlg, "pbEditieren");
    EXPECT_TRUE(sockel->isEnabled());
    sockel->setFocus();
    sockel->selectAll();
    // Replaces the amount in the edited row with 9.
    QTest::keyClicks(sockel, "9");
    click(&dlg, "pbSchliessen");
    EXPECT_EQ(T->tbTelZuord->State(), dsBrowse) << "closing drops the unfinished row";
    // The 9 never reached the table, and the row count is still three.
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
        // Only the refused case shows a message, and it is answered here.
        if (!c.ok)
            messages.Answer(mrOk);
        testing_support::ExpectModalWindows expected;
        // Runs inside the dialog's modal loop, which EditVantrioFlags starts.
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
        // flags takes the new value only when the companion confirms.
        EXPECT_EQ(EditVantrioFlags(nullptr, 101, flags), c.ok);
        EXPECT_EQ(flags, c.flags);
        // The same request goes out in both cases; only the answer differs.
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
    // Cancel sends nothing and leaves flags as they were.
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
    // A quoted path without an extension, as the file dialog may return it.
    QString answer = "\"" + folder + "/telefon\"";
    SetFileDialogHandler([&](const FileDialogRequest& r) {
        asked = r;
        return answer;
    });
    click(&dlg, "pbProtokolldatei");
    EXPECT_EQ(asked.caption, "Protokolldatei wählen");
    EXPECT_EQ(asked.kind, FileDialogRequest::SaveFile);
    EXPECT_EQ(asked.directory, logPath) << "starts at the current file";
    // The quotes are stripped and .txt is appended.
    EXPECT_EQ(ctl<QLineEdit>(&dlg, "edProtokolldatei")->text(), folder + "/telefon.txt");
    {
        ScriptedMessages messages;
        messages.Answer(mrOk);
        // A file in a folder that does not exist is refused with a message.
        answer = folder + "/fehlt/x.txt";
        click(&dlg, "pbProtokolldatei");
        EXPECT_EQ(messages.Texts().size(), 1) << "the folder must exist";
    }
    // Removes the handler before OK.
    SetFileDialogHandler({});
    click(&dlg, "pbOk");
    // The refused choice did not replace the first one.
    EXPECT_EQ(conf("Protokolldatei"), folder + "/telefon.txt");
}

TEST_F(TelDialogTest, WaitForThePartnerCanBeCancelled)
{
    const QString folder = testing_support::NewTempDir(QStringLiteral("pos"));
    // The partner's lock file makes the exchange wait before opening.
    QFile partner(QDir(folder).filePath("VLXLESEN.SEM"));
    ASSERT_TRUE(partner.open(QIODevice::WriteOnly));
    partner.close();
    // With the wait dialog installed, waiting shows TVlxWaitDlg and keeps events running, so the
    // timer below can fire during the wait.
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
        // Only a visible wait dialog counts.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* wait = qobject_cast<TVlxWaitDlg*>(w); wait && wait->isVisible())
                dlg = wait;
        ASSERT_NE(dlg, nullptr);
        ShotWindow(dlg, "VlxWait.png");
        shown = dlg->windowTitle() + "|" + ctl<QLabel>(dlg, "lbText1")->text();
        click(dlg, "pbAbbrechen");
    });
    EXPECT_FALSE(ex.Open()) << "cancelled long before the thirty seconds";
    // The hook is reset so later code waits without a dialog.
    TVlxExchange::WaitHook() = nullptr;
    EXPECT_EQ(shown, "Bitte warten !|Ein anderer Benutzer hat die angeforderte Datei geöffnet!");
    EXPECT_EQ(messages.Texts().size(), 1);
    // After cancelling, the exchange left no lock file of its own.
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath("FRONTOFF.SEM")));
}
