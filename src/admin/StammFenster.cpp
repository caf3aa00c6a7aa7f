/*
 * The five concrete master-data windows, each on its own table. Each constructor sets the object
 * name and the primary index name, attaches its table hooks, adds persistent fields and display
 * values, and sets the grid columns. Only then does it call FormCreate, which reads
 * PrimaryIndexName into the index choice. RunEditor and RunSearch hand the base window's insert,
 * edit and search actions to the matching editor and search routines. The room window chains its
 * own after-post and after-delete handlers onto the base's counting handlers.
 */
#include "StammFenster.h"
#include "ui_Stammdat.h"

#include "DBGrid.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "EditKnd.h"
#include "EditRAnschr.h"
#include "EditStdLeist.h"
#include "EditZimmer.h"
#include "EditZusLeist.h"
#include "KndSuche.h"
#include "StammSuche.h"

namespace {

TDBGridColumn Col(const char* field, const char* title = nullptr)
{
    // A missing title is passed on as an empty string.
    return TDBGridColumn::Of(QString::fromUtf8(field), title ? QString::fromUtf8(title) : QString());
}

QList<TDBGridColumn> Cols(std::initializer_list<const char*> fields)
{
    QList<TDBGridColumn> out;
    // Each column carries only its field name.
    for (const char* f : fields)
        out << Col(f);
    return out;
}

void SetDisplayValues(TTable* table, std::initializer_list<const char*> fields, const QString& values)
{
    for (const char* f : fields)
        table->FieldByName(QString::fromUtf8(f))->SetDisplayValues(values);
}

// Every field of the table as a persistent field, and the billing interval's
// description looked up in "AbrArt.DB" as the field "Abrechnungsart" shows it.
void AddFieldsWithAbrArt(TTable* table)
{
    // All fields of the table definition are made persistent before the lookup is added, so the
    // lookup field joins the full set instead of standing alone.
    const TableDef def = table->Database()->GetTableDef(table->TableName());
    for (const FieldDef& f : def.fields)
        table->AddField(f.name);
    // The lookup matches this table's "Abrechnungsart" with the "Nummer" of tbAbrArt and shows its
    // "Bezeichnung" as a string of up to 30 characters.
    table->AddLookupField(QStringLiteral("AbrArtText"), TFieldType::ftString, 30, DM->tbAbrArt,
                          QStringLiteral("Abrechnungsart"), QStringLiteral("Nummer"), QStringLiteral("Bezeichnung"));
}

TDBGridColumn AbrArtColumn()
{
    // The column shows the looked-up text under the stored field's own title.
    return Col("AbrArtText", "Abrechnungsart");
}

} // namespace

// ---------------------------------------------------------------- customers and invoice addresses

TfrmAnschriften::TfrmAnschriften(QWidget* parent, const QString& caption, const QString& tableName)
    : TfrmStammdat(parent, caption, tableName)
{
    // The first entry of the index choice shows this name and maps to the table's primary index.
    PrimaryIndexName = QStringLiteral("Nummern");
    // Plain assignment is enough here: the base sets only AfterOpen, AfterPost, AfterDelete and
    // AfterRefresh, so no base handler is replaced.
    tbStamm->BeforePost = [this](TDataSet* ds) { tbStammBeforePost(ds); };
    tbStamm->OnNewRecord = [this](TDataSet* ds) { tbStammNewRecord(ds); };
}

void TfrmAnschriften::tbStammBeforePost(TDataSet* dataSet)
{
    DM->SetTableNum(dataSet);
}

void TfrmAnschriften::tbStammNewRecord(TDataSet* dataSet)
{
    StammNewRecordDefaults(dataSet);
}

