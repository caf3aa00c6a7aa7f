// The five master-data windows on the offscreen platform, driven through their
// named controls over the central data module, the database checked afterwards.
#include "FirmaFixture.h"

#include "Controls.h"

#include "Application.h"
#include "DBGrid.h"
#include "FormStorage.h"
#include "KQDBCtrls.h"
#include "LookupDlg.h"
#include "StammFenster.h"
#include "StammSuche.h"
#include "StatusBar.h"
#include "ui_LookupDlg.h"
#include "ui_StammSuche.h"
#include "ui_Stammdat.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

using testing_support::ScriptedMessages;

namespace {

// The text expected as the second message when the engine refuses to delete a row or lookup code
// that is still referred to.
const QString kReferenced = QStringLiteral("Löschen oder ändern nicht möglich, da noch Verweise auf diesen Datensatz existieren.");

// Describes one master-data window and its table. The first entry of indexes is the number order,
// whose IndexName is empty.
struct Kind {
    const char* className;
    std::function<TfrmStammdat*()> create;
    const char* caption;
    const char* table;
    const char* nameField;      // the field of the secondary index below
    const char* nameIndex;
    QStringList indexes;        // the index list as offered
    const char* extraFields;    // further required fields of a row and their values, in SQL
    const char* extraValues;
};

// Tests address kinds by position: 0 customers, 1 invoice addresses, 2 rooms, 3 standard services
// and 4 extra services. The editors array and the Case.kind values below rely on this order.
const Kind kKinds[] = {
    {"TfrmKunden", [] { return new TfrmKunden; }, "Kundenstamm", "KUNDE", "Name", "Namen",
     {"Nummern", "Namen", "Suchbegriffe", "PLZ"}, "", ""},
    {"TfrmRAnschr", [] { return new TfrmRAnschr; }, "Rechungsanschriften", "RANSCHR", "Name1", "Namen1",
     {"Nummern", "Namen1", "Suchbegriffe"}, "", ""},
    {"TfrmZimmer", [] { return new TfrmZimmer; }, "Zimmerstamm", "ZIMMER", "Bezeichnung", "Bezeichnungen",
     {"Nummer", "Bezeichnungen", "Typen"}, ", \"Typ\"", ", 'DZ'"},
    {"TfrmStdLeist", [] { return new TfrmStdLeist; }, "Standardleistungen", "Stdleist", "Bezeichnung", "Bezeichnungen",
     {"Nummer", "Bezeichnungen"}, "", ""},
    {"TfrmZusLeist", [] { return new TfrmZusLeist; }, "Zusatzleistungen", "Zusleist", "Bezeichnung", "Bezeichnungen",
     {"Nummer", "Bezeichnungen", "Typen"}, ", \"Typ\"", ", 'GETR'"},
};

class StammdatTest : public FirmaFixture {
public:
    void SetUp() override
    {
        FirmaFixture::SetUp();
        // Errors raised during clicks go to HandleDBEngineError. The refused deletions below
        // expect its message.
        TApplication::Instance()->OnException = HandleDBEngineError;
        // Opens the data module after the base fixture has prepared the firm's database.
        openDM();
    }
    void TearDown() override
    {
        // The window is destroyed first, while the handler and the base fixture's setup are still
        // in place.
        m_window.reset();
        TApplication::Instance()->OnException = nullptr;
        FirmaFixture::TearDown();
    }

    // Rows 1 "Cmeier", 2 "Abel", 3 "Berg": the name order differs from the number order.
    void fill(const Kind& kind)
    {
        const char* names[] = {"Cmeier", "Abel", "Berg"};
        // Numbers 1..3 go with names[0..2]. For rooms the statement reads: insert into "ZIMMER"
        // ("Nummer", "Bezeichnung", "Typ") values (:n, :name, 'DZ').
        for (int n = 1; n <= 3; ++n)
            DM->DB->ExecSQL(QString("insert into \"%1\" (\"Nummer\", \"%2\"%3) values (:n, :name%4)")
                                .arg(kind.table, kind.nameField, kind.extraFields, kind.extraValues),
                            {{"n", n}, {"name", names[n - 1]}});
        // Numbers drawn by the program follow the rows written here.
        DM->DB->ExecSQL("update \"Nummern\" set \"AktValue\" = 100 where \"Tablename\" = :t",
                        {{"t", QString("%1.DB").arg(kind.table)}});
    }

