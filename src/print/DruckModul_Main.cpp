/*
 * Runs the report chooser for one report type. On each show made by the program, it loads the
 * entries from the template and user report folders and fills the list. It then enables the
 * buttons to match the selected entry. Adding and editing go through EditEntry, which reopens the
 * properties dialog until the input is valid and brings the report file into the user folder.
 * Preview, print and design load the selected entry into the caller's job, which LLInit resets
 * first each time. Every way of closing ends in done, which writes the descriptions back.
 */
#include "DruckModul_Main.h"
#include "ui_DruckModul_Main.h"

#include "DruckModul_ReportEdit.h"
#include "FormRoutines.h"
#include "DialogButtons.h"
#include "Icons.h"
#include "ReportBinding.h"
#include "ReportError.h"
#include "ReportJob.h"
#include "ReportListView.h"
#include "ReportPreview.h"
#include "ReportPrinting.h"
#include "SysUtils.h"

#include <QFile>
#include <QShowEvent>

namespace {

// One designer per process, kept in a function-local static so it exists before the first
// SetReportDesigner call; an empty function means the design button only reports that no designer
// is available.
ReportDesignerFunction& designer()
{
    static ReportDesignerFunction function;
    return function;
}

// Each error gets its own modal box, so an empty list shows nothing.
void showErrors(const QStringList& errors)
{
    for (const QString& e : errors)
        MessageDlg(e, mtError, mbOK);
}

} // namespace

void SetReportDesigner(ReportDesignerFunction function)
{
    designer() = std::move(function);
}

TDlgDruckReport::TDlgDruckReport(QWidget* owner, const QString& ReportType, const QString& UserReportsDir,
                                 const QString& PrinterSettingsDir, const QString& TemplatesDir, ReportJob& LL)
    : QDialog(owner), ui(std::make_unique<Ui::TDlgDruckReport>()), m_list(ReportType, UserReportsDir, TemplatesDir),
      m_printerSettingsDir(PrinterSettingsDir), m_job(LL)
{
    ui->setupUi(this);
    // The caption shows the report type, e.g. "Drucken (Rechnung)" for the type Rechnung.
    setWindowTitle(QStringLiteral("Drucken (%1)").arg(ReportType));
    ui->btnPreview->SetGlyph(ThemeIcon(QStringLiteral("document-print-preview")).pixmap(22, 22));
    ui->btnPrint->SetGlyph(ThemeIcon(QStringLiteral("document-print")).pixmap(22, 22));
    ui->btnDesign->SetGlyph(ThemeIcon(QStringLiteral("document-edit")).pixmap(22, 22));
    // Glyph and caption start at the same place on each button; the buttons are as wide
    // as the widest caption needs from there.
    int width = 0;
    // Worked example with assumed values: margin 4, a 22-pixel glyph, spacing 4 and a 60-pixel
    // caption give 4 + 22 + 4 + 60 + 16 = 106. The widest of the three sets the minimum width of
    // all three.
    for (TBitBtn* b : {ui->btnPreview, ui->btnPrint, ui->btnDesign}) {
        AlignButtonGlyph(b, 8, 16);
        // The glyph image is split into NumGlyphs equal parts and only one part is drawn, so only
        // that part's width counts.
        const int glyph = b->Glyph().isNull() ? 0 : b->Glyph().width() / b->NumGlyphs();
        // The '&' only marks the mnemonic and is not drawn, so it is removed before measuring.
        const int caption = b->fontMetrics().horizontalAdvance(QString(b->text()).remove(u'&'));
        width = std::max(width, b->Margin() + glyph + b->Spacing() + caption + 16);
    }
    for (TBitBtn* b : {ui->btnPreview, ui->btnPrint, ui->btnDesign})
        b->setMinimumWidth(width);
    SetDialogButtons(this, ui->btnPrint, ui->btnClose);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    FitFormToButton(this, ui->btnClose, 8, 8);
}

TDlgDruckReport::~TDlgDruckReport() = default;

void TDlgDruckReport::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, e.g. on restoring a minimised window.
    // Reloading only on shows made by the program keeps unsaved edits from being replaced by the
    // files.
    if (!event->spontaneous())
        LoadReportList();
}

void TDlgDruckReport::LoadReportList()
{
    m_list.LoadReportList();
    FillReportList(true);
    // The missing-template and skipped-description notices come after the list is filled, so the
    // dialog already shows what could be read.
    ShowMissingTemplates(m_list);
    ShowSkippedDescriptions(m_list);
}

void TDlgDruckReport::FillReportList(bool selectStandard)
{
    FillReportView(ui->lvReports, m_list, selectStandard);
    UpdateButtons();
}

