// The five code-table dialogs on the offscreen platform, over the central data
// module's shared tables, with their edits checked in the database.
#include "FirmaFixture.h"

#include "Application.h"
#include "DBGrid.h"
#include "KQDBCtrls.h"
#include "LookupDlg.h"
#include "ui_LookupDlg.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

using testing_support::ScriptedMessages;

namespace {

const QString kDuplicate =
    QStringLiteral("Datensatz mit dieser Nummer, Kürzel oder Namen existiert bereits! Bitte ändern Sie Ihre Eingabe.");
const QString kReferenced = QStringLiteral("Löschen oder ändern nicht möglich, da noch Verweise auf diesen Datensatz existieren.");

// One entry per dialog class: the class name its meta-object must report, a factory for a
// parentless instance, the window caption, the table it edits, the column that rows() and addRow()
// use as the row text, and the title of the grid's second column.
struct Kind {
    const char* className;
    std::function<TDlgLookup*()> create;
    QString caption, table, nameField, nameTitle;
};

// Tests pick entries by position: DeletingACodeInUseIsRefused pairs indices 0, 2 and 4 (TDlgLand,
// TdlgZimmTyp, TDlgKredBank) with its referrer inserts. Reordering this list would break that
// pairing.
QList<Kind> kinds()
{
    return {
        {"TDlgLand", [] { return new TDlgLand(nullptr); }, "Länder", "LAND", "Name", "Bezeichnung"},
        {"TDlgAnreden", [] { return new TDlgAnreden(nullptr); }, "Anreden", "ANREDE", "Anredetext", "Anredetext"},
        {"TdlgZimmTyp", [] { return new TdlgZimmTyp(nullptr); }, "Zimmerkategorien", "ZIMMTYP", "Bezeichnung",
         "Bezeichnung"},
        {"TDlgLeistTyp", [] { return new TDlgLeistTyp(nullptr); }, "Leistungskategorien", "LEISTTYP", "Bezeichnung",
         "Bezeichnung"},
        {"TDlgKredBank", [] { return new TDlgKredBank(nullptr); }, "Kreditkarten", "KREDBANK", "Name", "Bezeichnung"},
    };
}

// SetUp installs the exception handler before opening the data module. TearDown destroys the
// dialog first, so it goes away while the handler and the base fixture's state are still in place.
class LookupDlgTest : public FirmaFixture {
public:
    void SetUp() override
    {
        FirmaFixture::SetUp();
        // the main window's exception handler
        TApplication::Instance()->OnException = HandleDBEngineError;
        openDM();
    }
    void TearDown() override
    {
        m_dlg.reset();
        TApplication::Instance()->OnException = nullptr;
        FirmaFixture::TearDown();
    }

    // Resetting m_dlg destroys any earlier dialog, so a loop over kinds keeps only one dialog
    // alive. The exposure check is only an EXPECT, so a failure there still lets the test go on.
    TDlgLookup* show(const Kind& kind)
    {
        m_dlg.reset(kind.create());
        m_dlg->show();
        m_dlg->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
        return m_dlg.get();
    }

    // Dereferences m_dlg, so it is valid only after show().
    TDataSetModel* model() const { return m_dlg->ui->DBGrid1->Model(); }
    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Sets a cell of the current row as the grid does.
    void setCell(int column, const QString& text)
    {
        // Editing goes through the model's setData, as grid editing does, so the table enters edit
        // or insert state the way the dialog expects. The ASSERT returns only from this helper,
        // not from the calling test.
        const int row = model()->CurrentRow();
        ASSERT_TRUE(model()->setData(model()->index(row, column), text));
    }

    // Code -> text of the table, read outside the dialog.
    QMap<QString, QString> rows(const Kind& kind)
    {
        // Uses its own query on the data module's database, so it sees stored rows rather than the
        // dialog's unposted edits. Keys are codes, so rows with the same code collapse into one
        // map entry.
        TQuery q;
        q.SetDatabase(DM->DB.get());
        q.SQL().Add(QString("select \"Kuerzel\", \"%1\" from \"%2\"").arg(kind.nameField, kind.table));
        q.Open();
        QMap<QString, QString> result;
        for (q.First(); !q.Eof(); q.Next())
            result.insert(q.Fields(0)->AsString(), q.Fields(1)->AsString());
        return result;
    }

