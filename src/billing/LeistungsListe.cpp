/*
 * A list window with two pages of booked services, standard and additional. Each page is backed by
 * a query that OeffneLeistungsliste re-opens whenever that page's period, sort index or service
 * choice changes. Catalogue tables supply the chosen service and the category list, read-only
 * grids show the query rows, and two report jobs print them with each page's own period. Nothing
 * is filtered until FormShow has opened the tables, filled the category box, bound the grids and
 * set m_offen, so signals fired earlier are ignored. The two click handlers at the end of FormShow
 * then give each page its first rows.
 */
#include "LeistungsListe.h"
#include "ui_LeistungsListe.h"

#include "Cursors.h"
#include "DBCtrls.h"
#include "DBGrid.h"
#include "DBTables.h"
#include "DruckManager.h"
#include "ListenData.h"
#include "Mwst.h"
#include "StammSuche.h"

#include <QApplication>
#include <QButtonGroup>

namespace {

// Creates a read-only catalogue table on dbHotel, owned by owner so it is deleted with the window.
TTable* katalog(QObject* owner, const char* name, const char* tableName)
{
    auto* t = new TTable(owner);
    t->setObjectName(QString::fromLatin1(name));
    t->SetDatabaseName(QStringLiteral("dbHotel"));
    t->SetTableName(QString::fromLatin1(tableName));
    t->SetReadOnly(true);
    return t;
}

// Creates a query on dbHotel with no statement of its own; its rows come from
// OeffneLeistungsliste.
TQuery* liste(QObject* owner, const char* name)
{
    auto* q = new TQuery(owner);
    q->setObjectName(QString::fromLatin1(name));
    q->SetDatabaseName(QStringLiteral("dbHotel"));
    return q;
}

// Builds the grid columns in a fixed order. With standard true, Kategorie is left out, so the
// standard page shows 15 columns against 16 on the additional page. The room and guest columns get
// their own titles.
QList<TDBGridColumn> spalten(bool standard)
{
    QList<TDBGridColumn> columns;
    for (const char* name : {"Datum/Zeit", "Bezeichnung", "Kategorie", "Anzahl", "Summe", "Buch-Nr.", "Knd-Nr.", "Kundenname",
                             "Zimmer-Nr.", "Gastname", "Abgerechnet", "Abgerechnet am", "NettoBetrag", "StSatz", "StBetrag",
                             "BruttoBetrag"}) {
        TDBGridColumn c = TDBGridColumn::Of(QString::fromUtf8(name));
        if (standard && c.FieldName == QLatin1String("Kategorie"))
            continue;
        if (c.FieldName == QLatin1String("Zimmer-Nr."))
            c.Title = QStringLiteral("Zimmer");
        if (c.FieldName == QLatin1String("Gastname"))
            c.Title = QStringLiteral("Gebucht auf Gast");
        columns << c;
    }
    return columns;
}

// The first entry orders by number; the box then names the indexes of the table.
const QString kPrimaer = QStringLiteral("Nummer");

} // namespace

