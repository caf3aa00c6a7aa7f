/*
 * Print dialog for the occupancy plan: a date range, a printer and four page margins. The printer
 * and margins are kept per user in the registry under PlanPrintKey. LoadPlanPrintMargins reads
 * them over built-in defaults, and printing writes them back before accepting. ShowPlanPrintDialog
 * fills the dialog from the caller's settings and copies the result back only when the dialog is
 * accepted. Both SetSettings and printing stretch a range shorter than seven days to a full week.
 */
#include "DlgPlandruck.h"
#include "ui_DlgPlandruck.h"

#include "ConfigStatus.h"
#include "DruckModul_ReportEdit.h"

#include "Dialogs.h"
#include "Registry.h"
#include "SysUtils.h"

QString PlanPrintKey()
{
    // Registry key under the application's settings key that holds the printer and the margins.
    return RegistrySettingsKey + QStringLiteral("Belegungsplan\\Drucker\\");
}

namespace {

// The longest margin the dialog takes: what is left of a sheet still holds the plan.
constexpr int kMaxMargin = 50;

// Registry value names, in the same order as the member pointers in kMargins, so index i pairs a
// name with its field.
const char* const kMarginNames[] = {"Oben", "Unten", "Links", "Rechts"};

int TPlanPrintSettings::*const kMargins[] = {&TPlanPrintSettings::Oben, &TPlanPrintSettings::Unten, &TPlanPrintSettings::Links,
                                             &TPlanPrintSettings::Rechts};

} // namespace

void InitPlanPrintMargins(TPlanPrintSettings& settings)
{
    // Built-in margins, used when nothing valid is stored and by the Standard button.
    settings.Oben = 15;
    settings.Unten = 15;
    settings.Links = 25;
    settings.Rechts = 15;
}

TPlanPrintSettings LoadPlanPrintMargins(QString* printer)
{
    TPlanPrintSettings s;
    InitPlanPrintMargins(s);
    // Cleared first, so a missing key or a non-string value leaves the printer name empty.
    if (printer)
        printer->clear();
    TRegistry reg(HKEY_CURRENT_USER);
    const QString key = PlanPrintKey();
    // Without the key, the defaults are returned untouched.
    if (!reg.KeyExists(key) || !reg.OpenKeyReadOnly(key))
        return s;
    if (printer && reg.GetDataType(QStringLiteral("Printer")) == TRegistry::DataType::String)
        *printer = reg.ReadString(QStringLiteral("Printer"));
    for (size_t i = 0; i < std::size(kMargins); ++i) {
        const QString name = QString::fromLatin1(kMarginNames[i]);
        // Values of another type, or outside 0 to kMaxMargin, are ignored one by one; e.g. Links
        // stored as 60 keeps its default 25 while a stored Oben of 10 is taken.
        if (reg.GetDataType(name) != TRegistry::DataType::Integer)
            continue;
        const int value = reg.ReadInteger(name);
        if (value >= 0 && value <= kMaxMargin)
            s.*kMargins[i] = value;
    }
    return s;
}

TDlgPlandruck::TDlgPlandruck(QWidget* owner) : QDialog(owner), ui(std::make_unique<Ui::TDlgPlandruck>())
{
    ui->setupUi(this);
    // The spin boxes share the range the loader accepts, so a stored value always fits.
    for (QDoubleSpinBox* ed : {ui->edOben, ui->edUnten, ui->edLinks, ui->edRechts})
        ed->setRange(0, kMaxMargin);
    m_regPath = PlanPrintKey();
}

TDlgPlandruck::~TDlgPlandruck() = default;

void TDlgPlandruck::showMargins(const TPlanPrintSettings& margins)
{
    ui->edOben->setValue(margins.Oben);
    ui->edUnten->setValue(margins.Unten);
    ui->edLinks->setValue(margins.Links);
    ui->edRechts->setValue(margins.Rechts);
}

