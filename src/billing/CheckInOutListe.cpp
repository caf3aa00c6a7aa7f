/*
 * Shows the occupancies that arrive or leave in a period, with the guests of the current occupancy
 * in a second grid, and prints them as the check-in or check-out list. One constructor serves both
 * lists; the TAnAbreise value picks the title, help context, settings prefix and which date column
 * stands out, and two small subclasses fix that value. The occupancy query is the master: the
 * guest, booking, customer and room tables follow its current row, so the query must be open
 * before them. Until FormShow has run, Filtern does nothing; afterwards each change of sort or
 * period reopens the query.
 */
#include "CheckInOutListe.h"
#include "ui_CheckInOutListe.h"

#include "Cursors.h"
#include "DBCtrls.h"
#include "DBGrid.h"
#include "DBTables.h"
#include "DruckManager.h"
#include "ReportBinding.h"

namespace {

// Builds a read-only detail table that follows the current row of master, matching masterFields
// against the table's indexFields in the given order.
TTable* detail(QObject* owner, const char* name, const char* tableName, const char* indexFields, TDataSource* master,
               const char* masterFields)
{
    auto* t = new TTable(owner);
    t->setObjectName(QString::fromLatin1(name));
    t->SetDatabaseName(QStringLiteral("dbHotel"));
    t->SetTableName(QString::fromLatin1(tableName));
    t->SetIndexFieldNames(QString::fromUtf8(indexFields));
    t->SetReadOnly(true);
    t->SetMasterSource(master);
    t->SetMasterFields(QString::fromUtf8(masterFields));
    return t;
}

} // namespace

// The settings prefix handed to TfrmListe differs by list, so check-in and check-out keep separate
// stored settings.
TfrmCheckInOutListe::TfrmCheckInOutListe(QWidget* parent, TAnAbreise art)
    : TfrmListe(parent, art == TAnAbreise::Anreise ? QStringLiteral("frmCheckInListe\\") : QStringLiteral("frmCheckOutListe\\")),
      tbBelegung(new TQuery(this)), dsBelegung(new TDataSource(this)), ui(new Ui::TfrmCheckInOutListe), m_art(art)
{
    ui->setupUi(this);
    const bool anreise = art == TAnAbreise::Anreise;
    setWindowTitle(anreise ? QStringLiteral("Check-In-Liste") : QStringLiteral("Check-Out-Liste"));
    setProperty("HelpContext", anreise ? 53000 : 54000);
    tbBelegung->setObjectName(QStringLiteral("tbBelegung"));
    tbBelegung->SetDatabaseName(QStringLiteral("dbHotel"));
    dsBelegung->setObjectName(QStringLiteral("dsBelegung"));
    dsBelegung->SetDataSet(tbBelegung);
    DefineAnAbreiseFelder(tbBelegung);
    // The guest rows match on booking, customer and room, so the second grid shows only the guests
    // of the occupancy selected in the first grid.
    tbWohnt = detail(this, "tbWohnt", "WOHNT.DB", "Buch-Nr.;Knd-Nr.;Zimmer-Nr.", dsBelegung, "Buch-Nr.;Knd-Nr.;Zimmer-Nr.");
    dsWohnt = new TDataSource(this);
    dsWohnt->setObjectName(QStringLiteral("dsWohnt"));
    dsWohnt->SetDataSet(tbWohnt);
    tbBuch = detail(this, "tbBuch", "BUCHUNG.DB", "Nummer", dsBelegung, "Buch-Nr.");
    tbKunde = detail(this, "tbKunde", "KUNDE.DB", "Nummer", dsBelegung, "Knd-Nr.");
    tbZimmer = detail(this, "tbZimmer", "ZIMMER.DB", "Nummer", dsBelegung, "Zimmer-Nr.");
    tbWohnt->AfterOpen = [](TDataSet* ds) {
        for (const char* name : {"Anreisedatum", "Abreisedatum"}) {
            TField* f = ds->FieldByName(QString::fromLatin1(name));
            f->SetDisplayFormat(QStringLiteral("ddddd"));
            f->SetDisplayWidth(14); // as wide as its title
        }
    };

    // Both grids are for viewing only and select whole rows.
    for (TDBGrid* grid : {ui->DBGrid1, ui->DBGrid2}) {
        grid->SetReadOnly(true);
        grid->SetRowSelect(true);
    }
    // Sort choices come from the named fields of BELEGUNG; picking one reopens the query in that
    // order.
    FuelleSortierung(ui->cbIndex, QStringLiteral("Buch-Nr. Knd-Nr. Zimmer-Nr."), QStringLiteral("BELEGUNG"));
    connect(ui->cbIndex, &QComboBox::activated, this, [this] { Filtern(); });
    VerbindeZeitraum(ui->btnZeitraum, &DatumVon, &DatumBis, ui->edDatumVon, ui->edDatumBis, [this] { Filtern(); });
    connect(ui->btnDrucken, &QPushButton::clicked, this, [this] {
        DruckeListe(m_art == TAnAbreise::Anreise ? QStringLiteral("Check-In-Liste") : QStringLiteral("Check-Out-Liste"), LL,
                    tbBelegung);
    });

    // The report gets the period as variables and, for each row, the fields built by defineFields.
    LL.setVariablesHandler([this](ReportJob& job) { DefineVariablen(job, DatumVon, DatumBis); });
    LL.setFieldsHandler([this](ReportJob& job, bool isDesignMode, int& percentage, bool& isLastRecord) {
        defineFields(job, isDesignMode, percentage, isLastRecord);
    });
}

