// Navigator buttons on a real table: enabled states, click order, delete question, looks.
#include "KQDBCtrls.h"
#include "DBTables.h"
#include "Exceptions.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>

namespace {

// Fixture that creates a fresh data directory with two tables of the same layout: KUNDE holds
// three rows (Nummer 1 to 3, Name "Kunde 1" to "Kunde 3") and LEER holds none. It opens the
// database under the alias "dbHotel", opens KUNDE into `table` and points `source` at it.
class KQDBButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A new directory per test keeps the rows that one test posts or deletes out of the next
        // test.
        const QString dir = testing_support::NewTempDir(QStringLiteral("data"));
        TableDef kunde;
        kunde.name = "KUNDE";
        kunde.paradoxName = "KUNDE.DB";
        kunde.fields = {FieldDef{"Nummer", TFieldType::ftInteger, 0, true}, FieldDef{"Name", TFieldType::ftString, 20, false}};
        kunde.primaryKey = {"Nummer"};
        for (int i = 1; i <= 3; ++i) {
            QVariantMap row;
            row.insert("Nummer", i);
            row.insert("Name", QStringLiteral("Kunde %1").arg(i));
            kunde.rows << row;
        }
        // LEER is copied from KUNDE so that it shares the field list and the primary key, and only
        // its rows are cleared.
        TableDef leer = kunde;
        leer.name = "LEER";
        leer.paradoxName = "LEER.DB";
        leer.rows.clear();
        // The tables must exist on disk before `db` opens the directory and before any table is
        // opened by name.
        TDatabase::CreateDatabase(dir, {kunde, leer});
        db = std::make_unique<TDatabase>();
        // Every TTable in these tests finds its database through this alias, so it must match the
        // name used in `Open`.
        db->SetDatabaseName(QStringLiteral("dbHotel"));
        db->SetDirectory(dir);
        db->Open();
        table = Open(QStringLiteral("KUNDE"));
        source.SetDataSet(table.get());
    }
    // Opens another TTable on the fixture's database. Each call returns a new table object that is
    // separate from `table`.
    static std::unique_ptr<TTable> Open(const QString& name)
    {
        auto t = std::make_unique<TTable>();
        t->SetDatabaseName(QStringLiteral("dbHotel"));
        t->SetTableName(name);
        t->Open();
        return t;
    }
    // Counts through a newly opened KUNDE rather than through `table`, so the result is what the
    // table holds when opened, not the cursor the buttons act on.
    int StoredCount()
    {
        auto t = Open(QStringLiteral("KUNDE"));
        return t->RecordCount();
    }

    // Members are destroyed in reverse order: `source` first, then `table`, then `db`, so the
    // table is gone before its database.
    std::unique_ptr<TDatabase> db;
    std::unique_ptr<TTable> table;
    TDataSource source;
};

// The order of these values must match the `names` array in `Name`, which is indexed by the enum
// value.
enum class Situation { FirstRow, MiddleRow, LastRow, Editing, Empty, ReadOnly, Closed, NoSource, SwitchedOff };

struct EnabledCase {
    Situation situation;
    TNavigateBtn kind;
    bool enabled;
};

// Gives the situation's name for the failure trace. A new Situation needs a new entry at the same
// position in `names`.
const char* Name(Situation s)
{
    static const char* names[] = {"FirstRow", "MiddleRow", "LastRow", "Editing", "Empty", "ReadOnly", "Closed", "NoSource", "SwitchedOff"};
    return names[static_cast<int>(s)];
}

