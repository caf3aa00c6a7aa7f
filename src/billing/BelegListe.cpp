/*
 * Lists the room occupations of the BELEGUNG table in a read-only grid, filtered by period,
 * status, an optional room range and a sort order. The query and its data source are made in code;
 * FormShow binds the grid and its columns, sets m_offen and opens the tables with one read. Each
 * filter control calls Filtern, which does nothing before FormShow and hands a failed read to
 * HandleControlException instead of letting it escape the signal. Printing feeds LL with the
 * period as variables and the query's rows as fields.
 */
#include "BelegListe.h"
#include "ui_BelegListe.h"

#include "ConfigStatus.h"
#include "Cursors.h"
#include "DBCtrls.h"
#include "DBGrid.h"
#include "DBTables.h"
#include "ExportDlg.h"
#include "ListenData.h"
#include "ReportBinding.h"
#include "DruckManager.h"

#include <QButtonGroup>
#include <QIntValidator>

namespace {

const QString kTabelle = QStringLiteral("BELEGUNG");

// toInt yields 0 for empty or non-numeric text; the validators keep the value within 0 to
// 999999999, which fits an int.
int zahl(const QLineEdit* edit)
{
    return edit->text().trimmed().toInt(); // empty counts as 0
}

} // namespace

TfrmBelegListe::TfrmBelegListe(QWidget* parent)
    : TfrmListe(parent, QStringLiteral("frmBelegListe\\")), tbBelegung(new TQuery(this)), dsBelegung(new TDataSource(this)),
      ui(new Ui::TfrmBelegListe)
{
    ui->setupUi(this);
    setProperty("HelpContext", 51000);
    tbBelegung->setObjectName(QStringLiteral("tbBelegung"));
    tbBelegung->SetDatabaseName(QStringLiteral("dbHotel"));
    dsBelegung->setObjectName(QStringLiteral("dsBelegung"));
    dsBelegung->SetDataSet(tbBelegung);
    DefineBelegungsFelder(tbBelegung);

    for (QLineEdit* edit : {ui->edZimmerVon, ui->edZimmerBis})
        edit->setValidator(new QIntValidator(0, 999999999, edit));
    ui->DBGrid1->SetReadOnly(true);
    ui->DBGrid1->SetRowSelect(true);
    // Fills the sort box with the index choices for the table; the default order is not among what
    // lesen reads until the user picks one.
    FuelleSortierung(ui->cbIndex, QStringLiteral("Buch-Nr. Zimmer-Nr."), kTabelle);

    auto* status = new QButtonGroup(this);
    for (QRadioButton* rb : {ui->rbVollstaendig, ui->rbReserviert, ui->rbEingecheckt, ui->rbAusgecheckt})
        status->addButton(rb);
    connect(status, &QButtonGroup::buttonClicked, this, [this] { Filtern(); });
    connect(ui->cbZimmerFiltern, &QCheckBox::clicked, this, [this] { Filtern(); });
    connect(ui->edZimmerVon, &QLineEdit::editingFinished, this, [this] { Filtern(); });
    connect(ui->edZimmerBis, &QLineEdit::editingFinished, this, [this] { Filtern(); });
    // activated fires only on a choice by the user, which from then on makes the box decide the
    // sort order.
    connect(ui->cbIndex, &QComboBox::activated, this, [this] {
        m_sortGewaehlt = true;
        Filtern();
    });
    VerbindeZeitraum(ui->btnZeitraum, &DatumVon, &DatumBis, ui->edDatumVon, ui->edDatumBis, [this] { Filtern(); });
    connect(ui->btnDrucken, &QPushButton::clicked, this, [this] { drucken(); });
    connect(ui->btnExport, &QPushButton::clicked, this, [this] { exportieren(); });

    LL.setVariablesHandler([this](ReportJob& job) { DefineVariablen(job, DatumVon, DatumBis); });
    LL.setFieldsHandler([this](ReportJob& job, bool isDesignMode, int& percentage, bool& isLastRecord) {
        PrintDataSetRow(job, QStringLiteral("BELEGUNG"), tbBelegung, isDesignMode, percentage, isLastRecord);
    });
}

TfrmBelegListe::~TfrmBelegListe()
{
    // The grid is detached from dsBelegung before the widgets are deleted.
    ui->DBGrid1->SetDataSource(nullptr);
    delete ui;
}

void TfrmBelegListe::FormShow()
{
    ZeigeDatum(ui->edDatumVon, DatumVon);
    ZeigeDatum(ui->edDatumBis, DatumBis);
    ui->DBGrid1->SetDataSource(dsBelegung);
    ui->DBGrid1->SetColumns({TDBGridColumn::Of(QStringLiteral("Zimmer-Nr.")), TDBGridColumn::Of(QStringLiteral("Buch-Nr.")),
                             TDBGridColumn::Of(QStringLiteral("Gebucht auf")), TDBGridColumn::Of(QStringLiteral("Personenzahl")),
                             TDBGridColumn::Of(QStringLiteral("Belegt von")), TDBGridColumn::Of(QStringLiteral("Belegt bis")),
                             TDBGridColumn::Of(QStringLiteral("Checked_In")), TDBGridColumn::Of(QStringLiteral("Checked_Out"))});
    // Set before the tables open, so Filtern reads from here on; before it, signals from the
    // controls are ignored.
    m_offen = true;
    OeffneTabellen([this] { lesen(); });
}

void TfrmBelegListe::Filtern()
{
    if (!m_offen)
        return;
    try {
        lesen();
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
}

void TfrmBelegListe::lesen()
{
    TBelegAuswahl a;
    a.DatumVon = DatumVon;
    a.DatumBis = DatumBis;
    // The radio buttons are tried in this order; with none checked the status is Vollstaendig.
    a.Status = ui->rbReserviert->isChecked()    ? TBelegStatus::Reserviert
               : ui->rbEingecheckt->isChecked() ? TBelegStatus::Eingecheckt
               : ui->rbAusgecheckt->isChecked() ? TBelegStatus::Ausgecheckt
                                                : TBelegStatus::Vollstaendig;
    a.ZimmerFiltern = ui->cbZimmerFiltern->isChecked();
    a.ZimmerVon = zahl(ui->edZimmerVon);
    a.ZimmerBis = zahl(ui->edZimmerBis);
    // The window opens on rooms by departure while the box still shows its first entry.
    const QString index = m_sortGewaehlt ? IndexDerAuswahl(ui->cbIndex)
                                                                     : QStringLiteral("Zimmer-Nr/Belegt_bis");
    OeffneBelegungsliste(tbBelegung, a, index);
}

void TfrmBelegListe::drucken()
{
    DruckeListe(QStringLiteral("Belegungsliste"), LL, tbBelegung);
}

void TfrmBelegListe::exportieren()
{
    // DocumentsDir is joined to "export.txt" with no separator added, so the folder's path must
    // end in one.
    ShowExportDialog(QStringLiteral("Daten exportieren"), tbBelegung,
                     CfgStatus->DocumentsDir + QStringLiteral("export.txt"), window());
}
