/*
 * Edits one standard-service row on the shared master-data editor: the constructor fills the
 * billing-type and tax-code choices, binds the controls and routes OK to the base class's
 * OkClicked. A new row is set up by NewServiceRecord, and before posting "Pro Person" is cleared
 * unless "Automatisch buchen" is set. The "Pro Person" box is enabled only while the automatic box
 * is ticked, checked again on each show and each click.
 */
#include "EditStdLeist.h"
#include "ui_EditStdLeist.h"

#include "DBCtrls.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "DialogButtons.h"
#include "StKzChoice.h"

TdlgEditStdLeist::TdlgEditStdLeist(QWidget* owner, TTable* table)
    : TdlgStammEdit(owner, table), ui(new Ui::TdlgEditStdLeist)
{
    ui->setupUi(this);
    SetDialogButtons(this, ui->pbOk, ui->pbCancel);
    SetLookupList(ui->cbAbrechnungsart, DM->tbAbrArt, QStringLiteral("Nummer"), QStringLiteral("Bezeichnung"));
    SetupStKzChoice(ui->cbStKz);
    BindControls();
    connect(ui->pbOk, &QPushButton::clicked, this, &TdlgStammEdit::OkClicked);
    connect(ui->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TdlgEditStdLeist::~TdlgEditStdLeist()
{
    delete ui;
}

void TdlgEditStdLeist::NewRecord()
{
    NewServiceRecord(QStringLiteral("Neue Standardleistung"));
}

void TdlgEditStdLeist::BeforePost()
{
    // A service not booked automatically is always stored with "Pro Person" false, even when the
    // box was ticked before the automatic box was cleared.
    if (!Table()->FieldByName(QStringLiteral("Automatisch buchen"))->AsBoolean())
        Table()->FieldByName(QStringLiteral("Pro Person"))->SetAsBoolean(false);
}

void TdlgEditStdLeist::showEvent(QShowEvent* event)
{
    TdlgStammEdit::showEvent(event);
    UpdateProPerson();
}

void TdlgEditStdLeist::on_cbAutomatisch_clicked()
{
    UpdateProPerson();
}

void TdlgEditStdLeist::UpdateProPerson()
{
    ui->cbProPerson->setEnabled(ui->cbAutomatisch->isChecked());
}

bool EditStdLeist(QWidget* Owner, TTable* ServiceTable)
{
    return RunStammEditor(new TdlgEditStdLeist(Owner, ServiceTable));
}