void TDlgPlandruck::SetSettings(const TPlanPrintSettings& settings)
{
    m_settings = settings;
    // A range under seven days becomes a week: From the 1st and To the 3rd gives To the 7th, a
    // difference of 6, which is seven days inclusive.
    if (m_settings.To - m_settings.From < 7)
        m_settings.To = m_settings.From + 6;
    ui->edVon->setDate(ToQDate(m_settings.From));
    ui->edBis->setDate(ToQDate(m_settings.To));

    QString printer;
    // The margins come from the registry, not from the caller's settings.
    showMargins(LoadPlanPrintMargins(&printer));
    const QStringList installed = InstalledPrinters();
    // The stored printer becomes current only if it is installed. An empty name, or the PDF
    // printer without a file chosen, falls back to the current printer. Any other missing printer
    // stays shown, so printing can name it.
    if (installed.contains(printer))
        SetCurrentPrinterName(printer);
    else if (printer.trimmed().isEmpty() || (printer == PdfPrinterName() && PdfFileName().isEmpty()))
        printer = CurrentPrinterName(); // a PDF file is chosen anew in each run
    ui->edPrinter->setText(printer);

    // A difference of 6, 13 or 30 days selects the 7, 14 or 31 day preset; anything else selects
    // the free range, the only choice that leaves the end date editable.
    const int d = static_cast<int>(FromQDate(ui->edBis->date()) - FromQDate(ui->edVon->date()));
    QRadioButton* rb = d == 6 ? ui->rb7 : d == 13 ? ui->rb14 : d == 30 ? ui->rb31 : ui->rbFrei;
    rb->setChecked(true);
    ui->edBis->setEnabled(rb == ui->rbFrei);
    ui->edVon->setFocus();
}

void TDlgPlandruck::preset(int days)
{
    // Presets count from the start date, so 6 days on gives seven days inclusive; the free choice
    // keeps the end date and unlocks it.
    if (days > 0)
        ui->edBis->setDate(ui->edVon->date().addDays(days));
    ui->edBis->setEnabled(days == 0);
}

void TDlgPlandruck::on_rb7_clicked() { preset(6); }
void TDlgPlandruck::on_rb14_clicked() { preset(13); }
void TDlgPlandruck::on_rb31_clicked() { preset(30); }
void TDlgPlandruck::on_rbFrei_clicked() { preset(0); }

void TDlgPlandruck::on_pbStandard_clicked()
{
    TPlanPrintSettings defaults;
    InitPlanPrintMargins(defaults);
    showMargins(defaults);
}

void TDlgPlandruck::on_pbSetup_clicked()
{
    // The field changes only when setup was confirmed and yields a printer name.
    if (ShowPrinterSetup(this) && !CurrentPrinterName().isEmpty())
        ui->edPrinter->setText(CurrentPrinterName());
}

void TDlgPlandruck::on_pbDrucken_clicked()
{
    // A kept printer that is gone is named, never swapped for another one unasked.
    const QString printer = ui->edPrinter->text();
    const QStringList installed = InstalledPrinters();
    const bool pdf = printer == PdfPrinterName() && !PdfFileName().isEmpty();
    // With no printers listed at all, the check is skipped and any name passes.
    if (!pdf && !installed.isEmpty() && !installed.contains(printer)) {
        MessageDlg(QStringLiteral("Der Drucker „%1“ ist nicht installiert. Bitte wählen Sie unter „Einstellungen...“ einen anderen Drucker.")
                       .arg(printer),
                   mtWarning, mbOK);
        return;
    }

    TPlanPrintSettings s;
    s.From = FromQDate(ui->edVon->date());
    s.To = FromQDate(ui->edBis->date());
    if (s.To - s.From < 7)
        s.To = s.From + 6;
    // The spin boxes hold doubles, so the margins are rounded to whole numbers before storing.
    s.Oben = static_cast<int>(Round(ui->edOben->value()));
    s.Unten = static_cast<int>(Round(ui->edUnten->value()));
    s.Links = static_cast<int>(Round(ui->edLinks->value()));
    s.Rechts = static_cast<int>(Round(ui->edRechts->value()));

    TRegistry reg(HKEY_CURRENT_USER);
    // The key is created if missing, and the values are written before the dialog accepts, even
    // when they are unchanged.
    if (reg.OpenKey(m_regPath, true)) {
        reg.WriteString(QStringLiteral("Printer"), printer);
        for (size_t i = 0; i < std::size(kMargins); ++i)
            reg.WriteInteger(QString::fromLatin1(kMarginNames[i]), s.*kMargins[i]);
    }
    // An empty name or the PDF path leaves the current printer as it is.
    if (!printer.isEmpty() && !pdf)
        SetCurrentPrinterName(printer);
    m_settings = s;
    accept();
}

bool ShowPlanPrintDialog(QWidget* owner, TPlanPrintSettings& settings)
{
    TDlgPlandruck dlg(owner);
    dlg.SetSettings(settings);
    // On cancel, the caller's settings stay as they were.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    settings = dlg.Settings();
    return true;
}
