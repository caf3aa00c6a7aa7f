// Data-aware controls and the grid on a real table set.
#include "DBCtrls.h"
#include "DBGrid.h"
#include "DBTables.h"
#include "DateTime.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

using schema::F;

using schema::Row;

// Row count of GROSS. The RowsFetched limits in ModelOverManyRowsReadsOnlyWhatIsShown are 200 and
// 400, so passing them shows the model never reads more than a small part of these rows.
constexpr int kBigRows = 100000;

// Builds three table definitions for the suite. LAND has three keyed rows. KUNDE has three
// customers: only Nummer 1 fills every field, Nummer 2 lacks date and memo, and Nummer 3 has only
// a name. GROSS has kBigRows rows where Nummer n carries the text "Zeile n". The tests below
// expect exactly these values.
QList<TableDef> Schema()
{
    using enum TFieldType;
    TableDef land;
    land.name = "LAND";
    land.paradoxName = "LAND.DB";
    land.fields = {F("Kuerzel", ftString, 3, true), F("Name", ftString, 30)};
    land.primaryKey = {"Kuerzel"};
    // The rows are not in key order. The lookup test therefore finds an entry by its shown text,
    // never by position.
    land.rows = {Row({{"Kuerzel", "D"}, {"Name", "Deutschland"}}), Row({{"Kuerzel", "A"}, {"Name", QString::fromUtf8("Österreich")}}),
                 Row({{"Kuerzel", "CH"}, {"Name", "Schweiz"}})};

    TableDef kunde;
    kunde.name = "KUNDE";
    kunde.paradoxName = "KUNDE.DB";
    kunde.fields = {F("Nummer", ftInteger, 0, true), F("Name", ftString, 20), F("Serienbrief", ftBoolean),
                    F("Geb.-Datum", ftDate), F("Anrede", ftString, 10), F("Land", ftString, 3),
                    F("Bemerkung", ftMemo), F("Art", ftInteger)};
    kunde.primaryKey = {"Nummer"};
    // Nummer 1 is the row the tests change and TearDown restores. Nummer 2 has no date, so a bound
    // date control shows an empty text. Nummer 3 has no Art, Land or Serienbrief, so the radio
    // group, the lookup and the check box show no choice.
    kunde.rows = {Row({{"Nummer", 1}, {"Name", QString::fromUtf8("Müller")}, {"Serienbrief", true}, {"Geb.-Datum", EncodeDate(1970, 5, 1)},
                       {"Anrede", "Frau"}, {"Land", "D"}, {"Bemerkung", "erste"}, {"Art", 0}}),
                  Row({{"Nummer", 2}, {"Name", "Mahler"}, {"Serienbrief", false}, {"Anrede", "Herr"}, {"Land", "A"}, {"Art", 1}}),
                  Row({{"Nummer", 3}, {"Name", "Abel"}})};

    TableDef gross;
    gross.name = "GROSS";
    gross.paradoxName = "GROSS.DB";
    gross.fields = {F("Nummer", ftInteger, 0, true), F("Text", ftString, 12)};
    gross.primaryKey = {"Nummer"};
    // Reserving space once avoids regrowing the list many times while the 100000 rows are
    // appended.
    gross.rows.reserve(kBigRows);
    for (int i = 1; i <= kBigRows; ++i)
        gross.rows << Row({{"Nummer", i}, {"Text", QStringLiteral("Zeile %1").arg(i)}});
    return {land, kunde, gross};
}

