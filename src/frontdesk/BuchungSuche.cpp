/*
 * A modal search over the booking table: a read-only grid shows each booking with its customer's
 * name and first name, looked up in DM->tbKunde through "Knd-Nr.", and a record filter narrows the
 * rows to one booking state. The tables are opened and the grid attached only in showEvent, and
 * the destructor detaches the grid again. The radio buttons choose whether suchen looks up a
 * booking number or a customer number. OK or a double-click copies the current row into BuchNr and
 * KndNr, which SearchBuchung hands back to its caller.
 */
#include "BuchungSuche.h"
#include "ui_BuchungSuche.h"

#include "DBGrid.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "DialogButtons.h"
#include "Dialogs.h"
#include "FormRoutines.h"
#include "KndSuche.h"
#include "SysUtils.h"

#include <QButtonGroup>

TdlgBuchungSuche::TdlgBuchungSuche(QWidget* owner)
    : QDialog(owner), tbBuchung(new TTable(this)), dsBuchung(new TDataSource(this)), ui(new Ui::TdlgBuchungSuche)
{
    ui->setupUi(this);
    tbBuchung->setObjectName(QStringLiteral("tbBuchung"));
    tbBuchung->SetDatabaseName(QStringLiteral("dbHotel"));
    tbBuchung->SetTableName(QStringLiteral("BUCHUNG.DB"));
    tbBuchung->SetIndexFieldNames(QStringLiteral("Nummer"));
    // Both lookups match this table's "Knd-Nr." with "Nummer" in DM->tbKunde; the first takes the
    // customer's "Name" and the second takes "Vorname".
    tbBuchung->AddLookupField(QStringLiteral("Kundenname"), TFieldType::ftString, 50, DM->tbKunde,
                              QStringLiteral("Knd-Nr."), QStringLiteral("Nummer"), QStringLiteral("Name"));
    tbBuchung->AddLookupField(QStringLiteral("Kundenvorname"), TFieldType::ftString, 50, DM->tbKunde,
                              QStringLiteral("Knd-Nr."), QStringLiteral("Nummer"), QStringLiteral("Vorname"));
    tbBuchung->AfterOpen = [](TDataSet* ds) {
        ds->FieldByName(QStringLiteral("Abgereist"))->SetDisplayLabel(QStringLiteral("Vollst.abgereist"));
        for (const char* name : {"Angetreten", "Abgereist", "Abgerechnet"})
            ds->FieldByName(QString::fromUtf8(name))->SetDisplayValues(QStringLiteral("Ja;Nein"));
    };
    // m_filterArt is the id of the clicked button in the "beachten" group. Id 0 (rbVollstaendig)
    // and any unknown id fall to the default and accept every row.
    tbBuchung->OnFilterRecord = [this](TDataSet* ds, bool& accept) {
        auto gesetzt = [ds](const char* name) { return ds->FieldByName(QString::fromUtf8(name))->AsBoolean(); };
        switch (m_filterArt) {
        case 1: accept = !gesetzt("Angetreten"); break;
        case 2: accept = gesetzt("Angetreten"); break;
        case 3: accept = gesetzt("Abgereist"); break;
        case 4: accept = !gesetzt("Abgerechnet"); break;
        default: accept = true;
        }
    };
    dsBuchung->SetDataSet(tbBuchung);

    auto* suche = new QButtonGroup(this);
    suche->addButton(ui->rbBuchNr, 0);
    suche->addButton(ui->rbKndNr, 1);
    // The id is ignored: sucheNachChanged reads the checked button itself.
    connect(suche, &QButtonGroup::idClicked, this, [this](int) { sucheNachChanged(); });
    auto* beachten = new QButtonGroup(this);
    const QList<QRadioButton*> filter = {ui->rbVollstaendig, ui->rbReserviert, ui->rbAngetreten, ui->rbAbgereist,
                                         ui->rbNichtAbgerechnet};
    for (int i = 0; i < filter.size(); ++i)
        beachten->addButton(filter[i], i);
    // The button id is passed on unchanged, so the order of the filter list below must match the
    // cases of OnFilterRecord.
    connect(beachten, &QButtonGroup::idClicked, this, &TdlgBuchungSuche::SetFilterArt);
    ui->edBuchNr->setMaxLength(8);
    ui->edKndNr->setMaxLength(40);

    connect(ui->pbKundeSuchen, &QPushButton::clicked, this, [this] {
        const int nr = SearchKunde(this);
        ui->edKndNr->setText(nr < 0 ? QString() : QString::number(nr));
    });
    connect(ui->pbSuchen, &QPushButton::clicked, this, &TdlgBuchungSuche::suchen);
    connect(ui->pbOk, &QPushButton::clicked, this, [this] {
        uebernehmen();
        accept();
    });
    connect(ui->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->DBGrid1, &TDBGrid::dblClick, this, [this] {
        uebernehmen();
        accept();
    });
    ui->DBGrid1->SetReadOnly(true);
    ui->DBGrid1->SetRowSelect(true);
    SetDialogButtons(this, ui->pbOk, ui->pbCancel);
    SearchOnEnter({ui->edBuchNr, ui->edKndNr}, ui->pbSuchen);
    FitFormToButton(this, ui->pbCancel, 8, 8);
}

