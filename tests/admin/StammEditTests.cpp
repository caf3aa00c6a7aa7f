// The room and service editors and the feature-names dialog on the offscreen
// platform, over the central data module's shared tables, driven through their
// named controls and checked in the database afterwards.
#include "FirmaFixture.h"

#include "Application.h"
#include "AusstattungDlg.h"
#include "Controls.h"
#include "DBCtrls.h"
#include "EditStdLeist.h"
#include "EditZimmer.h"
#include "EditZusLeist.h"
#include "ui_AusstattungDlg.h"
#include "ui_EditStdLeist.h"
#include "ui_EditZimmer.h"
#include "ui_EditZusLeist.h"

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>

using testing_support::ScriptedMessages;

namespace {

const QString kDuplicate =
    QStringLiteral("Datensatz mit dieser Nummer, Kürzel oder Namen existiert bereits! Bitte ändern Sie Ihre Eingabe.");
const QString kNoCategory = QStringLiteral("Bitte eine gültige Kategorie wählen!");

// Runs one step each time an editor is shown (a failed post shows it again).
class EditorScript : public QObject {
public:
    using Step = std::function<void(TdlgStammEdit*)>;
    // Installing the filter on the application lets every Show event of every object pass through
    // it; the destructor removes it again so a later test is not driven by a leftover script.
    EditorScript() { qApp->installEventFilter(this); }
    ~EditorScript() override { qApp->removeEventFilter(this); }
    // Steps run in the order they were added, one per showing of an editor; returning *this lets a
    // test chain several Add calls.
    EditorScript& Add(Step step)
    {
        m_steps.append(std::move(step));
        return *this;
    }
    // Steps not yet consumed; run() expects zero once the editor has closed, so a script with a
    // step too many fails.
    int Pending() const { return static_cast<int>(m_steps.size()); }
    // Counts every showing of an editor, including one that finds no step left, so a test can
    // check how often the editor came back.
    int Shown = 0;

protected:
    // Only Show events of a TdlgStammEdit are handled; all other objects and events pass through
    // untouched.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dlg = qobject_cast<TdlgStammEdit*>(watched);
        if (!dlg || event->type() != QEvent::Show)
            return false;
        ++Shown;
        // The step runs later, and by then the dialog may already be gone, so the guarded pointer
        // is checked before use.
        QPointer<TdlgStammEdit> shown(dlg);
        // A zero-delay timer runs the step after the Show event has been handled and the editor's
        // modal loop is running, so clicks reach a visible dialog.
        QTimer::singleShot(0, this, [this, shown] {
            if (!shown)
                return;
            // An extra showing records a failure and rejects the dialog, so the modal call returns
            // instead of blocking the test.
            if (m_steps.isEmpty()) {
                ADD_FAILURE() << "editor shown once more than expected";
                shown->reject();
                return;
            }
            // focus moves as a user's would only in the active window
            shown->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(shown));
            // The step is removed before it is called, so a showing that the step itself causes (a
            // failed post) queues the next step rather than this one again.
            m_steps.takeFirst()(shown);
            // After the last step the editor must be closed; if it is still open it is rejected so
            // the modal loop ends. The step may have deleted the dialog, hence the pointer check.
            if (shown && shown->isVisible() && m_steps.isEmpty()) {
                ADD_FAILURE() << "editor left open";
                shown->reject();
            }
        });
        // Returning false lets the dialog still receive its own Show event.
        return false;
    }

private:
    QList<Step> m_steps;
};

// Focus is given with a tab reason so the editor's focus-in handling runs as it would when
// tabbing. Only a line edit has its text selected first, so the typed text replaces the old
// content.
void typeInto(QWidget* edit, const QString& text)
{
    edit->setFocus(Qt::TabFocusReason);
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        line->selectAll();
    QTest::keyClicks(edit, text);
}

// Typing the code into the focused combo box selects the matching item by keyboard search, as a
// user would, instead of setting the index directly.
void choose(QComboBox* combo, const QString& code)
{
    combo->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(combo, code);
}

// A click on the box itself: a check box wider than its text takes no click beside the text.
void tick(QCheckBox* box)
{
    // x = 4 lands on the indicator at the left edge, whatever the box's width.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
}

void click(QWidget* dlg, const char* button)
{
    QTest::mouseClick(ctl<QPushButton>(dlg, button), Qt::LeftButton);
}