// One data directory for the whole program; each test opens its own tables.
class DBCtrlsTest : public ::testing::Test {
protected:
    // Runs once for the suite. It writes the tables into a new temporary directory, then opens a
    // TDatabase under the name "dbHotel". Open() later refers to that name, so the database must
    // be open before any test builds a table.
    static void SetUpTestSuite()
    {
        // dir and db are static pointers because they outlive every single test. TearDownTestSuite
        // frees them.
        dir = new QString(testing_support::NewTempDir(QStringLiteral("data")));
        TDatabase::CreateDatabase(*dir, Schema());
        db = new TDatabase();
        db->SetDatabaseName(QStringLiteral("dbHotel"));
        db->SetDirectory(*dir);
        db->Open();
    }
    static void TearDownTestSuite()
    {
        delete db;
        delete dir;
    }
    // Brings KUNDE back to its three schema rows before each test, then opens a fresh KUNDE and
    // binds the shared data source to it.
    void SetUp() override
    {
        // Removes rows that earlier tests appended, such as Nummer 7 from the editable grid test
        // and Nummer 8 from the delete test. Row counts like rowCount() == 3 rely on this.
        db->ExecSQL(QStringLiteral("DELETE FROM \"KUNDE\" WHERE \"Nummer\" > 3"));
        kunde = Open(QStringLiteral("KUNDE"));
        source.SetDataSet(kunde.get());
    }
    // Every test may post changes to Nummer 1, so this writes each of its fields back to the
    // schema values through a separate table.
    void TearDown() override
    {
        // An unposted edit left by a failed test is dropped first, so it cannot reach the
        // database.
        if (kunde->State() == dsEdit || kunde->State() == dsInsert) kunde->Cancel();
        // restore the row the tests change
        auto t = Open(QStringLiteral("KUNDE"));
        // If Nummer 1 is missing, the restore cannot run and the test is marked failed.
        ASSERT_TRUE(t->Locate(QStringLiteral("Nummer"), 1));
        t->Edit();
        t->FieldByName("Name")->SetAsString(QString::fromUtf8("Müller"));
        t->FieldByName("Serienbrief")->SetAsBoolean(true);
        t->FieldByName("Geb.-Datum")->SetAsDateTime(EncodeDate(1970, 5, 1));
        t->FieldByName("Anrede")->SetAsString("Frau");
        t->FieldByName("Land")->SetAsString("D");
        t->FieldByName("Bemerkung")->SetAsString("erste");
        t->FieldByName("Art")->SetAsInteger(0);
        t->Post();
    }
    // Each call builds a new, independent TTable on the "dbHotel" database and hands ownership to
    // the caller.
    static std::unique_ptr<TTable> Open(const QString& name)
    {
        auto t = std::make_unique<TTable>();
        t->SetDatabaseName(QStringLiteral("dbHotel"));
        t->SetTableName(name);
        t->Open();
        return t;
    }
    // The stored value of a field of KUNDE, read by a fresh table.
    static QVariant Stored(int nummer, const QString& field)
    {
        // A fresh table shows what Post wrote, not the record buffer of the test's own kunde.
        auto t = Open(QStringLiteral("KUNDE"));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only compile in functions
        // returning void.
        EXPECT_TRUE(t->Locate(QStringLiteral("Nummer"), nummer));
        return t->FieldByName(field)->Value();
    }

    // The static members are shared by the whole suite. kunde and source are rebuilt for each
    // test, and SetUp binds them together.
    static QString* dir;
    static TDatabase* db;
    std::unique_ptr<TTable> kunde;
    TDataSource source;
};

QString* DBCtrlsTest::dir = nullptr;
TDatabase* DBCtrlsTest::db = nullptr;

// Checks that edits show the current record, follow the cursor, clear while the data set is
// closed, and take their maximum length and read-only state from the field.
TEST_F(DBCtrlsTest, EditShowsFieldFollowsCursorAndLimitsLength)
{
    // The display format is set before the controls are bound, so the date control formats with it
    // from the start.
    kunde->FieldByName("Geb.-Datum")->SetDisplayFormat("ddddd");
    TDBEdit name, date;
    name.SetDataSource(&source);
    name.SetDataField("Name");
    date.SetDataSource(&source);
    date.SetDataField("Geb.-Datum");
    EXPECT_EQ(name.text(), QString::fromUtf8("Müller"));
    // 20 comes from the field size given in Schema for "Name".
    EXPECT_EQ(name.maxLength(), 20);
    EXPECT_EQ(date.text(), "01.05.1970");
    kunde->Next();
    EXPECT_EQ(name.text(), "Mahler");
    // Nummer 2 has no date, so the date control is empty instead of showing an old value.
    EXPECT_EQ(date.text(), "");
    kunde->Close();
    EXPECT_EQ(name.text(), "");
    kunde->Open();
    EXPECT_EQ(name.text(), QString::fromUtf8("Müller"));

    // The field is made read-only after the control was bound. Setting the data field again makes
    // the control take up the new attribute.
    kunde->FieldByName("Name")->SetReadOnly(true);
    name.SetDataField("Name");
    EXPECT_TRUE(name.isReadOnly());
}