// Each row of the matrix below is one situation, and each of its columns is one button kind. For
// every pair, the test builds a fresh bit button and a fresh speed button, links them to a source,
// brings the table into the situation and requires both buttons to show the listed enabled state.
TEST_F(KQDBButtonTest, EnabledStateFollowsTheDataSet)
{
    using enum Situation;
    // kinds:                 First  Prior  Next   Last   Insert Delete Edit   Post   Cancel Refresh
    const struct {
        Situation situation;
        // There are ten entries, and entry k belongs to the button kind with value k, from 0
        // through nbRefresh, in the order of the header comment.
        bool enabled[10];
    } matrix[] = {
        {FirstRow,    {false, false, true,  true,  true,  true,  true,  false, false, true}},
        {MiddleRow,   {true,  true,  true,  true,  true,  true,  true,  false, false, true}},
        {LastRow,     {true,  true,  false, false, true,  true,  true,  false, false, true}},
        {Editing,     {false, false, true,  true,  true,  true,  false, true,  true,  true}},
        {Empty,       {false, false, false, false, true,  false, true,  false, false, true}},
        {ReadOnly,    {false, false, true,  true,  false, false, false, false, false, false}},
        {Closed,      {false, false, false, false, false, false, false, false, false, false}},
        {NoSource,    {false, false, false, false, false, false, false, false, false, false}},
        {SwitchedOff, {false, false, false, false, false, false, false, false, false, false}},
    };
    // The empty table gets its own source, which is used only by the Empty row, while `source`
    // stays on KUNDE.
    auto empty = Open(QStringLiteral("LEER"));
    TDataSource emptySource;
    emptySource.SetDataSet(empty.get());
    for (const auto& row : matrix) {
        for (int k = 0; k <= nbRefresh; ++k) {
            const auto kind = static_cast<TNavigateBtn>(k);
            SCOPED_TRACE(std::string(Name(row.situation)) + " " + KQDBKindName(kind).toStdString());
            // Undoes what the previous case left behind (an edit, a closed table or the read-only
            // flag), so that every case starts from an open, writable KUNDE in browse state on its
            // first row.
            if (table->State() != dsBrowse && table->Active()) table->Cancel();
            table->SetReadOnly(false);
            if (!table->Active()) table->Open();
            table->First();
            // New buttons for each case keep the kind and a disabled switch from the previous case
            // from carrying over.
            TKQDBBitBtn bit;
            TKQDBSpeedButton speed;
            bit.SetButtonKind(kind);
            speed.SetButtonKind(kind);
            // For NoSource the buttons are never linked, and every kind is expected to stay off.
            if (row.situation != NoSource) {
                TDataSource* s = row.situation == Empty ? &emptySource : &source;
                bit.SetDataSource(s);
                speed.SetDataSource(s);
            }
            // The state is changed after linking, so the buttons have to follow changes of the
            // data set and not only their state at link time.
            switch (row.situation) {
            case MiddleRow: table->Next(); break;
            case LastRow: table->Last(); break;
            case Editing: table->Edit(); break;
            // For example, on a read-only table the navigation kinds stay as on the first row,
            // while Insert, Delete, Edit and Refresh turn off.
            case ReadOnly:
                table->Close();
                table->SetReadOnly(true);
                table->Open();
                break;
            case Closed: table->Close(); break;
            // The moves, edit and cancel run while the buttons are switched off. The matrix
            // expects them all to stay disabled despite those changes of the data set.
            case SwitchedOff:
                bit.SetButtonEnabled(false);
                speed.SetButtonEnabled(false);
                table->Next();
                table->Edit();
                table->Cancel();
                break;
            default: break;
            }
            EXPECT_EQ(bit.isEnabled(), row.enabled[k]);
            EXPECT_EQ(speed.isEnabled(), row.enabled[k]);
            // After the cancel the table browses the second row, so turning the button on again
            // gives the MiddleRow result: everything except Post and Cancel.
            if (row.situation == SwitchedOff) {
                // switching on again evaluates at once
                bit.SetButtonEnabled(true);
                EXPECT_EQ(bit.isEnabled(), kind != nbPost && kind != nbCancel);
            }
        }
    }
    table->Open();
}

// The handler connected to `clicked` already sees dsInsert, so the button's action on the data set
// has run before the signal reaches a handler connected afterwards.
TEST_F(KQDBButtonTest, ClickRunsTheActionBeforeTheFormsHandler)
{
    TKQDBBitBtn insert;
    insert.SetButtonKind(nbInsert);
    insert.SetDataSource(&source);
    QList<TDataSetState> seen;
    QObject::connect(&insert, &QAbstractButton::clicked, [&] { seen << table->State(); });
    insert.click();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0], dsInsert);

    // a failing action raises out of the click and the handler does not run
    TKQDBSpeedButton post;
    post.SetButtonKind(nbPost);
    post.SetDataSource(&source);
    bool handled = false;
    QObject::connect(&post, &QAbstractButton::clicked, [&] { handled = true; });
    // The insert from the first click is still open with no Nummer. The exception leaves `click()`
    // and the connected handler is never reached.
    EXPECT_THROW(post.click(), EDatabaseError);   // "Nummer" is required
    EXPECT_FALSE(handled);
    // The failed post leaves the same record in insert state, so setting its key and clicking
    // again posts it and the stored count goes from 3 to 4.
    table->FieldByName("Nummer")->SetAsInteger(4);
    post.click();
    EXPECT_TRUE(handled);
    EXPECT_EQ(StoredCount(), 4);
}

TEST_F(KQDBButtonTest, DeleteAsksAndCancelKeepsTheRow)
{
    testing_support::ScriptedMessages messages;
    // The answers are used in order, one for each message shown: the first delete gets Cancel and
    // the second gets Ok.
    messages.Answer(mrCancel).Answer(mrOk);
    TKQDBSpeedButton del;
    del.SetButtonKind(nbDelete);
    del.SetDataSource(&source);
    int handled = 0;
    QObject::connect(&del, &QAbstractButton::clicked, [&] { ++handled; });
    del.click();
    EXPECT_EQ(StoredCount(), 3);
    // The form's handler runs even when the user cancelled the delete.
    EXPECT_EQ(handled, 1);
    del.click();
    EXPECT_EQ(StoredCount(), 2);
    EXPECT_EQ(handled, 2);
    ASSERT_EQ(messages.Shown().size(), 2);
    EXPECT_EQ(messages.Shown()[0].text, QString::fromUtf8("Datensatz löschen?"));
    EXPECT_EQ(messages.Shown()[0].type, mtConfirmation);
    EXPECT_EQ(messages.Shown()[0].buttons, mbOKCancel);

    // With confirmation off, the delete runs without a message, and the list still holds only the
    // two earlier ones.
    del.SetConfirmDelete(false);
    del.click();
    EXPECT_EQ(StoredCount(), 1);
    EXPECT_EQ(messages.Shown().size(), 2);
}

