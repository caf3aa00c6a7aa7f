// Enter and Esc in every dialog do what the dialog's description names: Enter
// clicks the default button and Esc the cancel button; where none is named the
// key does nothing. Tab leaves the grids.
#include "FirmaFixture.h"

#include "Controls.h"
#include "AddKndAnsch.h"
#include "DBConfig.h"
#include "DBCtrls.h"
#include "AusstattungDlg.h"
#include "DBGrid.h"
#include "EditStdLeist.h"
#include "EditZimmer.h"
#include "EditZusLeist.h"
#include "EditKnd.h"
#include "EditRAnschr.h"
#include "FirmenDlg.h"
#include "KndSuche.h"
#include "MwstDlg.h"
#include "NumKreisDlg.h"
#include "UserVerwLogin.h"
#include "UserVerw.h"

#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <functional>
#include <memory>

using testing_support::ScriptedMessages;

namespace {

enum class Outcome { Accepted, Rejected, StaysOpen };

struct KeyCase {
    const char* dialog;
    const char* focus;          // control that has the focus when the key is pressed
    const char* typed;          // typed into it first (a pending edit), or null
    Qt::Key key;
    Outcome outcome;
    QStringList messages;       // message boxes the key leads to
};

int rowCount(TDatabase* db, const QString& table)
{
    TQuery q;
    q.SetDatabase(db);
    q.SQL().Add(QStringLiteral("select count(*) from \"%1\"").arg(table));
    q.Open();
    return q.Fields(0)->AsInteger();
}

} // namespace

class DialogKeysTest : public FirmaFixture {
protected:
    std::unique_ptr<QDialog> make(const QString& name)
    {
        if (name == "DBConfig")
            return std::make_unique<TDlgDBConfig>(nullptr, false);
        if (name == "Firma")
            return std::make_unique<TDlgFirma>(nullptr);
        if (name == "Mwst") {
            auto dlg = std::make_unique<TDlgMwst>(nullptr);
            dlg->DatabaseName = DM->DB->DatabaseName();
            return dlg;
        }
        if (name == "NumKreis") {
            auto dlg = std::make_unique<TdlgNumKreis>(nullptr);
            dlg->OpenRanges(DM->DB->DatabaseName(), QStringLiteral("Nummern.db"));
            return dlg;
        }
        if (name == "Login")
            return std::make_unique<TUserVerwLoginDlg>(nullptr, m_users);
        // the editors on a row being inserted, as their entry routines show them
        if (name == "EditZimmer") {
            DM->tbZimmer->Append();
            return std::make_unique<TdlgEditZimmer>(nullptr, DM->tbZimmer);
        }
        if (name == "EditStdLeist") {
            DM->tbStdLeist->Append();
            return std::make_unique<TdlgEditStdLeist>(nullptr, DM->tbStdLeist);
        }
        if (name == "EditZusLeist") {
            DM->tbZusLeist->Append();
            return std::make_unique<TdlgEditZusLeist>(nullptr, DM->tbZusLeist);
        }
        if (name == "Ausstattung")
            return std::make_unique<TdlgAusstattung>(nullptr);
        if (name == "KndSuche" || name == "RAnschrSuche") {
            std::unique_ptr<TdlgAdressSuche> dlg;
            if (name == "KndSuche")
                dlg = std::make_unique<TdlgKndSuche>(nullptr);
            else
                dlg = std::make_unique<TdlgRAnschrSuche>(nullptr);
            dlg->OpenTable();
            return dlg;
        }
        if (name == "EditKnd") {
            auto dlg = std::make_unique<TdlgEditKnd>(nullptr, DM->tbKunde);
            dlg->OpenTables();
            return dlg;
        }
        if (name == "EditRAnschr") {
            // as the editor's routine leaves it: a row being inserted, dropped with the dialog
            DM->tbRAnschr->Append();
            auto dlg = std::make_unique<TdlgEditRAnschr>(nullptr, DM->tbRAnschr, nullptr);
            QObject::connect(dlg.get(), &QObject::destroyed, [] { DM->tbRAnschr->Cancel(); });
            return dlg;
        }
        if (name == "AddKndAnsch")
            return std::make_unique<TDlgAddKndAnsch>(nullptr);
        return nullptr;
    }
    TUsers m_users;
};

