/*
 * A dialog that shows the booking module's current booking and lets the user pick one of four
 * invoice kinds. For room and guest invoices it also shows that booking's occupancies or guests.
 * The radio buttons drive kindChanged, which sets the info text and what is visible. OK stores the
 * kind in FRechArt unless the booking is already settled. The booking data stays in the booking
 * module: the search only moves tbBuchung, and the fields and grids follow its data sources.
 */
#include "NewRechnungDlg.h"
#include "ui_NewRechnungDlg.h"

#include "DBTables.h"
#include "DMBuchungen.h"
#include "DMRechnung.h"
#include "Dialogs.h"

namespace {

// Indexed by kind(): 0 to 3 in the order of the radio buttons, so this order must match kind().
const char* const kInfo[] = {
    "Abrechnung aller Zimmer und sämtlicher Leistungen dieser Buchung",
    "Abrechnung des ausgewählten Zimmers und der darauf gebuchten Leistungen",
    "Abrechnung der auf einen bestimmten Gast gebuchten Leistungen",
    "Einzelabrechnung von gebuchten Leistungen",
};

} // namespace

void ShowBelegungen(TDBGrid* grid)
{
    grid->SetDataSource(DMBuchung->dsBelegung);
    grid->SetReadOnly(true);
    grid->SetRowSelect(true);
    grid->SetColumns({TDBGridColumn::Of(QStringLiteral("Zimmer-Nr."), QStringLiteral("Zimmer")),
                      TDBGridColumn::Of(QStringLiteral("Belegt von")), TDBGridColumn::Of(QStringLiteral("Belegt bis")),
                      TDBGridColumn::Of(QStringLiteral("Checked_In")), TDBGridColumn::Of(QStringLiteral("Checked_Out"))});
}

bool FindBuchung(TTable* buchung, int nummer)
{
    const QString savedIndex = buchung->IndexName();
    const QString savedFields = buchung->IndexFieldNames();
    // An empty index name makes FindKey search by the primary key.
    buchung->SetIndexName(QString());
    const bool found = buchung->FindKey({nummer});
    // An order set by field names wins over a named index when the order is restored.
    if (!savedFields.isEmpty())
        buchung->SetIndexFieldNames(savedFields);
    else
        buchung->SetIndexName(savedIndex);
    return found;
}

TdlgNewRechnung::TdlgNewRechnung(QWidget* owner) : QDialog(owner), ui(new Ui::TdlgNewRechnung)
{
    ui->setupUi(this);
    ui->dtBuchNr->SetDataSource(DMBuchung->dsBuchung);
    ui->dtBuchNr->SetDataField(QStringLiteral("Nummer"));
    ui->dtKndNr->SetDataSource(DMBuchung->dsBuchung);
    ui->dtKndNr->SetDataField(QStringLiteral("Knd-Nr."));
    ui->dtKundenname->SetDataSource(DMBuchung->dsBuchung);
    ui->dtKundenname->SetDataField(QStringLiteral("Kundenname"));
    ShowBelegungen(ui->grdZimmer);
    ui->grdGaeste->SetDataSource(DMBuchung->dsWohnt);
    ui->grdGaeste->SetReadOnly(true);
    ui->grdGaeste->SetRowSelect(true);
    ui->grdGaeste->SetColumns({TDBGridColumn::Of(QStringLiteral("Name")), TDBGridColumn::Of(QStringLiteral("Vorname")),
                               TDBGridColumn::Of(QStringLiteral("Anreisedatum")),
                               TDBGridColumn::Of(QStringLiteral("Abreisedatum"))});
    for (QRadioButton* rb : {ui->rbEndabrechnung, ui->rbZimmerabrechnung, ui->rbGastabrechnung, ui->rbEinzelabrechnung})
        connect(rb, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                kindChanged();
        });
    // Neither button becomes the default on focus, so Enter does not search or cancel while one of
    // them has focus.
    ui->pbSuchen->setAutoDefault(false);
    ui->pbAbbrechen->setAutoDefault(false);
    // Sets the view for the kind checked at start, or for kind 0 when none is checked.
    kindChanged();
}

TdlgNewRechnung::~TdlgNewRechnung() = default;

void TdlgNewRechnung::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Checked at each show, so SearchBuchung can be set after construction.
    ui->pbSuchen->setVisible(static_cast<bool>(SearchBuchung));
}

int TdlgNewRechnung::kind() const
{
    if (ui->rbZimmerabrechnung->isChecked())
        return 1;
    if (ui->rbGastabrechnung->isChecked())
        return 2;
    if (ui->rbEinzelabrechnung->isChecked())
        return 3;
    return 0;
}

void TdlgNewRechnung::kindChanged()
{
    const int k = kind();
    ui->lbInfo->setText(QString::fromUtf8(kInfo[k]));
    // The room grid and the selection box are shown for kinds 1 and 2, the guest grid only for
    // kind 2.
    ui->grdZimmer->setVisible(k == 1 || k == 2);
    ui->grdGaeste->setVisible(k == 2);
    ui->gbAuswahl->setVisible(k == 1 || k == 2);
}

void TdlgNewRechnung::on_pbSuchen_clicked()
{
    const int nummer = SearchBuchung ? SearchBuchung(this) : -1;
    if (nummer == -1)
        return;
    // The data fields follow tbBuchung through dsBuchung, so they show whatever booking the table
    // is positioned on afterwards.
    FindBuchung(DMBuchung->tbBuchung, nummer);
}

void TdlgNewRechnung::on_pbOK_clicked()
{
    // A settled booking cannot be invoiced again: the error is shown and the dialog stays open.
    if (DMBuchung->tbBuchung->FieldByName(QStringLiteral("Abgerechnet"))->AsBoolean()) {
        MessageDlg(SBuchungAbgerechnet, mtError, mbCancel);
        return;
    }
    FRechArt = kind();
    accept();
}

void TdlgNewRechnung::on_pbAbbrechen_clicked() { reject(); }
