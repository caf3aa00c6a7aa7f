/*
 * Runs two address searches from one dialog class. Each derived constructor hands the base a
 * TAdressSucheArt naming the table, the opening and name indexes, the captions and the grid's
 * columns with their widths. The base constructor ties the three search modes to the grid, and
 * OpenTable later opens the table and sizes the columns. SearchKunde and SearchRAnschr only choose
 * which of the two dialog types RunSearch shows.
 */
#include "KndSuche.h"
#include "ui_KndSuche.h"

#include "DBTables.h"
#include "DialogButtons.h"
#include "Exceptions.h"
#include "FormRoutines.h"
#include "Kunden.h"
#include "SysUtils.h"

TdlgAdressSuche::TdlgAdressSuche(QWidget* owner, const TAdressSucheArt& art)
    : TSuchDialog(owner), ui(new Ui::TdlgAdressSuche), tbAdr(new TTable(this)), dsAdr(new TDataSource(this)), m_art(art)
{
    ui->setupUi(this);
    setWindowTitle(art.Caption);
    ui->pbOk->setText(art.OkCaption);
    tbAdr->setObjectName(QStringLiteral("tbAdr"));
    dsAdr->setObjectName(QStringLiteral("dsAdr"));
    dsAdr->SetDataSet(tbAdr);
    // Each triple ties a radio button and its edit field to an index name. The number row passes
    // an empty name, the name row uses the art's NameIndex, and the search-term row uses
    // "Suchbegriffe".
    SetUpSearch(tbAdr, ui->DBGrid1,
                {{ui->rbNummer, ui->edNummer, QString()},
                 {ui->rbName, ui->edName, art.NameIndex},
                 {ui->rbSuchbegriff, ui->edSuchbegriff, QStringLiteral("Suchbegriffe")}},
                ui->pbSuchen, ui->pbOk, ui->pbCancel, true);
    // The name search starts checked, which matches OpenTable putting the focus on edName.
    ui->rbName->setChecked(true);
    EnableItem();
}

TdlgAdressSuche::~TdlgAdressSuche()
{
    // tbAdr and dsAdr are children of the dialog and are created before the widgets, so the grid
    // is cut from dsAdr here and holds no link to it while the children are destroyed.
    ui->DBGrid1->SetDataSource(nullptr);
    delete ui;
}

void TdlgAdressSuche::OpenTable()
{
    tbAdr->SetDatabaseName(QStringLiteral("dbHotel"));
    tbAdr->SetTableName(m_art.TableName);
    tbAdr->SetIndexName(m_art.StartIndex);
    OpenDialogTables({tbAdr});
    ui->DBGrid1->SetDataSource(dsAdr);
    // Widths are given in digits and turned into pixels by the grid font's width of '0'. For
    // example, 8 digits at 7 px each gives 56 px. Only as many columns as both lists cover are
    // sized, and any others keep the grid's default width.
    QList<TDBGridColumn> columns = m_art.Columns;
    const int digit = ui->DBGrid1->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int i = 0; i < columns.size() && i < m_art.Widths.size(); ++i)
        columns[i].Width = m_art.Widths.at(i) * digit;
    ui->DBGrid1->SetColumns(columns);
    ui->edName->setFocus();
}

namespace {

// Field names arrive as plain literals such as "Hausnr."; this wraps one into a grid column.
TDBGridColumn Col(const char* field)
{
    return TDBGridColumn::Of(QString::fromUtf8(field));
}

} // namespace

// The customer grid opens in "PLZ" order, and its name search uses the "Namen" index.
TdlgKndSuche::TdlgKndSuche(QWidget* owner)
    : TdlgAdressSuche(owner, {QStringLiteral("Kunde suchen"), QStringLiteral("KUNDE.DB"), QStringLiteral("PLZ"),
                              QStringLiteral("Namen"), QStringLiteral("&Ok"),
                              {Col("Nummer"), Col("Name"), Col("Vorname"), Col("Suchbegriff"), Col("Strasse"),
                               Col("Hausnr."), Col("Plz."), Col("Ort")},
                              {8, 18, 14, 14, 18, 8, 7, 16}})
{
}

// The empty StartIndex leaves this grid in key order, and the accept button reads "&Übernehmen"
// instead of "&Ok".
TdlgRAnschrSuche::TdlgRAnschrSuche(QWidget* owner)
    : TdlgAdressSuche(owner, {QStringLiteral("Rechnungsanschrift suchen"), QStringLiteral("RANSCHR.DB"), QString(),
                              QStringLiteral("Namen1"), QStringLiteral("&Übernehmen"),
                              {Col("Nummer"), Col("Name1"), Col("Suchbegriff"), Col("Ort"), Col("Plz."),
                               Col("Strasse")},
                              {8, 26, 14, 16, 7, 20}})
{
}

int SearchKunde(QWidget* Owner)
{
    return RunSearch<TdlgKndSuche>(Owner);
}

int SearchRAnschr(QWidget* Owner)
{
    return RunSearch<TdlgRAnschrSuche>(Owner);
}