    void addRow(const Kind& kind, const QString& code, const QString& text)
    {
        // Writes straight to the database with bound parameters. The dialog's table, if one
        // exists, is refreshed so its grid shows the row. Before the first show() m_dlg is null
        // and only the database changes.
        DM->DB->ExecSQL(QString("insert into \"%1\" (\"Kuerzel\", \"%2\") values (:k, :t)").arg(kind.table, kind.nameField),
                        {{"k", code}, {"t", text}});
        TTable* table = m_dlg ? m_dlg->Table() : nullptr;
        if (table)
            table->Refresh();
    }

    std::unique_ptr<TDlgLookup> m_dlg;
};

} // namespace

TEST_F(LookupDlgTest, EachDialogShowsItsTableWithItsTitlesAndButtons)
{
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.className);
        TDlgLookup* dlg = show(kind);
        EXPECT_STREQ(dlg->metaObject()->className(), kind.className);
        EXPECT_EQ(dlg->windowTitle(), kind.caption);
        EXPECT_EQ(dlg->Table()->TableName().section('.', 0, 0).toUpper(), kind.table);
        ASSERT_EQ(model()->columnCount(), 2);
        EXPECT_EQ(model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Kürzel"));
        EXPECT_EQ(model()->headerData(1, Qt::Horizontal).toString(), kind.nameTitle);
        EXPECT_EQ(model()->rowCount(), rows(kind).size());
        EXPECT_EQ(dlg->ui->pbInsert->text(), QStringLiteral("Einfügen"));
        EXPECT_EQ(dlg->ui->pbDelete->text(), QStringLiteral("Löschen"));
        EXPECT_EQ(dlg->ui->pbPost->text(), QStringLiteral("Speichern"));
        EXPECT_EQ(dlg->ui->pbClose->text(), QStringLiteral("Schließen"));
        // No push button may be default or auto-default; in a Qt dialog such a button would take
        // Enter presses meant for the grid's cell editor.
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            EXPECT_FALSE(b->autoDefault() || b->isDefault()) << b->objectName().toStdString();
        // Save starts disabled because nothing is being edited yet.
        EXPECT_FALSE(dlg->ui->pbPost->isEnabled());
        click(dlg->ui->pbClose);
        EXPECT_FALSE(dlg->isVisible());
    }
}

// First half: close() on an edited row posts it. Second half: Insert followed by Close drops the
// untouched new row. Neither half may show any message.
TEST_F(LookupDlgTest, ClosingPostsAnEditedRowAndDropsAnUntouchedNewOne)
{
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.className);
        ScriptedMessages messages;
        addRow(kind, "QQ", "alt");
        TDlgLookup* dlg = show(kind);
        ASSERT_TRUE(dlg->Table()->Locate("Kuerzel", "QQ"));
        setCell(1, "neu");
        EXPECT_EQ(dlg->Table()->State(), dsEdit);
        dlg->close();
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(dlg->Table()->State(), dsBrowse);
        EXPECT_EQ(rows(kind).value("QQ"), "neu");

        // Counted after the first half, so a new row that was wrongly kept would show up as one
        // extra.
        const int before = rows(kind).size();
        dlg = show(kind);
        click(dlg->ui->pbInsert);
        EXPECT_EQ(dlg->Table()->State(), dsInsert);
        // Insert hands focus to the grid so typing goes into the new row.
        EXPECT_TRUE(dlg->ui->DBGrid1->hasFocus());
        click(dlg->ui->pbClose);
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(dlg->Table()->State(), dsBrowse);
        EXPECT_EQ(rows(kind).size(), before);
        EXPECT_TRUE(messages.Shown().isEmpty());
    }
}