TfrmLeistungsListe::TfrmLeistungsListe(QWidget* parent)
    : TfrmListe(parent, QStringLiteral("frmLeistungsListe\\")), tbLstStd(liste(this, "tbLstStd")),
      dsLstStd(new TDataSource(this)), tbLstZus(liste(this, "tbLstZus")), dsLstZus(new TDataSource(this)),
      tbStdLeist(katalog(this, "tbStdLeist", "Stdleist.DB")), tbZusLeist(katalog(this, "tbZusLeist", "Zusleist.db")),
      tbLeistTyp(katalog(this, "tbLeistTyp", "LEISTTYP.DB")), ui(new Ui::TfrmLeistungsListe)
{
    ui->setupUi(this);
    setProperty("HelpContext", 55000);
    dsLstStd->setObjectName(QStringLiteral("dsLstStd"));
    dsLstStd->SetDataSet(tbLstStd);
    dsLstZus->setObjectName(QStringLiteral("dsLstZus"));
    dsLstZus->SetDataSet(tbLstZus);
    DefineLeistungsFelder(tbLstStd, TLeistArt::Standard, MwstSaetze);
    DefineLeistungsFelder(tbLstZus, TLeistArt::Zusatz, MwstSaetze);
    ui->pcLeistungen->setCurrentIndex(0);
    for (TDBGrid* grid : {ui->grdStd, ui->grdZus}) {
        grid->SetReadOnly(true);
        grid->SetRowSelect(true);
    }
    // The lists open on their date index.
    FuelleSortierung(ui->cbIndexStd, kPrimaer, QStringLiteral("LstStd"));
    FuelleSortierung(ui->cbIndexZus, kPrimaer, QStringLiteral("LstZus"));
    // If the table has no index of that name, findText gives -1 and the box shows no entry.
    // IndexDerAuswahl treats that like the first entry and returns no index name.
    for (QComboBox* box : {ui->cbIndexStd, ui->cbIndexZus}) {
        const QSignalBlocker block(box);
        box->setCurrentIndex(box->findText(box == ui->cbIndexStd ? QStringLiteral("DatumZeitStdLeistNr")
                                                                 : QStringLiteral("DatumZeitZusLeistNr")));
    }

    // activated fires only on a user choice, so index changes made in code do not re-filter.
    connect(ui->cbIndexStd, &QComboBox::activated, this, [this] { FilternStd(); });
    connect(ui->cbIndexZus, &QComboBox::activated, this, [this] { FilternZus(); });
    connect(ui->cbAlleStd, &QCheckBox::clicked, this, [this] { alleStdClick(); });
    auto* auswahl = new QButtonGroup(this);
    for (QRadioButton* rb : {ui->rbAlle, ui->rbKategorie, ui->rbLeistung})
        auswahl->addButton(rb);
    connect(auswahl, &QButtonGroup::buttonClicked, this, [this] { auswahlZusClick(); });
    // currentIndexChanged also fires on changes made in code, which is why FormShow blocks this
    // box while filling it.
    connect(ui->cbLeistTyp, &QComboBox::currentIndexChanged, this, [this] { FilternZus(); });
    connect(ui->btnSuchenStd, &QPushButton::clicked, this, [this] { suchen(true); });
    connect(ui->btnSuchenZus, &QPushButton::clicked, this, [this] { suchen(false); });
    // The standard page uses the base class's DatumVon/DatumBis and the additional page its own
    // pair. The pointers are members of this window and live as long as the connection.
    VerbindeZeitraum(ui->btnZeitraumStd, &DatumVon, &DatumBis, ui->edDatumVonStd, ui->edDatumBisStd, [this] { FilternStd(); });
    VerbindeZeitraum(ui->btnZeitraumZus, &DatumVonZus, &DatumBisZus, ui->edDatumVonZus, ui->edDatumBisZus,
                     [this] { FilternZus(); });
    connect(ui->btnDruckenStd, &QPushButton::clicked, this,
            [this] { DruckeListe(QStringLiteral("Standardleistungsliste"), LLStd, tbLstStd); });
    connect(ui->btnDruckenZus, &QPushButton::clicked, this,
            [this] { DruckeListe(QStringLiteral("Zusatzleistungsliste"), LLZus, tbLstZus); });

    // Each report reads its page's period when it prints, and each printed row is the current row
    // of that page's query.
    LLStd.setVariablesHandler([this](ReportJob& job) { DefineVariablen(job, DatumVon, DatumBis); });
    LLStd.setFieldsHandler([this](ReportJob& job, bool isDesignMode, int& percentage, bool& isLastRecord) {
        PrintDataSetRow(job, QStringLiteral("Leistungen"), tbLstStd, isDesignMode, percentage, isLastRecord);
    });
    LLZus.setVariablesHandler([this](ReportJob& job) { DefineVariablen(job, DatumVonZus, DatumBisZus); });
    LLZus.setFieldsHandler([this](ReportJob& job, bool isDesignMode, int& percentage, bool& isLastRecord) {
        PrintDataSetRow(job, QStringLiteral("Leistungen"), tbLstZus, isDesignMode, percentage, isLastRecord);
    });
}

TfrmLeistungsListe::~TfrmLeistungsListe()
{
    ui->grdStd->SetDataSource(nullptr);
    ui->grdZus->SetDataSource(nullptr);
    delete ui;
}

void TfrmLeistungsListe::FormShow()
{
    TCursorGuard cursor(crHourGlass);
    // Both pages start on the day showEvent set, which is today. The additional period is copied
    // from DatumVon, so it is a single day.
    DatumVonZus = DatumBisZus = DatumVon;
    for (QLineEdit* edit : {ui->edDatumVonStd, ui->edDatumBisStd, ui->edDatumVonZus, ui->edDatumBisZus})
        ZeigeDatum(edit, DatumVon);
    // A failure here comes back as EDatabaseError with the OeffneTabellen message and skips the
    // rest of FormShow. m_offen then stays false, and neither page is ever filtered.
    OeffneTabellen([this] {
        QString error;
        if (!OpenAllTables(this, error))
            throw EDatabaseError(error);
        MwstSaetze = std::make_unique<TMwst>(QStringLiteral("dbHotel"));
    });
    {
        // Blocked so that adding each item does not run FilternZus.
        const QSignalBlocker block(ui->cbLeistTyp);
        ui->cbLeistTyp->clear();
        for (tbLeistTyp->First(); !tbLeistTyp->Eof(); tbLeistTyp->Next())
            ui->cbLeistTyp->addItem(tbLeistTyp->FieldByName(QStringLiteral("Kuerzel"))->AsString());
        // An empty category table leaves the box with no selection, and FilternZus then passes an
        // empty Kategorie.
        ui->cbLeistTyp->setCurrentIndex(ui->cbLeistTyp->count() > 0 ? 0 : -1);
    }
    ui->grdStd->SetDataSource(dsLstStd);
    ui->grdStd->SetColumns(spalten(true));
    ui->grdZus->SetDataSource(dsLstZus);
    ui->grdZus->SetColumns(spalten(false));
    // From here on the filter methods run. The two calls below set the service edits and read each
    // page for the first time.
    m_offen = true;
    alleStdClick();
    auswahlZusClick();
}

