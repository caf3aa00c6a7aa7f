/*
 * Lists the user names the data module reports as having the database open, one tree item each,
 * with a single Close button that is both default and cancel.
 */
#include "DBActiveUsers.h"
#include "ui_DBActiveUsers.h"

#include "Datenbank.h"
#include "DialogButtons.h"
#include "FormRoutines.h"

TDlgDBActiveUsers::TDlgDBActiveUsers(QWidget* owner) : QDialog(owner), ui(new Ui::TDlgDBActiveUsers)
{
    ui->setupUi(this);
    FitFormToButton(this, ui->pbClose, 8, 8);
    SetDialogButtons(this, ui->pbClose, ui->pbClose);
    connect(ui->pbClose, &QPushButton::clicked, this, &QDialog::accept);
    QStringList names;
    // The names are shown in the order GetActiveUserNames returns them.
    DM->GetActiveUserNames(names, true);
    for (const QString& name : std::as_const(names))
        ui->lvUsers->addTopLevelItem(new QTreeWidgetItem(QStringList{name}));
}

TDlgDBActiveUsers::~TDlgDBActiveUsers()
{
    delete ui;
}