// One entry per editor: the table it edits, its entry function and the values the tests expect
// from it.
struct Kind {
    const char* name;
    QString table;
    // Entry function taking a parent and the caller's table; run() returns its result, which the
    // tests expect true after OK and false after cancel.
    bool (*edit)(QWidget*, TTable*);
    QString newCaption;
    // The tax-code field is spelled "StKz" in the room table and "StKZ" in the service tables; the
    // tests also use the spelling to pick the expected default.
    QString stKzField;
    // Only kinds with a category get a "Typ" value from addRow and are checked by the
    // missing-category test.
    bool hasCategory;
    QString category;       // a code of its category table
};

// The order matters: tests take kKinds[0] as the room and kKinds[1] as the standard service.
const Kind kKinds[] = {
    {"Zimmer", "ZIMMER", EditZimmer, "Neues Zimmer", "StKz", true, "DZ"},
    {"StdLeist", "Stdleist", EditStdLeist, "Neue Standardleistung", "StKZ", false, ""},
    {"ZusLeist", "Zusleist", EditZusLeist, "Neue Zusatzleistung", "StKZ", true, "GETR"},
};

class StammEditTest : public FirmaFixture {
public:
    // The data module must be open before the tables are created, because each table is created on
    // DM and opened on its "dbHotel" database.
    void SetUp() override
    {
        FirmaFixture::SetUp();
        TApplication::Instance()->OnException = HandleDBEngineError;
        openDM();
        // the master-data windows hand their own table of all fields to the editors
        for (const Kind& kind : kKinds) {
            auto* t = new TTable(DM);
            t->SetDatabaseName(QStringLiteral("dbHotel"));
            t->SetTableName(kind.table + QStringLiteral(".DB"));
            t->Open();
            m_tables.insert(kind.name, t);
        }
        // The room default (2) differs from the service default (3), so a new row shows which
        // setting its editor used; Netto prices are on so every new row starts with Netto true.
        HotelSettings.VorgabeStKZ = 3;
        HotelSettings.VorgabeStKZLogis = 2;
        HotelSettings.NettoPreise = true;
    }
    void TearDown() override
    {
        // The exception handler is cleared before the base teardown.
        TApplication::Instance()->OnException = nullptr;
        FirmaFixture::TearDown();
    }

    TTable* table(const Kind& kind) const { return m_tables.value(kind.name); }
    QMap<QString, TTable*> m_tables;

    // Inserts one row directly through SQL. For the room it runs: insert into "ZIMMER" ("Nummer",
    // "Bezeichnung", "Typ") values (:n, :b, :t) with t = "DZ"; for the standard service the Typ
    // column and parameter are left out. The refresh makes the editor's table see the new row.
    void addRow(const Kind& kind, int nummer, const QString& bezeichnung)
    {
        QString sql = QStringLiteral("insert into \"%1\" (\"Nummer\", \"Bezeichnung\"%2) values (:n, :b%3)")
                          .arg(kind.table, kind.hasCategory ? QStringLiteral(", \"Typ\"") : QString(),
                               kind.hasCategory ? QStringLiteral(", :t") : QString());
        QVariantMap params = {{"n", nummer}, {"b", bezeichnung}};
        if (kind.hasCategory)
            params.insert("t", kind.category);
        DM->DB->ExecSQL(sql, params);
        table(kind)->Refresh();
    }

    // "Nummer" -> "Bezeichnung" of the kind's table, read outside the editor.
    QMap<int, QVariant> rows(const Kind& kind, const QString& field = QStringLiteral("Bezeichnung"))
    {
        return column(DM, kind.table, field);
    }

    // The entry function blocks until its editor closes, driven meanwhile by the script.
    // Afterwards every step must have been used and no modal window may be left open.
    bool run(const Kind& kind, EditorScript& script)
    {
        testing_support::ExpectModalWindows modal;
        const bool result = kind.edit(nullptr, table(kind));
        EXPECT_EQ(script.Pending(), 0);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        return result;
    }
};

} // namespace

