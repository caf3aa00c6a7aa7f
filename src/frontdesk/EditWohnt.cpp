/*
 * Edits one row of the guest table it is given, through the dialog's own data source and the
 * shared address controls, with a private customer table as the source for copying. EditWohnt
 * opens that table, puts the row into edit unless it is already being inserted or edited, and
 * repeats the dialog through RunEditLoop, which cancels the row when the user backs out.
 */
#include "EditWohnt.h"
#include "ui_EditWohnt.h"

#include "AdrControls.h"
#include "DBCtrls.h"
#include "DBTables.h"
#include "DialogButtons.h"
#include "FormRoutines.h"
#include "Gaeste.h"
#include "HotelSettings.h"
#include "KndSuche.h"
#include "Kunden.h"

#include <memory>

TdlgEditWohnt::TdlgEditWohnt(QWidget* owner, TTable* wohnt)
    : QDialog(owner), dsWohnt(new TDataSource(this)), tbKunde(new TTable(this)), ui(new Ui::TdlgEditWohnt),
      m_wohnt(wohnt)
{
    ui->setupUi(this);
    SetDialogButtons(this, ui->pbOk, ui->pbCancel);
    connect(ui->pbOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
    dsWohnt->setObjectName(QStringLiteral("dsWohnt"));
    dsWohnt->SetDataSet(wohnt);
    BindAdrControls(this, dsWohnt);
    for (TDBEdit* shown : {ui->edBuchNr, ui->edZimmerNr})
        shown->SetReadOnly(true);
    tbKunde->setObjectName(QStringLiteral("tbKunde"));
    tbKunde->SetDatabaseName(QStringLiteral("dbHotel"));
    tbKunde->SetTableName(QStringLiteral("KUNDE.DB"));
    FitFormToButton(this, ui->pbCancel, 8, 8);
}

TdlgEditWohnt::~TdlgEditWohnt()
{
    // The guest table belongs to the caller, so the data source lets go of it before the dialog is
    // gone.
    dsWohnt->SetDataSet(nullptr);
    delete ui;
}

void TdlgEditWohnt::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Shown again after a failed post, the dialog keeps what was typed.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TdlgEditWohnt::FormShow()
{
    try {
        // The hotel's country is preset only for a new guest; an edited row keeps its own.
        if (m_wohnt->State() == dsInsert)
            m_wohnt->FieldByName(QStringLiteral("Land"))->SetAsString(HotelSettings.Land);
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
    ui->edName->setFocus(Qt::OtherFocusReason);
}

void TdlgEditWohnt::on_pbKopieren_clicked()
{
    const int nummer = SearchKunde(this);
    // -1 is a cancelled search.
    if (nummer == -1)
        return;
    // tbKunde was opened in EditWohnt before the dialog ran.
    CopyKundeToWohnt(m_wohnt, tbKunde, nummer);
}

void TdlgEditWohnt::on_pbMail_clicked()
{
    // Writes the edit's text into the field first, so the mail uses what is typed.
    ui->edEMail->DataLink()->UpdateRecord();
    SendMailTo(this, m_wohnt->FieldByName(QStringLiteral("EMail"))->AsString());
}

bool EditWohnt(QWidget* Owner, TTable* Wohnt)
{
    const auto dlg = std::make_unique<TdlgEditWohnt>(Owner, Wohnt);
    OpenDialogTables({dlg->tbKunde});
    // Only a row not yet in insert or edit is put into edit.
    if (!IsEditing(Wohnt))
        Wohnt->Edit();
    if (Wohnt->State() == dsInsert)
        dlg->setWindowTitle(QStringLiteral("Neuer Gast"));
    // The editor is shown while the row is still being edited; the last callback cancels the row
    // and shows any error it raises.
    return RunEditLoop(
        Wohnt, [&dlg] { return dlg->exec() == QDialog::Accepted; },
        [Wohnt] {
            try {
                Wohnt->Cancel();
            } catch (const std::exception& e) {
                HandleApplicationException(e);
            }
        });
}