TEST_F(LookupDlgTest, NewCodeTypedIntoTheGridIsSaved)
{
    const Kind kind = kinds().at(2);
    TDlgLookup* dlg = show(kind);
    ASSERT_FALSE(rows(kind).contains("PENT"));
    click(dlg->ui->pbInsert);
    // a key on the grid opens the cell editor, which takes the rest; Tab opens the next one
    const auto type = [&](const QString& text) {
        int from = 0;
        if (QApplication::focusWidget() == dlg->ui->DBGrid1)
            QTest::keyClick(dlg->ui->DBGrid1, text.at(from++).toLatin1());
        QTest::keyClicks(QApplication::focusWidget(), text.mid(from));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
    };
    type("PENT");
    EXPECT_EQ(dlg->ui->DBGrid1->currentIndex().column(), 1);
    type("Penthouse");
    click(dlg->ui->pbPost);
    EXPECT_EQ(dlg->Table()->State(), dsBrowse);
    EXPECT_EQ(rows(kind).value("PENT"), "Penthouse");
}

TEST_F(LookupDlgTest, TabMovesBetweenTheCells)
{
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.className);
        TDlgLookup* dlg = show(kind);
        TDBGrid* grid = dlg->ui->DBGrid1;
        // Tab from the last column wraps to the next row, so at least two rows are needed.
        ASSERT_GT(model()->rowCount(), 1);
        grid->setFocus();
        grid->setCurrentIndex(model()->index(0, 0));
        QTest::keyClick(grid, Qt::Key_Tab);
        EXPECT_EQ(grid->currentIndex(), model()->index(0, 1));
        QTest::keyClick(grid, Qt::Key_Tab);
        EXPECT_EQ(grid->currentIndex(), model()->index(1, 0));
        EXPECT_TRUE(grid->hasFocus());
        click(dlg->ui->pbClose);
    }
}

// A duplicate code shows exactly one message, and the new row stays in insert state with the typed
// code. Changing the code to QR lets the same row post, and the existing QQ row keeps its text.
TEST_F(LookupDlgTest, DuplicateCodeIsReportedAndTheRowStaysForCorrection)
{
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.className);
        addRow(kind, "QQ", "da");
        TDlgLookup* dlg = show(kind);
        click(dlg->ui->pbInsert);
        setCell(0, "QQ");
        setCell(1, "doppelt");
        {
            ScriptedMessages messages;
            // Scripts the reply to the next message box; the scope ends the scripting before the
            // later posts.
            messages.Answer(mrOk);
            click(dlg->ui->pbPost);
            EXPECT_EQ(messages.Texts(), QStringList{kDuplicate});
        }
        EXPECT_EQ(dlg->Table()->State(), dsInsert);
        EXPECT_EQ(dlg->Table()->FieldByName("Kuerzel")->AsString(), "QQ");

        // corrected, it is saved
        setCell(0, "QR");
        click(dlg->ui->pbPost);
        EXPECT_EQ(dlg->Table()->State(), dsBrowse);
        EXPECT_EQ(rows(kind).value("QQ"), "da");
        EXPECT_EQ(rows(kind).value("QR"), "doppelt");
        click(dlg->ui->pbClose);
    }
}

// Close runs the same failing post, so the dialog stays visible. Esc in the grid cancels the
// insert, and the database then matches the snapshot taken before the dialog opened.
TEST_F(LookupDlgTest, FailedPostOnCloseKeepsTheDialogOpenAndCancelLeavesTheTableBrowsing)
{
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.className);
        addRow(kind, "QQ", "da");
        const auto before = rows(kind);
        TDlgLookup* dlg = show(kind);
        click(dlg->ui->pbInsert);
        setCell(0, "QQ");
        {
            ScriptedMessages messages;
            messages.Answer(mrOk);
            click(dlg->ui->pbClose);
            EXPECT_EQ(messages.Texts(), QStringList{kDuplicate});
        }
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(dlg->Table()->State(), dsInsert);

        // the user gives up on the row: Esc in the grid, then close
        QTest::keyClick(dlg->ui->DBGrid1, Qt::Key_Escape);
        EXPECT_EQ(dlg->Table()->State(), dsBrowse);
        click(dlg->ui->pbClose);
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(rows(kind), before);
    }
}