TfrmKunden::TfrmKunden(QWidget* parent)
    : TfrmAnschriften(parent, QStringLiteral("Kundenstamm"), QStringLiteral("KUNDE.DB"))
{
    setObjectName(QStringLiteral("frmKunden"));
    // The columns are set before FormCreate, which sets the grid's alternate row colour.
    ui->DBGrid1->SetColumns(Cols({"Nummer", "Name", "Vorname", "Suchbegriff", "Plz.", "Ort", "Strasse", "Hausnr.", "Land",
                                  "Anrede", "Tel. privat", "Tel. geschäftl.", "Fax", "EMail", "Geb.-Datum", "Pass-Nr.",
                                  "Kreditkarten-Nr.", "Kreditkarten-Firma", "Buchungsanzahl", "Letzte Buchung", "Rabatt",
                                  "Skonto-Tage", "Skonto-Satz", "Netto-Tage", "Serienbrief", "Bemerkung"}));
    // FormCreate comes last, after PrimaryIndexName is set, because it fills the index choice from
    // that name.
    FormCreate();
}

bool TfrmKunden::RunEditor(QWidget* owner)
{
    return EditKunde(owner, tbStamm);
}

int TfrmKunden::RunSearch(QWidget* owner)
{
    return SearchKunde(owner);
}

TfrmRAnschr::TfrmRAnschr(QWidget* parent)
    : TfrmAnschriften(parent, QStringLiteral("Rechungsanschriften"), QStringLiteral("RANSCHR.DB"))
{
    setObjectName(QStringLiteral("frmRAnschr"));
    QList<TDBGridColumn> columns = Cols({"Nummer", "Name1", "Name2", "Suchbegriff", "Strasse", "Hausnr.", "Plz.", "Ort",
                                         "Land", "Anrede", "Tel. privat", "Tel. geschäftl.", "Fax", "Kreditkarten-Nr.",
                                         "Kreditkarten-Firma", "Rabatt", "Skonto-Tage", "Skonto-Satz", "Netto-Tage"});
    // Only the invoice-address grid shows the number column's title in bold.
    columns[0].TitleBold = true;
    ui->DBGrid1->SetColumns(columns);
    FormCreate();
}

bool TfrmRAnschr::RunEditor(QWidget* owner)
{
    return EditRAnschr(owner, tbStamm, nullptr);
}

int TfrmRAnschr::RunSearch(QWidget* owner)
{
    return SearchRAnschr(owner);
}

// ---------------------------------------------------------------- rooms

TfrmZimmer::TfrmZimmer(QWidget* parent)
    : TfrmStammdat(parent, QStringLiteral("Zimmerstamm"), QStringLiteral("ZIMMER.DB"))
{
    setObjectName(QStringLiteral("frmZimmer"));
    PrimaryIndexName = QStringLiteral("Nummer");
    // after the base's handlers, which count the rows
    tbStamm->AfterPost = [this, counted = tbStamm->AfterPost](TDataSet* ds) {
        counted(ds);
        tbStammAfterPost(ds);
    };
    // Deletes are chained the same way, so the record count still follows them.
    tbStamm->AfterDelete = [this, counted = tbStamm->AfterDelete](TDataSet* ds) {
        counted(ds);
        tbStammAfterDelete(ds);
    };
    // The lookup field must exist before the grid columns name "AbrArtText".
    AddFieldsWithAbrArt(tbStamm);
    SetDisplayValues(tbStamm, {"Aktiv", "QVAktiv"}, QStringLiteral("Ja;Nein"));

    TDBGridColumn ausstattung = Col("Ausstattung");
    ausstattung.Font = QFont(QStringLiteral("Courier New"));
    // The typewriter hint lets Qt choose another monospace font when Courier New is missing.
    ausstattung.Font.setStyleHint(QFont::TypeWriter);
    ausstattung.Font.setBold(true);
    ausstattung.UseFont = true;
    // The RGB value (0x80, 0x00, 0x80) gives the equipment column a dark purple text colour.
    ausstattung.FontColor = QColor(0x80, 0x00, 0x80);
    ui->DBGrid1->SetColumns({Col("Nummer"), Col("Bezeichnung"), Col("Typ", "Kategorie"), Col("Etage"), Col("Personen"),
                             ausstattung, Col("Normalpreis"), Col("Saisonpreis"), Col("Normalpreis p.P."),
                             Col("Saisonpreis p.P."), Col("Kosten pro Tag", "Kosten"), Col("Aktiv"), AbrArtColumn(),
                             Col("QVAktiv", "Internet")});
    FormCreate();
    // The internet column exists in every room grid but is only visible when the online-booking
    // module is enabled.
    ui->DBGrid1->SetColumnVisible(QStringLiteral("QVAktiv"), DM->QuorvelEnabled);
}

