/*
 * Lets the user limit the customer table by the ranges in the edits and two check boxes, then
 * hands the filtered table to the export dialog. The table's record filter asks m_filter about
 * each row, so m_filter must be filled before the table is filtered again. showEvent resets it,
 * and ReadFilter, run on focus loss and on export, fills the number and date bounds. Only the
 * export button adds the name and postcode bounds and the check boxes, then re-filters the table.
 */
#include "KundenExport.h"

#include "ui_KundenExport.h"

#include "ConfigStatus.h"
#include "Cursors.h"
#include "DBTables.h"
#include "Dialogs.h"
#include "ExportDlg.h"
#include "Kunden.h"
#include "SysUtils.h"

#include <QEvent>
#include <QTimer>

TdlgKundenExport::TdlgKundenExport(QWidget* parent)
    : QDialog(parent), ui(new Ui::TdlgKundenExport), m_anrede(new TTable(this)), m_kunde(new TTable(this))
{
    ui->setupUi(this);
    m_anrede->SetDatabaseName(QStringLiteral("dbHotel"));
    m_anrede->SetTableName(QStringLiteral("ANREDE.DB"));
    m_kunde->SetDatabaseName(QStringLiteral("dbHotel"));
    m_kunde->SetTableName(QStringLiteral("Kunde.db"));
    // The export fields are defined on the customer table together with the salutation table,
    // before showEvent opens both.
    DefineKundenExportFields(m_kunde, m_anrede);
    // Each record is accepted only when m_filter accepts it. The lambda reads m_filter when the
    // table filters, so changes to m_filter take effect only once filtering is switched off and on
    // again.
    m_kunde->OnFilterRecord = [this](TDataSet* ds, bool& accept) { accept = m_filter.Accepts(ds); };
    // Focus loss is watched on all twelve range edits so that a bad value is caught as soon as the
    // edit is left.
    for (QLineEdit* edit : RangeEdits()) edit->installEventFilter(this);
}

TdlgKundenExport::~TdlgKundenExport()
{
    // Removed while ui still holds the edits.
    for (QLineEdit* edit : RangeEdits()) edit->removeEventFilter(this);
    delete ui;
}

QList<QLineEdit*> TdlgKundenExport::RangeEdits() const
{
    return {ui->edNrVon, ui->edNrBis, ui->edNameVon, ui->edNameBis, ui->edPlzVon, ui->edPlzBis,
            ui->edBuchVon, ui->edBuchBis, ui->edLetzteVon, ui->edLetzteBis, ui->edGebVon, ui->edGebBis};
}

void TdlgKundenExport::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    OpenDialogTables({m_anrede, m_kunde});
    // Each showing starts with empty ranges and a default filter, so bounds from an earlier
    // showing do not carry over. The check boxes keep their state and are copied in.
    for (QLineEdit* edit : RangeEdits()) edit->clear();
    m_filter = TKundenExportFilter();
    m_filter.NurSerienbrief = ui->cbSerienbrief->isChecked();
    m_filter.NurEMail = ui->cbEMail->isChecked();
}

bool TdlgKundenExport::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        // Any failing value, not only one in this edit, sends focus back to the edit just left.
        // The zero timer runs the call after the focus change in progress has finished.
        if (edit && !ReadFilter()) QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
    }
    return QDialog::eventFilter(watched, event);
}

bool TdlgKundenExport::ReadFilter()
{
    const auto integer = [](QLineEdit* edit, int& value) {
        const QString text = Trim(edit->text());
        // An empty edit stores 0 and counts as valid.
        if (text.isEmpty()) {
            value = 0;
            return true;
        }
        return TryStrToInt(text, value);
    };
    const auto date = [](QLineEdit* edit, TDateTime& value) {
        const QString text = Trim(edit->text());
        if (text.isEmpty()) {
            value = 0;
            return true;
        }
        return TryStrToDate(text, value);
    };
    // The && chain stops at the first edit that fails, so the fields after it keep their earlier
    // values and only one message is shown.
    const bool ok = integer(ui->edNrVon, m_filter.NrVon) && integer(ui->edNrBis, m_filter.NrBis) &&
                    integer(ui->edBuchVon, m_filter.BuchVon) && integer(ui->edBuchBis, m_filter.BuchBis) &&
                    date(ui->edLetzteVon, m_filter.LetzteVon) && date(ui->edLetzteBis, m_filter.LetzteBis) &&
                    date(ui->edGebVon, m_filter.GebVon) && date(ui->edGebBis, m_filter.GebBis);
    if (!ok) MessageDlg(QStringLiteral("Bitte einen korrekten Wert eingeben."), mtError, mbOK);
    return ok;
}

void TdlgKundenExport::on_btnExport_clicked()
{
    if (!ReadFilter()) return;
    // Name and postcode bounds are taken as typed: untrimmed and unchecked.
    m_filter.NameVon = ui->edNameVon->text();
    m_filter.NameBis = ui->edNameBis->text();
    m_filter.PlzVon = ui->edPlzVon->text();
    m_filter.PlzBis = ui->edPlzBis->text();
    m_filter.NurSerienbrief = ui->cbSerienbrief->isChecked();
    m_filter.NurEMail = ui->cbEMail->isChecked();
    {
        // The hourglass is held only while the table re-filters, not while the export dialog runs.
        TCursorGuard hourglass(crHourGlass);
        m_kunde->SetFiltered(false); // re-read with the ranges as they stand now
        m_kunde->SetFiltered(true);
    }
    // The export dialog gets the filtered table, with Kunden.txt in the configured documents
    // directory as the file it starts with.
    ShowExportDialog(QStringLiteral("Kundendaten exportieren"), m_kunde, CfgStatus->DocumentsDir + QStringLiteral("Kunden.txt"),
                     this);
}

void TdlgKundenExport::on_btnClose_clicked()
{
    accept();
}
