/*
 * Lets the user pick one template of a report type. The dialog builds its own TReportList over the
 * template folder only, with an empty user folder. On each show made by the program it loads every
 * template, inactive ones included, into the list view. "Laden" copies the selected template's
 * description into the caller's TReportInfo, but only if its report file is marked FileOK.
 */
#include "DruckModul_Resource.h"
#include "ui_DruckModul_Resource.h"

#include "DialogButtons.h"
#include "FormRoutines.h"
#include "ReportListView.h"

#include <QShowEvent>

TDlgDruckVorlagen::TDlgDruckVorlagen(QWidget* owner, TReportInfo* Info, const QString& TemplatesDir)
    : QDialog(owner), ui(std::make_unique<Ui::TDlgDruckVorlagen>()), m_info(Info), m_list(Info->ReportType, QString(), TemplatesDir)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Reportvorlagen (%1)").arg(Info->ReportType));
    SetDialogButtons(this, nullptr, ui->btnSchliessen);
    connect(ui->btnLaden, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnSchliessen, &QPushButton::clicked, this, &QDialog::reject);
    FitFormToButton(this, ui->btnSchliessen, 8, 8);
}

TDlgDruckVorlagen::~TDlgDruckVorlagen() = default;

void TDlgDruckVorlagen::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    m_list.LoadTemplates();
    FillReportView(ui->lvVorlagen, m_list, true);
    // Called directly so that the load button matches the selection made by FillReportView.
    on_lvVorlagen_itemSelectionChanged();
    ShowMissingTemplates(m_list);
    ShowSkippedDescriptions(m_list);
}

void TDlgDruckVorlagen::on_lvVorlagen_itemSelectionChanged()
{
    const TReportInfo* info = SelectedReport(ui->lvVorlagen);
    ui->btnLaden->setEnabled(info && info->FileOK);
}

void TDlgDruckVorlagen::accept()
{
    const TReportInfo* info = SelectedReport(ui->lvVorlagen);
    // "Laden" is wired to accept, so this guard keeps a click from closing the picker without a
    // usable template.
    if (!info || !info->FileOK)
        return;
    *m_info = *info;
    QDialog::accept();
}

// True only when accept ran past its guard, that is when Info holds the chosen template.
bool ChooseReportTemplate(TReportInfo* Info, const QString& TemplatesDir)
{
    return ShowModalForm(MainWindowOwner(), [&](QWidget* owner) -> QDialog* {
               return new TDlgDruckVorlagen(owner, Info, TemplatesDir);
           }) == QDialog::Accepted;
}