// The table comes from the shared data module and outlives the dialog. Closing after a failed post
// leaves it in insert state; only destroying the dialog returns it to browse without storing the
// duplicate.
TEST_F(LookupDlgTest, ReleasedDialogNeverLeavesTheSharedTableEditing)
{
    const Kind kind = kinds().at(0);
    addRow(kind, "QQ", "da");
    TDlgLookup* dlg = show(kind);
    // Kept as a raw pointer so the table can be checked after m_dlg.reset() destroys the dialog.
    TTable* table = dlg->Table();
    click(dlg->ui->pbInsert);
    setCell(0, "QQ");
    {
        ScriptedMessages messages;
        messages.Answer(mrOk);
        dlg->close();
    }
    EXPECT_EQ(table->State(), dsInsert);
    m_dlg.reset();
    EXPECT_EQ(table->State(), dsBrowse);
    EXPECT_EQ(rows(kind).value("QQ"), "da");
}

// Delete first asks for confirmation. Cancel keeps the row, Ok removes it from the database, and
// the grid's row count then matches the table.
TEST_F(LookupDlgTest, DeleteAsksFirst)
{
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.className);
        addRow(kind, "QQ", "weg");
        TDlgLookup* dlg = show(kind);
        ASSERT_TRUE(dlg->Table()->Locate("Kuerzel", "QQ"));
        {
            ScriptedMessages messages;
            messages.Answer(mrCancel);
            click(dlg->ui->pbDelete);
            EXPECT_EQ(messages.Texts(), QStringList{"Datensatz löschen?"});
        }
        EXPECT_TRUE(rows(kind).contains("QQ"));
        // Locate again so the second delete targets QQ wherever the cancelled attempt left the
        // cursor.
        ASSERT_TRUE(dlg->Table()->Locate("Kuerzel", "QQ"));
        {
            ScriptedMessages messages;
            messages.Answer(mrOk);
            click(dlg->ui->pbDelete);
        }
        EXPECT_FALSE(rows(kind).contains("QQ"));
        EXPECT_EQ(model()->rowCount(), rows(kind).size());
        click(dlg->ui->pbClose);
    }
}

TEST_F(LookupDlgTest, DeletingACodeInUseIsRefused)
{
    // Each case names a kind index, the code to add, and an insert that makes a row in another
    // table refer to that code.
    struct Case {
        int kind;
        const char* code;
        const char* referrer;
    } cases[] = {
        {0, "QQ", "insert into \"KUNDE\" (\"Nummer\", \"Name\", \"Land\") values (9001, 'Berg', 'QQ')"},
        {2, "QQ", "insert into \"ZIMMER\" (\"Nummer\", \"Typ\") values (901, 'QQ')"},
        {4, "QQ", "insert into \"RANSCHR\" (\"Nummer\", \"Kreditkarten-Firma\") values (9001, 'QQ')"},
    };
    for (const Case& c : cases) {
        const Kind kind = kinds().at(c.kind);
        SCOPED_TRACE(kind.className);
        addRow(kind, c.code, "benutzt");
        DM->DB->ExecSQL(c.referrer);
        TDlgLookup* dlg = show(kind);
        ASSERT_TRUE(dlg->Table()->Locate("Kuerzel", c.code));
        {
            ScriptedMessages messages;
            // Two replies: Ok to the delete question, then Ok to the refusal message.
            messages.Answer(mrOk).Answer(mrOk);
            click(dlg->ui->pbDelete);
            EXPECT_EQ(messages.Texts(), (QStringList{"Datensatz löschen?", kReferenced}));
        }
        // After the refusal the table is back in browse state and the row keeps its text.
        EXPECT_EQ(dlg->Table()->State(), dsBrowse);
        EXPECT_EQ(rows(kind).value(c.code), "benutzt");
        click(dlg->ui->pbClose);
        EXPECT_FALSE(dlg->isVisible());
    }
}