void TfrmZimmer::tbStammAfterPost(TDataSet*)
{
    // Every post or delete of a room sets QVZimmer in all rows of QVStatus, because the statement
    // has no where clause; nothing happens while the module is off.
    if (DM->QuorvelEnabled)
        DM->DB->ExecSQL(QStringLiteral("update QVStatus set QVZimmer=True"));
}

void TfrmZimmer::tbStammAfterDelete(TDataSet* dataSet)
{
    // A deleted room is reported exactly like a posted one.
    tbStammAfterPost(dataSet);
}

bool TfrmZimmer::RunEditor(QWidget* owner)
{
    return EditZimmer(owner, tbStamm);
}

int TfrmZimmer::RunSearch(QWidget* owner)
{
    return SearchZimmer(owner);
}

// ---------------------------------------------------------------- standard services

TfrmStdLeist::TfrmStdLeist(QWidget* parent)
    : TfrmStammdat(parent, QStringLiteral("Standardleistungen"), QStringLiteral("Stdleist.DB"))
{
    setObjectName(QStringLiteral("frmStdLeist"));
    PrimaryIndexName = QStringLiteral("Nummer");
    AddFieldsWithAbrArt(tbStamm);
    // "Zusammenfassen" gets a values string with an empty second part, unlike the "Ja;Nein"
    // fields.
    SetDisplayValues(tbStamm, {"Zusammenfassen"}, QStringLiteral("Ja;"));
    SetDisplayValues(tbStamm, {"Rabattfähig", "Automatisch buchen", "Pro Person"}, QStringLiteral("Ja;Nein"));
    ui->DBGrid1->SetColumns({Col("Nummer"), Col("Bezeichnung"), Col("Zusammenfassen"), Col("Rabattfähig"),
                             Col("Normalpreis"), Col("Saisonpreis"), Col("Kosten pro Leistung", "Kosten"), AbrArtColumn(),
                             Col("Automatisch buchen", "Autom. buchen"), Col("Pro Person", "pro Person"),
                             Col("Bemerkung")});
    FormCreate();
}

bool TfrmStdLeist::RunEditor(QWidget* owner)
{
    return EditStdLeist(owner, tbStamm);
}

int TfrmStdLeist::RunSearch(QWidget* owner)
{
    return SearchStdLeist(owner);
}

// ---------------------------------------------------------------- additional services

TfrmZusLeist::TfrmZusLeist(QWidget* parent)
    : TfrmStammdat(parent, QStringLiteral("Zusatzleistungen"), QStringLiteral("Zusleist.db"))
{
    setObjectName(QStringLiteral("frmZusLeist"));
    PrimaryIndexName = QStringLiteral("Nummer");
    AddFieldsWithAbrArt(tbStamm);
    SetDisplayValues(tbStamm, {"Zusammenfassen"}, QStringLiteral("Ja;"));
    // Unlike the standard services, only "Rabattfähig" gets display values here.
    SetDisplayValues(tbStamm, {"Rabattfähig"}, QStringLiteral("Ja;Nein"));
    ui->DBGrid1->SetColumns({Col("Nummer"), Col("Typ", "Kateg."), Col("Bezeichnung"), Col("Zusammenfassen"),
                             Col("Rabattfähig"), Col("Normalpreis"), Col("Saisonpreis"), Col("Kosten pro Leistung", "Kosten"),
                             AbrArtColumn(), Col("Bemerkung")});
    FormCreate();
}

bool TfrmZusLeist::RunEditor(QWidget* owner)
{
    return EditZusLeist(owner, tbStamm);
}

int TfrmZusLeist::RunSearch(QWidget* owner)
{
    return SearchZusLeist(owner);
}
