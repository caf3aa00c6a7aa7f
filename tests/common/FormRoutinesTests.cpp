/*
 * Tests the form helper routines: percentages, bool conversion, sizing a form to a button,
 * centring a button glyph, MDI child windows, modal forms under the hourglass cursor, shell and
 * mailto requests, version info, field type classes, temporary files and copying a table record.
 * The small Qt classes at the top serve as forms: two count how often they are constructed, one
 * records the cursor and closes itself with result 42, and one throws from its constructor. The
 * shell tests install a capturing handler and reset it with an empty function afterwards. These
 * classes use Q_OBJECT inside this .cpp, so the moc output is included at the end.
 */
#include "BitBtn.h"
#include "DBTables.h"
#include "TestSupport.h"
#include "Cursors.h"
#include "Exceptions.h"
#include "FormRoutines.h"
#include "Paths.h"
#include "Shell.h"
#include "VersionInfo.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <climits>
#include <iterator>

// created is static and shared by both form classes, so a test must reset it before counting. A
// TfrmListB construction also adds to it.
class TfrmListA : public QWidget {
    Q_OBJECT
public:
    explicit TfrmListA(QWidget* parent = nullptr) : QWidget(parent) { ++created; }
    static inline int created = 0;
};

class TfrmListB : public TfrmListA {
    Q_OBJECT
public:
    explicit TfrmListB(QWidget* parent = nullptr) : TfrmListA(parent) {}
};

class TdlgProbe : public QDialog {
    Q_OBJECT
public:
    // The cursor is read in the constructor, while ShowModalForm is still creating the dialog.
    // done(42) is queued so that the dialog closes as soon as its modal loop runs and returns a
    // known result.
    explicit TdlgProbe(QWidget* parent) : QDialog(parent)
    {
        cursorSeen = Screen::Cursor();
        QTimer::singleShot(0, this, [this] { done(42); });
    }
    static inline TCursor cursorSeen = crDefault;
};

class TdlgFailing : public QDialog {
    Q_OBJECT
public:
    // The constructor throws, to check that a failed creation still restores the cursor.
    explicit TdlgFailing(QWidget* parent) : QDialog(parent) { throw Exception("kaputt"); }
};