TEST_F(DialogKeysTest, EnterAndEscDoWhatTheDialogNames)
{
    const QString wrongLogin = QStringLiteral("Falsche Eingabe. Bitte überprüfen Sie Ihren Benutzernamen und Ihr Passwort.");
    const KeyCase cases[] = {
        // OK is the default, "Abbrechen" the cancel button.
        {"DBConfig", "edDatabase", nullptr, Qt::Key_Return, Outcome::Accepted, {}},
        {"DBConfig", "edDatabase", nullptr, Qt::Key_Escape, Outcome::Rejected, {}},
        {"Login", "edUser", "NIEMAND", Qt::Key_Return, Outcome::StaysOpen, {wrongLogin}},
        {"Login", "edPassword", nullptr, Qt::Key_Escape, Outcome::Rejected, {}},
        // "OK" is the default, "Abbrechen" the cancel button.
        {"Firma", "edName2", nullptr, Qt::Key_Return, Outcome::Accepted, {}},
        {"Firma", "edName2", nullptr, Qt::Key_Escape, Outcome::Rejected, {}},
        // The rates: Enter saves the edited rate ("Speichern", idle while nothing is edited) and adds
        // no row; Esc leaves through "Schließen".
        {"Mwst", "edBezeichnung", "Sondersatz", Qt::Key_Return, Outcome::StaysOpen, {}},
        {"Mwst", "edBezeichnung", nullptr, Qt::Key_Escape, Outcome::Rejected, {}},
        {"Mwst", "pbNeu", nullptr, Qt::Key_Return, Outcome::StaysOpen, {}},
        {"NumKreis", "DBGrid1", nullptr, Qt::Key_Return, Outcome::StaysOpen, {}},
        {"NumKreis", "DBGrid1", nullptr, Qt::Key_Escape, Outcome::StaysOpen, {}},
        // The editors: Esc cancels, Enter takes "OK" (their callers save), but in the remark it
        // starts a new line.
        {"EditZimmer", "edBezeichnung", nullptr, Qt::Key_Escape, Outcome::Rejected, {}},
        {"EditZimmer", "edBemerkung", "Seeblick", Qt::Key_Return, Outcome::StaysOpen, {}},
        {"EditStdLeist", "edNummer", nullptr, Qt::Key_Escape, Outcome::Rejected, {}},
        {"EditStdLeist", "edBemerkung", "Sauna", Qt::Key_Return, Outcome::StaysOpen, {}},
        {"EditStdLeist", "edBezeichnung", "Sauna", Qt::Key_Return, Outcome::Accepted, {}},
        {"EditZusLeist", "edNummer", nullptr, Qt::Key_Escape, Outcome::Rejected, {}},
        {"EditZusLeist", "edBemerkung", "Minibar", Qt::Key_Return, Outcome::StaysOpen, {}},
        {"Ausstattung", "sgAusstattung", nullptr, Qt::Key_Return, Outcome::StaysOpen, {}},
        {"Ausstattung", "sgAusstattung", nullptr, Qt::Key_Escape, Outcome::StaysOpen, {}},
        // The searches: Enter in a search field searches, on the list it takes the row; Esc cancels.
        {"KndSuche", "edName", "Meier", Qt::Key_Return, Outcome::StaysOpen, {}},
        {"KndSuche", "edName", nullptr, Qt::Key_Escape, Outcome::Rejected, {}},
        {"RAnschrSuche", "edSuchbegriff", nullptr, Qt::Key_Return, Outcome::StaysOpen, {}},
        {"RAnschrSuche", "DBGrid1", nullptr, Qt::Key_Escape, Outcome::Rejected, {}},
        // The customer and invoice-address editors: Enter is "OK", Esc "Abbrechen".
        {"EditKnd", "edNummer", nullptr, Qt::Key_Escape, Outcome::Rejected, {}},
        {"EditRAnschr", "edName1", nullptr, Qt::Key_Escape, Outcome::Rejected, {}},
        {"EditRAnschr", "edName1", "Muster", Qt::Key_Return, Outcome::Accepted, {}},
        // Neither choice is named default or cancel.
        {"AddKndAnsch", "pbNeu", nullptr, Qt::Key_Return, Outcome::StaysOpen, {}},
        {"AddKndAnsch", "pbVorhanden", nullptr, Qt::Key_Escape, Outcome::StaysOpen, {}},
    };
    openDM();
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(std::string(c.dialog) + " " + c.focus + " key " + std::to_string(c.key));
        const int vatRows = rowCount(DM->DB.get(), QStringLiteral("Mwsttab.DB"));
        ScriptedMessages messages;
        for (int i = 0; i < c.messages.size(); ++i)
            messages.Answer(mrOk);
        std::unique_ptr<QDialog> dlg = make(QString::fromLatin1(c.dialog));
        ASSERT_NE(dlg, nullptr);
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        QWidget* target = ctl<QWidget>(dlg.get(), c.focus);
        ASSERT_NE(target, nullptr);
        target->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        if (c.typed)
            QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(c.typed));
        QTest::keyClick(QApplication::focusWidget(), c.key);
        QApplication::processEvents();

        switch (c.outcome) {
        case Outcome::Accepted:
            EXPECT_FALSE(dlg->isVisible());
            EXPECT_EQ(dlg->result(), QDialog::Accepted);
            break;
        case Outcome::Rejected:
            EXPECT_FALSE(dlg->isVisible());
            EXPECT_EQ(dlg->result(), QDialog::Rejected);
            break;
        case Outcome::StaysOpen:
            EXPECT_TRUE(dlg->isVisible());
            break;
        }
        EXPECT_EQ(messages.Texts(), c.messages);
        EXPECT_EQ(rowCount(DM->DB.get(), QStringLiteral("Mwsttab.DB")), vatRows);
        if (auto* rates = dlg->findChild<TTable*>(QStringLiteral("tbMwst"))) {
            EXPECT_NE(rates->State(), dsInsert); // no new row was started
        dlg->reject();
        }
        dlg.reset();
        for (TTable* table : {DM->tbZimmer, DM->tbStdLeist, DM->tbZusLeist}) {
            if (table->State() != dsBrowse)
                table->Cancel();
        }
        for (const char* table : {"ZIMMER", "Stdleist", "Zusleist", "Ausstatt"})
            EXPECT_EQ(rowCount(DM->DB.get(), QString::fromLatin1(table)), 0) << table;
        // Nothing typed above was kept.
        DM->tbFirma->Cancel();
        DM->tbFirma->First();
        EXPECT_NE(DM->tbFirma->FieldByName(QStringLiteral("Name2"))->AsString(), QStringLiteral("am See"));
    }
}

