/*
 * Shows and edits one report entry's properties. The dialog writes into the caller's TReportInfo
 * only on OK. "Vorlage" copies a chosen template into the user report folder under a numbered free
 * name and shows the template's values with that copy as the file. The copy belongs to the dialog
 * until OK. On OK it moves to m_takenCopy, so the caller can read it from TemplateCopy. On any
 * other close it is deleted. EditReportProperties wraps the dialog and passes back the Standard
 * box and the taken copy.
 */
#include "DruckModul_ReportEdit.h"
#include "ui_DruckModul_ReportEdit.h"

#include "DialogButtons.h"
#include "Dialogs.h"
#include "DruckModul_Resource.h"
#include "ReportListView.h"
#include "FormRoutines.h"

#include <QFile>
#include <QPrinterInfo>

namespace {

std::function<QStringList()>& printersFunction()
{
    // An empty function means the system's printer list is used.
    static std::function<QStringList()> function;
    return function;
}

} // namespace

void SetInstalledPrinters(std::function<QStringList()> printers)
{
    printersFunction() = std::move(printers);
}

QStringList InstalledPrinters()
{
    return printersFunction() ? printersFunction()() : QPrinterInfo::availablePrinterNames();
}

TDlgDruckReportEdit::TDlgDruckReportEdit(QWidget* owner, TReportInfo* Info, bool IsStandard, bool AllowNameEdit,
                                         const QString& TemplatesDir, const QString& UserReportsDir)
    : QDialog(owner), ui(std::make_unique<Ui::TDlgDruckReportEdit>()), m_info(Info), m_isStandard(IsStandard),
      m_templatesDir(TemplatesDir), m_userReportsDir(UserReportsDir)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Eigenschaften von \"%1\"").arg(Info->Name));
    // A stored printer that is not installed matches no item, so showValues leaves the combo box
    // with no selection.
    ui->cbPrinter->addItems(InstalledPrinters());
    if (!AllowNameEdit) {
        ui->edName->setReadOnly(true);
        // The read-only name must not take focus, and it is drawn in the button color so it does
        // not look editable.
        ui->edName->setFocusPolicy(Qt::NoFocus);
        QPalette p = ui->edName->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        ui->edName->setPalette(p);
    }
    if (TemplatesDir.trimmed().isEmpty()) {
        // Without templates the path takes the place of the button.
        ui->btnVorlage->hide();
        // The path row is moved to span two columns from column 1 of row 2. It then fills the
        // space the hidden template button leaves.
        ui->pageLayout->removeItem(ui->pathLayout);
        ui->pageLayout->addLayout(ui->pathLayout, 2, 1, 1, 2);
    }
    showValues(*Info);
    ui->cbStandard->setChecked(IsStandard);
    SetDialogButtons(this, ui->btnOk, ui->btnCancel);
    connect(ui->btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    FitFormToButton(this, ui->btnCancel, 8, 8);
}

TDlgDruckReportEdit::~TDlgDruckReportEdit() = default;