void TDlgDruckReport::UpdateButtons()
{
    // Properties and Remove need only a selected entry. Preview, Print and Design also need its
    // report file to be marked FileOK.
    const TReportInfo* info = SelectedReport(ui->lvReports);
    ui->btnProperties->setEnabled(info);
    ui->btnRemove->setEnabled(info);
    const bool fileOK = info && info->FileOK;
    ui->btnPreview->setEnabled(fileOK);
    ui->btnPrint->setEnabled(fileOK);
    ui->btnDesign->setEnabled(fileOK);
}

void TDlgDruckReport::on_lvReports_itemSelectionChanged()
{
    // A click beside the items leaves no selection: the last item is taken instead.
    if (ui->lvReports->selectedItems().isEmpty() && ui->lvReports->topLevelItemCount() > 0) {
        // Making the last item current starts this slot again with a selection, and that second
        // call updates the buttons; returning here avoids doing it twice.
        ui->lvReports->setCurrentItem(ui->lvReports->topLevelItem(ui->lvReports->topLevelItemCount() - 1));
        return;
    }
    UpdateButtons();
}

void TDlgDruckReport::on_lvReports_itemDoubleClicked()
{
    // A double click opens the properties just as the Properties button does.
    on_btnProperties_clicked();
}

bool TDlgDruckReport::EditEntry(TReportInfo& info, bool& isStandard, bool isNew)
{
    // The dialog works on a copy, so info and isStandard change only when a round ends in success.
    // After a rejected round the next one reopens with what the user already typed.
    TReportInfo edited = info;
    bool standard = isStandard;
    // A template copy taken in a round the chooser sent back is the entry's only while
    // the entry is still being edited: dropped or replaced, the copy goes too.
    QString copy;
    // Removes the file recorded as this entry's template copy and forgets it. It is called on
    // cancel and when a later round reports a different copy.
    auto dropCopy = [&copy] {
        if (!copy.isEmpty())
            QFile::remove(copy);
        copy.clear();
    };
    for (;;) {
        QString taken;
        // The properties dialog deletes a copy the user did not take when it closes. A copy taken
        // in an earlier round of this loop is deleted here by dropCopy.
        if (!EditReportProperties(&edited, standard, isNew, m_list.TemplatesDir, m_list.UserReportsDir, &taken)) {
            dropCopy();
            return false;
        }
        // If the same copy is reported again it is kept. A new one replaces the old one, and the
        // old file is deleted.
        if (!taken.isEmpty() && taken != copy) {
            dropCopy();
            copy = taken;
        }
        // Name and file are checked only for new entries, because an existing entry's name field
        // is read-only (AllowNameEdit is isNew).
        if (isNew && m_list.ReportNameExists(edited.Name)) {
            MessageDlg(QStringLiteral("Der Reportname ist bereits vergeben. Bitte ändern Sie ihre Eingaben."), mtError, mbOK);
            continue;
        }
        if (isNew && edited.FileName.trimmed().isEmpty()) {
            MessageDlg(QStringLiteral("Bitte geben Sie eine Reportdatei an."), mtError, mbOK);
            continue;
        }
        try {
            // Copies a report file that lies outside the user folder into it. A failed copy shows
            // its message and the dialog opens again.
            m_list.AdoptReportFile(&edited);
        } catch (const EInOutError& e) {
            MessageDlg(e.Message(), mtError, mbOK);
            continue;
        }
        info = edited;
        isStandard = standard;
        return true;
    }
}

void TDlgDruckReport::on_btnProperties_clicked()
{
    TReportInfo* info = SelectedReport(ui->lvReports);
    if (!info)
        return;
    // Passed by reference: after a successful edit it holds the state of the Standard box.
    bool standard = info == m_list.StandardReport;
    if (!EditEntry(*info, standard, false))
        return;
    // Unticking the standard report's box keeps it: the standard moves only to another.
    if (standard)
        m_list.StandardReport = info;
    // Refilling without selecting the standard keeps the user's place in the list.
    FillReportList(false);
}

void TDlgDruckReport::on_btnAdd_clicked()
{
    // Owned here until it is accepted. A cancelled add frees it when the unique_ptr goes out of
    // scope, and Append takes ownership only after success.
    auto info = std::make_unique<TReportInfo>();
    info->ReportType = m_list.ReportType;
    info->Name = QStringLiteral("Neuer Report");
    info->Copies = 1;
    info->ShowPrintDlg = true;
    info->Active = true;
    // The first report of an empty list starts out as the standard.
    bool standard = m_list.Reports.isEmpty();
    if (!EditEntry(*info, standard, true))
        return;
    m_list.Append(info.release(), standard);
    FillReportList(false);
}