TEST_F(DialogKeysTest, TabLeavesTheGridsAndFollowsTheReadingOrder)
{
    openDM();
    // The rate editor: the grid, then the fields below it in reading order, the two choices in their place.
    TDlgMwst mwst(nullptr);
    mwst.DatabaseName = DM->DB->DatabaseName();
    mwst.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&mwst));
    ctl<QWidget>(&mwst, "cbStKz")->setFocus(Qt::TabFocusReason);
    QStringList order;
    for (int i = 0; i < 12; ++i) {
        QWidget* w = QApplication::focusWidget();
        order << (qobject_cast<QRadioButton*>(w) ? QStringLiteral("radio") : w->objectName());
        QTest::keyClick(w, Qt::Key_Tab);
    }
    // Qt lets Tab stop at the checked choice only; either choice stands between the rate and the name.
    order.removeDuplicates();
    // "Speichern" is disabled while nothing is edited.
    EXPECT_EQ(order.join(' ').toStdString(),
              "cbStKz DBGrid1 edGueltigAb edSatz radio edBezeichnung edExtKz pbNeu pbLoeschen pbClose");

    // Shift+Tab leaves the grid backwards.
    ctl<QWidget>(&mwst, "DBGrid1")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "cbStKz");
    mwst.reject();

    // The number ranges: Tab from a cell, also while its editor is open, goes to "Schließen".
    TdlgNumKreis ranges(nullptr);
    ranges.OpenRanges(DM->DB->DatabaseName(), QStringLiteral("Nummern.db"));
    ranges.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ranges));
    auto* grid = ctl<TDBGrid>(&ranges, "DBGrid1");
    grid->setFocus(Qt::TabFocusReason);
    grid->setCurrentIndex(grid->model()->index(0, 2));
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "pbClose");
    grid->setFocus(Qt::TabFocusReason);
    grid->edit(grid->model()->index(0, 2));
    ASSERT_NE(QApplication::focusWidget(), grid);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), "pbClose");
    ranges.reject();
}

TEST_F(DialogKeysTest, HotelDataOpensInItsFirstField)
{
    openDM();
    TDlgFirma dlg(nullptr);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    EXPECT_EQ(QApplication::focusWidget(), ctl<QWidget>(&dlg, "edName1"));
    dlg.reject();
}

// Enter takes "OK": what was typed is stored.
TEST_F(DialogKeysTest, EnterInHotelDataStoresWhatWasTyped)
{
    openDM();
    TDlgFirma dlg(nullptr);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    auto* name2 = ctl<QWidget>(&dlg, "edName2");
    name2->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(name2, QStringLiteral("am See"));
    QTest::keyClick(name2, Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    DM->tbFirma->First();
    EXPECT_EQ(DM->tbFirma->FieldByName(QStringLiteral("Name2"))->AsString(), QStringLiteral("am See"));
}