void TDlgDruckReportEdit::showValues(const TReportInfo& info)
{
    ui->edName->setText(info.Name);
    ui->edRType->setText(info.ReportType);
    ui->edPath->setText(info.FileName);
    ui->edDescr->setText(info.Description);
    // Exact, case-sensitive match; no match gives index -1, which accept turns into an empty
    // printer name.
    ui->cbPrinter->setCurrentIndex(ui->cbPrinter->findText(info.Printer, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    ui->edCopies->setText(QString::number(info.Copies));
    ui->cbShowDlg->setChecked(info.ShowPrintDlg);
}

void TDlgDruckReportEdit::on_btnPath_clicked()
{
    FileDialogRequest request;
    request.kind = FileDialogRequest::OpenFile;
    request.caption = QStringLiteral("Reportdatei wählen");
    request.directory = m_userReportsDir;
    request.filter = QStringLiteral("Reportdateien (*.lst);;Alle Dateien (*.*)");
    const QString file = SelectFileDialog(this, request);
    if (!file.isEmpty())
        ui->edPath->setText(file);
}

void TDlgDruckReportEdit::on_btnVorlage_clicked()
{
    TReportInfo chosen;
    chosen.ReportType = ui->edRType->text();
    // The template picker is limited to the report type shown in the dialog.
    if (!ChooseReportTemplate(&chosen, m_templatesDir))
        return;
    // The folder is checked first, so a missing write right gets a clear message instead of a file
    // error.
    if (!CanWriteFolder(m_userReportsDir)) {
        MessageDlg(QStringLiteral("Vorlage kann nicht geladen werden. Sie benötigen Schreibrechte im Reportverzeichnis."),
                   mtError, mbOK);
        return;
    }
    int number = 0;
    QString copy;
    try {
        // With ownNameFirst false the copy always gets a number from 1 up, e.g. "Rechnung
        // (1).lst", and that number is also added to the shown name.
        copy = CopyToFreeName(chosen.FileName, m_userReportsDir, false, number);
    } catch (const EInOutError& e) {
        MessageDlg(e.Message(), mtError, mbOK);
        return;
    }
    if (!m_copy.isEmpty())
        QFile::remove(m_copy);  // an earlier template of this dialog is replaced
    m_copy = copy;
    m_template = chosen;
    TReportInfo shown = chosen;
    // E.g. template name "Rechnung" and number 2 give "Rechnung (2)", which avoids a clash with
    // the template's own name.
    shown.Name = QStringLiteral("%1 (%2)").arg(chosen.Name).arg(number);
    shown.FileName = copy;
    showValues(shown);
}

void TDlgDruckReportEdit::accept()
{
    m_info->Name = ui->edName->text();
    m_info->FileName = ui->edPath->text();
    m_info->Description = ui->edDescr->text();
    // An empty printer name stands for no choice, so "no selection" is stored rather than the
    // combo box's current text.
    m_info->Printer = ui->cbPrinter->currentIndex() < 0 ? QString() : ui->cbPrinter->currentText();
    bool ok = false;
    const int copies = ui->edCopies->text().trimmed().toInt(&ok);
    // A field that is not an integer gives 1 copy.
    m_info->Copies = ok ? copies : 1;
    m_info->ShowPrintDlg = ui->cbShowDlg->isChecked();
    m_isStandard = ui->cbStandard->isChecked();
    // A loaded template also supplies the fields the dialog does not show. Resource is cleared
    // because the entry now uses the copy in the user folder.
    if (!m_copy.isEmpty()) {
        m_info->ReportType = m_template.ReportType;
        m_info->Active = m_template.Active;
        m_info->Version = m_template.Version;
        m_info->Date = m_template.Date;
        m_info->Resource = false;
        m_takenCopy = m_copy;
        // Cleared so done no longer counts it as an untaken copy; TemplateCopy now returns
        // m_takenCopy.
        m_copy.clear();  // the copy is the report's file now
    }
    QDialog::accept();
}

void TDlgDruckReportEdit::done(int result)
{
    // Any close other than OK deletes a copy the user did not take, including Escape and the
    // window's close button.
    if (result != QDialog::Accepted && !m_copy.isEmpty()) {
        QFile::remove(m_copy);
        m_copy.clear();
    }
    QDialog::done(result);
}

bool EditReportProperties(TReportInfo* Info, bool& IsStandard, bool AllowNameEdit, const QString& TemplatesDir,
                          const QString& UserReportsDir, QString* TemplateCopy)
{
    bool standard = IsStandard;
    QString copy;
    // The dialog writes Info itself on OK. The accepted signal hands over the Standard box and the
    // taken copy, so they are read before the dialog is gone.
    const int result = ShowModalForm(MainWindowOwner(), [&](QWidget* owner) -> QDialog* {
        auto* dialog = new TDlgDruckReportEdit(owner, Info, IsStandard, AllowNameEdit, TemplatesDir, UserReportsDir);
        QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, &standard, &copy] {
            standard = dialog->IsStandard();
            copy = dialog->TemplateCopy();
        });
        return dialog;
    });
    // On cancel neither IsStandard nor TemplateCopy is changed.
    if (result != QDialog::Accepted)
        return false;
    IsStandard = standard;
    if (TemplateCopy)
        *TemplateCopy = copy;
    return true;
}
