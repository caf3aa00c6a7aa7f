#include "KndSuche.h"
#include "ui_KndSuche.h"

#include "DBTables.h"
#include "DialogButtons.h"
#include "Exceptions.h"
#include "FormRoutines.h"
#include "Kunden.h"
#include "SysUtils.h"

TdlgAdressSuche::TdlgAdressSuche(QWidget* owner, const TAdressSucheArt& art)
    : QDialog(owner), ui(new Ui::TdlgAdressSuche), tbAdr(new TTable(this)), dsAdr(new TDataSource(this)), m_art(art)
{
    ui->setupUi(this);
    setWindowTitle(art.Caption);
    ui->pbOk->setText(art.OkCaption);
    SetDialogButtons(this, nullptr, ui->pbCancel);
    tbAdr->setObjectName(QStringLiteral("tbAdr"));
    dsAdr->setObjectName(QStringLiteral("dsAdr"));
    dsAdr->SetDataSet(tbAdr);
    ui->DBGrid1->SetReadOnly(true);
    ui->DBGrid1->SetRowSelect(true);
    ui->rbName->setChecked(true);
    enableItem();
}

TdlgAdressSuche::~TdlgAdressSuche()
{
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
    QList<TDBGridColumn> columns = m_art.Columns;
    const int digit = ui->DBGrid1->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (int i = 0; i < columns.size() && i < m_art.Widths.size(); ++i)
        columns[i].Width = m_art.Widths.at(i) * digit;
    ui->DBGrid1->SetColumns(columns);
    ui->edName->setFocus();
}

void TdlgAdressSuche::enableItem()
{
    const struct {
        QRadioButton* item;
        QLineEdit* edit;
    } items[] = {{ui->rbNummer, ui->edNummer}, {ui->rbName, ui->edName}, {ui->rbSuchbegriff, ui->edSuchbegriff}};
    for (const auto& i : items) {
        i.edit->setEnabled(i.item->isChecked());
        if (i.item->isChecked())
            i.edit->setFocus();
    }
}

void TdlgAdressSuche::on_rbNummer_toggled(bool checked)
{
    if (checked)
        enableItem();
}

void TdlgAdressSuche::on_rbName_toggled(bool checked)
{
    if (checked)
        enableItem();
}

void TdlgAdressSuche::on_rbSuchbegriff_toggled(bool checked)
{
    if (checked)
        enableItem();
}

void TdlgAdressSuche::on_pbSuchen_clicked()
{
    if (ui->rbNummer->isChecked()) {
        const int nummer = StrToInt(ui->edNummer->text());
        tbAdr->SetIndexName(QString());
        tbAdr->FindKey({nummer});  // a missing number leaves the row where it was
    } else if (ui->rbName->isChecked()) {
        tbAdr->SetIndexName(m_art.NameIndex);
        tbAdr->FindNearest({ui->edName->text()});
    } else {
        tbAdr->SetIndexName(QStringLiteral("Suchbegriffe"));
        tbAdr->FindNearest({ui->edSuchbegriff->text()});
    }
    ui->DBGrid1->setFocus();
}

void TdlgAdressSuche::on_pbOk_clicked()
{
    Result = tbAdr->RecordCount() == 0 ? -1 : tbAdr->FieldByName(QStringLiteral("Nummer"))->AsInteger();
    accept();
}

void TdlgAdressSuche::on_DBGrid1_dblClick()
{
    on_pbOk_clicked();
}

namespace {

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

TdlgKndSuche::TdlgKndSuche(QWidget* owner)
    : TdlgAdressSuche(owner, {QStringLiteral("Kunde suchen"), QStringLiteral("KUNDE.DB"), QStringLiteral("PLZ"),
                              QStringLiteral("Namen"), QStringLiteral("&Ok"),
                              {Col("Nummer"), Col("Name"), Col("Vorname"), Col("Suchbegriff"), Col("Strasse"),
                               Col("Hausnr."), Col("Plz."), Col("Ort")},
                              {8, 18, 14, 14, 18, 8, 7, 16}})
{
}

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
