// The plan-print dialog: presets and widening, margins kept per user, a kept printer
// that is gone.
#include "DlgPlandruck.h"
#include "DruckModul_ReportEdit.h"
#include "ShotWindow.h"
#include "TestSupport.h"
#include "WhenShown.h"

#include "ConfigStatus.h"
#include "DateTime.h"
#include "Registry.h"

#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

// Where the plan print keeps printer and margins: beside every other setting of the user.
const QString kPlanKey = QStringLiteral("\\Software\\Velmora\\Tolvex Hotel\\2012\\Settings\\Belegungsplan\\Drucker\\");

class DlgPlandruckTest : public ::testing::Test {
public:
    void SetUp() override
    {
        SetInstalledPrinters([] { return QStringList{"Empfang", "Etage"}; });
        SetCurrentPrinterName("Empfang");
        TRegistry reg;
        if (reg.OpenKey(kPlanKey, true))
            for (const QString& name : reg.GetValueNames())
                reg.DeleteValue(name);
    }
    void TearDown() override
    {
        SetInstalledPrinters({});
        SetCurrentPrinterName(QString());
    }

    template <class T>
    static T* get(QWidget* dlg, const char* name)
    {
        // A missing control fails the expectation with its name but still returns null, so the
        // caller must not rely on it.
        T* w = dlg->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static QList<double> margins(QWidget* dlg)
    {
        QList<double> m;
        // The order is top, bottom, left, right, the same as in setMargins and in the expected
        // lists.
        for (const char* name : {"edOben", "edUnten", "edLinks", "edRechts"})
            m << get<QDoubleSpinBox>(dlg, name)->value();
        return m;
    }
    static void setMargins(QWidget* dlg, QList<double> m)
    {
        int i = 0;
        for (const char* name : {"edOben", "edUnten", "edLinks", "edRechts"})
            get<QDoubleSpinBox>(dlg, name)->setValue(m[i++]);
    }
    static QString checkedPreset(QWidget* dlg)
    {
        for (auto* rb : dlg->findChildren<QRadioButton*>())
            if (rb->isChecked())
                return rb->objectName();
        return {};
    }

    // The period starts on 4 May 2026, and each case sets its end relative to it.
    const TDateTime von = EncodeDate(2026, 5, 4);
};

TEST_F(DlgPlandruckTest, OpensWithThePresetOfItsPeriod)
{
    const struct {
        int days; // To - From
        const char* preset;
        int shownDays;
    } cases[] = {{6, "rb7", 6}, {13, "rb14", 13}, {30, "rb31", 30}, {31, "rbFrei", 31}, {9, "rbFrei", 9}, {2, "rb7", 6}, {-3, "rb7", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        TDlgPlandruck dlg(nullptr);
        dlg.SetSettings({von, von + c.days});
        EXPECT_EQ(checkedPreset(&dlg), c.preset);
        EXPECT_EQ(get<QDateEdit>(&dlg, "edBis")->date(), ToQDate(von).addDays(c.shownDays));
        EXPECT_EQ(get<QDateEdit>(&dlg, "edBis")->isEnabled(), QString(c.preset) == "rbFrei");
    }
}

TEST_F(DlgPlandruckTest, PresetsSetTheEndAndShortPeriodsAreWidened)
{
    const struct {
        const char* click;
        int bisOffset; // for the free choice: the end entered
        int printedDays;
    } cases[] = {{"rb7", 0, 6}, {"rb14", 0, 13}, {"rb31", 0, 30}, {"rbFrei", 3, 6}, {"rbFrei", -2, 6}, {"rbFrei", 40, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.click) + " " + std::to_string(c.bisOffset));
        TDlgPlandruck dlg(nullptr);
        dlg.SetSettings({von, von + 9});
        get<QRadioButton>(&dlg, c.click)->click();
        // An offset of 0 keeps whatever end the clicked preset set.
        if (c.bisOffset)
            get<QDateEdit>(&dlg, "edBis")->setDate(ToQDate(von).addDays(c.bisOffset));
        get<QPushButton>(&dlg, "pbDrucken")->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.Settings().From, von);
        EXPECT_EQ(dlg.Settings().To, von + c.printedDays);
    }
}