TEST(FormRoutines, PercentPutsTheDivisorFirst)
{
    struct Case {
        double total, part, expected;
    } cases[] = {{0, 5, 0}, {4, 1, 25}, {200, 50, 25}, {-4, 1, -25}, {3, 0, 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Percent(c.total, c.part), c.expected) << c.total << "," << c.part;
}

TEST(FormRoutines, BoolIntConversions)
{
    EXPECT_EQ(BoolToInt(true), 1);
    EXPECT_EQ(BoolToInt(false), 0);
    EXPECT_TRUE(IntToBool(-3));
    EXPECT_FALSE(IntToBool(0));
}

TEST(FormRoutines, FitFormToButtonUsesLowerRightCorner)
{
    QWidget form;
    QPushButton button(&form);
    // The button's lower right corner is at (275, 175), and adding 8 to each gives the expected
    // 283 by 183. A margin of INT_MAX overflows and must raise EIntOverflow.
    button.setGeometry(200, 150, 75, 25);
    FitFormToButton(&form, &button, 8, 8);
    EXPECT_EQ(form.width(), 283);
    EXPECT_EQ(form.height(), 183);
    EXPECT_THROW(FitFormToButton(&form, &button, INT_MAX, 8), EIntOverflow);
}

TEST(FormRoutines, AlignButtonGlyphCentresInColumn)
{
    TBitBtn noGlyph;
    // Without a glyph, the margin is the given 8 and the spacing is 4.
    AlignButtonGlyph(&noGlyph, 8, 16);
    EXPECT_EQ(noGlyph.Margin(), 8);
    EXPECT_EQ(noGlyph.Spacing(), 4);

    // One glyph's width is the pixmap width divided by the glyph count. The margin is 8 plus half
    // of 16 minus that width, and the spacing moves by the same offset from 4: a 10-wide glyph
    // gives 8+3=11 and 4+3=7.
    struct Case {
        int glyphWidth, numGlyphs, margin, spacing;
    } cases[] = {
        {32, 2, 8, 4},   // 16 wide: centred already
        {10, 1, 11, 7},  // (16-10)/2 = 3
        {21, 1, 6, 2},   // (16-21)/2 = -2 (toward zero): left of the margin, shorter spacing
    };
    for (const Case& c : cases) {
        TBitBtn button;
        QPixmap glyph(c.glyphWidth, 16);
        glyph.fill(Qt::red);
        button.SetGlyph(glyph, c.numGlyphs);
        AlignButtonGlyph(&button, 8, 16);
        EXPECT_EQ(button.Margin(), c.margin) << c.glyphWidth;
        EXPECT_EQ(button.Spacing(), c.spacing) << c.glyphWidth;
    }
}

TEST(FormRoutines, ShowMDIChildKeepsOneInstancePerExactClass)
{
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    TfrmListA::created = 0;
    // Each window is found by its exact class name, so TfrmListB opens its own window even though
    // it derives from TfrmListA.
    ShowMDIChild<TfrmListA>(&area, false, true);
    ShowMDIChild<TfrmListB>(&area, false, true); // a subclass is another class
    ASSERT_EQ(area.subWindowList().size(), 2);
    QMdiSubWindow* first = FindMDIChild(&area, "TfrmListA");
    ASSERT_NE(first, nullptr);
    first->showMinimized();
    area.setActiveSubWindow(FindMDIChild(&area, "TfrmListB"));

    // With single instance set, the minimized TfrmListA window is restored and activated, and no
    // new window is built: created stays 2, one TfrmListA and one TfrmListB.
    ShowMDIChild<TfrmListA>(&area, false, true);
    EXPECT_EQ(area.subWindowList().size(), 2);
    EXPECT_EQ(TfrmListA::created, 2);
    EXPECT_EQ(area.activeSubWindow(), first);
    EXPECT_FALSE(first->isMinimized());

    ShowMDIChild<TfrmListA>(&area, false, false); // not single instance: a second one
    EXPECT_EQ(area.subWindowList().size(), 3);
}

// A window opens inside the main window at the size its form was made for, and one larger
// than the window area opens inside it.
TEST(FormRoutines, ShowMDIChildOpensAtTheFormsSizeInsideTheArea)
{
    QMdiArea area;
    area.resize(900, 700);
    area.show();
    const auto form = [](QSize size) {
        auto* w = new QWidget;
        // The layout allows a very small size, so the size checks show that the window keeps the
        // size set on the form.
        new QVBoxLayout(w); // a layout that would allow it to be tiny
        w->resize(size);
        return w;
    };
    ShowMDIChild(&area, "Klein", [&] { return form(QSize(600, 400)); }, false, false);
    QMdiSubWindow* sub = area.subWindowList().value(0);
    ASSERT_NE(sub, nullptr);
    EXPECT_GE(sub->widget()->width(), 600);
    EXPECT_GE(sub->widget()->height(), 400);
    // The 1500 by 1200 form is larger than the 900 by 700 area, and its window must still lie
    // wholly inside the viewport.
    ShowMDIChild(&area, "Gross", [&] { return form(QSize(1500, 1200)); }, false, false);
    QMdiSubWindow* big = area.subWindowList().value(1);
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(area.viewport()->rect().contains(big->geometry()));
}

TEST(FormRoutines, ShowModalFormReleasesAndRestoresCursor)
{
    testing_support::ExpectModalWindows expected;
    QWidget owner;
    Screen::SetCursor(crDefault);
    // The dialog sees the hourglass cursor during construction. Afterwards the result is its done
    // code, 42, and the default cursor is back.
    EXPECT_EQ(ShowModalForm<TdlgProbe>(&owner), 42);
    EXPECT_EQ(TdlgProbe::cursorSeen, crHourGlass);
    EXPECT_EQ(Screen::Cursor(), crDefault);
    // Deferred deletions are flushed before the check, so it passes only if the dialog was deleted
    // or scheduled for deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(owner.findChildren<QDialog*>().isEmpty());

    // The exception from the constructor reaches the caller, and the cursor is still restored.
    EXPECT_THROW(ShowModalForm<TdlgFailing>(&owner), Exception);
    EXPECT_EQ(Screen::Cursor(), crDefault);
}

// Every mail button goes through SendMailTo: what the user typed becomes one address,
// never a header, fragment or escape of its own.
TEST(FormRoutines, MailToEncodesWhatWouldChangeTheAddress)
{
    // Spaces around the input are trimmed. The characters ? = & # %, spaces and non-ASCII letters
    // are percent-encoded, the letters as UTF-8 bytes. + @ and the comma stay as typed, and an
    // empty input gives a bare mailto:.
    const struct {
        const char* typed;
        const char* url;
    } cases[] = {
        {"gast@hotel.de", "mailto:gast@hotel.de"},
        {"  gast@example.org ", "mailto:gast@example.org"},
        {"a+b@hotel.de", "mailto:a+b@hotel.de"},
        {"gast@hotel.de?subject=x", "mailto:gast@hotel.de%3Fsubject%3Dx"},
        {"a&b@hotel.de", "mailto:a%26b@hotel.de"},
        {"a#b%c@hotel.de", "mailto:a%23b%25c@hotel.de"},
        {"Max Müller@hotel.de", "mailto:Max%20M%C3%BCller@hotel.de"},
        {"a@x.de,b@y.de", "mailto:a@x.de,b@y.de"},
        {"", "mailto:"},
    };
    QList<ShellRequest> seen;
    // The handler records each request and reports success, so no program is actually started.
    SetShellHandler([&](const ShellRequest& r) {
        seen << r;
        return true;
    });
    for (const auto& c : cases)
        SendMailTo(nullptr, QString::fromUtf8(c.typed));
    SetShellHandler({});
    ASSERT_EQ(seen.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(seen[i].file, cases[i].url) << cases[i].typed;
        EXPECT_EQ(seen[i].verb, "open");
        // Every request must use the open verb and SW_SHOWNORMAL.
        EXPECT_EQ(seen[i].show, SW_SHOWNORMAL);
    }
}

TEST(FormRoutines, ShellOpenTrimsTheTarget)
{
    QList<ShellRequest> seen;
    SetShellHandler([&](const ShellRequest& r) {
        seen << r;
        return true;
    });
    ShellOpen(nullptr, " https://example.org ");
    SetShellHandler({});
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].file, "https://example.org");
}

