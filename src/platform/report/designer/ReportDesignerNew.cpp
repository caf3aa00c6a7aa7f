/*
 * Wraps the generated form of the new-report question; listChosen tells whether its list option is
 * checked.
 */
#include "ReportDesignerNew.h"
#include "ui_ReportDesignerNew.h"

ReportDesignerNew::ReportDesignerNew(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::ReportDesignerNew>())
{
    ui->setupUi(this);
}

ReportDesignerNew::~ReportDesignerNew() = default;

bool ReportDesignerNew::listChosen() const
{
    return ui->rbList->isChecked();
}