// Each kind gets a new row and is cancelled at once. This checks the new-row caption, the insert
// state, the tax-code and Netto defaults, and for the room the blank number and description.
TEST_F(StammEditTest, ANewRowGetsItsCaptionAndDefaults)
{
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        table(kind)->Append();
        EditorScript script;
        script.Add([&](TdlgStammEdit* dlg) {
            EXPECT_EQ(dlg->windowTitle(), kind.newCaption);
            TDataSet* t = dlg->Table();
            EXPECT_EQ(t->State(), dsInsert);
            // The room reads "StKz" and expects 2 (VorgabeStKZLogis); both services read "StKZ"
            // and expect 3 (VorgabeStKZ).
            EXPECT_EQ(t->FieldByName(kind.stKzField)->AsInteger(), kind.stKzField == "StKz" ? 2 : 3);
            EXPECT_EQ(ctl<QComboBox>(dlg, "cbStKz")->currentText(), kind.stKzField == "StKz" ? "2" : "3");
            EXPECT_TRUE(t->FieldByName("Netto")->AsBoolean());
            if (QString(kind.name) == "Zimmer") {
                // An empty room table proposes no number and no description.
                EXPECT_TRUE(t->FieldByName("Nummer")->IsNull());
                EXPECT_TRUE(t->FieldByName("Bezeichnung")->IsNull());
                EXPECT_EQ(t->FieldByName("Personen")->AsInteger(), 1);
                EXPECT_FALSE(t->FieldByName("QVAktiv")->IsNull());
                EXPECT_FALSE(t->FieldByName("QVAktiv")->AsBoolean());
            }
            click(dlg, "pbCancel");
        });
        EXPECT_FALSE(run(kind, script));
        EXPECT_EQ(table(kind)->State(), dsBrowse);
        // Nothing was posted, so the table is still empty in the database.
        EXPECT_TRUE(rows(kind).isEmpty());
    }
}

// The proposal follows the highest number, 12, and not the last one inserted, 5: 12 + 1 gives 13
// and the description "Zimmer 13".
TEST_F(StammEditTest, ANewRoomIsNumberedAfterTheHighest)
{
    const Kind& room = kKinds[0];
    addRow(room, 12, "Turmzimmer");
    addRow(room, 5, "Gartenzimmer");
    table(room)->Append();
    EditorScript script;
    script.Add([&](TdlgStammEdit* dlg) {
        EXPECT_EQ(ctl<QLineEdit>(dlg, "edNummer")->text(), "13");
        EXPECT_EQ(ctl<QLineEdit>(dlg, "edBezeichnung")->text(), "Zimmer 13");
        choose(ctl<QComboBox>(dlg, "cbTyp"), "DZ");
        click(dlg, "pbOk");
    });
    EXPECT_TRUE(run(room, script));
    EXPECT_EQ(rows(room).value(13).toString(), "Zimmer 13");
    EXPECT_EQ(rows(room, "Typ").value(13).toString(), "DZ");
    EXPECT_EQ(rows(room, "StKz").value(13).toInt(), 2);
    EXPECT_EQ(rows(room, "Netto").value(13).toInt(), 1);
    // One character per feature, ten in all, each "-" because nothing was selected in the list.
    EXPECT_EQ(rows(room, "Ausstattung").value(13).toString(), "----------");
}

// 2147483647 is the largest int, so no higher number can be proposed.
TEST_F(StammEditTest, NoRoomNumberAfterTheHighestPossibleOne)
{
    const Kind& room = kKinds[0];
    addRow(room, 2147483647, "Letztes");
    table(room)->Append();
    // Called without run() or a script, because the editor is expected to throw instead of
    // showing.
    EXPECT_THROW(EditZimmer(nullptr, table(room)), std::exception);
    // the new row is dropped, not left pending
    EXPECT_EQ(table(room)->State(), dsBrowse);
    EXPECT_EQ(rows(room).keys(), QList<int>{2147483647});
}

// Number 7 already exists, so the first OK fails. The editor reports the duplicate, comes back
// still inserting with the typed entries, and the second step cancels.
TEST_F(StammEditTest, AFailedPostIsShownAndTheEditorComesAgainWithTheEntries)
{
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        addRow(kind, 7, "Vorhanden");
        table(kind)->Append();
        ScriptedMessages messages;
        // One OK answer is queued for the single duplicate message.
        messages.Answer(mrOk);
        EditorScript script;
        script.Add([&](TdlgStammEdit* dlg) {
            typeInto(ctl<QWidget>(dlg, "edNummer"), "7");
            typeInto(ctl<QWidget>(dlg, "edBezeichnung"), "Doppelt");
            if (kind.hasCategory)
                choose(ctl<QComboBox>(dlg, "cbTyp"), kind.category);
            click(dlg, "pbOk");
        });
        script.Add([&](TdlgStammEdit* dlg) {
            EXPECT_EQ(messages.Texts(), QStringList{kDuplicate});
            EXPECT_EQ(dlg->Table()->State(), dsInsert);
            EXPECT_EQ(ctl<QLineEdit>(dlg, "edNummer")->text(), "7");
            EXPECT_EQ(ctl<QLineEdit>(dlg, "edBezeichnung")->text(), "Doppelt");
            click(dlg, "pbCancel");
        });
        EXPECT_FALSE(run(kind, script));
        // Exactly two showings: the first attempt and the one after the failed post.
        EXPECT_EQ(script.Shown, 2);
        EXPECT_EQ(table(kind)->State(), dsBrowse);
        EXPECT_EQ(rows(kind), (QMap<int, QVariant>{{7, "Vorhanden"}}));
    }
}