TEST_F(KQDBButtonTest, CaptionsHintsAndGlyphs)
{
    // the default caption (empty or the name) becomes the kind's caption
    TKQDBBitBtn named;
    // A caption equal to the object name counts as a default caption, just like an empty one.
    named.setObjectName("btnLoeschen");
    named.setText("btnLoeschen");
    named.SetButtonKind(nbDelete);
    EXPECT_EQ(named.text(), QString::fromUtf8("Löschen"));
    // The hint is given only by `Loaded`, while the caption is already replaced by
    // `SetButtonKind`.
    named.Loaded();
    EXPECT_EQ(named.toolTip(), QString::fromUtf8("Datensatz löschen"));
    named.SetButtonKind(nbInsert);   // the kind's caption follows the kind
    EXPECT_EQ(named.text(), QString::fromUtf8("Einfügen"));

    // A caption and hint that differ from the defaults survive both `SetButtonKind` and `Loaded`.
    TKQDBBitBtn own;
    own.setObjectName("btnGast");
    own.setText(QString::fromUtf8("Gast hinzuf."));
    own.setToolTip("eigener Hinweis");
    own.SetButtonKind(nbInsert);
    own.Loaded();
    EXPECT_EQ(own.text(), QString::fromUtf8("Gast hinzuf."));
    EXPECT_EQ(own.toolTip(), "eigener Hinweis");

    // a speed button gets the hint but keeps its caption
    TKQDBSpeedButton speed;
    speed.setObjectName("sbNext");
    speed.SetButtonKind(nbNext);
    speed.Loaded();
    EXPECT_EQ(speed.toolTip(), QString::fromUtf8("Nächster Datensatz"));
    EXPECT_EQ(speed.text(), "");
    // Both checks below show the glyph as two 16-pixel images side by side, which is why it has
    // two glyphs.
    EXPECT_EQ(speed.NumGlyphs(), 2);

    // every style but bsCustom loads a two-image glyph
    for (TKQDBButtonStyle style : {bsStandard, bsColor1, bsColor2})
        for (int k = 0; k <= nbRefresh; ++k) {
            // The resource name is the style prefix followed by the kind name. The width of 32 is
            // two images of 16 by 16.
            const QPixmap glyph = KQDBGlyph(KQDBStylePrefix(style) + KQDBKindName(static_cast<TNavigateBtn>(k)));
            ASSERT_FALSE(glyph.isNull());
            EXPECT_EQ(glyph.size(), QSize(32, 16));
        }
    // An unknown name gives a null pixmap and not an exception.
    EXPECT_TRUE(KQDBGlyph("KQ1DBN_UNKNOWN").isNull());
    // With bsCustom, a change of kind keeps the same pixmap, as the unchanged cache key shows.
    TKQDBBitBtn custom;
    custom.SetButtonStyle(bsCustom);
    const QPixmap before = custom.Glyph();
    custom.SetButtonKind(nbLast);
    EXPECT_EQ(custom.Glyph().cacheKey(), before.cacheKey());

    // glyph column at the left, back to centred
    named.SetButtonAlign(alLeft);
    // Left alignment puts the glyph at a fixed margin of 8, and centring is restored by a margin
    // of -1. The spacing stays 4 in both cases.
    EXPECT_EQ(named.Margin(), 8);
    EXPECT_EQ(named.Spacing(), 4);
    named.SetButtonAlign(alStandard);
    EXPECT_EQ(named.Margin(), -1);
    EXPECT_EQ(named.Spacing(), 4);
}

// Destroying a linked source resets the button's source to null and disables it, so the button
// never acts through a source that no longer exists.
TEST_F(KQDBButtonTest, DestroyedDataSourceUnlinks)
{
    auto temp = std::make_unique<TDataSource>();
    temp->SetDataSet(table.get());
    TKQDBBitBtn next;
    next.SetButtonKind(nbNext);
    next.SetDataSource(temp.get());
    EXPECT_TRUE(next.isEnabled());
    temp.reset();
    EXPECT_EQ(next.DataSource(), nullptr);
    EXPECT_FALSE(next.isEnabled());
}

} // namespace

// "bearbeiten" shows a pencil along the rising diagonal, not an arrow filling the bottom middle.
TEST(KQDBGlyphTest, EditShowsAPencil)
{
    // Takes the first 16 by 16 image of the Edit glyph and counts a pixel as ink when its alpha is
    // above 128.
    const QImage glyph = KQDBGlyph(KQDBStylePrefix(bsStandard) + KQDBKindName(nbEdit)).toImage().copy(0, 0, 16, 16);
    auto ink = [&glyph](int x, int y) { return qAlpha(glyph.pixel(x, y)) > 128; };
    EXPECT_TRUE(ink(3, 12));   // the tip
    EXPECT_TRUE(ink(11, 5));   // the upper end
    EXPECT_FALSE(ink(12, 10)); // nothing at the lower right
    EXPECT_FALSE(ink(4, 4));   // nor at the upper left
}
