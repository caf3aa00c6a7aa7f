/*
 * Implements the period dialog and the SelectZeitraum entry point that runs it modally. Validate
 * checks both edits whenever one loses focus, after each date picker and on OK. It writes the
 * parsed values into DateFrom and DateTo and lifts an end that lies before the start, while a
 * guard flag stops it from re-entering while its error message holds the focus. SelectZeitraum
 * copies the values out when the dialog is accepted and writes them back to the caller only for an
 * accepted result.
 */
#include "GetZeitraumDlg.h"
#include "ui_GetZeitraumDlg.h"

#include "Dialogs.h"
#include "F_Datum.h"
#include "FormRoutines.h"
#include "SysUtils.h"

#include <QEvent>
#include <QFocusEvent>

TdlgGetZeitraum::TdlgGetZeitraum(QWidget* owner, TDateTime dateFrom, TDateTime dateTo, bool withTime)
    : QDialog(owner), ui(new Ui::TdlgGetZeitraum), DateFrom(dateFrom), DateTo(dateTo), WithTime(withTime),
      DisplayFormat(withTime ? QStringLiteral("ddddd t") : QStringLiteral("ddddd"))
{
    ui->setupUi(this);
    ui->edVon->installEventFilter(this);
    ui->edBis->installEventFilter(this);
    showValues();
}

TdlgGetZeitraum::~TdlgGetZeitraum()
{
    delete ui;
}

void TdlgGetZeitraum::showValues()
{
    ui->edVon->setText(FormatDateTime(DisplayFormat, DateFrom));
    ui->edBis->setText(FormatDateTime(DisplayFormat, DateTo));
}

bool TdlgGetZeitraum::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && (watched == ui->edVon || watched == ui->edBis)) {
        // A message box or menu taking the focus is no leaving of the edit.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            Validate(static_cast<QLineEdit*>(watched));
    }
    return QDialog::eventFilter(watched, event);
}

bool TdlgGetZeitraum::Validate(QLineEdit* startedBy)
{
    // The error message box can move the focus and cause another focus-out; the flag makes that
    // nested call return false at once.
    if (m_validating)
        return false;
    m_validating = true;
    bool ok = true;
    TDateTime from = 0;
    TDateTime to = 0;
    if (!TryStrToDateTime(ui->edVon->text(), from)) {
        ok = false;
    } else {
        DateFrom = from;
        if (!TryStrToDateTime(ui->edBis->text(), to))
            ok = false;
        else
            DateTo = to;
    }
    if (!ok) {
        MessageDlg(QStringLiteral("Bitte ein gültiges Datum eingeben."), mtError, mbOK);
        if (startedBy)
            startedBy->setFocus();
        m_validating = false;
        return false;
    }
    // E.g. a start of 10.03. and an end of 05.03. set the end to 10.03., which is shown again in
    // the end edit.
    if (DateTo < DateFrom) {
        DateTo = DateFrom;
        ui->edBis->setText(FormatDateTime(DisplayFormat, DateTo));
    }
    m_validating = false;
    return true;
}

void TdlgGetZeitraum::on_pbVonDatum_clicked()
{
    // SelectDate changes DateFrom only on OK; Validate then rereads both edits, so an invalid end
    // text is still reported.
    if (SelectDate(DateFrom, QStringLiteral("Startdatum wählen")))
        ui->edVon->setText(FormatDateTime(DisplayFormat, DateFrom));
    Validate(nullptr);
}

void TdlgGetZeitraum::on_pbBisDatum_clicked()
{
    if (SelectDate(DateTo, QStringLiteral("Enddatum wählen")))
        ui->edBis->setText(FormatDateTime(DisplayFormat, DateTo));
    Validate(nullptr);
}

void TdlgGetZeitraum::on_pbOk_clicked()
{
    // Text typed just before Enter counts too: both edits are read again.
    if (Validate(nullptr)) {
        accept();
        return;
    }
    // The focus goes to the first edit that fails to parse: the start edit unless its text is a
    // date.
    TDateTime unused = 0;
    (TryStrToDateTime(ui->edVon->text(), unused) ? ui->edBis : ui->edVon)->setFocus();
}

bool SelectZeitraum(QWidget* Owner, TDateTime& DateFrom, TDateTime& DateTo, bool WithTime)
{
    TDateTime from = DateFrom;
    TDateTime to = DateTo;
    // from and to are captured by reference in the accepted slot, which runs inside exec before
    // ShowModalForm releases the dialog.
    const int result = ShowModalForm(Owner, [&](QWidget* parent) -> QDialog* {
        auto* dialog = new TdlgGetZeitraum(parent, DateFrom, DateTo, WithTime);
        QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, &from, &to] {
            from = dialog->DateFrom;
            to = dialog->DateTo;
        });
        return dialog;
    });
    if (result != QDialog::Accepted)
        return false;
    DateFrom = from;
    DateTo = to;
    return true;
}
