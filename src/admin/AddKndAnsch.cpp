#include "AddKndAnsch.h"
#include "ui_AddKndAnsch.h"

#include "DialogButtons.h"

TDlgAddKndAnsch::TDlgAddKndAnsch(QWidget* owner) : QDialog(owner), ui(new Ui::TDlgAddKndAnsch)
{
    ui->setupUi(this);
    // Neither button is named default or cancel; closing the window chooses an existing address.
    SetDialogButtons(this, nullptr, nullptr);
    ui->pbNeu->setFocus();
}

TDlgAddKndAnsch::~TDlgAddKndAnsch()
{
    delete ui;
}

void TDlgAddKndAnsch::on_pbNeu_clicked()
{
    done(Neu);
}

void TDlgAddKndAnsch::on_pbVorhanden_clicked()
{
    done(QDialog::Rejected);
}
