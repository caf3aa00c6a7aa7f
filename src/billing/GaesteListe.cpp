/*
 * Shows the guests whose occupancy touches a period and prints them as "Gästeliste". A single
 * query drives the grid and the report; each printed row comes straight from it, with no detail
 * tables. FormShow marks the form open and opens the query with the chosen sort, after which a
 * change of sort or period reopens it through Filtern.
 */
#include "GaesteListe.h"
#include "ui_GaesteListe.h"

#include "Cursors.h"
#include "DBCtrls.h"
#include "DBGrid.h"
#include "DBTables.h"
#include "DruckManager.h"
#include "ListenData.h"

TfrmGaesteListe::TfrmGaesteListe(QWidget* parent)
    : TfrmListe(parent, QStringLiteral("frmGaesteListe\\")), tbWohnt(new TQuery(this)), dsWohnt(new TDataSource(this)),
      ui(new Ui::TfrmGaesteListe)
{
    ui->setupUi(this);
    setProperty("HelpContext", 52000);
    tbWohnt->setObjectName(QStringLiteral("tbWohnt"));
    tbWohnt->SetDatabaseName(QStringLiteral("dbHotel"));
    dsWohnt->setObjectName(QStringLiteral("dsWohnt"));
    dsWohnt->SetDataSet(tbWohnt);
    // DefineGaesteFelder gives the query its fields before the grid shows its columns.
    DefineGaesteFelder(tbWohnt);
    ui->DBGrid1->SetReadOnly(true);
    ui->DBGrid1->SetRowSelect(true);
    // Sort choices come from WOHNT's named fields, by booking or by room.
    FuelleSortierung(ui->cbIndex, QStringLiteral("Buch-Nr. Zimmer-Nr."), QStringLiteral("WOHNT"));

    connect(ui->cbIndex, &QComboBox::activated, this, [this] { Filtern(); });
    VerbindeZeitraum(ui->btnZeitraum, &DatumVon, &DatumBis, ui->edDatumVon, ui->edDatumBis, [this] { Filtern(); });
    connect(ui->btnDrucken, &QPushButton::clicked, this, [this] { DruckeListe(QStringLiteral("Gästeliste"), LL, tbWohnt); });

    LL.setVariablesHandler([this](ReportJob& job) { DefineVariablen(job, DatumVon, DatumBis); });
    LL.setFieldsHandler([this](ReportJob& job, bool isDesignMode, int& percentage, bool& isLastRecord) {
        // Each printed row is the current WOHNT row; PrintDataSetRow sets the progress percentage
        // and the last-record flag.
        PrintDataSetRow(job, QStringLiteral("WOHNT"), tbWohnt, isDesignMode, percentage, isLastRecord);
    });
}

TfrmGaesteListe::~TfrmGaesteListe()
{
    // The grid is detached from its data source before the ui is freed.
    ui->DBGrid1->SetDataSource(nullptr);
    delete ui;
}

void TfrmGaesteListe::FormShow()
{
    ZeigeDatum(ui->edDatumVon, DatumVon);
    ZeigeDatum(ui->edDatumBis, DatumBis);
    ui->DBGrid1->SetDataSource(dsWohnt);
    QList<TDBGridColumn> columns;
    for (const char* name : {"Name", "Vorname", "Anreisedatum", "Abreisedatum", "Buch-Nr.", "Zimmer-Nr.", "Belegt von",
                             "Belegt bis", "Strasse", "Hausnr.", "Plz.", "Ort", "Land", "Geb.-Datum", "Pass-Nr.", "Bemerkung"})
        columns << TDBGridColumn::Of(QString::fromUtf8(name));
    ui->DBGrid1->SetColumns(columns);
    // Marked open before the query opens, so period changes made after this reach Filtern.
    m_offen = true;
    TCursorGuard cursor(crHourGlass);
    // Unlike a plain reopening, the first opening here already uses the sort order chosen in
    // cbIndex.
    OeffneTabellen([this] { OeffneGaesteliste(tbWohnt, DatumVon, DatumBis, IndexDerAuswahl(ui->cbIndex)); });
}

void TfrmGaesteListe::Filtern()
{
    if (!m_offen)
        return;
    TCursorGuard cursor(crHourGlass);
    try {
        // A failure goes to HandleControlException instead of leaving the slot.
        OeffneGaesteliste(tbWohnt, DatumVon, DatumBis, IndexDerAuswahl(ui->cbIndex));
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
}
