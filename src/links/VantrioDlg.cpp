/*
 * Shows a room's telephone and internet switches as two check boxes taken from bits 1 and 2 of a
 * flags word. EditVantrioFlags runs the dialog, sends the edited word through
 * DMTelGeb->SetEqStatus and copies it back to the caller only when that call succeeds.
 */
#include "VantrioDlg.h"
#include "ui_VantrioDlg.h"

#include "DMTelGeb.h"
#include "Dialogs.h"

const QString SGeraeteNichtGeschaltet
    = QStringLiteral("Die Geräte des Zimmers %1 konnten nicht umgeschaltet werden:\r%2");

TdlgVantrio::TdlgVantrio(QWidget* owner, int zimmerNr, int flags)
    : QDialog(owner)
    , ui(new Ui::TdlgVantrio)
    , m_zimmerNr(zimmerNr)
    , m_flags(flags)
{
    ui->setupUi(this);
    ui->lbZimmerNr->setText(QString::number(zimmerNr));
    // Bit value 1 is the telephone and bit value 2 is internet.
    ui->cbTelefon->setChecked(flags & 1);
    ui->cbInternet->setChecked(flags & 2);
}

TdlgVantrio::~TdlgVantrio()
{
    delete ui;
}

int TdlgVantrio::Flags() const
{
    // With m_flags 13 (8+4+1), telephone unticked and internet ticked: (13 & ~3) = 12, and 12 | 0
    // | 2 = 14.
    return (m_flags & ~3) | (ui->cbTelefon->isChecked() ? 1 : 0) | (ui->cbInternet->isChecked() ? 2 : 0);
}

void TdlgVantrio::on_pbOk_clicked()
{
    accept();
}
void TdlgVantrio::on_pbCancel_clicked()
{
    reject();
}

bool EditVantrioFlags(QWidget* owner, int zimmerNr, int& flags)
{
    TdlgVantrio dlg(owner, zimmerNr, flags);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    const int neu = dlg.Flags();
    if (!DMTelGeb || !DMTelGeb->SetEqStatus(zimmerNr, neu)) {
        // the room keeps the switches the companion knows of
        MessageDlg(SGeraeteNichtGeschaltet.arg(zimmerNr).arg(DMTelGeb ? DMTelGeb->LastError() : STelGebNichtAktiv),
            mtWarning, mbOK);
        return false;
    }
    flags = neu;
    return true;
}