    TfrmStammdat* show(const Kind& kind)
    {
        // reset() destroys any earlier window before the new one is built.
        m_window.reset(kind.create());
        m_window->show();
        // Waiting for exposure lets the grid lay out its rows before tests click at cell
        // positions.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return m_window.get();
    }

    static int current(TfrmStammdat* w) { return w->tbStamm->FieldByName("Nummer")->AsInteger(); }
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Chooses an entry of the index list as a user does: open the list, pick the entry.
    static void chooseIndex(TfrmStammdat* w, const QString& name)
    {
        QComboBox* box = w->ui->cbIndex;
        // A missing entry stops the calling test at once, through ASSERT.
        const int at = box->findText(name);
        ASSERT_GE(at, 0) << name.toStdString();
        box->setFocus();
        // Home always starts from the first entry. For example, "Namen" at position 1 of the
        // customer list takes Home and then one Down.
        QTest::keyClick(box, Qt::Key_Home);
        for (int i = 0; i < at; ++i)
            QTest::keyClick(box, Qt::Key_Down);
        EXPECT_EQ(box->currentText(), name);
    }
    // where is pasted into the SQL text as given; the default "1=1" counts every row.
    int rows(const QString& table, const QString& where = "1=1")
    {
        TQuery q;
        q.SetDatabase(DM->DB.get());
        q.SQL().Add(QString("select count(*) from \"%1\" where %2").arg(table, where));
        q.Open();
        return q.Fields(0)->AsInteger();
    }

    // Owns the window that show() returns; show() and each test's reset() replace or destroy it.
    std::unique_ptr<TfrmStammdat> m_window;
};

} // namespace

TEST_F(StammdatTest, OpensWithItsIndexesAndTheCountOfTheOpening)
{
    // Each kind uses its own table, so the rows that fill() writes for earlier kinds do not change
    // this kind's count.
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.className);
        fill(kind);
        TfrmStammdat* w = show(kind);
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8(kind.caption));
        QStringList offered;
        for (int i = 0; i < w->ui->cbIndex->count(); ++i)
            offered << w->ui->cbIndex->itemText(i);
        EXPECT_EQ(offered, kind.indexes);
        EXPECT_EQ(w->ui->cbIndex->currentIndex(), 0);
        EXPECT_EQ(w->ui->StatusBar1->PanelText(0), "3 Datensätze");
        EXPECT_EQ(w->ui->DBGrid1->Model()->rowCount(), 3);
        // Only the invoice addresses show their number's title in bold.
        const QVariant titleFont = w->ui->DBGrid1->Model()->headerData(0, Qt::Horizontal, Qt::FontRole);
        // An invalid font counts as not bold, so only RANSCHR may return a bold font.
        EXPECT_EQ(titleFont.isValid() && titleFont.value<QFont>().bold(), kind.table == QLatin1String("RANSCHR"));

        // A deletion changes the rows and the count with them.
        {
            ScriptedMessages messages;
            // The single mrOk answers the deletion's confirmation.
            messages.Answer(mrOk);
            // The current row after opening, the first in number order, is deleted.
            click(w->ui->sbDelete);
        }
        EXPECT_EQ(rows(kind.table), 2);
        EXPECT_EQ(w->ui->DBGrid1->Model()->rowCount(), 2);
        EXPECT_EQ(w->ui->StatusBar1->PanelText(0), "2 Datensätze");
        // The window is closed before the next kind, so only one master-data window is open at a
        // time.
        m_window.reset();
    }
}