TEST_F(DBCtrlsTest, TypingStartsEditAndLeavingWritesTheField)
{
    // The edits need a shown, active window, otherwise focus changes send no focus events.
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* name = new TDBEdit(&form);
    auto* other = new TDBEdit(&form);
    layout->addWidget(name);
    layout->addWidget(other);
    name->SetDataSource(&source);
    name->SetDataField("Name");
    other->SetDataSource(&source);
    other->SetDataField("Anrede");
    form.show();
    QApplication::setActiveWindow(&form);
    name->setFocus();
    // Selecting all makes the typed text replace the stored name instead of being added to it.
    name->selectAll();
    QTest::keyClicks(name, "Meier");
    EXPECT_EQ(kunde->State(), dsEdit);
    // Typing only changes the control; the field is written when focus leaves.
    EXPECT_EQ(kunde->FieldByName("Name")->AsString(), QString::fromUtf8("Müller")); // not yet written
    // Moving focus to the other control writes the typed text into the field, still without
    // posting.
    other->setFocus();
    EXPECT_EQ(kunde->FieldByName("Name")->AsString(), "Meier");
    kunde->Post();
    EXPECT_EQ(Stored(1, "Name").toString(), "Meier");

    // Esc drops pending input; Cancel shows the stored value again
    name->setFocus();
    // Esc puts the field's value back into the control. That value is the name posted above.
    QTest::keyClicks(name, "X");
    QTest::keyClick(name, Qt::Key_Escape);
    EXPECT_EQ(name->text(), "Meier");
    // The typed "Y" is thrown away by Cancel. The control shows the stored value again and the
    // data set returns to browsing.
    QTest::keyClicks(name, "Y");
    kunde->Cancel();
    EXPECT_EQ(name->text(), "Meier");
    EXPECT_EQ(kunde->State(), dsBrowse);
}

TEST_F(DBCtrlsTest, TypingIsRefusedWithoutAutoEdit)
{
    QWidget form;
    auto* name = new TDBEdit(&form);
    name->SetDataSource(&source);
    name->SetDataField("Name");
    form.show();
    name->setFocus();
    // With AutoEdit off, a key press may not put the data set into edit mode, so the text stays
    // unchanged.
    source.SetAutoEdit(false);
    QTest::keyClicks(name, "Z");
    EXPECT_EQ(kunde->State(), dsBrowse);
    EXPECT_EQ(name->text(), QString::fromUtf8("Müller"));
}