TEST_F(DlgPlandruckTest, PrinterAndMarginsAreKeptForTheNextOpening)
{
    {
        TDlgPlandruck dlg(nullptr);
        dlg.SetSettings({von, von + 6, 1, 1, 1, 1});
        // Margins are not taken from the settings passed in. With nothing kept, they show the
        // defaults.
        EXPECT_EQ(margins(&dlg), (QList<double>{15, 15, 25, 15})); // the defaults, not what was passed
        EXPECT_EQ(get<QLineEdit>(&dlg, "edPrinter")->text(), "Empfang");
        setMargins(&dlg, {10, 12.4, 20.6, 0});
        get<QLineEdit>(&dlg, "edPrinter")->setText("Etage");
        get<QPushButton>(&dlg, "pbDrucken")->click();
        const TPlanPrintSettings s = dlg.Settings();
        // Kept margins are whole numbers, so 12.4 becomes 12 and 20.6 becomes 21.
        EXPECT_EQ((QList<int>{s.Oben, s.Unten, s.Links, s.Rechts}), (QList<int>{10, 12, 21, 0}));
    }
    {
        // in the settings group of the user's store, not in a group of its own at the root
        QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Velmora", "Tolvex Hotel");
        // With fallbacks off, only keys of this organisation and application count.
        store.setFallbacksEnabled(false);
        for (const char* name : {"Printer", "Links", "Rechts", "Oben", "Unten"})
            EXPECT_TRUE(store.contains(QString("2012/Settings/Belegungsplan/Drucker/") + name)) << name;
        EXPECT_FALSE(store.childGroups().contains("Belegungsplan", Qt::CaseInsensitive)) << store.childGroups().join(',').toStdString();
    }
    // Printing with "Etage" also made it the current printer.
    EXPECT_EQ(CurrentPrinterName(), "Etage");
    // "Empfang" is made current again, so the reopening below must restore "Etage" itself.
    SetCurrentPrinterName("Empfang");

    TPlanPrintSettings settings{von, von + 13, 0, 0, 0, 0};
    testing_support::ExpectModalWindows modal;
    testing_support::WhenShown<TDlgPlandruck>([](TDlgPlandruck* dlg) {
        EXPECT_EQ(margins(dlg), (QList<double>{10, 12, 21, 0}));
        EXPECT_EQ(get<QLineEdit>(dlg, "edPrinter")->text(), "Etage");
        // The 13-day period opens on rb14, with the margins and printer kept by the first opening.
        EXPECT_EQ(checkedPreset(dlg), "rb14");
        ShotWindow(dlg, "plan_print_dialog.png");
        get<QPushButton>(dlg, "pbStandard")->click();
        EXPECT_EQ(margins(dlg), (QList<double>{15, 15, 25, 15}));
        get<QPushButton>(dlg, "pbAbbrechen")->click();
    });
    // Cancelled, the call returns false and leaves the passed settings as they were: To stays From
    // + 13 and Oben stays 0.
    EXPECT_FALSE(ShowPlanPrintDialog(nullptr, settings));
    EXPECT_EQ(settings.To, von + 13);
    EXPECT_EQ(settings.Oben, 0);
    EXPECT_EQ(CurrentPrinterName(), "Etage"); // the kept printer is current again
}

TEST_F(DlgPlandruckTest, UnreadableMarginsFallBackToTheirDefaults)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kPlanKey, true));
    reg.WriteString("Oben", "zehn");
    reg.WriteInteger("Unten", 9);
    reg.WriteInteger("Links", 5000);
    reg.WriteInteger("Rechts", -1);
    QString printer = "x";
    const TPlanPrintSettings s = LoadPlanPrintMargins(&printer);
    // "zehn" cannot be read and 5000 and -1 are out of range, so those three fall back to their
    // defaults, while 9 is kept. With no printer kept, the name passed in is set empty.
    EXPECT_EQ((QList<int>{s.Oben, s.Unten, s.Links, s.Rechts}), (QList<int>{15, 9, 25, 15}));
    EXPECT_EQ(printer, "");
}

TEST_F(DlgPlandruckTest, AKeptPrinterThatIsGoneIsNamedAndNothingPrints)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kPlanKey, true));
    reg.WriteString("Printer", "Keller");
    testing_support::ScriptedMessages messages;
    messages.Answer(mrOk);
    TDlgPlandruck dlg(nullptr);
    // "Keller" is kept but not installed. The field shows it without making it current, and
    // printing is refused with one message and writes nothing.
    dlg.SetSettings({von, von + 6});
    EXPECT_EQ(get<QLineEdit>(&dlg, "edPrinter")->text(), "Keller");
    EXPECT_EQ(CurrentPrinterName(), "Empfang");
    get<QPushButton>(&dlg, "pbDrucken")->click();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts()[0].contains("„Keller“ ist nicht installiert"));
    EXPECT_EQ(reg.ReadString("Printer"), "Keller"); // nothing written
}

} // namespace