TEST_F(StammdatTest, SwitchingTheIndexKeepsTheRowAndSortsTheGrid)
{
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.className);
        fill(kind);
        TfrmStammdat* w = show(kind);
        TDataSetModel* model = w->ui->DBGrid1->Model();
        // In number order the last row is 3, "Berg".
        click(w->ui->sbLast);
        ASSERT_EQ(current(w), 3);

        // By name the order is Abel(2), Berg(3), Cmeier(1). Row 3 stays current but moves to grid
        // row 1.
        chooseIndex(w, kind.nameIndex);
        EXPECT_EQ(w->tbStamm->IndexName(), QString::fromUtf8(kind.nameIndex));
        EXPECT_EQ(current(w), 3);
        EXPECT_EQ(model->FieldText(0, kind.nameField), "Abel");
        EXPECT_EQ(model->CurrentRow(), 1);   // "Berg" comes second by name
        // In the new order the row is no longer at the end: both directions are open.
        EXPECT_TRUE(w->ui->sbNext->isEnabled());
        EXPECT_TRUE(w->ui->sbFirst->isEnabled());

        // Back to the first entry, the number order, whose IndexName is empty. Row 3 is again
        // last, at grid row 2.
        chooseIndex(w, kind.indexes.first());
        EXPECT_EQ(w->tbStamm->IndexName(), QString());
        EXPECT_EQ(current(w), 3);
        EXPECT_EQ(model->CurrentRow(), 2);
        m_window.reset();
    }
}

// The search dialog finds by number; the window keeps the order the user chose.
TEST_F(StammdatTest, SearchFindsTheNumberAndKeepsTheOrder)
{
    testing_support::ExpectModalWindows modal;
    // The outer loop runs every kind twice: once searching for "1" and once cancelling the search.
    for (const char* typed : {"1", static_cast<const char*>(nullptr)}) {   // nullptr: the search is cancelled
        for (const Kind& kind : kKinds) {
            SCOPED_TRACE(kind.className);
            SCOPED_TRACE(typed ? typed : "cancelled");
            fill(kind);
            TfrmStammdat* w = show(kind);
            // The name order is chosen first, so the test can check that the search does not reset
            // it.
            chooseIndex(w, kind.nameIndex);
            click(w->ui->sbFirst);
            // First by name is Abel, number 2.
            ASSERT_EQ(current(w), 2);   // "Abel"
            bool seen = false;
            // SpeedButton1 opens the search dialog modally. The timer fires inside its loop, like
            // the timer in the search tests.
            QTimer::singleShot(0, [&] {
                QWidget* dlg = QApplication::activeModalWidget();
                ASSERT_TRUE(dlg);
                seen = true;
                if (!typed) {
                    QTest::mouseClick(ctl<QPushButton>(dlg, "pbCancel"), Qt::LeftButton);
                    return;
                }
                // The dialog is found only through its object names, via ctl, as its type is not
                // used here.
                auto* item = ctl<QRadioButton>(dlg, "rbNummer");
                QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(4, item->height() / 2));
                ctl<QLineEdit>(dlg, "edNummer")->setText(typed);
                QTest::mouseClick(ctl<QPushButton>(dlg, "pbSuchen"), Qt::LeftButton);
                QTest::mouseClick(ctl<QPushButton>(dlg, "pbOk"), Qt::LeftButton);
            });
            click(w->ui->SpeedButton1);
            EXPECT_TRUE(seen);
            // Found: row 1; cancelled: the row stays 2.
            EXPECT_EQ(current(w), typed ? 1 : 2);
            EXPECT_EQ(w->tbStamm->IndexName(), QString::fromUtf8(kind.nameIndex));
            EXPECT_EQ(w->ui->cbIndex->currentText(), QString::fromUtf8(kind.nameIndex));
            // Abel is still first, so the grid keeps the name order after the search.
            EXPECT_EQ(w->ui->DBGrid1->Model()->FieldText(0, kind.nameField), "Abel");
            m_window.reset();
            // Rows 1 to 3 are removed so that the second pass can fill the same numbers again.
            DM->DB->ExecSQL(QString("delete from \"%1\"").arg(kind.table));
        }
    }
}

