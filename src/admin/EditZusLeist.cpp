/*
 * Edits one additional-service row on the shared master-data editor. The constructor fills the
 * service-type, billing-type and tax-code choices, binds the controls and routes OK to the base
 * class's OkClicked. NewServiceRecord sets up a new row, and CheckOk answers with KategorieChosen
 * on the service-type choice.
 */
#include "EditZusLeist.h"
#include "ui_EditZusLeist.h"

#include "DBCtrls.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "DialogButtons.h"
#include "StKzChoice.h"

TdlgEditZusLeist::TdlgEditZusLeist(QWidget* owner, TTable* table)
    : TdlgStammEdit(owner, table), ui(new Ui::TdlgEditZusLeist)
{
    ui->setupUi(this);
    SetDialogButtons(this, ui->pbOk, ui->pbCancel);
    SetLookupList(ui->cbTyp, DM->tbLeistTyp, QStringLiteral("Kuerzel"), QStringLiteral("Kuerzel;Bezeichnung"));
    SetLookupList(ui->cbAbrechnungsart, DM->tbAbrArt, QStringLiteral("Nummer"), QStringLiteral("Bezeichnung"));
    SetupStKzChoice(ui->cbStKz);
    BindControls();
    connect(ui->pbOk, &QPushButton::clicked, this, &TdlgStammEdit::OkClicked);
    connect(ui->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TdlgEditZusLeist::~TdlgEditZusLeist()
{
    delete ui;
}

void TdlgEditZusLeist::NewRecord()
{
    NewServiceRecord(QStringLiteral("Neue Zusatzleistung"));
}

bool TdlgEditZusLeist::CheckOk()
{
    // The only check of this editor: whether a service type has been chosen in cbTyp.
    return KategorieChosen(ui->cbTyp);
}

bool EditZusLeist(QWidget* Owner, TTable* ServiceTable)
{
    return RunStammEditor(new TdlgEditZusLeist(Owner, ServiceTable));
}