TdlgBuchungSuche::~TdlgBuchungSuche()
{
    // This detaches the grid while both it and dsBuchung still exist.
    ui->DBGrid1->SetDataSource(nullptr);
    delete ui;
}

void TdlgBuchungSuche::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QString error;
    if (!OpenAllTables(this, error)) {
        HandleApplicationException(
            EDatabaseError(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: %1").arg(error)));
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection); // exec has not started its loop yet
        return;
    }
    // The filter is switched on here once the table is open, so a filter kind chosen before this
    // takes effect now.
    tbBuchung->SetFiltered(true);
    ui->DBGrid1->SetDataSource(dsBuchung);
    QList<TDBGridColumn> columns;
    for (const char* name : {"Nummer", "Knd-Nr.", "Kundenname", "Kundenvorname", "Angetreten", "Abgereist",
                             "Abgerechnet", "Reserv.-Datum", "Abrech.-Datum", "Anzahlung", "Bemerkung"})
        columns << TDBGridColumn::Of(QString::fromUtf8(name));
    // Index 1 is "Knd-Nr.", the second name in the list above.
    columns[1].Title = QStringLiteral("Kunden-Nr.");
    ui->DBGrid1->SetColumns(columns);
    // idClicked only fires on a user click, not on setChecked, so the edit states are set by the
    // explicit call that follows.
    ui->rbBuchNr->setChecked(true);
    sucheNachChanged();
}

// Only one of the two edits is enabled at a time, and that edit gets the focus. The customer
// picker belongs to the customer-number search.
void TdlgBuchungSuche::sucheNachChanged()
{
    const bool nachBuchung = ui->rbBuchNr->isChecked();
    ui->edBuchNr->setEnabled(nachBuchung);
    ui->edKndNr->setEnabled(!nachBuchung);
    ui->pbKundeSuchen->setEnabled(!nachBuchung);
    (nachBuchung ? ui->edBuchNr : ui->edKndNr)->setFocus();
}

void TdlgBuchungSuche::SetFilterArt(int index)
{
    m_filterArt = index;
    if (!tbBuchung->Active())
        return;
    // switching the filter on again re-reads and goes back to the first booking
    tbBuchung->SetFiltered(false);
    tbBuchung->SetFiltered(true);
}

void TdlgBuchungSuche::suchen()
{
    try {
        // An exception from the number conversion or from the key lookup is reported here and does
        // not leave the dialog.
        if (ui->rbBuchNr->isChecked()) {
            const int nr = StrToInt(ui->edBuchNr->text());
            // FindKey searches the current index, so each branch sets its index first. A customer
            // search leaves the "Knd-Nr." index in place until the next booking-number search.
            tbBuchung->SetIndexFieldNames(QStringLiteral("Nummer"));
            tbBuchung->FindKey({nr});
        } else {
            const int nr = StrToInt(ui->edKndNr->text());
            tbBuchung->SetIndexName(QStringLiteral("Knd-Nr."));
            tbBuchung->FindKey({nr});
        }
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
}

void TdlgBuchungSuche::uebernehmen()
{
    // An inactive or empty table (everything filtered out) gives -1 and 0, which SearchBuchung
    // treats as nothing chosen.
    if (tbBuchung->Active() && !tbBuchung->IsEmpty()) {
        BuchNr = tbBuchung->FieldByName(QStringLiteral("Nummer"))->AsInteger();
        KndNr = tbBuchung->FieldByName(QStringLiteral("Knd-Nr."))->AsInteger();
    } else {
        BuchNr = -1;
        KndNr = 0;
    }
}

int SearchBuchung(QWidget* owner, int& kndNr)
{
    TdlgBuchungSuche dialog(owner);
    // kndNr is set to 0 before the dialog runs, so a cancel or an OK with no booking leaves it 0.
    kndNr = 0;
    if (dialog.exec() != QDialog::Accepted || dialog.BuchNr < 0)
        return -1;
    kndNr = dialog.KndNr;
    return dialog.BuchNr;
}