// "Neuer Datensatz" appends a row and opens the window's editor on it; "Datensatz
// bearbeiten", a double click and Enter open it on the current row.
TEST_F(StammdatTest, NewAndEditGoThroughTheEditor)
{
    testing_support::ExpectModalWindows modal;
    struct Editor {
        const char* dialog;
        TDataSetState newState;   // the customer editor posts a new customer at once to number it
        const char* nameEdit;
        std::function<void(QWidget*)> completeNew;   // what a new row needs beside its name
    };
    // Replaces the number the editor offers with "9", for editors that need one typed.
    auto typeNumber = [](QWidget* dlg) {
        ctl<QLineEdit>(dlg, "edNummer")->selectAll();
        QTest::keyClicks(ctl<QLineEdit>(dlg, "edNummer"), "9");
    };
    // Focusing the combo by tab and typing the code selects the matching entry by keyboard.
    auto chooseTyp = [](const char* code) {
        return [code](QWidget* dlg) {
            auto* combo = ctl<QComboBox>(dlg, "cbTyp");
            combo->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(combo, code);
        };
    };
    // The entries follow the order of kKinds, so editors[k] belongs to kKinds[k].
    const Editor editors[] = {
        {"TdlgEditKnd", dsEdit, "edName", [](QWidget*) {}},
        {"TdlgEditRAnschr", dsInsert, "edName1", [](QWidget*) {}},
        {"TdlgEditZimmer", dsInsert, "edBezeichnung", chooseTyp("DZ")},
        {"TdlgEditStdLeist", dsInsert, "edBezeichnung", typeNumber},
        {"TdlgEditZusLeist", dsInsert, "edBezeichnung", [&](QWidget* dlg) { typeNumber(dlg); chooseTyp("GETR")(dlg); }},
    };
    // 5 is the size of both kKinds and editors.
    for (int k = 0; k < 5; ++k) {
        const Kind& kind = kKinds[k];
        const Editor& editor = editors[k];
        SCOPED_TRACE(kind.className);
        fill(kind);
        TfrmStammdat* w = show(kind);
        // One editor session: checks the table's state, types a name, ends with a button.
        // It runs after session() has returned: it holds copies, never references to its locals.
        auto session = [&editor, w](TDataSetState state, const char* name, const char* button, bool isNew) {
            // seen is shared between the timer lambda and the returned checker, because the timer
            // fires only after session() has returned.
            auto seen = std::make_shared<bool>(false);
            QTimer::singleShot(0, [&editor, w, seen, state, name, button, isNew] {
                QWidget* dlg = QApplication::activeModalWidget();
                ASSERT_TRUE(dlg);
                *seen = true;
                EXPECT_STREQ(dlg->metaObject()->className(), editor.dialog);
                // The state is read while the editor is open. It shows whether the window appended
                // a row or is editing the current one.
                EXPECT_EQ(w->tbStamm->State(), state);
                if (isNew)
                    editor.completeNew(dlg);
                auto* edit = ctl<QLineEdit>(dlg, editor.nameEdit);
                edit->selectAll();
                QTest::keyClicks(edit, name);
                QTest::mouseClick(ctl<QPushButton>(dlg, button), Qt::LeftButton);
                // An editor left open is rejected, so the click that opened it returns.
                if (dlg->isVisible()) {
                    ADD_FAILURE() << "editor still open";
                    qobject_cast<QDialog*>(dlg)->reject();
                }
            });
            return [seen] { return *seen; };
        };

        // The timer is queued first; the click on sbInsert then opens the editor, and the timer
        // fires inside it.
        auto seenNew = session(editor.newState, "Neu", "pbOk", true);
        click(w->ui->sbInsert);
        EXPECT_TRUE(seenNew());
        // After Ok the table is back to browse, with the new row posted as the fourth.
        EXPECT_EQ(w->tbStamm->State(), dsBrowse);
        EXPECT_EQ(rows(kind.table), 4);
        EXPECT_EQ(rows(kind.table, QString("\"%1\" = 'Neu'").arg(kind.nameField)), 1);
        EXPECT_EQ(w->tbStamm->FieldByName(kind.nameField)->AsString(), "Neu");

        // In number order the first row is 1, "Cmeier".
        click(w->ui->sbFirst);
        auto seenCancel = session(dsEdit, "Verworfen", "pbCancel", false);
        click(w->ui->sbEdit);
        EXPECT_TRUE(seenCancel());
        // Cancelling discards "Verworfen"; Cmeier is still stored.
        EXPECT_EQ(rows(kind.table, QString("\"%1\" = 'Cmeier'").arg(kind.nameField)), 1);

        TDBGrid* grid = w->ui->DBGrid1;
        auto seenDouble = session(dsEdit, "Doppelt", "pbOk", false);
        // A double click on column 1 of grid row 0 opens the editor on number 1.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->Model()->index(0, 1)).center());
        EXPECT_TRUE(seenDouble());
        EXPECT_EQ(rows(kind.table, QString("\"Nummer\" = 1 and \"%1\" = 'Doppelt'").arg(kind.nameField)), 1);

        auto seenEnter = session(dsEdit, "Enter", "pbOk", false);
        // Enter only opens the editor when the grid has focus.
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
        EXPECT_TRUE(seenEnter());
        EXPECT_EQ(rows(kind.table, QString("\"Nummer\" = 1 and \"%1\" = 'Enter'").arg(kind.nameField)), 1);
        m_window.reset();
    }
}