TEST_F(DBCtrlsTest, EachControlWritesItsFieldThroughPost)
{
    // LAND supplies the lookup's list: KUNDE.Land holds a LAND.Kuerzel, and the control shows the
    // matching LAND.Name.
    auto land = Open(QStringLiteral("LAND"));
    TDataSource landSource;
    landSource.SetDataSet(land.get());

    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* memo = new TDBMemo(&form);
    auto* check = new TDBCheckBox(&form);
    auto* radio = new TDBRadioGroup(&form);
    auto* combo = new TDBComboBox(&form);
    auto* lookup = new TDBLookupComboBox(&form);
    auto* date = new TDBDateEdit(&form);
    auto* text = new TDBText(&form);
    // Each pointer is cast to QWidget* so the braced list has one element type for the loop.
    for (QWidget* w : {static_cast<QWidget*>(memo), static_cast<QWidget*>(check), static_cast<QWidget*>(radio),
                       static_cast<QWidget*>(combo), static_cast<QWidget*>(lookup), static_cast<QWidget*>(date),
                       static_cast<QWidget*>(text)})
        layout->addWidget(w);
    memo->SetDataSource(&source);
    memo->SetDataField("Bemerkung");
    check->SetDataSource(&source);
    check->SetDataField("Serienbrief");
    // Item i stands for value i, so Art 0 selects item 0 and Art 1 selects item 1.
    radio->SetItems({"Privat", "Firma"});
    radio->SetValues({"0", "1"});
    radio->SetDataSource(&source);
    radio->SetDataField("Art");
    combo->SetItems({"Herr", "Frau", "Firma"});
    // csDropDownList allows only the listed items, so the combo box shows and writes an entry of
    // its list.
    combo->SetStyle(TDBComboBox::csDropDownList);
    combo->SetDataSource(&source);
    combo->SetDataField("Anrede");
    lookup->SetListSource(&landSource);
    lookup->SetKeyField("Kuerzel");
    lookup->SetListField("Name");
    lookup->SetDataSource(&source);
    lookup->SetDataField("Land");
    date->SetDataSource(&source);
    date->SetDataField("Geb.-Datum");
    // Set before the label is bound, so the label shows "Ja" for true and "Nein" for false instead
    // of the raw boolean.
    kunde->FieldByName("Serienbrief")->SetDisplayValues("Ja;Nein");
    text->SetDataSource(&source);
    text->SetDataField("Serienbrief");
    form.show();

    // the current record is shown
    EXPECT_EQ(memo->toPlainText(), "erste");
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(radio->ItemIndex(), 0);
    EXPECT_EQ(combo->currentText(), "Frau");
    EXPECT_EQ(lookup->currentText(), "Deutschland");
    EXPECT_EQ(lookup->KeyValue().toString(), "D");
    EXPECT_EQ(text->text(), "Ja");

    // the user changes every control
    memo->setFocus();
    memo->selectAll();
    QTest::keyClicks(memo, "neu");
    EXPECT_EQ(kunde->State(), dsEdit);
    // The label shows "Nein" at once, so it follows the field's change before anything is posted.
    check->click();
    EXPECT_EQ(text->text(), "Nein");
    radio->findChildren<QAbstractButton*>().at(1)->click();
    // The test emits activated as well as setting the index, as a choice in the list by the user
    // does. The lookup below does the same.
    combo->activated(combo->findText("Herr"));
    combo->setCurrentIndex(combo->findText("Herr"));
    const int schweiz = lookup->findText("Schweiz");
    // Fails the test at once if the list holds no such entry, instead of selecting index -1.
    ASSERT_GE(schweiz, 0);
    lookup->setCurrentIndex(schweiz);
    lookup->activated(schweiz);
    date->setFocus();
    date->selectAll();
    QTest::keyClicks(date, "24.12.1980");
    // A single Post writes every change made through the controls. Each one is then read back
    // through a fresh table.
    kunde->Post();

    EXPECT_EQ(Stored(1, "Bemerkung").toString(), "neu");
    EXPECT_FALSE(Stored(1, "Serienbrief").toBool());
    EXPECT_EQ(Stored(1, "Art").toInt(), 1);
    EXPECT_EQ(Stored(1, "Anrede").toString(), "Herr");
    EXPECT_EQ(Stored(1, "Land").toString(), "CH");
    // The date is compared as the number EncodeDate returns, so EXPECT_DOUBLE_EQ is used.
    EXPECT_DOUBLE_EQ(Stored(1, "Geb.-Datum").toDouble(), EncodeDate(1980, 12, 24));

    // the controls follow the next record, also where nothing matches
    kunde->Next();
    EXPECT_EQ(radio->ItemIndex(), 1);
    EXPECT_EQ(lookup->currentText(), QString::fromUtf8("Österreich"));
    // Nummer 3 has no Art, Land or Serienbrief. The radio group and the lookup show no selection
    // (-1) and the check box is unchecked.
    kunde->Next();
    EXPECT_EQ(radio->ItemIndex(), -1);
    EXPECT_EQ(lookup->currentIndex(), -1);
    EXPECT_FALSE(check->isChecked());
}

TEST_F(DBCtrlsTest, DateEditRefusesAWrongDateAndKeepsTheFocus)
{
    // The scripted answer closes the single message about the wrong date, so no real box blocks
    // the test.
    testing_support::ScriptedMessages messages;
    messages.Answer(mrOk);
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* date = new TDBDateEdit(&form);
    auto* other = new QLineEdit(&form);
    layout->addWidget(date);
    layout->addWidget(other);
    date->SetDataSource(&source);
    date->SetDataField("Geb.-Datum");
    form.show();
    QApplication::setActiveWindow(&form);
    date->setFocus();
    date->selectAll();
    // Typed as day.month.year, this names a day that February does not have.
    QTest::keyClicks(date, "31.02.1980");
    // Leaving the control validates the text. The message names the rejected text and the field
    // keeps its stored date.
    other->setFocus();
    ASSERT_EQ(messages.Shown().size(), 1);
    EXPECT_TRUE(messages.Shown()[0].text.contains("31.02.1980"));
    EXPECT_DOUBLE_EQ(kunde->FieldByName("Geb.-Datum")->AsDateTime(), EncodeDate(1970, 5, 1));
    // an empty text clears the date
    date->setFocus();
    // Clearing the control and typing a blank leaves an empty date text. After Post the stored
    // value is a null QVariant.
    date->clear();
    QTest::keyClicks(date, " ");
    kunde->Post();
    EXPECT_FALSE(Stored(1, "Geb.-Datum").isValid());
}

