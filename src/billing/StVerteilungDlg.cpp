/*
 * Shows a read-only table of the invoice's ten VAT keys, 0 to 9, with each key's rate from
 * "StSatz<k>" and tax from "StSumme<k>", and below it the total from "Summe-MwSt". The constructor
 * reads everything from the dataset's current row. ShowStVerteilung runs the dialog modally on the
 * stack, and the close button accepts it.
 */
#include "StVerteilungDlg.h"
#include "ui_StVerteilungDlg.h"

#include "DBTables.h"
#include "SysUtils.h"

#include <QHeaderView>

TdlgStVerteilung::TdlgStVerteilung(QWidget* owner, TDataSet* rechnung) : QDialog(owner), ui(new Ui::TdlgStVerteilung)
{
    ui->setupUi(this);
    QTableWidget* grid = ui->grdSteuer;
    grid->setColumnCount(3);
    grid->setHorizontalHeaderLabels({QStringLiteral("StKz"), QStringLiteral("Satz [%]"), QStringLiteral("St-Summe")});
    // One fixed row per key; the loop below fills rows 0 through 9.
    grid->setRowCount(10);
    grid->verticalHeader()->setVisible(false);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto item = [](const QString& text) {
        auto* it = new QTableWidgetItem(text);
        it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return it;
    };
    for (int k = 0; k <= 9; ++k) {
        grid->setItem(k, 0, item(QString::number(k)));
        // The rate is printed with two decimals, so a stored 7 appears as 7.00.
        grid->setItem(k, 1, item(Format(QStringLiteral("%.2f"), {rechnung->FieldByName(QStringLiteral("StSatz%1").arg(k))->AsFloat()})));
        grid->setItem(k, 2, item(rechnung->FieldByName(QStringLiteral("StSumme%1").arg(k))->DisplayText()));
    }
    grid->resizeColumnsToContents();
    grid->resizeRowsToContents();
    // all ten keys and every column in sight without scrolling
    grid->setMinimumSize(grid->horizontalHeader()->length() + 2 * grid->frameWidth(),
                         grid->horizontalHeader()->sizeHint().height() + grid->verticalHeader()->length() +
                             2 * grid->frameWidth());
    // The minimum size above already fits the whole table, so scrollbars would only take space.
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->dtGesamt->setText(rechnung->FieldByName(QStringLiteral("Summe-MwSt"))->DisplayText());
}

TdlgStVerteilung::~TdlgStVerteilung() = default;

void TdlgStVerteilung::on_pbSchliessen_clicked() { accept(); }

void ShowStVerteilung(QWidget* owner, TDataSet* rechnung)
{
    TdlgStVerteilung dlg(owner, rechnung);
    dlg.exec();
}