void TDlgDruckReport::on_btnRemove_clicked()
{
    TReportInfo* info = SelectedReport(ui->lvReports);
    if (!info)
        return;
    // No is the default button, and both No and Cancel leave the entry in place.
    if (MessageDlg(Format(QStringLiteral("Möchten Sie den Report \"%s\" wirklich entfernen ?"), {info->Name}), mtConfirmation,
                   mbYesNoCancel, 0, mbNo) != mrYes)
        return;
    // The list removes the entry and frees it. The refill below drops the view item that still
    // points at it.
    showErrors(m_list.RemoveReport(info));
    FillReportList(false);
}

bool TDlgDruckReport::LoadJob(const TReportInfo& info)
{
    // Options and printer folder are set again before each load, because the same job also serves
    // other entries and the designer.
    LLInit(m_job, m_printerSettingsDir);
    try {
        m_job.load(info.FileName);
        m_job.setTitle(info.Name);
        return true;
    } catch (const EReportError& e) {
        MessageDlg(e.Message(), mtError, mbOK);
        return false;
    }
}

void TDlgDruckReport::on_btnPreview_clicked()
{
    const TReportInfo* info = SelectedReport(ui->lvReports);
    if (!info || !info->FileOK || !LoadJob(*info))
        return;
    try {
        ShowReportPreview(this, m_job);
    } catch (const EAbort&) {
    } catch (const EReportError& e) {
        MessageDlg(e.Message(), mtError, mbOK);
    }
}

void TDlgDruckReport::on_btnPrint_clicked()
{
    const TReportInfo* info = SelectedReport(ui->lvReports);
    if (!info || !info->FileOK || !LoadJob(*info))
        return;
    // The printer, copies and print-dialog choice of the report's properties.
    const ReportPrintRequest request{info->Printer, info->Copies > 0 ? info->Copies : 0, info->ShowPrintDlg};
    bool printed = false;
    try {
        printed = PrintReportJob(this, m_job, request);
    } catch (const EReportError& e) {
        MessageDlg(e.Message(), mtError, mbOK);
    }
    // The dialog closes only after a print that succeeded. After a cancel or an error it stays
    // open for another try.
    if (printed)
        accept();
}

void TDlgDruckReport::on_btnDesign_clicked()
{
    TReportInfo* info = SelectedReport(ui->lvReports);
    if (!info || !info->FileOK)
        return;
    // Checked before any file is copied, so a missing designer leaves nothing behind.
    if (!designer()) {
        MessageDlg(QStringLiteral("Der Report-Designer ist nicht verfügbar."), mtInformation, mbOK);
        return;
    }
    LLInit(m_job, m_printerSettingsDir);
    LLProhibitDesignerActions(m_job);
    TReportList::TemplateDesign design;
    try {
        // For a template entry this copies the report file into the user folder and records its
        // digest. For other entries the file is designed where it is.
        design = m_list.PrepareDesign(info);
    } catch (const EInOutError& e) {
        MessageDlg(e.Message(), mtError, mbOK);
        return;
    }
    // Whatever the designer does, an unchanged copy of a template does not stay behind.
    try {
        designer()(this, m_job, info->Name, design.file);
    } catch (const std::exception& e) {
        // Exceptions from the designer are shown but not passed on, so FinishDesign below always
        // runs after a successful PrepareDesign.
        ShowExceptionMessage(e);
    }
    try {
        // FinishDesign either keeps the edited copy as the entry's file, with a number added to
        // the name if the copy has one, or deletes an unchanged copy. The refill then shows the
        // new name and file.
        m_list.FinishDesign(info, design);
    } catch (const EInOutError& e) {
        MessageDlg(e.Message(), mtError, mbOK);
    }
    FillReportList(false);
}

void TDlgDruckReport::done(int result)
{
    // Runs before the base class closes the dialog, for OK, Close, Escape and the window's close
    // button alike. Write errors are shown but do not keep the dialog open.
    showErrors(m_list.WriteReportDescriptions());
    QDialog::done(result);
}

void ShowReportDialog(const QString& ReportType, const QString& UserReportsDir, const QString& PrinterSettingsDir,
                      const QString& TemplatesDir, ReportJob& LL)
{
    // The dialog is built inside ShowModalForm's factory, under the main window as owner, and is
    // shown modally until it closes.
    ShowModalForm(MainWindowOwner(), [&](QWidget* owner) -> QDialog* {
        return new TDlgDruckReport(owner, ReportType, UserReportsDir, PrinterSettingsDir, TemplatesDir, LL);
    });
}