TEST_F(StammdatTest, DeleteAsksFirstAndCancelKeepsTheRow)
{
    // Uses rooms (kKinds[2]), whose table is checked by name below.
    const Kind& kind = kKinds[2];
    fill(kind);
    TfrmStammdat* w = show(kind);
    // Next from the first row gives number 2.
    click(w->ui->sbNext);
    ASSERT_EQ(current(w), 2);
    {
        ScriptedMessages messages;
        // mrCancel answers the confirmation, and all three rooms stay.
        messages.Answer(mrCancel);
        click(w->ui->sbDelete);
        EXPECT_EQ(messages.Texts(), QStringList{"Datensatz löschen?"});
        EXPECT_EQ(messages.Shown().value(0).type, mtConfirmation);
    }
    EXPECT_EQ(rows("ZIMMER"), 3);
    {
        ScriptedMessages messages;
        // Confirming removes room 2 and leaves rooms 1 and 3.
        messages.Answer(mrOk);
        click(w->ui->sbDelete);
        EXPECT_EQ(messages.Texts(), QStringList{"Datensatz löschen?"});
    }
    EXPECT_EQ(rows("ZIMMER", "\"Nummer\" = 2"), 0);
    EXPECT_EQ(rows("ZIMMER"), 2);
}

// A row that other rows refer to stays, with the engine's text; so does the referring row.
TEST_F(StammdatTest, DeletingARowThatOthersReferToIsRefused)
{
    // Address 7 exists so that the KNDANSCH case for customers refers to a real address, and only
    // the customer is in question.
    DM->DB->ExecSQL("insert into \"RANSCHR\" (\"Nummer\", \"Name1\") values (7, 'Firma Abel')");
    struct Case {
        int kind;
        const char* referrer;
        const char* referring;   // table holding the reference
    } cases[] = {
        {2, "insert into \"BELEGUNG\" (\"Buch-Nr.\", \"Knd-Nr.\", \"Zimmer-Nr.\") values (1, 1, 1)", "BELEGUNG"},
        {2, "insert into \"TelZuord\" (\"Nebenstelle\", \"Zimmer-Nr.\", \"Zus-Leistung-Nr.\") values (21, 1, 1)", "TelZuord"},
        {3, "insert into \"LstStd\" (\"Nummer\", \"Std-Leistung-Nr.\", \"Datum/Zeit\", \"Anzahl\") "
            "values (1, 1, '2026-01-02T08:00:00', 1)", "LstStd"},
        {4, "insert into \"LstZus\" (\"Nummer\", \"Zus-Leistung-Nr.\", \"Zimmer-Nr.\", \"Datum/Zeit\", \"Anzahl\") "
            "values (1, 1, 1, '2026-01-02T08:00:00', 1)", "LstZus"},
        {0, "insert into \"BUCHUNG\" (\"Nummer\", \"Knd-Nr.\") values (1, 1)", "BUCHUNG"},
        {0, "insert into \"Rechnung\" (\"Nummer\", \"Knd-Nr.\") values (1, 1)", "Rechnung"},
        {0, "insert into \"KNDANSCH\" (\"Knd-Nr.\", \"RAnschr-Nr.\") values (1, 7)", "KNDANSCH"},
        {1, "insert into \"KNDANSCH\" (\"Knd-Nr.\", \"RAnschr-Nr.\") values (1, 1)", "KNDANSCH"},
    };
    for (const Case& c : cases) {
        const Kind& kind = kKinds[c.kind];
        SCOPED_TRACE(c.referrer);
        // Each case on its own rows: customers, addresses, rooms and services 1 to 3.
        for (const Kind& k : kKinds)
            if (rows(k.table, "\"Nummer\" = 1") == 0)
                fill(k);
        DM->DB->ExecSQL(c.referrer);
        // The referring table's count, taken before the deletion, must not change.
        const int referring = rows(c.referring);
        TfrmStammdat* w = show(kind);
        click(w->ui->sbFirst);
        ASSERT_EQ(current(w), 1);
        {
            ScriptedMessages messages;
            // The first mrOk confirms the deletion; the second answers the engine's refusal.
            messages.Answer(mrOk).Answer(mrOk);
            click(w->ui->sbDelete);
            EXPECT_EQ(messages.Texts(), (QStringList{"Datensatz löschen?", kReferenced}));
        }
        // After the refusal the table is back to browse, still on row 1.
        EXPECT_EQ(w->tbStamm->State(), dsBrowse);
        EXPECT_EQ(current(w), 1);
        EXPECT_EQ(rows(kind.table, "\"Nummer\" = 1"), 1);
        EXPECT_EQ(rows(c.referring), referring);
        m_window.reset();
        // The referring row is removed so that it cannot hold up a later case.
        DM->DB->ExecSQL(QString("delete from \"%1\"").arg(c.referring));
    }
}