TEST_F(DBCtrlsTest, GridColumnsFollowFieldsAndCursor)
{
    kunde->FieldByName("Serienbrief")->SetDisplayValues("Ja;Nein");
    // A field that is not visible gets no column, so ColumnOfField gives -1 for it.
    kunde->FieldByName("Bemerkung")->SetVisible(false);
    TDBGrid grid;
    grid.SetReadOnly(true);
    grid.SetRowSelect(true);
    // 0xE7E7E7 + 0x10 gives 0xE7E7F7. The grid reads the lowest byte F7 as red and the highest as
    // blue, which gives QColor(F7, E7, E7).
    grid.SetAlternateRowColor(0xE7E7E7 + 0x10);   // blue in the high byte
    grid.SetDataSource(&source);
    TDataSetModel* model = grid.Model();
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->ColumnOfField("Bemerkung"), -1);
    const int nameCol = model->ColumnOfField("Name");
    const int briefCol = model->ColumnOfField("Serienbrief");
    EXPECT_EQ(model->data(model->index(1, nameCol)).toString(), "Mahler");
    EXPECT_EQ(model->data(model->index(0, briefCol)).toString(), "Ja");
    EXPECT_EQ(model->headerData(nameCol, Qt::Horizontal).toString(), "Name");
    // SetReadOnly on the grid takes the editable flag from every cell.
    EXPECT_FALSE(model->flags(model->index(0, nameCol)) & Qt::ItemIsEditable);
    EXPECT_EQ(grid.AlternateRowColor(), QColor(0xF7, 0xE7, 0xE7));

    // the cursor moves the selection and the selection moves the cursor
    EXPECT_EQ(grid.currentIndex().row(), 0);
    // Moving the data set's cursor moves the grid's current row, and setting the grid's current
    // index moves the cursor to that row's record.
    kunde->Last();
    EXPECT_EQ(grid.currentIndex().row(), 2);
    grid.setCurrentIndex(model->index(1, nameCol));
    EXPECT_EQ(kunde->FieldByName("Nummer")->AsInteger(), 2);

    // own columns: titles, hidden columns
    TDBGridColumn title = TDBGridColumn::Of("Name", "Kundenname");
    title.TitleAlignment = Qt::AlignRight;
    // Own columns replace the field columns, in this order. "Kundenname" replaces the field's name
    // as the title of column 1.
    grid.SetColumns({TDBGridColumn::Of("Nummer"), title, TDBGridColumn::Of("Land")});
    EXPECT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Kundenname");
    // Hiding "Land" leaves two columns. The current row stays on Nummer 2.
    grid.SetColumnVisible("Land", false);
    EXPECT_EQ(model->columnCount(), 2);
    EXPECT_EQ(grid.currentIndex().row(), 1);
}

