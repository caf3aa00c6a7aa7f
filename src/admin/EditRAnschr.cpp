/*
 * Edits one invoice-address row through a dialog bound to the caller's table. The constructor
 * binds the address controls through dsRAnschr and refreshes the country name whenever the row or
 * its "Land" field changes. The first show copies the customer's address into a row being inserted
 * and reads the firm or person type from "AnschriftenTyp". EditRAnschr puts the table into edit
 * when needed and hands posting to RunEditLoop, with a cancel step that ignores a failing Cancel.
 */
#include "EditRAnschr.h"
#include "ui_EditRAnschr.h"

#include "AdrControls.h"
#include "DBCtrls.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "DialogButtons.h"
#include "FormRoutines.h"
#include "Kunden.h"

#include <memory>

namespace {

const QString kAnschriftenTyp = QStringLiteral("AnschriftenTyp");

} // namespace

TdlgEditRAnschr::TdlgEditRAnschr(QWidget* owner, TTable* addresses, TTable* customers)
    : QDialog(owner), ui(new Ui::TdlgEditRAnschr), dsRAnschr(new TDataSource(this)), m_addresses(addresses),
      m_customers(customers)
{
    ui->setupUi(this);
    SetDialogButtons(this, ui->pbOk, ui->pbCancel);
    connect(ui->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
    dsRAnschr->setObjectName(QStringLiteral("dsRAnschr"));
    dsRAnschr->SetDataSet(addresses);
    BindAdrControls(this, dsRAnschr);
    // A null field is taken as a change of the whole row, so the country name is refreshed then as
    // well as on an edit of "Land".
    dsRAnschr->OnDataChange = [this](TDataSource*, TField* field) {
        if (!field || field->FieldName() == QLatin1String("Land"))
            UpdateLandName();
    };
    ui->PageControl1->setCurrentIndex(0);
}

TdlgEditRAnschr::~TdlgEditRAnschr()
{
    // The handler captures this, so it is cleared and the data source unbound before ui goes; a
    // later change on the caller's table can then no longer reach deleted labels.
    dsRAnschr->OnDataChange = nullptr;
    dsRAnschr->SetDataSet(nullptr);
    delete ui;
}

void TdlgEditRAnschr::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Shown again after a failed post, the dialog keeps what was typed.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TdlgEditRAnschr::FormShow()
{
    try {
        // Only a row being inserted takes the customer's address, and only when a customer table
        // was passed; an edited address keeps its own values.
        if (m_customers && m_addresses->State() == dsInsert)
            CopyKundenAnschrift(m_customers, m_addresses);
        // Type 1 is a firm, any other value a person; as m_firma starts true, a firm row leaves
        // the form's labels as they are and only a person switches them.
        SetAdrTyp(m_addresses->FieldByName(kAnschriftenTyp)->AsInteger() == 1);
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
    UpdateLandName();
    ui->PageControl1->setCurrentIndex(0);
    ui->edName1->setFocus(Qt::OtherFocusReason);
}

void TdlgEditRAnschr::SetAdrTyp(bool Firma)
{
    // The early return also skips writing the field, so showing an unchanged type does not modify
    // the row.
    if (Firma == m_firma)
        return;
    m_firma = Firma;
    (Firma ? ui->rbFirma : ui->rbPerson)->setChecked(true);
    ui->lbName1->setText(Firma ? QStringLiteral("Name &1:") : QStringLiteral("&Name:"));
    ui->lbName2->setText(Firma ? QStringLiteral("Name &2:") : QStringLiteral("&Vorname:"));
    ui->lbName3->setText(Firma ? QStringLiteral("Name &3:") : QStringLiteral("&Zusatz:"));
    m_addresses->FieldByName(kAnschriftenTyp)->SetAsInteger(Firma ? 1 : 0);
}

void TdlgEditRAnschr::on_rbFirma_clicked()
{
    try {
        SetAdrTyp(ui->rbFirma->isChecked());
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
}

void TdlgEditRAnschr::on_rbPerson_clicked()
{
    // Both radio buttons share one handler, which reads rbFirma: clicking rbPerson leaves it
    // unchecked and so selects a person.
    on_rbFirma_clicked();
}

void TdlgEditRAnschr::on_pbOk_clicked()
{
    try {
        // Written again before accepting, because SetAdrTyp writes only on a change and the row
        // must carry the type that is shown.
        m_addresses->FieldByName(kAnschriftenTyp)->SetAsInteger(m_firma ? 1 : 0);
    } catch (const std::exception& e) {
        HandleControlException(e);
        return;
    }
    accept();
}

void TdlgEditRAnschr::on_pbMail_clicked()
{
    // Pushes the edit's current text into the field first, so the mail goes to what was typed
    // rather than the last stored value.
    ui->edEMail->DataLink()->UpdateRecord();
    SendMailTo(this, m_addresses->FieldByName(QStringLiteral("EMail"))->AsString());
}

void TdlgEditRAnschr::UpdateLandName()
{
    ui->lbLandName->setText(LandName(m_addresses));
}

bool EditRAnschr(QWidget* Owner, TTable* AddressTable, TTable* CustomerTable)
{
    const auto dlg = std::make_unique<TdlgEditRAnschr>(Owner, AddressTable, CustomerTable);
    // A row being inserted is already editing; only a browsed row needs Edit.
    if (!IsEditing(AddressTable))
        AddressTable->Edit();
    if (AddressTable->State() == dsInsert)
        dlg->setWindowTitle(QStringLiteral("Neue Rechnungsanschrift"));
    return RunEditLoop(
        AddressTable, [&dlg] { return dlg->exec() == QDialog::Accepted; },
        [AddressTable] {
            try {
                AddressTable->Cancel();
            } catch (const std::exception&) {
                // a failing cancel is ignored
            }
        });
}