// Locating row 3 makes the editor open that row in edit mode rather than as a new one; the typed
// changes must reach neither the database nor the table's current record.
TEST_F(StammEditTest, CancelLeavesTheRowAsItWas)
{
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        addRow(kind, 3, "Alt");
        ASSERT_TRUE(table(kind)->Locate("Nummer", 3));
        EditorScript script;
        script.Add([&](TdlgStammEdit* dlg) {
            EXPECT_EQ(dlg->Table()->State(), dsEdit);
            EXPECT_NE(dlg->windowTitle(), kind.newCaption);
            typeInto(ctl<QWidget>(dlg, "edBezeichnung"), "Neu");
            typeInto(ctl<QWidget>(dlg, "edNormalpreis"), "99");
            click(dlg, "pbCancel");
        });
        EXPECT_FALSE(run(kind, script));
        EXPECT_EQ(table(kind)->State(), dsBrowse);
        EXPECT_EQ(rows(kind), (QMap<int, QVariant>{{3, "Alt"}}));
        // Normalpreis was never set by addRow, so it must still be null after the cancelled price.
        EXPECT_TRUE(rows(kind, "Normalpreis").value(3).isNull());
        EXPECT_EQ(table(kind)->FieldByName("Bezeichnung")->AsString(), "Alt");
    }
}

// Only kinds with a category apply. OK without a category must keep the editor open, show
// kNoCategory, focus cbTyp and go back to the first page; after a category is chosen, OK posts.
TEST_F(StammEditTest, AMissingCategoryKeepsTheEditorOpen)
{
    for (const Kind& kind : kKinds) {
        if (!kind.hasCategory)
            continue;
        SCOPED_TRACE(kind.name);
        table(kind)->Append();
        ScriptedMessages messages;
        messages.Answer(mrOk);
        EditorScript script;
        script.Add([&](TdlgStammEdit* dlg) {
            typeInto(ctl<QWidget>(dlg, "edNummer"), "21");
            // Only editors that have this tab widget switch pages; for the others the lookup
            // returns null and the step goes on.
            if (auto* pages = dlg->findChild<QTabWidget*>("PageControl1"))
                pages->setCurrentIndex(1);
            click(dlg, "pbOk");
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_EQ(messages.Texts(), QStringList{kNoCategory});
            EXPECT_EQ(QApplication::focusWidget(), ctl<QWidget>(dlg, "cbTyp"));
            if (auto* pages = dlg->findChild<QTabWidget*>("PageControl1")) {
                EXPECT_EQ(pages->currentIndex(), 0);
            }
            // chosen now, OK posts
            choose(ctl<QComboBox>(dlg, "cbTyp"), kind.category);
            click(dlg, "pbOk");
        });
        EXPECT_TRUE(run(kind, script));
        EXPECT_EQ(rows(kind, "Typ").value(21).toString(), kind.category);
    }
}

TEST_F(StammEditTest, PerPersonIsStoredOnlyForAServiceBookedWithTheRoom)
{
    const Kind& service = kKinds[1];
    addRow(service, 4, "Frühstück");
    // The update has no where clause, but row 4 is the only row in the table.
    DM->DB->ExecSQL(QStringLiteral("update \"Stdleist\" set \"Automatisch buchen\"=1, \"Pro Person\"=1"));
    table(service)->Refresh();
    ASSERT_TRUE(table(service)->Locate("Nummer", 4));
    EditorScript script;
    script.Add([&](TdlgStammEdit* dlg) {
        auto* automatisch = ctl<QCheckBox>(dlg, "cbAutomatisch");
        auto* proPerson = ctl<QCheckBox>(dlg, "cbProPerson");
        EXPECT_TRUE(automatisch->isChecked());
        EXPECT_TRUE(proPerson->isChecked());
        EXPECT_TRUE(proPerson->isEnabled());
        tick(automatisch);
        EXPECT_FALSE(proPerson->isEnabled());
        // Turning off automatic booking only disables the per-person box; its stored value is
        // cleared only when the row is posted, so both fields end up 0.
        EXPECT_TRUE(proPerson->isChecked()); // shown as it was, cleared only when posted
        click(dlg, "pbOk");
    });
    EXPECT_TRUE(run(service, script));
    EXPECT_EQ(rows(service, "Automatisch buchen").value(4).toInt(), 0);
    EXPECT_EQ(rows(service, "Pro Person").value(4).toInt(), 0);
}

