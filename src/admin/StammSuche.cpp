/*
 * One search dialog serves three tables. Each subclass passes its caption, table name, category
 * switch and grid columns as a TStammSucheArt, which the dialog keeps as a constant copy. The
 * constructor ties each radio button and edit to an index through SetUpSearch. OpenTable opens the
 * table and only then attaches the grid. The Search functions run a subclass through the RunSearch
 * template.
 */
#include "StammSuche.h"
#include "ui_StammSuche.h"

#include "DBTables.h"
#include "Exceptions.h"
#include "FormRoutines.h"
#include "SysUtils.h"

#include <QPointer>

TdlgStammSuche::TdlgStammSuche(QWidget* owner, const TStammSucheArt& art)
    : TSuchDialog(owner), ui(new Ui::TdlgStammSuche), tbStamm(new TTable(this)), dsStamm(new TDataSource(this)), m_art(art)
{
    ui->setupUi(this);
    setWindowTitle(art.Caption);
    tbStamm->setObjectName(QStringLiteral("tbStamm"));
    dsStamm->setObjectName(QStringLiteral("dsStamm"));
    dsStamm->SetDataSet(tbStamm);
    // Without a category the radio button and edit are hidden, but they are still handed to
    // SetUpSearch.
    ui->rbKategorie->setVisible(art.MitKategorie);
    ui->edKategorie->setVisible(art.MitKategorie);
    // Each entry pairs a radio button and an edit with an index name. The number search uses the
    // empty name, which is also the index OpenTable opens the table with.
    SetUpSearch(tbStamm, ui->DBGrid1,
                {{ui->rbNummer, ui->edNummer, QString()},
                 {ui->rbBezeichnung, ui->edBezeichnung, QStringLiteral("Bezeichnungen")},
                 {ui->rbKategorie, ui->edKategorie, QStringLiteral("Typen")}},
                ui->pbSuchen, ui->pbOk, ui->pbCancel, false);
    // The number search is the one checked at the start.
    ui->rbNummer->setChecked(true);
    EnableItem();
}

TdlgStammSuche::~TdlgStammSuche()
{
    // The grid is detached first, so it does not follow the source while the dialog's members are
    // torn down.
    ui->DBGrid1->SetDataSource(nullptr);
    delete ui;
}

void TdlgStammSuche::OpenTable()
{
    try {
        tbStamm->SetDatabaseName(QStringLiteral("dbHotel"));
        tbStamm->SetTableName(m_art.TableName);
        tbStamm->SetIndexName(QString());
        tbStamm->Open();
    } catch (const EAbort&) {
        // An abort passes unchanged; any other Exception becomes an EDatabaseError that carries
        // the original message.
        throw;
    } catch (const Exception& e) {
        throw EDatabaseError(Format(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: %s"), {e.Message()}));
    }
    // The grid gets its source and columns only after a successful open.
    ui->DBGrid1->SetDataSource(dsStamm);
    ui->DBGrid1->SetColumns(m_art.Columns);
}

namespace {

TDBGridColumn Kategorie()
{
    // The category column shows field "Typ" under the title "Kategorie".
    return TDBGridColumn::Of(QStringLiteral("Typ"), QStringLiteral("Kategorie"));
}

TDBGridColumn Col(const char* field)
{
    return TDBGridColumn::Of(QString::fromUtf8(field));
}

} // namespace

TdlgZimmerSuche::TdlgZimmerSuche(QWidget* owner)
    : TdlgStammSuche(owner, {QStringLiteral("Zimmer suchen"), QStringLiteral("ZIMMER.DB"), true,
                             {Col("Nummer"), Col("Bezeichnung"), Kategorie(), Col("Etage"), Col("Normalpreis"),
                              Col("Saisonpreis"), Col("Normalpreis p.P."), Col("Saisonpreis p.P.")}})
{
}

TdlgStdLeistSuche::TdlgStdLeistSuche(QWidget* owner)
    : TdlgStammSuche(owner, {QStringLiteral("Standardleistung suchen"), QStringLiteral("Stdleist.DB"), false,
                             {Col("Nummer"), Col("Bezeichnung"), Col("Normalpreis"), Col("Saisonpreis")}})
{
}

TdlgZusLeistSuche::TdlgZusLeistSuche(QWidget* owner)
    : TdlgStammSuche(owner, {QStringLiteral("Zusatzleistung suchen"), QStringLiteral("Zusleist.db"), true,
                             {Col("Nummer"), Col("Bezeichnung"), Kategorie(), Col("Normalpreis"), Col("Saisonpreis")}})
{
}

int SearchZimmer(QWidget* Owner)
{
    // The chosen number, or -1 as declared for these searches.
    return RunSearch<TdlgZimmerSuche>(Owner);
}

int SearchStdLeist(QWidget* Owner)
{
    return RunSearch<TdlgStdLeistSuche>(Owner);
}

int SearchZusLeist(QWidget* Owner)
{
    return RunSearch<TdlgZusLeistSuche>(Owner);
}