TfrmCheckInOutListe::~TfrmCheckInOutListe()
{
    // Detaches the grids from their data sources before the ui goes, so no grid still refers to a
    // data source while the form's children are torn down.
    ui->DBGrid1->SetDataSource(nullptr);
    ui->DBGrid2->SetDataSource(nullptr);
    delete ui;
}

void TfrmCheckInOutListe::FormShow()
{
    TCursorGuard cursor(crHourGlass);
    ZeigeDatum(ui->edDatumVon, DatumVon);
    ZeigeDatum(ui->edDatumBis, DatumBis);
    // The detail tables follow the occupancies, which must be open first.
    OeffneTabellen([this] {
        OeffneAnAbreiseliste(tbBelegung, m_art, DatumVon, DatumBis, QString());
        QString error;
        if (!OpenAllTables(this, error))
            throw EDatabaseError(error);
    });
    // The date that selects the rows stands out.
    const QString auswahl = m_art == TAnAbreise::Anreise ? QStringLiteral("Belegt von") : QStringLiteral("Belegt bis");
    QList<TDBGridColumn> columns;
    for (const char* name : {"Buch-Nr.", "Zimmer-Nr.", "Belegt von", "Belegt bis", "Knd-Nr.", "Kundenname", "Kundenvorname"}) {
        TDBGridColumn c = TDBGridColumn::Of(QString::fromUtf8(name));
        // For the check-in list "Belegt von" is drawn in dark red, for the check-out list "Belegt
        // bis".
        if (c.FieldName == auswahl)
            c.FontColor = QColor(128, 0, 0);
        columns << c;
    }
    ui->DBGrid1->SetDataSource(dsBelegung);
    ui->DBGrid1->SetColumns(columns);
    columns.clear();
    for (const char* name : {"Name", "Vorname", "Anreisedatum", "Abreisedatum", "Strasse", "Hausnr.", "Plz.", "Ort", "Land",
                             "Geb.-Datum", "Pass-Nr.", "Bemerkung"})
        columns << TDBGridColumn::Of(QString::fromUtf8(name));
    ui->DBGrid2->SetDataSource(dsWohnt);
    ui->DBGrid2->SetColumns(columns);
    // Set only after the tables and grids are ready, so Filtern calls made while the form is being
    // built are ignored.
    m_offen = true;
}

void TfrmCheckInOutListe::Filtern()
{
    if (!m_offen)
        return;
    TCursorGuard cursor(crHourGlass);
    try {
        // Reopens the occupancies with the sort order now chosen in cbIndex; a failure goes to
        // HandleControlException instead of leaving the slot.
        OeffneAnAbreiseliste(tbBelegung, m_art, DatumVon, DatumBis, IndexDerAuswahl(ui->cbIndex));
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
}

void TfrmCheckInOutListe::defineFields(ReportJob& job, bool isDesignMode, int& percentage, bool& isLastRecord)
{
    // The booking, customer and room of the current occupancy are defined first, while the detail
    // tables still sit on that occupancy; each call is told whether its table found no row.
    LLDefineDataSetFields(job, QStringLiteral("BUCHUNG"), tbBuch, tbBuch->IsEmpty());
    LLDefineDataSetFields(job, QStringLiteral("KUNDE"), tbKunde, tbKunde->IsEmpty());
    LLDefineDataSetFields(job, QStringLiteral("ZIMMER"), tbZimmer, tbZimmer->IsEmpty());
    int anzahl = 0;
    // GaesteText returns the guests as one text and writes their number into anzahl, which starts
    // at 0.
    const QString gaeste = GaesteText(tbWohnt, anzahl);
    LLDefineFieldText(job, QStringLiteral("GAESTE.Liste"), gaeste);
    LLDefineFieldInteger(job, QStringLiteral("GAESTE.Anzahl"), anzahl);
    // PrintDataSetRow hands over the BELEGUNG row itself and sets the progress percentage and the
    // last-record flag for the report.
    PrintDataSetRow(job, QStringLiteral("BELEGUNG"), tbBelegung, isDesignMode, percentage, isLastRecord);
}

// The check-in list is the shared form with arrivals chosen.
TfrmCheckInListe::TfrmCheckInListe(QWidget* parent) : TfrmCheckInOutListe(parent, TAnAbreise::Anreise) {}

// The check-out list is the shared form with departures chosen.
TfrmCheckOutListe::TfrmCheckOutListe(QWidget* parent) : TfrmCheckInOutListe(parent, TAnAbreise::Abreise) {}