// Codes of the lookup tables that rooms, services or customers use stay as well.
TEST_F(StammdatTest, DeletingALookupCodeInUseIsRefused)
{
    struct Case {
        std::function<TDlgLookup*()> create;
        const char* code;
        const char* referrer;
    } cases[] = {
        {[] { return new TDlgAnreden(nullptr); }, "HR", "insert into \"KUNDE\" (\"Nummer\", \"Anrede\") values (1, 'HR')"},
        {[] { return new TDlgLeistTyp(nullptr); }, "WELL",
         "insert into \"Zusleist\" (\"Nummer\", \"Typ\") values (1, 'WELL')"},
        {[] { return new TdlgZimmTyp(nullptr); }, "SUITE", "insert into \"ZIMMER\" (\"Nummer\", \"Typ\") values (1, 'SUITE')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The referring row is written before the lookup dialog opens. The code itself must
        // already be in the lookup table.
        DM->DB->ExecSQL(c.referrer);
        std::unique_ptr<TDlgLookup> dlg(c.create());
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        ASSERT_TRUE(dlg->Table()->Locate("Kuerzel", c.code));
        {
            ScriptedMessages messages;
            // Two answers: the confirmation and then the refusal.
            messages.Answer(mrOk).Answer(mrOk);
            click(dlg->ui->pbDelete);
            EXPECT_EQ(messages.Texts(), (QStringList{"Datensatz löschen?", kReferenced}));
        }
        EXPECT_TRUE(dlg->Table()->Locate("Kuerzel", c.code));
        // Closing through pbClose ends this case's dialog before the next one opens.
        click(dlg->ui->pbClose);
    }
}

// New customers and invoice addresses get the hotel's country and the payment
// conditions it has; an empty condition stays empty, and the number comes from the range.
TEST_F(StammdatTest, NewCustomerAndAddressGetTheHotelsDefaults)
{
    DM->DB->ExecSQL("update \"FIRMA\" set \"Land\" = 'AT', \"Rabatt\" = 5, \"Skonto-Tage\" = NULL, "
                    "\"Skonto-Satz\" = 2, \"Netto-Tage\" = 30");
    // The data module's open firm table is refreshed first, so that LoadHotelSettings reads the
    // updated values.
    DM->tbFirma->Refresh();
    LoadHotelSettings(false);
    ASSERT_EQ(HotelSettings.Land, "AT");
    // Only customers (0) and invoice addresses (1) take these defaults.
    for (int k : {0, 1}) {
        const Kind& kind = kKinds[k];
        SCOPED_TRACE(kind.className);
        TfrmStammdat* w = show(kind);
        TTable* t = w->tbStamm;
        bool seen = false;
        // The fields are read while the editor is open, so the defaults must be set before the
        // user types.
        QTimer::singleShot(0, [&] {
            QWidget* dlg = QApplication::activeModalWidget();
            ASSERT_TRUE(dlg);
            seen = true;
            EXPECT_EQ(t->FieldByName("Land")->AsString(), "AT");
            EXPECT_EQ(t->FieldByName("Rabatt")->AsFloat(), 5.0);
            // A NULL in the firm's record stays NULL in the new row, not 0.
            EXPECT_TRUE(t->FieldByName("Skonto-Tage")->IsNull());
            EXPECT_EQ(t->FieldByName("Skonto-Satz")->AsFloat(), 2.0);
            EXPECT_EQ(t->FieldByName("Netto-Tage")->AsInteger(), 30);
            QTest::keyClicks(ctl<QLineEdit>(dlg, k == 0 ? "edName" : "edName1"), "Neu");
            QTest::mouseClick(ctl<QPushButton>(dlg, "pbOk"), Qt::LeftButton);
        });
        // Declared after the timer and scoped to one loop pass.
        testing_support::ExpectModalWindows modal;
        click(w->ui->sbInsert);
        EXPECT_TRUE(seen);
        // No fill() runs here, so the number comes from the range in the fixture's number table.
        const int nummer = current(w);
        EXPECT_GT(nummer, 0);
        EXPECT_EQ(rows(kind.table, QString("\"Nummer\" = %1 and \"Land\" = 'AT'").arg(nummer)), 1);
        m_window.reset();
    }
}

// With the online-booking module present, a saved or deleted room marks the rooms as changed.
TEST_F(StammdatTest, RoomChangesMarkTheOnlineBookingStatus)
{
    const Kind& kind = kKinds[2];
    for (bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        // The module flag decides both the QVAktiv column and the marking of QVStatus.
        DM->QuorvelEnabled = enabled;
        DM->DB->ExecSQL("delete from \"QVStatus\"");
        // A single status row with the flag cleared; the checks read whether it was set.
        DM->DB->ExecSQL("insert into \"QVStatus\" (\"Key\", \"QVZimmer\") values (1, 0)");
        DM->DB->ExecSQL("delete from \"ZIMMER\"");
        fill(kind);
        TfrmStammdat* w = show(kind);
        EXPECT_EQ(w->ui->DBGrid1->Model()->ColumnOfField("QVAktiv") >= 0, enabled);

        // Edited through the table directly, not through the editor; posting alone must set the
        // mark.
        w->tbStamm->Edit();
        w->tbStamm->FieldByName("Etage")->SetAsInteger(2);
        w->tbStamm->Post();
        EXPECT_EQ(rows("QVStatus", "\"QVZimmer\" = 1"), enabled ? 1 : 0);

        // The flag is cleared again so the deletion's mark is checked on its own.
        DM->DB->ExecSQL("update \"QVStatus\" set \"QVZimmer\" = 0");
        {
            ScriptedMessages messages;
            messages.Answer(mrOk);
            click(w->ui->sbDelete);
        }
        EXPECT_EQ(rows("ZIMMER"), 2);
        EXPECT_EQ(rows("QVStatus", "\"QVZimmer\" = 1"), enabled ? 1 : 0);
        m_window.reset();
    }
    // The flag is reset for later tests.
    DM->QuorvelEnabled = false;
}

// Rooms entered into a window opened on an empty table are counted as the grid lists
// them; "Tabelle aktualisieren" counts what another workstation added.
TEST_F(StammdatTest, CountFollowsTheRowsListed)
{
    testing_support::ExpectModalWindows modal;
    const Kind& kind = kKinds[2];
    // No fill(): the window opens on an empty rooms table.
    TfrmStammdat* w = show(kind);
    EXPECT_EQ(w->ui->StatusBar1->PanelText(0), "0 Datensätze");
    const std::pair<const char*, const char*> rooms[] = {{"101", "Doppelzimmer"}, {"102", "Einzelzimmer"}};
    for (const auto& [nummer, name] : rooms) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            QWidget* dlg = QApplication::activeModalWidget();
            ASSERT_TRUE(dlg);
            seen = true;
            ctl<QLineEdit>(dlg, "edNummer")->selectAll();
            // The typed number replaces what the editor offers, giving rooms 101 and 102.
            QTest::keyClicks(ctl<QLineEdit>(dlg, "edNummer"), nummer);
            auto* typ = ctl<QComboBox>(dlg, "cbTyp");
            typ->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(typ, "DZ");
            QTest::keyClicks(ctl<QLineEdit>(dlg, "edBezeichnung"), name);
            QTest::mouseClick(ctl<QPushButton>(dlg, "pbOk"), Qt::LeftButton);
            if (dlg->isVisible()) {
                ADD_FAILURE() << "editor still open";
                qobject_cast<QDialog*>(dlg)->reject();
            }
        });
        click(w->ui->sbInsert);
        EXPECT_TRUE(seen);
    }
    EXPECT_EQ(rows(kind.table), 2);
    EXPECT_EQ(w->ui->DBGrid1->Model()->rowCount(), 2);
    EXPECT_EQ(w->ui->StatusBar1->PanelText(0), "2 Datensätze");
    // Written beside the window, not through it, the way another workstation would add a row.
    DM->DB->ExecSQL("insert into \"ZIMMER.DB\" (\"Nummer\", \"Typ\", \"Bezeichnung\") values (103, 'EZ', 'Einzelzimmer')");
    click(w->ui->sbRefresh);
    EXPECT_EQ(w->ui->DBGrid1->Model()->rowCount(), 3);
    EXPECT_EQ(w->ui->StatusBar1->PanelText(0), "3 Datensätze");

    // After close and reset, the reopened window must count the three stored rooms.
    w->close();
    m_window.reset();
    w = show(kind);
    EXPECT_EQ(w->ui->DBGrid1->Model()->rowCount(), 3);
    EXPECT_EQ(w->ui->StatusBar1->PanelText(0), "3 Datensätze");
}