// For a new service the per-person box starts disabled. Ticking automatic booking enables it, so
// the second tick takes effect and both flags are stored as 1; StKZ keeps the service default 3.
TEST_F(StammEditTest, AServiceBookedWithTheRoomKeepsItsPerPersonChoice)
{
    const Kind& service = kKinds[1];
    table(service)->Append();
    EditorScript script;
    script.Add([&](TdlgStammEdit* dlg) {
        EXPECT_FALSE(ctl<QCheckBox>(dlg, "cbProPerson")->isEnabled());
        typeInto(ctl<QWidget>(dlg, "edNummer"), "8");
        tick(ctl<QCheckBox>(dlg, "cbAutomatisch"));
        tick(ctl<QCheckBox>(dlg, "cbProPerson"));
        click(dlg, "pbOk");
    });
    EXPECT_TRUE(run(service, script));
    EXPECT_EQ(rows(service, "Automatisch buchen").value(8).toInt(), 1);
    EXPECT_EQ(rows(service, "Pro Person").value(8).toInt(), 1);
    EXPECT_EQ(rows(service, "StKZ").value(8).toInt(), 3);
}

TEST_F(StammEditTest, TheRoomEditorWritesItsFeaturesAndProposesTheInvoiceText)
{
    const Kind& room = kKinds[0];
    DM->DB->ExecSQL(QStringLiteral("insert into \"Ausstatt\" (\"Nr\", \"Bezeichnung\") values (1, 'Balkon'), (2, 'Bad'), "
                                   "(3, 'Fernseher'), (5, 'Minibar')"));
    // The feature table is refreshed so the editor's list shows the rows just inserted.
    DM->tbAusstatt->Refresh();
    table(room)->Append();
    EditorScript script;
    script.Add([&](TdlgStammEdit* dlg) {
        auto* list = ctl<QListWidget>(dlg, "lbAusstattung");
        // Four named features, so four items, listed by feature number.
        ASSERT_EQ(list->count(), 4);
        EXPECT_TRUE(list->selectedItems().isEmpty());
        typeInto(ctl<QWidget>(dlg, "edNummer"), "101");
        typeInto(ctl<QWidget>(dlg, "edBezeichnung"), "Seeblick");
        // Choosing the category moves focus away from the description, and the editor then
        // proposes the invoice text "Nummer - Bezeichnung".
        choose(ctl<QComboBox>(dlg, "cbTyp"), "EZ");   // leaves the description
        EXPECT_EQ(ctl<QLineEdit>(dlg, "edRechnungstext")->text(), "101 - Seeblick");
        // Item 1 is feature 2 and item 3 is feature 5, so the stored string has "+" at positions 2
        // and 5: "-+--+-----".
        list->item(1)->setSelected(true);   // Bad
        list->item(3)->setSelected(true);   // Minibar
        // The chosen tax code 5 replaces the room default 2.
        choose(ctl<QComboBox>(dlg, "cbStKz"), "5");
        click(dlg, "pbOk");
    });
    EXPECT_TRUE(run(room, script));
    EXPECT_EQ(rows(room, "Ausstattung").value(101).toString(), "-+--+-----");
    EXPECT_EQ(rows(room, "Rechnungstext").value(101).toString(), "101 - Seeblick");
    EXPECT_EQ(rows(room, "StKz").value(101).toInt(), 5);
}

