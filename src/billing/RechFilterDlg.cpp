/*
 * Lets the user enter the invoice list's criteria and keeps them in m_filter between openings of
 * the dialog. showEvent fills the controls from m_filter, and ReadControls writes them back. The
 * event filter on the four edits runs that read whenever the focus leaves one of them, so a bad
 * entry is reported at once. OK accepts only after a complete read, and the two date buttons fill
 * an edit from the date picker.
 */
#include "RechFilterDlg.h"
#include "ui_RechFilterDlg.h"

#include "DialogButtons.h"
#include "Dialogs.h"
#include "F_Datum.h"
#include "FormRoutines.h"
#include "SysUtils.h"

#include <QApplication>
#include <QFocusEvent>

namespace {

const QString kDatumFormat = QStringLiteral("ddddd");

// A zero date means no bound and shows as an empty edit; ReadControls turns an empty edit back
// into 0, so an unset bound keeps its value both ways.
QString datumText(TDateTime d)
{
    return d == 0 ? QString() : FormatDateTime(kDatumFormat, d);
}

} // namespace

TdlgRechFilter::TdlgRechFilter(QWidget* owner) : QDialog(owner), ui(new Ui::TdlgRechFilter)
{
    ui->setupUi(this);
    SetDialogButtons(this, ui->pbOk, ui->pbAbbrechen);
    connect(ui->pbAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
    for (QLineEdit* edit : {ui->edDatumVon, ui->edDatumBis, ui->edNrVon, ui->edNrBis})
        edit->installEventFilter(this);
    FitFormToButton(this, ui->pbAbbrechen, 8, 8);
}

TdlgRechFilter::~TdlgRechFilter()
{
    delete ui;
}

void TdlgRechFilter::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ui->edDatumVon->setText(datumText(m_filter.DatumVon));
    ui->edDatumBis->setText(datumText(m_filter.DatumBis));
    ui->cbZahlArt->setCurrentIndex(m_filter.ZahlArt);
    ui->cbOffen->setChecked(m_filter.Offen);
    ui->edNrVon->setFocus();
}

QLineEdit* TdlgRechFilter::ReadControls()
{
    m_filter.ZahlArt = ui->cbZahlArt->currentIndex();
    m_filter.Offen = ui->cbOffen->isChecked();
    // Numbers are read before dates, and the first unreadable text returns at once, so criteria
    // after it keep their old values. Example: NrVon "12" and NrBis "x" give NrVon 12, leave NrBis
    // and both dates as they were, and return edNrBis. Empty text stores 0.
    for (auto [edit, value] : {std::pair{ui->edNrVon, &m_filter.NrVon}, std::pair{ui->edNrBis, &m_filter.NrBis}}) {
        const QString text = edit->text().trimmed();
        int nr = 0;
        if (!text.isEmpty() && !TryStrToInt(text, nr))
            return edit;
        *value = nr;
    }
    for (auto [edit, value] : {std::pair{ui->edDatumVon, &m_filter.DatumVon}, std::pair{ui->edDatumBis, &m_filter.DatumBis}}) {
        const QString text = edit->text().trimmed();
        TDateTime d = 0;
        if (!text.isEmpty() && !TryStrToDate(text, d))
            return edit;
        *value = d;
    }
    return nullptr;
}

bool TdlgRechFilter::readOrComplain()
{
    QLineEdit* wrong = ReadControls();
    if (!wrong)
        return true;
    // the message box takes the focus; leaving the edit for it must not complain again
    m_complaining = true;
    MessageDlg(QStringLiteral("Bitte einen korrekten Wert eingeben."), mtError, mbOK);
    m_complaining = false;
    wrong->setFocus();
    wrong->selectAll();
    return false;
}

bool TdlgRechFilter::eventFilter(QObject* watched, QEvent* event)
{
    // m_complaining keeps the focus loss caused by the message box from starting a second check; a
    // hidden dialog checks nothing.
    if (event->type() == QEvent::FocusOut && !m_complaining && isVisible()) {
        // switching to another application is no leaving of the edit
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const QWidget* next = QApplication::focusWidget();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || next == ui->pbOk) {
            // "OK" reads and complains itself
        } else if (next == ui->pbAbbrechen) {
            ReadControls(); // what can be read stays; no complaint on the way out
        } else {
            readOrComplain();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TdlgRechFilter::on_pbOk_clicked()
{
    if (readOrComplain())
        accept();
}

void TdlgRechFilter::selectDate(QLineEdit* edit, const QString& caption)
{
    TDateTime d = 0;
    // An empty or unreadable edit starts the picker at today; a cancelled picker leaves the edit's
    // text unchanged.
    if (edit->text().trimmed().isEmpty() || !TryStrToDate(edit->text().trimmed(), d))
        d = Date();
    if (SelectDate(d, caption))
        edit->setText(FormatDateTime(kDatumFormat, d));
}

void TdlgRechFilter::on_btnDatumVon_clicked()
{
    selectDate(ui->edDatumVon, QStringLiteral("Startdatum wählen"));
}

void TdlgRechFilter::on_btnDatumBis_clicked()
{
    selectDate(ui->edDatumBis, QStringLiteral("Enddatum wählen"));
}
