/*
 * Lists the extension-to-room assignments of tbTelZuord in a read-only grid and edits the current
 * row through bound fields, a room lookup, a service lookup and navigator buttons for insert,
 * edit, delete, post and cancel. stateChanged is connected to dsTelZuord and enables the entry
 * fields only while the row is in insert or edit, so the grid is used for choosing a row and the
 * fields for changing it. done and the destructor cancel an unposted row, and the destructor also
 * detaches the grid and the buttons from dsTelZuord before deleting ui.
 */
#include "TelZuordDlg.h"
#include "ui_TelZuordDlg.h"

#include "DBCtrls.h"
#include "DBGrid.h"
#include "DBTables.h"
#include "DMTelGeb.h"
#include "Datenbank.h"
#include "KQDBCtrls.h"

#include <QHeaderView>
#include <QPalette>
#include <QScrollBar>

namespace {

bool editing(const TDataSet* ds)
{
    return ds->State() == dsEdit || ds->State() == dsInsert;
}

} // namespace

TdlgTelZuord::TdlgTelZuord(QWidget* owner)
    : QDialog(owner)
    , ui(new Ui::TdlgTelZuord)
    , dsTelZuord(new TDataSource(this))
    , dsZimmer(new TDataSource(this))
    , dsZusLeist(new TDataSource(this))
{
    ui->setupUi(this);
    dsTelZuord->setObjectName(QStringLiteral("dsTelZuord"));
    dsTelZuord->SetDataSet(DMTelGeb->tbTelZuord);
    // the master-data windows write rooms and services through tables of their own
    for (TTable* list : {DM->tbZimmer, DM->tbZusLeist})
        list->RefreshWhileBrowsing();
    dsZimmer->SetDataSet(DM->tbZimmer);
    dsZusLeist->SetDataSet(DM->tbZusLeist);

    // Each column pairs a field name with its caption.
    ui->DBGrid1->SetColumns({
        TDBGridColumn::Of(QStringLiteral("Nebenstelle"), QStringLiteral("Nebenstelle")),
        TDBGridColumn::Of(QStringLiteral("Zimmer-Nr."), QStringLiteral("Zimmer-Nr.")),
        TDBGridColumn::Of(QStringLiteral("Zus-Leistung-Nr."), QStringLiteral("Zus-Leistung")),
        TDBGridColumn::Of(QStringLiteral("Sockelbetrag"), QStringLiteral("Sockelbetr.")),
    });
    ui->DBGrid1->SetDataSource(dsTelZuord);
    ui->DBGrid1->SetReadOnly(true);
    // all four columns in sight without scrolling
    ui->DBGrid1->resizeColumnsToContents();
    // The minimum width adds the header length, the row header, both frame edges and the scroll
    // bar. With columns of 300 px, a row header of 30, a frame of 1 and a scroll bar of 17, it is
    // 300+30+2+17 = 349.
    ui->DBGrid1->setMinimumWidth(ui->DBGrid1->horizontalHeader()->length() + ui->DBGrid1->verticalHeader()->width()
        + 2 * ui->DBGrid1->frameWidth() + ui->DBGrid1->verticalScrollBar()->sizeHint().width());

    // Each button runs its navigator action on dsTelZuord: pbOk posts the row and pbAbbruch
    // cancels the row, not the dialog.
    const std::pair<TKQDBBitBtn*, TNavigateBtn> buttons[] = {{ui->pbNeu, nbInsert}, {ui->pbEditieren, nbEdit},
        {ui->pbLoeschen, nbDelete}, {ui->pbOk, nbPost}, {ui->pbAbbruch, nbCancel}};
    for (const auto& [button, kind] : buttons) {
        button->SetButtonKind(kind);
        button->SetDataSource(dsTelZuord);
    }

    ui->edNebenstelle->SetDataSource(dsTelZuord);
    ui->edNebenstelle->SetDataField(QStringLiteral("Nebenstelle"));
    ui->edSockelbetrag->SetDataSource(dsTelZuord);
    ui->edSockelbetrag->SetDataField(QStringLiteral("Sockelbetrag"));
    // Both lookups show number and name from their list table and store the chosen "Nummer" in the
    // given field of the assignment row.
    const std::tuple<TDBLookupComboBox*, TDataSource*, const char*> choices[]
        = {{ui->lcZimmer, dsZimmer, "Zimmer-Nr."}, {ui->lcZusLeistung, dsZusLeist, "Zus-Leistung-Nr."}};
    for (const auto& [choice, list, field] : choices) {
        choice->SetListSource(list);
        choice->SetKeyField(QStringLiteral("Nummer"));
        choice->SetListField(QStringLiteral("Nummer;Bezeichnung"));
        choice->SetDataSource(dsTelZuord);
        choice->SetDataField(QString::fromLatin1(field));
    }
    connect(dsTelZuord, &TDataSource::stateChanged, this, &TdlgTelZuord::stateChanged);
    // Called once here so that the fields start in the state of the row as it is now.
    stateChanged();
}

TdlgTelZuord::~TdlgTelZuord()
{
    if (DMTelGeb && editing(DMTelGeb->tbTelZuord)) {
        try {
            DMTelGeb->tbTelZuord->Cancel();
        } catch (const std::exception&) {
        }
    }
    ui->DBGrid1->SetDataSource(nullptr);
    for (auto* button : {ui->pbNeu, ui->pbEditieren, ui->pbLoeschen, ui->pbOk, ui->pbAbbruch})
        button->SetDataSource(nullptr);
    delete ui;
}

void TdlgTelZuord::stateChanged()
{
    const bool open = editing(DMTelGeb->tbTelZuord);
    // Open fields get the dialog's Base color; closed ones get its Button color, so they look like
    // part of the dialog. Only the Base role of each field is changed.
    const QPalette::ColorRole role = open ? QPalette::Base : QPalette::Button;
    for (QWidget* w :
        std::initializer_list<QWidget*> {ui->edNebenstelle, ui->lcZimmer, ui->lcZusLeistung, ui->edSockelbetrag}) {
        w->setEnabled(open);
        QPalette p = w->palette();
        p.setColor(QPalette::Base, palette().color(role));
        w->setPalette(p);
    }
}

void TdlgTelZuord::on_pbSchliessen_clicked()
{
    reject();
}

void TdlgTelZuord::done(int result)
{
    // an unfinished row must not wait on the shared table for the next import to post it
    if (DMTelGeb && editing(DMTelGeb->tbTelZuord))
        DMTelGeb->tbTelZuord->Cancel();
    // Every way of closing, including Escape and the window's close, reaches this override, so the
    // cancel above covers them all.
    QDialog::done(result);
}