// The five windows keep one placement.
TEST_F(StammdatTest, WindowsShareOnePlacement)
{
    TfrmStammdat* rooms = show(kKinds[2]);
    // 530 by 310 differs from the opening size, so the check on the services window shows the
    // placement was taken over.
    rooms->resize(530, 310);
    // Closed before reset, so the window goes through its normal close before it is destroyed.
    rooms->close();
    m_window.reset();
    TfrmStammdat* services = show(kKinds[3]);
    // All five windows store under this one path.
    EXPECT_EQ(services->FormStorage->AppStoragePath, "frmStammdat\\");
    EXPECT_EQ(services->size(), QSize(530, 310));
}

// Beyond 20,000 rows the positions in an order are estimated: the grid still shows the
// current customer at its current row, and a click selects the customer shown.
TEST_F(StammdatTest, LargeCustomerFileShowsAndSelectsTheRightRows)
{
    const int count = 25000;
    // Names are zero-padded to five digits, so text order equals numeric order. 7919 shares no
    // factor with 25000, so each n gives its own name. Example: n=3 gives 3*7919=23757, "N23757".
    auto nameOf = [](int n) { return QString("N%1").arg((n * 7919) % count, 5, 10, QChar('0')); };
    // The 25,000 inserts run in one transaction.
    DM->DB->StartTransaction();
    for (int n = 1; n <= count; ++n)
        DM->DB->ExecSQL("insert into \"KUNDE\" (\"Nummer\", \"Name\") values (:n, :name)", {{"n", n}, {"name", nameOf(n)}});
    DM->DB->Commit();
    TfrmStammdat* w = show(kKinds[0]);
    TDBGrid* grid = w->ui->DBGrid1;
    TDataSetModel* model = grid->Model();
    chooseIndex(w, "Namen");
    // The customers are spread across the name order; 24999 gives (-7919) mod 25000 = 17081,
    // "N17081".
    for (int n : {3, 12345, 24999, 17000}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(w->tbStamm->FindKey({nameOf(n)}));
        // Lets the grid follow the new current record before its rows are read.
        QApplication::processEvents();
        const int row = grid->currentIndex().row();
        EXPECT_EQ(row, model->CurrentRow());
        EXPECT_EQ(model->FieldValue(row, "Nummer").toInt(), n);
        EXPECT_EQ(model->FieldText(row, "Name"), nameOf(n));

        // A click two rows further down selects the customer shown there.
        const int target = std::min(row + 2, model->rowCount() - 1) == row ? row - 2 : row + 2;
        const int shown = model->FieldValue(target, "Nummer").toInt();
        // The target row is scrolled into view first, so its cell can be clicked.
        grid->scrollTo(model->index(target, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(model->index(target, 1)).center());
        EXPECT_EQ(current(w), shown);
        EXPECT_EQ(model->FieldValue(grid->currentIndex().row(), "Nummer").toInt(), shown);
    }
}