TEST_F(DBCtrlsTest, FilteredGridFollowsANewSortOrder)
{
    // a row filter that is not the key's: the model keeps the accepted rows itself
    kunde->OnFilterRecord = [](TDataSet* ds, bool& accept) { accept = ds->FieldByName("Nummer")->AsInteger() != 0; };
    kunde->SetFiltered(true);
    ASSERT_TRUE(kunde->HasRowFilterActive());
    TDBGrid grid;
    grid.SetReadOnly(true);
    grid.SetDataSource(&source);
    TDataSetModel* model = grid.Model();
    const int name = model->ColumnOfField("Name");
    const auto names = [&] {
        QStringList shown;
        for (int row = 0; row < model->rowCount(); ++row) shown << model->data(model->index(row, name)).toString();
        return shown;
    };
    ASSERT_EQ(names(), QStringList({QString::fromUtf8("Müller"), "Mahler", "Abel"}));
    // The cursor stands on Nummer 2 before the sort order changes.
    ASSERT_TRUE(kunde->Locate(QStringLiteral("Nummer"), 2));

    // Sorted by Name, Nummer 2 lands on row 1. The model's current row and the grid's selection
    // both follow the record, not the old row number.
    kunde->SetIndexFieldNames(QStringLiteral("Name"));
    EXPECT_EQ(names(), QStringList({"Abel", "Mahler", QString::fromUtf8("Müller")}));
    EXPECT_EQ(model->CurrentRow(), 1);
    EXPECT_EQ(grid.currentIndex().row(), 1);
    // Row 0 in name order is Nummer 3, so selecting it moves the cursor there.
    grid.setCurrentIndex(model->index(0, name));
    EXPECT_EQ(kunde->FieldByName("Nummer")->AsInteger(), 3);

    // Without an index name the key order returns. The cursor is still on Nummer 3, now the last
    // of the three rows, row 2.
    kunde->SetIndexName(QString());
    EXPECT_EQ(names(), QStringList({QString::fromUtf8("Müller"), "Mahler", "Abel"}));
    EXPECT_EQ(model->CurrentRow(), 2);
}

TEST_F(DBCtrlsTest, GridDateColumnsShowTheirWholeText)
{
    // A date shown with its time must not be cut to the default ten characters.
    kunde->FieldByName("Geb.-Datum")->SetDisplayFormat("ddddd  t");
    TDBGrid grid;
    grid.SetDataSource(&source);
    grid.SetColumns({TDBGridColumn::Of("Nummer"), TDBGridColumn::Of("Geb.-Datum")});
    const QString shown = grid.Model()->data(grid.Model()->index(0, 1)).toString();
    ASSERT_EQ(shown, "01.05.1970  00:00");
    // The column must be wider than the shown text with its time, not just ten characters.
    EXPECT_GT(grid.columnWidth(1), grid.fontMetrics().horizontalAdvance(shown));
}

// Columns open as wide as what they show, not as their fields could be; a title never clips,
// also where a width is given; a grid narrower than its columns has the wide ones give way, and
// a column the user has sized keeps its width.
TEST_F(DBCtrlsTest, GridColumnsFitTheirTextsAndTheGrid)
{
    TDBGrid grid;
    grid.SetDataSource(&source);
    TDBGridColumn flag = TDBGridColumn::Of("Serienbrief", "Serienbrief erwünscht");
    // 20 pixels is narrower than the title. titlesWhole shows the column is widened to fit the
    // title anyway.
    flag.Width = 20; // narrower than its title
    grid.SetColumns({TDBGridColumn::Of("Nummer"), TDBGridColumn::Of("Name"), TDBGridColumn::Of("Anrede"),
                     TDBGridColumn::Of("Land"), flag});
    grid.resize(900, 200);
    grid.show();
    // Processing events lets the shown grid size its columns before they are measured.
    QApplication::processEvents();
    const int columns = grid.Model()->columnCount();
    const auto total = [&grid, columns] {
        int sum = 0;
        for (int c = 0; c < columns; ++c)
            sum += grid.columnWidth(c);
        return sum;
    };
    // True when every column is at least as wide as its header section's size hint, meaning no
    // title is cut.
    const auto titlesWhole = [&grid, columns] {
        for (int c = 0; c < columns; ++c)
            if (grid.columnWidth(c) < grid.horizontalHeader()->sectionSizeHint(c))
                return false;
        return true;
    };
    // The width of one digit. It gives a field-size width to compare with and a small amount to
    // shrink the grid by.
    const int digit = grid.fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // "Name" holds 20 characters, its rows "Müller", "Mahler" and "Abel"
    EXPECT_LT(grid.columnWidth(1), 20 * digit);
    EXPECT_GT(grid.columnWidth(1), grid.fontMetrics().horizontalAdvance(QString::fromUtf8("Müller")));
    EXPECT_TRUE(titlesWhole());

    const int natural = total();
    // The grid's width minus its viewport's width is the frame and scroll bar overhead. Adding the
    // columns' natural total minus one digit leaves a viewport one digit too narrow, so the wide
    // columns have to give way.
    grid.resize(grid.width() - grid.viewport()->width() + natural - digit, 200);
    QApplication::processEvents();
    EXPECT_LE(total(), grid.viewport()->width());
    EXPECT_TRUE(titlesWhole());

    // A width set by hand stays 300 when the grid grows by 50 pixels afterwards.
    grid.setColumnWidth(1, 300);
    grid.resize(grid.width() + 50, 200);
    QApplication::processEvents();
    EXPECT_EQ(grid.columnWidth(1), 300);
}

