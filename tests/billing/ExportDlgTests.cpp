// The export dialog and the customer address export, driven through their named controls.
#include "ConfigStatus.h"
#include "DataDirFixture.h"
#include "ExportDlg.h"
#include "KundenExport.h"
#include "ShotWindow.h"
#include "TestSupport.h"
#include "WhenShown.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace testing_support;

namespace {

// Looks up a child control by object name and type. A missing or differently typed control records
// a non-fatal failure naming it and returns null. EXPECT is used because a fatal ASSERT cannot sit
// in a function that returns a value.
template <class T>
T* Child(QWidget* dlg, const char* name)
{
    T* child = dlg->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Collects the item texts of a list widget in row order, so a whole list can be compared with one
// QStringList.
QStringList Items(QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

// Reads a file whole. An absent or unreadable file yields the text "<missing>", so a comparison
// fails with a readable value instead of matching an expected empty file.
QByteArray ReadAll(const QString& fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Presses the named push button with the left mouse button, so the dialog's own click handling
// runs as it would for a user.
void Click(QWidget* dlg, const char* button)
{
    QTest::mouseClick(Child<QPushButton>(dlg, button), Qt::LeftButton);
}

// Leaves exactly the item with this text selected. Zero or several matches end this helper with a
// fatal failure before anything is selected.
void Select(QListWidget* list, const QString& text)
{
    list->clearSelection();
    const auto found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    found.first()->setSelected(true);
}

// Each test gets a fresh data directory, loaded configuration, a new documents folder and four
// customers in KUNDE.DB. Three of them carry the form-letter flag and Zeller does not. All have a
// passport and a card number, so the tests can see whether those fields are offered.
class ExportDlgTest : public DataDirFixture {
protected:
    void SetUp() override
    {
        DataDirFixture::SetUp();
        InitConfigStatusModule();
        // The trailing slash matters because tests append file names directly to DocumentsDir.
        CfgStatus->DocumentsDir = NewTempDir(QStringLiteral("docs")) + QStringLiteral("/");
        TTable kunde;
        kunde.SetDatabaseName(QStringLiteral("dbHotel"));
        kunde.SetTableName(QStringLiteral("KUNDE.DB"));
        kunde.Open();
        // Each call appends and posts its own record. The expected exports show the customers
        // numbered 1 to 4 in call order.
        const auto add = [&kunde](const QString& name, const QString& ort, bool serienbrief, TDateTime letzte) {
            kunde.Append();
            kunde.FieldByName(QStringLiteral("Name"))->SetAsString(name);
            kunde.FieldByName(QStringLiteral("Ort"))->SetAsString(ort);
            kunde.FieldByName(QStringLiteral("Anrede"))->SetAsString(QStringLiteral("HR"));
            kunde.FieldByName(QStringLiteral("Serienbrief"))->SetAsBoolean(serienbrief);
            kunde.FieldByName(QStringLiteral("Letzte Buchung"))->SetAsDateTime(letzte);
            kunde.FieldByName(QStringLiteral("Pass-Nr."))->SetAsString(QStringLiteral("P123"));
            kunde.FieldByName(QStringLiteral("Kreditkarten-Nr."))->SetAsString(QStringLiteral("4111"));
            kunde.Post();
        };
        // Two last bookings fall inside the May range used below, and two fall one day after its
        // end.
        add(QStringLiteral("Adler"), QStringLiteral("Berlin"), true, EncodeDate(2026, 6, 1));
        add(QStringLiteral("bauer"), QStringLiteral("Köln"), true, EncodeDate(2026, 5, 15));
        add(QStringLiteral("Zeller"), QStringLiteral("Ulm"), false, EncodeDate(2026, 5, 20));
        add(QStringLiteral("Ohm"), QStringLiteral("Hof"), true, EncodeDate(2026, 6, 2));
    }
    // Undoes SetUp in reverse order: the configuration module is released before the data
    // directory.
    void TearDown() override
    {
        DoneConfigStatusModule();
        DataDirFixture::TearDown();
    }
    ExpectModalWindows modals;
};

TEST_F(ExportDlgTest, CustomerExportFiltersAndLeavesCardAndPassportUnchosen)
{
    ScriptedMessages messages;
    messages.Answer(mrOk);
    const QString target = CfgStatus->DocumentsDir + QStringLiteral("Kunden.txt");
    TdlgKundenExport dlg;
    // The customer dialog is driven from this callback because dlg.exec() below blocks until the
    // dialog closes. All interaction therefore has to be set up before exec() is called.
    WhenShown<TdlgKundenExport>([](TdlgKundenExport* k) {
        Child<QLineEdit>(k, "edLetzteVon")->setText(QStringLiteral("01.05.2026"));
        Child<QLineEdit>(k, "edLetzteBis")->setText(QStringLiteral("31.05.2026"));
        ShotWindow(k, "kundenexport.png");
        // Set up before btnExport is clicked: that click opens the export dialog, and the click
        // only returns after btnClose inside this handler.
        WhenShown<TDlgDDExport>([](TDlgDDExport* e) {
            EXPECT_EQ(e->windowTitle(), QStringLiteral("Kundendaten exportieren"));
            // Passport and card number start in the not-exported list, so an export left at its
            // defaults does not carry them.
            EXPECT_EQ(Items(Child<QListWidget>(e, "lbNotExported")),
                      QStringList({QStringLiteral("Pass-Nr."), QStringLiteral("Kreditkarten-Nr.")}));
            EXPECT_TRUE(Child<QCheckBox>(e, "cbHeader")->isChecked());
            EXPECT_EQ(Child<QComboBox>(e, "cbDelimiter")->currentText(), QStringLiteral("Tab"));
            ShotWindow(e, "export.png");
            // only the numbers and names, to keep the expected file short
            QTest::mouseClick(Child<QPushButton>(e, "sbRemoveAll"), Qt::LeftButton);
            auto* notExported = Child<QListWidget>(e, "lbNotExported");
            Select(notExported, QStringLiteral("Name"));
            Click(e, "sbAdd");
            Select(notExported, QStringLiteral("Nummer"));
            Click(e, "sbAdd");
            Click(e, "btnStart");
            Click(e, "btnClose");
        });
        Click(k, "btnExport");
        Click(k, "btnClose");
    });
    dlg.exec();
    // The scripted answer confirms one message only, the success notice. No overwrite question or
    // error came up.
    EXPECT_EQ(messages.Texts(), QStringList({QStringLiteral("Export erfolgreich beendet.")}));
    // 1 June passes a range ending 31 May (the day after counts); 2 June and customers
    // without the form-letter flag do not.
    EXPECT_EQ(ReadAll(target), QByteArray("Nummer\tName\r\n1\tAdler\r\n2\tbauer\r\n"));
    // the chosen fields were visible only while the export ran
    EXPECT_TRUE(dlg.Table()->FieldByName(QStringLiteral("Ort"))->Visible());
    // Pass-Nr. was never chosen, so it stays hidden after the export.
    EXPECT_FALSE(dlg.Table()->FieldByName(QStringLiteral("Pass-Nr."))->Visible());
}

TEST_F(ExportDlgTest, RangeValueThatDoesNotConvertIsRefusedKeepingEarlierOnes)
{
    ScriptedMessages messages;
    messages.Answer(mrOk);
    TdlgKundenExport dlg;
    // NrVon converts and NrBis does not. ReadFilter fails and shows a single message, but NrVon
    // already holds 5 because it was read before the failing value.
    dlg.findChild<QLineEdit*>(QStringLiteral("edNrVon"))->setText(QStringLiteral("5"));
    dlg.findChild<QLineEdit*>(QStringLiteral("edNrBis"))->setText(QStringLiteral("zehn"));
    EXPECT_FALSE(dlg.ReadFilter());
    EXPECT_EQ(dlg.Filter().NrVon, 5);
    EXPECT_EQ(messages.Texts(), QStringList({QStringLiteral("Bitte einen korrekten Wert eingeben.")}));
}

// Exports a table of its own rather than through the customer dialog. Only Nummer and Name are
// left visible, which decides the starting contents of both lists. The target lies in two
// subfolders that do not exist yet, and the table-order test reads the file there, so the export
// creates them.
class ExportDialogOnTable : public ExportDlgTest {
protected:
    void SetUp() override
    {
        ExportDlgTest::SetUp();
        anrede.SetDatabaseName(QStringLiteral("dbHotel"));
        anrede.SetTableName(QStringLiteral("ANREDE.DB"));
        kunde.SetDatabaseName(QStringLiteral("dbHotel"));
        kunde.SetTableName(QStringLiteral("KUNDE.DB"));
        DefineKundenExportFields(&kunde, &anrede);
        anrede.Open();
        kunde.Open();
        // Hides every field except Nummer and Name.
        for (int i = 0; i < kunde.FieldCount(); ++i) {
            const QString name = kunde.Fields(i)->FieldName();
            kunde.Fields(i)->SetVisible(name == QLatin1String("Nummer") || name == QLatin1String("Name"));
        }
        target = CfgStatus->DocumentsDir + QStringLiteral("sub/dir/out.txt");
    }
    // Runs the dialog; act drives it before "Export starten" is clicked.
    void Run(const std::function<void(TDlgDDExport*)>& act)
    {
        WhenShown<TDlgDDExport>([act](TDlgDDExport* e) {
            act(e);
            Click(e, "btnStart");
            Click(e, "btnClose");
        });
        // Returns only after the handler above clicked btnClose.
        ShowExportDialog(QStringLiteral("Daten exportieren"), &kunde, target);
    }
    TTable anrede, kunde;
    QString target;
};

TEST_F(ExportDialogOnTable, ColumnsFollowTheTableOrderNotTheListOrder)
{
    ScriptedMessages messages;
    messages.Answer(mrOk);
    // Ort is added after the already exported Nummer and Name, with a semicolon as delimiter.
    Run([](TDlgDDExport* e) {
        Select(Child<QListWidget>(e, "lbNotExported"), QStringLiteral("Ort"));
        Click(e, "sbAdd");
        EXPECT_EQ(Items(Child<QListWidget>(e, "lbExported")).last(), QStringLiteral("Ort"));
        Child<QComboBox>(e, "cbDelimiter")->setCurrentText(QStringLiteral(";"));
        // The file name field starts with the target passed to ShowExportDialog.
        EXPECT_EQ(Child<QLineEdit>(e, "edFileName")->text(), CfgStatus->DocumentsDir + QStringLiteral("sub/dir/out.txt"));
    });
    EXPECT_EQ(messages.Texts(), QStringList({QStringLiteral("Export erfolgreich beendet.")}));
    // All four customers appear, including Zeller, because this dialog exports the table as it
    // stands with no customer filter.
    EXPECT_EQ(ReadAll(target), QByteArray("Nummer;Name;Ort\r\n1;Adler;Berlin\r\n2;bauer;K\xF6ln\r\n3;Zeller;Ulm\r\n4;Ohm;Hof\r\n"));
    EXPECT_FALSE(kunde.FieldByName(QStringLiteral("Ort"))->Visible()) << "visibility restored after the export";
}

// A file already at the target is left as it was when the overwrite question is answered No.
TEST_F(ExportDialogOnTable, ExistingFileKeptWhenOverwriteDeclined)
{
    ASSERT_TRUE(QDir().mkpath(CfgStatus->DocumentsDir + QStringLiteral("sub/dir")));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("alt");
    }
    ScriptedMessages messages;
    // The scripted reply to the overwrite question, which is the only message shown.
    messages.Answer(mrNo);
    Run([](TDlgDDExport*) {});
    EXPECT_EQ(messages.Texts(),
              QStringList({QStringLiteral("Die Datei \"%1\" existiert bereits. Möchten Sie sie überschreiben?").arg(target)}));
    EXPECT_EQ(ReadAll(target), QByteArray("alt"));
}

TEST_F(ExportDialogOnTable, ClipboardGetsTheLines)
{
    ScriptedMessages messages;
    messages.Answer(mrOk);
    // Cleared first, so text left on the clipboard by an earlier test cannot pass the comparison.
    QGuiApplication::clipboard()->clear();
    Run([](TDlgDDExport* e) {
        // Choosing the clipboard disables the file name. The header is switched off, so only the
        // four data lines arrive, each ended by CR LF.
        Child<QRadioButton>(e, "rbClipboard")->setChecked(true);
        EXPECT_FALSE(Child<QLineEdit>(e, "edFileName")->isEnabled());
        Child<QCheckBox>(e, "cbHeader")->setChecked(false);
    });
    EXPECT_EQ(messages.Texts(), QStringList({QStringLiteral("Export erfolgreich beendet.")}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1\tAdler\r\n2\tbauer\r\n3\tZeller\r\n4\tOhm\r\n"));
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(ExportDialogOnTable, FileNameWithoutFolderExportsNothing)
{
    ScriptedMessages messages;
    messages.Answer(mrOk);
    // A bare name has no folder part. The export shows one message, about a folder that cannot be
    // created, and writes nothing.
    Run([](TDlgDDExport* e) { Child<QLineEdit>(e, "edFileName")->setText(QStringLiteral("Kunden.txt")); });
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts().first().startsWith(QStringLiteral("Verzeichnis kann nicht erstellt werden")))
        << messages.Texts().first().toStdString();
    // The visibility set up in SetUp is unchanged after the failed export: Nummer is still visible
    // and Ort still hidden.
    EXPECT_TRUE(kunde.FieldByName(QStringLiteral("Nummer"))->Visible());
    EXPECT_FALSE(kunde.FieldByName(QStringLiteral("Ort"))->Visible());
}

} // namespace