TEST(FormRoutines, VersionInfoOfTheProgramFile)
{
    // Registration must come before any read. A file with no entry gives an empty string, and so
    // does an index past the strings set, as the one-string entry shows.
    RegisterProgramVersionInfo();
    EXPECT_EQ(GetVersionInfoString(ProgramFilePath(), 6), "Tolvex Hotel Basic");
    EXPECT_FALSE(GetVersionInfoString(ProgramFilePath(), 7).isEmpty());
    EXPECT_EQ(GetVersionInfoString(ProgramFilePath(), 8), "");
    EXPECT_EQ(GetVersionInfoString("/no/such/file", 6), "");
    SetFileVersionInfo("/tmp/partial", {"Maker"});
    EXPECT_EQ(GetVersionInfoString("/tmp/partial", 0), "Maker");
    EXPECT_EQ(GetVersionInfoString("/tmp/partial", 6), "");
}

TEST(FormRoutines, FieldTypeClasses)
{
    using T = TFieldType;
    struct Case {
        T type;
        bool integer, boolean, numeric, text, dateTime;
    } cases[] = {
        {T::ftInteger, true, false, true, false, false},   {T::ftAutoInc, true, false, true, false, false},
        {T::ftLargeint, true, false, true, false, false},  {T::ftBoolean, false, true, false, false, false},
        {T::ftCurrency, false, false, true, false, false}, {T::ftFloat, false, false, true, false, false},
        {T::ftString, false, false, false, true, false},   {T::ftMemo, false, false, false, true, false},
        {T::ftDate, false, false, false, false, true},     {T::ftDateTime, false, false, false, false, true},
        {T::ftTimeStamp, false, false, false, false, true}, {T::ftBytes, false, false, false, false, false},
    };
    // Integer types count as numeric too; currency and float are numeric only; ftBytes belongs to
    // none of the five classes.
    for (const Case& c : cases) {
        const int i = static_cast<int>(c.type);
        EXPECT_EQ(IsIntegerField(c.type), c.integer) << i;
        EXPECT_EQ(IsBooleanField(c.type), c.boolean) << i;
        EXPECT_EQ(IsNumericField(c.type), c.numeric) << i;
        EXPECT_EQ(IsTextField(c.type), c.text) << i;
        EXPECT_EQ(IsDateTimeField(c.type), c.dateTime) << i;
    }
}

