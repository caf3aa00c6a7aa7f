/*
 * Fills the sum dialog's field list from the caller, keeps the field controls and the hint in step
 * with the chosen kind, and checks the choice on OK before the dialog closes. The kind is read
 * straight from the kind combo's current index, so that combo's items must stand in the order of
 * ReportSumKind's values.
 */
#include "ReportDesignerSum.h"
#include "ui_ReportDesignerSum.h"

#include "DialogButtons.h"
#include "Dialogs.h"
#include "ReportError.h"

ReportDesignerSum::ReportDesignerSum(const QStringList& fields, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ReportDesignerSum>())
{
    ui->setupUi(this);
    ui->cbField->addItems(fields);
    SetDialogButtons(this, ui->pbOk, ui->pbCancel);
    connect(ui->pbOk, &QPushButton::clicked, this, &QDialog::accept);
    // Each change of kind enables or disables the field controls and swaps the hint text.
    connect(ui->cbKind, &QComboBox::currentIndexChanged, this, &ReportDesignerSum::updateControls);
    // Called once here so the controls match the combo's initial kind before the dialog shows.
    updateControls();
}

ReportDesignerSum::~ReportDesignerSum() = default;

ReportSumKind ReportDesignerSum::kind() const
{
    return static_cast<ReportSumKind>(ui->cbKind->currentIndex());
}

QString ReportDesignerSum::field() const
{
    // A count needs no field, so none is returned even when the field combo still shows one.
    return kind() == ReportSumKind::Count ? QString() : ui->cbField->currentText();
}

QString ReportDesignerSum::condition() const
{
    return ui->edCondition->text().trimmed();
}

void ReportDesignerSum::updateControls()
{
    const bool field = kind() != ReportSumKind::Count;
    ui->cbField->setEnabled(field);
    ui->lbField->setEnabled(field);
    switch (kind()) {
    case ReportSumKind::Sum:
        ui->lbHint->setText(QStringLiteral("Die Werte des Feldes in den gedruckten Zeilen werden addiert."));
        break;
    case ReportSumKind::Count:
        ui->lbHint->setText(QStringLiteral("Die gedruckten Zeilen werden gezählt."));
        break;
    case ReportSumKind::Percent:
        ui->lbHint->setText(QStringLiteral("Der Anteil der Zeilen, für die die Bedingung gilt, an allen Zeilen, "
                                           "gemessen an den Werten des Feldes."));
        break;
    }
}

void ReportDesignerSum::accept()
{
    // Only the count may go without a field; an empty field list, for example, leaves the dialog
    // open with this message.
    if (kind() != ReportSumKind::Count && field().isEmpty()) {
        MessageDlg(QStringLiteral("Bitte wählen Sie ein Feld."), mtError, mbOK);
        return;
    }
    try {
        // The condition is parsed only to check it; the result is dropped, and a parse error keeps
        // the dialog open with the error's message.
        ReportExpression::parse(condition());
    } catch (const EReportError& e) {
        MessageDlg(e.Message(), mtError, mbOK);
        return;
    }
    QDialog::accept();
}