// A dialog with a list opens wide enough to show all its columns.
TEST_F(DBCtrlsTest, DialogOpensWideEnoughForItsList)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* grid = new TDBGrid(&dialog);
    layout->addWidget(grid);
    grid->SetDataSource(&source);
    grid->SetColumns({TDBGridColumn::Of("Nummer"), TDBGridColumn::Of("Name"), TDBGridColumn::Of("Geb.-Datum"),
                      TDBGridColumn::Of("Anrede"), TDBGridColumn::Of("Land"), TDBGridColumn::Of("Serienbrief")});
    // 200 pixels is too narrow for six columns. After show the dialog must be wider and hold all
    // columns in the grid's viewport.
    dialog.resize(200, 150);
    dialog.show();
    QApplication::processEvents();
    int total = 0;
    for (int c = 0; c < grid->Model()->columnCount(); ++c)
        total += grid->columnWidth(c);
    EXPECT_LE(total, grid->viewport()->width());
    EXPECT_GT(dialog.width(), 200);
}

TEST_F(DBCtrlsTest, EditableGridPostsOnLeavingCancelsOnEscAndAppends)
{
    TDBGrid grid;
    grid.SetDataSource(&source);
    TDataSetModel* model = grid.Model();
    grid.show();
    const int nameCol = model->ColumnOfField("Name");
    // Without SetReadOnly, cells are editable.
    ASSERT_TRUE(model->flags(model->index(0, nameCol)) & Qt::ItemIsEditable);

    // Esc cancels the row's edit
    grid.setCurrentIndex(model->index(0, nameCol));
    // Writing a cell through the model puts the data set into edit mode without posting.
    EXPECT_TRUE(model->setData(model->index(0, nameCol), "Verworfen"));
    EXPECT_EQ(kunde->State(), dsEdit);
    // Esc on the grid cancels the edit. Both the model and a fresh table still show the stored
    // name.
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_EQ(kunde->State(), dsBrowse);
    EXPECT_EQ(model->data(model->index(0, nameCol)).toString(), QString::fromUtf8("Müller"));
    EXPECT_EQ(Stored(1, "Name").toString(), QString::fromUtf8("Müller"));

    // typing into a cell edits, leaving the row posts
    grid.setCurrentIndex(model->index(0, nameCol));
    grid.edit(model->index(0, nameCol));
    EXPECT_EQ(kunde->State(), dsEdit);
    // The delegate's editor is a QLineEdit child of the grid, so it receives the typed keys.
    auto* editor = grid.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "Neu");
    // Return writes the editor's text into the field. Moving to another row then posts it, and the
    // cursor follows to Nummer 2.
    QTest::keyClick(editor, Qt::Key_Return);
    grid.setCurrentIndex(model->index(1, nameCol));
    EXPECT_EQ(kunde->State(), dsBrowse);
    EXPECT_EQ(Stored(1, "Name").toString(), "Neu");
    EXPECT_EQ(kunde->FieldByName("Nummer")->AsInteger(), 2);

    // Down below the last row appends a new row at the end
    grid.setCurrentIndex(model->index(2, nameCol));
    // Down on the last row starts an insert, adds a fourth row to the model and makes it current.
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(kunde->State(), dsInsert);
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(grid.currentIndex().row(), 3);
    // The key is given as the text "7". SetUp of later tests deletes Nummer 7 again.
    EXPECT_TRUE(model->setData(model->index(3, model->ColumnOfField("Nummer")), "7"));
    EXPECT_TRUE(model->setData(model->index(3, nameCol), "Zuletzt"));
    // Leaving the new row posts it, and the model keeps four rows.
    grid.setCurrentIndex(model->index(0, nameCol));
    EXPECT_EQ(kunde->State(), dsBrowse);
    EXPECT_EQ(Stored(7, "Name").toString(), "Zuletzt");
    EXPECT_EQ(model->rowCount(), 4);

    // a new row left by Esc disappears
    grid.setCurrentIndex(model->index(3, nameCol));
    // A second new row is added. Esc cancels the insert and the model drops it again.
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(model->rowCount(), 5);
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_EQ(model->rowCount(), 4);
}