TEST(FormRoutines, CreateTempFileNameMakesAnEmptyFile)
{
    // Two calls must give different names. Each file exists and is empty, and its name begins with
    // the first three letters of the prefix.
    const QString a = CreateTempFileName("export");
    const QString b = CreateTempFileName("export");
    EXPECT_NE(a, b);
    EXPECT_TRUE(ExtractFileName(a).startsWith("exp"));
    EXPECT_TRUE(QFileInfo(a).exists());
    EXPECT_EQ(QFileInfo(a).size(), 0);
}

TEST(FormRoutines, CopyCurrentRecordLeavesAnUnpostedCopy)
{
    const QString dir = testing_support::NewTempDir("copy");
    TableDef def;
    def.name = "KOPIE";
    def.paradoxName = "KOPIE.DB";
    def.fields = {{"Nummer", TFieldType::ftAutoInc, 0, false}, {"Zimmer", TFieldType::ftInteger, 0, false},
                  {"Name", TFieldType::ftString, 20, false}};
    def.primaryKey = {"Nummer"};
    def.rows = {QVariantMap{{"Nummer", 1}, {"Zimmer", 101}, {"Name", "Berg"}}};
    TDatabase::CreateDatabase(dir, {def});
    TDatabase db;
    db.SetDatabaseName("CopyTest");
    db.SetDirectory(dir);
    db.Open();
    TTable table;
    table.SetDatabase(&db);
    table.SetTableName("Kopie.db");
    table.Open();
    // Nummer is made read-only so that the copy leaves it alone.
    table.FieldByName("Nummer")->SetReadOnly(true);

    // The copy leaves the table in insert state with the current record's values, except the
    // read-only field, which keeps the null that Insert gave it. Posting with Zimmer changed to
    // 102 makes the table hold two records.
    ASSERT_TRUE(CopyCurrentRecord(&table));
    EXPECT_EQ(table.State(), dsInsert);
    EXPECT_TRUE(table.FieldByName("Nummer")->IsNull()); // read-only: what Insert gave it
    EXPECT_EQ(table.FieldByName("Zimmer")->AsInteger(), 101);
    EXPECT_EQ(table.FieldByName("Name")->AsString(), "Berg");
    table.FieldByName("Zimmer")->SetAsInteger(102);
    table.Post();
    EXPECT_EQ(table.RecordCount(), 2);

    // A table that cannot take a new record: false, back in browse state, no new record.
    table.SetReadOnly(true);
    // On a read-only table the copy returns false, the table is back in browse state, and the
    // count stays 2.
    EXPECT_FALSE(CopyCurrentRecord(&table));
    EXPECT_EQ(table.State(), dsBrowse);
    EXPECT_EQ(table.RecordCount(), 2);
}

#include "FormRoutinesTests.moc"