TEST_F(StammEditTest, ProposedTextsTooLongForTheirFieldsAreRefusedNotCut)
{
    const Kind& room = kKinds[0];
    // The module is switched on so that cbQVAktiv can be ticked.
    DM->QuorvelEnabled = true;
    const struct {
        const char* name;
        QString nummer, bezeichnung;
        QString rechnungstext;      // proposed on leaving the description
        int messagesAfterTick;      // one for a refused invoice text, one for the online fields
    } cases[] = {
        // "102 - " and 48 characters exceed the invoice text's 50, the description the online one's 30
        {"long description", "102", QString(48, QLatin1Char('x')), "", 2},
        // six digits exceed the shown number's 5, after two fields were filled: none stays
        {"long number", "123456", "Seeblick", "123456 - Seeblick", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        table(room)->Append();
        ScriptedMessages messages;
        // Two OK answers are queued because the first case expects two messages.
        messages.Answer(mrOk).Answer(mrOk);
        EditorScript script;
        script.Add([&](TdlgStammEdit* dlg) {
            typeInto(ctl<QWidget>(dlg, "edNummer"), c.nummer);
            typeInto(ctl<QWidget>(dlg, "edBezeichnung"), c.bezeichnung);
            choose(ctl<QComboBox>(dlg, "cbTyp"), "EZ");
            EXPECT_EQ(ctl<QLineEdit>(dlg, "edRechnungstext")->text(), c.rechnungstext);
            ctl<QTabWidget>(dlg, "PageControl1")->setCurrentIndex(1);
            // Pending events are handled so the second page is laid out before the check box is
            // clicked at its own geometry.
            QApplication::processEvents();
            tick(ctl<QCheckBox>(dlg, "cbQVAktiv"));
            // Case one: "102 - " plus 48 characters is 54 > 50, so the invoice text is refused,
            // and 48 > 30 adds the online-field message, giving 2. Case two: "123456 - Seeblick"
            // is 17 characters and fits, but the six-digit number exceeds 5, giving 1.
            EXPECT_EQ(messages.Texts().size(), c.messagesAfterTick);
            for (const char* edit : {"edQVBezeichnung", "edQVKurzBez", "edQVAnzNummer"})
                EXPECT_EQ(ctl<QLineEdit>(dlg, edit)->text(), "") << edit;
            click(dlg, "pbCancel");
        });
        EXPECT_FALSE(run(room, script));
    }
}

// Room 9 has category "DZ" from addRow. Without the module the box cannot be ticked. With it,
// empty online fields are filled from the description, the category and the number, while an
// already stored short name leaves the other two fields empty.
TEST_F(StammEditTest, TheOnlineOfferNeedsTheModule)
{
    const Kind& room = kKinds[0];
    addRow(room, 9, "Dachzimmer");
    struct Case {
        const char* name;
        bool module;
        const char* kurzBez;   // stored before
        bool enabledAfterTick;
        QString bezeichnung, kurz, nummer;   // page "Internet" after ticking
    } cases[] = {
        {"without the module", false, nullptr, false, "", "", ""},
        {"empty fields are filled", true, nullptr, true, "Dachzimmer", "DZ", "9"},
        {"a short description keeps all", true, "DACH", true, "", "DACH", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DM->QuorvelEnabled = c.module;
        // Before each case the online fields are reset; a null kurzBez stores null in "QVKurzBez".
        DM->DB->ExecSQL(QStringLiteral("update \"ZIMMER\" set \"QVAktiv\"=0, \"QVBezeichnung\"=null, \"QVKurzBez\"=:k, "
                                       "\"QVAnzNummer\"=null"),
                        {{"k", c.kurzBez ? QVariant(QString::fromLatin1(c.kurzBez)) : QVariant()}});
        table(room)->Refresh();
        ASSERT_TRUE(table(room)->Locate("Nummer", 9));
        EditorScript script;
        script.Add([&](TdlgStammEdit* dlg) {
            auto* check = ctl<QCheckBox>(dlg, "cbQVAktiv");
            EXPECT_EQ(check->isEnabled(), c.module);
            for (const char* edit : {"edQVBezeichnung", "edQVKurzBez", "edQVAnzNummer"})
                EXPECT_FALSE(ctl<QWidget>(dlg, edit)->isEnabled()) << edit;
            ctl<QTabWidget>(dlg, "PageControl1")->setCurrentIndex(1);
            QApplication::processEvents();
            tick(check);
            for (const char* edit : {"edQVBezeichnung", "edQVKurzBez", "edQVAnzNummer"})
                EXPECT_EQ(ctl<QWidget>(dlg, edit)->isEnabled(), c.enabledAfterTick) << edit;
            EXPECT_EQ(ctl<QLineEdit>(dlg, "edQVBezeichnung")->text(), c.bezeichnung);
            EXPECT_EQ(ctl<QLineEdit>(dlg, "edQVKurzBez")->text(), c.kurz);
            EXPECT_EQ(ctl<QLineEdit>(dlg, "edQVAnzNummer")->text(), c.nummer);
            click(dlg, "pbOk");
        });
        EXPECT_TRUE(run(room, script));
        // The stored flag is 1 only when the module allowed the tick.
        EXPECT_EQ(rows(room, "QVAktiv").value(9).toInt(), c.module ? 1 : 0);
    }
}

// Only named features reach the list, so features 4 and 6 to 9 drop out. A mark at an unnamed
// position is lost on the way back, e.g. "++++++++++" returns as "+++-+----+", and a short stored
// string is padded to ten characters: "+-" becomes "+---------".
TEST_F(StammEditTest, TheFeatureStringAndTheListAgree)
{
    // Features 4 and 6 to 9 have no name: 4 has no row, 6 an empty one.
    DM->DB->ExecSQL(QStringLiteral("insert into \"Ausstatt\" (\"Nr\", \"Bezeichnung\") values (1, 'Balkon'), (2, 'Bad'), "
                                   "(3, 'Fernseher'), (5, 'Minibar'), (6, ''), (10, 'Safe')"));
    DM->tbAusstatt->Refresh();
    struct Case {
        const char* stored;
        QList<int> selected;    // feature numbers selected in the list
        const char* written;
    } cases[] = {
        {"", {}, "----------"},
        {"----------", {}, "----------"},
        {"+-+-+----+", {1, 3, 5, 10}, "+-+-+----+"},
        {"---+------", {}, "----------"},          // an unnamed feature loses its mark
        {"++++++++++", {1, 2, 3, 5, 10}, "+++-+----+"},
        {"+-", {1}, "+---------"},
    };
    QListWidget list;
    // Multi-selection lets AusstattungToList mark several features at once.
    list.setSelectionMode(QAbstractItemView::MultiSelection);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        AusstattungToList(&list, QString::fromLatin1(c.stored));
        QStringList names;
        QList<int> numbers, selected;
        for (int i = 0; i < list.count(); ++i) {
            names << list.item(i)->text();
            // Each item carries its feature number in the user role, which is how gaps in the
            // numbering stay matched to positions in the string.
            numbers << list.item(i)->data(Qt::UserRole).toInt();
            if (list.item(i)->isSelected())
                selected << numbers.last();
        }
        EXPECT_EQ(names, (QStringList{"Balkon", "Bad", "Fernseher", "Minibar", "Safe"}));
        EXPECT_EQ(numbers, (QList<int>{1, 2, 3, 5, 10}));
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(ListToAusstattung(&list), QString::fromLatin1(c.written));
    }
}

namespace {

// Reads the feature table through its own query, so the result shows what is in the database and
// not what tbAusstatt holds.
QMap<int, QVariant> featureNames()
{
    TQuery q;
    q.SetDatabase(DM->DB.get());
    q.SQL().Add(QStringLiteral("select \"Nr\", \"Bezeichnung\" from \"Ausstatt\""));
    q.Open();
    QMap<int, QVariant> result;
    for (q.First(); !q.Eof(); q.Next())
        result.insert(q.Fields(0)->AsInteger(), q.Fields(1)->Value());
    return result;
}

// Row nr - 1, column 1 is that feature's name cell. Opening the cell editor gives it focus, and
// select-all plus Delete clears the old name before typing. The ASSERT only leaves this helper,
// not the calling test.
void setName(TdlgAusstattung& dlg, int nr, const QString& name)
{
    QTableWidget* grid = dlg.ui->sgAusstattung;
    grid->setFocus();
    grid->setCurrentCell(nr - 1, 1);
    grid->editItem(grid->item(nr - 1, 1));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClicks(editor, name);
}

} // namespace

// The dialog always shows ten rows, numbered in a read-only first column. Cancel writes nothing, a
// refused row rolls back all rows, and OK writes all ten, inserting those that were missing.
TEST_F(StammEditTest, TheFeatureNamesDialogWritesAllTenRowsOrNone)
{
    DM->DB->ExecSQL(QStringLiteral("insert into \"Ausstatt\" (\"Nr\", \"Bezeichnung\") values (2, 'Bad'), (5, 'Minibar')"));
    DM->tbAusstatt->Refresh();
    {
        TdlgAusstattung dlg(nullptr);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        EXPECT_EQ(dlg.windowTitle(), "Zimmerausstattungen");
        QTableWidget* grid = dlg.ui->sgAusstattung;
        ASSERT_EQ(grid->rowCount(), 10);
        ASSERT_EQ(grid->columnCount(), 2);
        EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Nr.");
        EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Bezeichnung");
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(grid->item(i, 0)->text(), QString::number(i + 1));
            EXPECT_FALSE(grid->item(i, 0)->flags() & Qt::ItemIsEditable);
        }
        EXPECT_EQ(grid->item(1, 1)->text(), "Bad");
        EXPECT_EQ(grid->item(4, 1)->text(), "Minibar");
        setName(dlg, 1, "Balkon");
        click(&dlg, "pbCancel");
        EXPECT_FALSE(dlg.isVisible());
    }
    // "Abbrechen" wrote nothing.
    EXPECT_EQ(featureNames(), (QMap<int, QVariant>{{2, "Bad"}, {5, "Minibar"}}));

    // A failure in the seventh row leaves every row as it was, and the dialog open.
    testing_support::RefuseWrites(*DM->DB, QStringLiteral("NoSeven"), QStringLiteral("Ausstatt"), QStringLiteral("insert"),
                                  QStringLiteral("Zeile 7 gesperrt"), QStringLiteral("new.\"Nr\" = 7"));
    {
        ScriptedMessages messages;
        messages.Answer(mrOk);
        TdlgAusstattung dlg(nullptr);
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
        setName(dlg, 1, "Balkon");
        setName(dlg, 2, "Badewanne");
        click(&dlg, "pbOk");
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(messages.Texts().size(), 1);
        // Rows 1 and 2 were changed before row 7 failed, yet neither change remains in the
        // database.
        EXPECT_EQ(featureNames(), (QMap<int, QVariant>{{2, "Bad"}, {5, "Minibar"}}));
        EXPECT_EQ(DM->tbAusstatt->State(), dsBrowse);
        dlg.reject();
    }
    testing_support::AllowWrites(*DM->DB, QStringLiteral("NoSeven"), QStringLiteral("Ausstatt"));

    // OK: all ten rows, the missing ones inserted; a name longer than the field is refused while typed.
    TdlgAusstattung dlg(nullptr);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    setName(dlg, 1, "Balkon");
    setName(dlg, 5, "");
    // Forty characters are typed, but only the first 30 are accepted while typing, so the stored
    // name has 30.
    setName(dlg, 10, QString(40, QLatin1Char('S')));
    click(&dlg, "pbOk");
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const QMap<int, QVariant> names = featureNames();
    EXPECT_EQ(names.keys(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(names.value(1).toString(), "Balkon");
    EXPECT_EQ(names.value(2).toString(), "Bad");
    // An emptied name is still stored, as an empty text.
    EXPECT_TRUE(names.value(5).toString().isEmpty());
    EXPECT_EQ(names.value(10).toString(), QString(30, QLatin1Char('S')));
}

// Focus starts on edNummer and Tab is pressed until it returns to that first widget; 30 presses
// bound the loop if the cycle never closes. qt_tabwidget_tabbar is the tab bar inside the room
// editor's tab widget.
TEST_F(StammEditTest, TabFollowsTheReadingOrder)
{
    struct Case {
        const Kind& kind;
        std::function<QDialog*(TTable*)> create;
        const char* order;
    } cases[] = {
        {kKinds[0], [](TTable* t) { return new TdlgEditZimmer(nullptr, t); },
         "edNummer edBezeichnung edRechnungstext qt_tabwidget_tabbar edEtage cbTyp edPersonen cbAktiv lbAusstattung "
         "edNormalpreis edSaisonpreis edNormalpreisPP edSaisonpreisPP edKosten cbAbrechnungsart cbStKz edBemerkung "
         "pbOk pbCancel"},
        // "pro Person buchen" is skipped while it is disabled
        {kKinds[1], [](TTable* t) { return new TdlgEditStdLeist(nullptr, t); },
         "edNummer edBezeichnung edNormalpreis edSaisonpreis edKosten cbAbrechnungsart cbStKz edBemerkung "
         "cbRabattfaehig cbZusammenfassen cbAutomatisch pbOk pbCancel"},
        {kKinds[2], [](TTable* t) { return new TdlgEditZusLeist(nullptr, t); },
         "edNummer cbTyp edBezeichnung edNormalpreis edSaisonpreis edKosten cbAbrechnungsart cbStKz edBemerkung "
         "cbRabattfaehig cbZusammenfassen pbOk pbCancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.name);
        table(c.kind)->Append();
        std::unique_ptr<QDialog> dlg(c.create(table(c.kind)));
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        ctl<QWidget>(dlg.get(), "edNummer")->setFocus(Qt::TabFocusReason);
        QStringList order;
        for (int i = 0; i < 30; ++i) {
            QWidget* w = QApplication::focusWidget();
            if (!order.isEmpty() && w->objectName() == order.first())
                break;
            order << w->objectName();
            QTest::keyClick(w, Qt::Key_Tab);
        }
        EXPECT_EQ(order.join(' ').toStdString(), c.order);
        // The dialog is deleted first; Cancel then drops the appended row, so the next case starts
        // from a table in browse state.
        dlg.reset();
        table(c.kind)->Cancel();
    }
}

// Tab must leave the grid for the OK button instead of moving between cells, and Backtab must come
// back to the grid.
TEST_F(StammEditTest, TabLeavesTheFeatureGrid)
{
    TdlgAusstattung dlg(nullptr);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QTableWidget* grid = dlg.ui->sgAusstattung;
    grid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), ctl<QWidget>(&dlg, "pbOk"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    // also from an open cell editor, whose text the grid keeps
    setName(dlg, 3, "Sauna");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Pending events are handled so the cell editor commits and the focus change completes before
    // the checks.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), ctl<QWidget>(&dlg, "pbOk"));
    EXPECT_EQ(grid->item(2, 1)->text(), "Sauna");
    dlg.reject();
}