TEST_F(DBCtrlsTest, GridDeleteAsksFirst)
{
    testing_support::ScriptedMessages messages;
    // The first question is refused and the second confirmed.
    messages.Answer(mrCancel).Answer(mrOk);
    // The row is added with SQL past the open table, so Refresh is needed before Locate can find
    // it.
    db->ExecSQL(QStringLiteral("INSERT INTO \"KUNDE\" (\"Nummer\", \"Name\") VALUES (8, 'Weg')"));
    kunde->Refresh();
    TDBGrid grid;
    grid.SetDataSource(&source);
    ASSERT_TRUE(kunde->Locate("Nummer", 8));
    // Ctrl+Delete asks first. Refused, the row stays stored.
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(Stored(8, "Nummer").isValid());
    // The confirmed second delete leaves the three schema rows.
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(messages.Shown().size(), 2);
    EXPECT_EQ(messages.Shown()[0].text, QString::fromUtf8("Datensatz löschen?"));
    EXPECT_EQ(grid.Model()->rowCount(), 3);
}

TEST_F(DBCtrlsTest, ModelOverManyRowsReadsOnlyWhatIsShown)
{
    auto big = Open(QStringLiteral("GROSS"));
    TDataSource bigSource;
    bigSource.SetDataSet(big.get());
    TDataSetModel model;
    model.SetDataSource(&bigSource);
    // rowCount reports every row without reading them all. RowsFetched after three rows far apart
    // stays under 200.
    ASSERT_EQ(model.rowCount(), kBigRows);
    const int text = model.ColumnOfField("Text");
    EXPECT_EQ(model.data(model.index(0, text)).toString(), "Zeile 1");
    // Nummer starts at 1, so row index 54321 holds Nummer 54322.
    EXPECT_EQ(model.data(model.index(54321, text)).toString(), "Zeile 54322");
    EXPECT_EQ(model.data(model.index(kBigRows - 1, text)).toString(), "Zeile 100000");
    EXPECT_LT(model.RowsFetched(), 200);

    // the cursor and the model's current row agree
    big->Last();
    EXPECT_EQ(model.CurrentRow(), kBigRows - 1);
    // MoveToRow moves the data set's cursor: row index 70000 is Nummer 70001.
    model.MoveToRow(70000);
    EXPECT_EQ(big->FieldByName("Nummer")->AsInteger(), 70001);
    model.MoveToRow(70001);
    EXPECT_EQ(big->FieldByName("Nummer")->AsInteger(), 70002);
    EXPECT_EQ(model.CurrentRow(), 70001);
    EXPECT_LT(model.RowsFetched(), 400);

    // a filtered data set shows only its rows
    big->SetFilter("Nummer < 11");
    big->SetFiltered(true);
    EXPECT_EQ(model.rowCount(), 10);
    EXPECT_EQ(model.data(model.index(9, text)).toString(), "Zeile 10");

    // a filter on the key and a search by key read the rows found, not the table
    const qint64 before = model.RowsFetched();
    // Filtering is already on, so the new text takes effect at once: Nummer 50001 to 100000, that
    // is 50000 rows.
    big->SetFilter("Nummer > 50000");
    EXPECT_EQ(model.rowCount(), kBigRows - 50000);
    // 50011 − 50001 gives row 10 among the filtered rows. A key outside the filter gives -1.
    EXPECT_EQ(model.FindRow("Nummer", 50011), 10);
    EXPECT_EQ(model.FindRow("Nummer", 42), -1); // filtered out
    EXPECT_EQ(model.data(model.index(10, text)).toString(), "Zeile 50011");
    // Counted from before, so only the reads for the filter on the key and the search are judged.
    EXPECT_LT(model.RowsFetched() - before, 200);
}

} // namespace