void TfrmLeistungsListe::zeigeLeistung(QLineEdit* edit, TTable* table, bool aktiv)
{
    // The edit shows the catalogue's current service name, or stays empty when the table is closed
    // or has no rows.
    edit->setText(table->Active() && !table->IsEmpty() ? table->FieldByName(QStringLiteral("Bezeichnung"))->AsString() : QString());
    // The colours come from the application's palette: the edit's own already holds the last choice.
    const QPalette standard = QApplication::palette(edit);
    QPalette p = edit->palette();
    // An inactive choice is greyed by taking the disabled text colour; the edit itself is not
    // disabled.
    p.setColor(QPalette::Text, aktiv ? standard.color(QPalette::Active, QPalette::WindowText)
                                     : standard.color(QPalette::Disabled, QPalette::Text));
    edit->setPalette(p);
}

void TfrmLeistungsListe::alleStdClick()
{
    // With all services checked, the search is off, the service name is greyed, and FilternStd
    // passes -1 instead of a service number.
    const bool alle = ui->cbAlleStd->isChecked();
    ui->btnSuchenStd->setEnabled(!alle);
    zeigeLeistung(ui->edLeistungStd, tbStdLeist, !alle);
    FilternStd();
}

void TfrmLeistungsListe::auswahlZusClick()
{
    // Only the category radio enables the category box and only the service radio enables the
    // search; the list is then re-read for the new choice.
    ui->cbLeistTyp->setEnabled(ui->rbKategorie->isChecked());
    ui->btnSuchenZus->setEnabled(ui->rbLeistung->isChecked());
    zeigeLeistung(ui->edLeistungZus, tbZusLeist, ui->rbLeistung->isChecked());
    FilternZus();
}

void TfrmLeistungsListe::suchen(bool standard)
{
    // A result of -1 from the search leaves the catalogue and the list unchanged.
    const int nummer = standard ? SearchStdLeist(window()) : SearchZusLeist(window());
    if (nummer == -1)
        return;
    TTable* table = standard ? tbStdLeist : tbZusLeist;
    // The catalogue's current row is the choice: gewaehlt reads its number when the page
    // re-filters.
    table->FindKey({nummer});
    if (standard) {
        zeigeLeistung(ui->edLeistungStd, tbStdLeist, true);
        FilternStd();
    } else {
        zeigeLeistung(ui->edLeistungZus, tbZusLeist, true);
        FilternZus();
    }
}

namespace {

// The number of the chosen service: the current row of its catalogue table, none when empty.
int gewaehlt(TTable* table)
{
    return table->Active() && !table->IsEmpty() ? table->FieldByName(QStringLiteral("Nummer"))->AsInteger() : 0;
}

} // namespace

void TfrmLeistungsListe::FilternStd()
{
    // Ignored until FormShow has opened the tables and bound the grids.
    if (!m_offen)
        return;
    TCursorGuard cursor(crHourGlass);
    TLeistAuswahl a;
    a.DatumVon = DatumVon;
    a.DatumBis = DatumBis;
    // -1 stands for all services; otherwise the catalogue's current number is used, or 0 when the
    // catalogue has no rows.
    a.LeistungNr = ui->cbAlleStd->isChecked() ? -1 : gewaehlt(tbStdLeist);
    try {
        // An empty index name keeps the primary order. A failure is reported here and goes no
        // further.
        OeffneLeistungsliste(tbLstStd, TLeistArt::Standard, a, IndexDerAuswahl(ui->cbIndexStd));
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
}

void TfrmLeistungsListe::FilternZus()
{
    if (!m_offen)
        return;
    TCursorGuard cursor(crHourGlass);
    TLeistAuswahl a;
    a.DatumVon = DatumVonZus;
    a.DatumBis = DatumBisZus;
    // The radio buttons map to the selection kind, with Alle when neither other button is checked.
    // Kategorie and LeistungNr are filled for every kind.
    a.Auswahl = ui->rbKategorie->isChecked()  ? TZusAuswahl::Kategorie
                : ui->rbLeistung->isChecked() ? TZusAuswahl::Leistung
                                              : TZusAuswahl::Alle;
    a.Kategorie = ui->cbLeistTyp->currentText();
    a.LeistungNr = gewaehlt(tbZusLeist);
    try {
        OeffneLeistungsliste(tbLstZus, TLeistArt::Zusatz, a, IndexDerAuswahl(ui->cbIndexZus));
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
}
