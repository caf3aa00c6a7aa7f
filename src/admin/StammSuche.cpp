#include "StammSuche.h"
#include "ui_StammSuche.h"

#include "DBTables.h"
#include "Exceptions.h"
#include "FormRoutines.h"
#include "SysUtils.h"

#include <QPointer>

TdlgStammSuche::TdlgStammSuche(QWidget* owner, const TStammSucheArt& art)
    : QDialog(owner), ui(new Ui::TdlgStammSuche), tbStamm(new TTable(this)), dsStamm(new TDataSource(this)), m_art(art)
{
    ui->setupUi(this);
    setWindowTitle(art.Caption);
    tbStamm->setObjectName(QStringLiteral("tbStamm"));
    dsStamm->setObjectName(QStringLiteral("dsStamm"));
    dsStamm->SetDataSet(tbStamm);
    ui->rbKategorie->setVisible(art.MitKategorie);
    ui->edKategorie->setVisible(art.MitKategorie);
    ui->DBGrid1->SetReadOnly(true);
    ui->DBGrid1->SetRowSelect(true);
    ui->rbNummer->setChecked(true);
    enableItem();
}

TdlgStammSuche::~TdlgStammSuche()
{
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
        throw;
    } catch (const Exception& e) {
        throw EDatabaseError(Format(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: %s"), {e.Message()}));
    }
    ui->DBGrid1->SetDataSource(dsStamm);
    ui->DBGrid1->SetColumns(m_art.Columns);
}

void TdlgStammSuche::enableItem()
{
    const struct {
        QRadioButton* item;
        QLineEdit* edit;
    } items[] = {{ui->rbNummer, ui->edNummer}, {ui->rbBezeichnung, ui->edBezeichnung}, {ui->rbKategorie, ui->edKategorie}};
    for (const auto& i : items) {
        i.edit->setEnabled(i.item->isChecked());
        if (i.item->isChecked())
            i.edit->setFocus();
    }
}

void TdlgStammSuche::on_rbNummer_toggled(bool checked)
{
    if (checked)
        enableItem();
}

void TdlgStammSuche::on_rbBezeichnung_toggled(bool checked)
{
    if (checked)
        enableItem();
}

void TdlgStammSuche::on_rbKategorie_toggled(bool checked)
{
    if (checked)
        enableItem();
}

void TdlgStammSuche::on_pbSuchen_clicked()
{
    if (ui->rbNummer->isChecked()) {
        const int nummer = StrToInt(ui->edNummer->text());
        tbStamm->SetIndexName(QString());
        tbStamm->FindKey({nummer});  // a missing number leaves the row where it was
    } else if (ui->rbBezeichnung->isChecked()) {
        tbStamm->SetIndexName(QStringLiteral("Bezeichnungen"));
        tbStamm->FindNearest({ui->edBezeichnung->text()});
    } else {
        tbStamm->SetIndexName(QStringLiteral("Typen"));
        tbStamm->FindNearest({ui->edKategorie->text()});
    }
}

void TdlgStammSuche::on_pbOk_clicked()
{
    Result = tbStamm->RecordCount() == 0 ? -1 : tbStamm->FieldByName(QStringLiteral("Nummer"))->AsInteger();
    accept();
}

void TdlgStammSuche::on_DBGrid1_dblClick()
{
    on_pbOk_clicked();
}

namespace {

TDBGridColumn Kategorie()
{
    return TDBGridColumn::Of(QStringLiteral("Typ"), QStringLiteral("Kategorie"));
}

TDBGridColumn Col(const char* field)
{
    return TDBGridColumn::Of(QString::fromUtf8(field));
}

template <class T>
int RunSearch(QWidget* owner)
{
    int result = -1;
    ShowModalForm(owner, [&result](QWidget* parent) -> QDialog* {
        auto* dialog = new T(parent);
        try {
            dialog->OpenTable();
        } catch (...) {
            delete dialog;
            throw;
        }
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, &result] { result = dialog->Result; });
        return dialog;
    });
    return result;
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
