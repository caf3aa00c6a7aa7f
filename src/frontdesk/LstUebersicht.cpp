/*
 * A dialog listing a booking's rooms and, for the selected room, its booked standard and
 * additional services. The two service tables from newLst are details of DMBuchung's occupancy
 * source on booking, customer and room number, so moving in the room grid changes both lists.
 * Booking and cancelling need right 306 of the current user. Booking opens ShowLeistBuchung on the
 * current occupancy, and cancelling deletes the current unbilled row. ShowLstUebersicht imports
 * telephone charges before the dialog opens.
 */
#include "LstUebersicht.h"
#include "ui_LstUebersicht.h"

#include "DBGrid.h"
#include "DBTables.h"
#include "DMBuchungen.h"
#include "Datenbank.h"
#include "DialogButtons.h"
#include "Dialogs.h"
#include "FormRoutines.h"
#include "LeistBuchung.h"
#include "CheckInOut.h"
#include "TelGebLink.h"
#include "UserVerw.h"

#include <QPushButton>

#include <memory>

namespace {

const QString kRecht = QStringLiteral("306");

TTable* newLst(QObject* owner, const char* component, const char* tableName)
{
    auto* t = new TTable(owner);
    t->setObjectName(QString::fromLatin1(component));
    t->SetDatabaseName(QStringLiteral("dbHotel"));
    t->SetTableName(QString::fromUtf8(tableName));
    // The index fields match the master fields, so each table shows only the current occupancy's
    // rows.
    t->SetIndexFieldNames(QStringLiteral("Buch-Nr.;Knd-Nr.;Zimmer-Nr."));
    t->SetMasterSource(DMBuchung->dsBelegung);
    t->SetMasterFields(QStringLiteral("Buch-Nr.;Knd-Nr.;Zimmer-Nr."));
    // Guest surname and first name are looked up in tbWohnt by person number.
    for (const char* name : {"Name", "Vorname"})
        t->AddLookupField(name == QLatin1String("Name") ? QStringLiteral("Gastname") : QStringLiteral("Gastvorname"),
                          TFieldType::ftString, 50, DMBuchung->tbWohnt, QStringLiteral("Person-Nr."),
                          QStringLiteral("Person-Nr."), QString::fromLatin1(name));
    // The fields exist only once the table is open, so their formats are set on every open.
    t->AfterOpen = [](TDataSet* ds) {
        for (const char* name : {"Datum/Zeit", "Abgerechnet am"})
            ds->FieldByName(QString::fromUtf8(name))->SetDisplayFormat(QStringLiteral("ddddd  t"));
        ds->FieldByName(QStringLiteral("Abgerechnet"))->SetDisplayValues(QStringLiteral("Ja;Nein"));
    };
    return t;
}

QList<TDBGridColumn> lstColumns()
{
    QList<TDBGridColumn> columns;
    for (const char* name : {"Datum/Zeit", "Bezeichnung", "Anzahl", "Gastname", "Summe", "Abgerechnet", "Abgerechnet am",
                             "Gastvorname"}) {
        TDBGridColumn c = TDBGridColumn::Of(QString::fromUtf8(name));
        // A shorter title for the billed flag, and a right-aligned title for the sum.
        if (c.FieldName == QLatin1String("Abgerechnet"))
            c.Title = QStringLiteral("Abgerech.");
        if (c.FieldName == QLatin1String("Summe"))
            c.TitleAlignment = Qt::AlignRight | Qt::AlignVCenter;
        columns << c;
    }
    return columns;
}

} // namespace

TdlgLstUebersicht::TdlgLstUebersicht(QWidget* owner)
    : QDialog(owner), tbLstStd(newLst(this, "tbLstStd", "LstStd.DB")), dsLstStd(new TDataSource(this)),
      tbLstZus(newLst(this, "tbLstZus", "LstZus.DB")), dsLstZus(new TDataSource(this)), ui(new Ui::TdlgLstUebersicht)
{
    ui->setupUi(this);
    SetDialogButtons(this, nullptr, ui->pbSchliessen);
    dsLstStd->SetDataSet(tbLstStd);
    dsLstZus->SetDataSet(tbLstZus);
    for (TDBGrid* grid : {ui->grdZimmer, ui->grdStd, ui->grdZus}) {
        grid->SetReadOnly(true);
        grid->SetRowSelect(true);
    }
    for (QPushButton* b : {ui->pbBuchenStd, ui->pbStornoStd, ui->pbBuchenZus, ui->pbStornoZus}) {
        // The buttons stay disabled until showEvent has checked the right.
        b->setProperty("Tag", 306);
        b->setEnabled(false);
    }
    connect(ui->pbBuchenStd, &QPushButton::clicked, this, [this] { buchen(); });
    connect(ui->pbBuchenZus, &QPushButton::clicked, this, [this] { buchen(); });
    connect(ui->pbStornoStd, &QPushButton::clicked, this, [this] { stornieren(true); });
    connect(ui->pbStornoZus, &QPushButton::clicked, this, [this] { stornieren(false); });
    connect(ui->pbSchliessen, &QPushButton::clicked, this, &QDialog::reject);
    for (TDataSource* ds : {dsLstStd, dsLstZus})
        connect(ds, &TDataSource::dataChanged, this, [this](TField* f) {
            // Only a move to another row, not a field change, updates the cancel buttons.
            if (!f)
                updateStorno();
        });
    ui->pcLeistungen->setCurrentIndex(0);
    FitFormToButton(this, ui->pbSchliessen, 8, 8);
}

TdlgLstUebersicht::~TdlgLstUebersicht()
{
    for (TDBGrid* grid : {ui->grdZimmer, ui->grdStd, ui->grdZus})
        grid->SetDataSource(nullptr);
    delete ui;
}

bool TdlgLstUebersicht::darf() const
{
    // Without DM, without a user administration or without a current user there is no right.
    const TUser* user = DM && DM->UserVerwaltung ? DM->UserVerwaltung->CurrentUser : nullptr;
    return user && user->HasRight(kRecht);
}

void TdlgLstUebersicht::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The booking dialog opens the list on its own booking, which it holds in edit: that edit
    // and its lock stay. The rooms are read anew, each with its state as stored.
    TTable* buchung = DMBuchung->tbBuchung;
    // Located only when the booking is not already the current one. An empty table is located too.
    if (buchung->IsEmpty() || buchung->FieldByName(QStringLiteral("Nummer"))->AsInteger() != BuchNr ||
        buchung->FieldByName(QStringLiteral("Knd-Nr."))->AsInteger() != KndNr)
        buchung->Locate(QStringLiteral("Nummer;Knd-Nr."), QVariantList{BuchNr, KndNr});
    // Refreshed only in browse state; an occupancy in edit or insert is left as it is.
    if (DMBuchung->tbBelegung->State() == dsBrowse)
        DMBuchung->tbBelegung->Refresh();
    // Moving the master row makes both service lists follow this room.
    DMBuchung->tbBelegung->Locate(QStringLiteral("Buch-Nr.;Knd-Nr.;Zimmer-Nr."), QVariantList{BuchNr, KndNr, ZimmerNr});
    QString error;
    if (!OpenAllTables(this, error)) {
        HandleApplicationException(EDatabaseError(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: %1").arg(error)));
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection); // exec has not started its loop yet
        return;
    }
    auto text = [buchung](const char* name) { return buchung->FieldByName(QString::fromUtf8(name))->DisplayText(); };
    ui->dtNummer->setText(text("Nummer"));
    ui->dtReservDatum->setText(text("Reserv.-Datum"));
    ui->dtKndNr->setText(text("Knd-Nr."));
    ui->dtAnzahlung->setText(text("Anzahlung"));
    ui->dtKundenname->setText(text("Kundenname"));
    ui->grdZimmer->SetDataSource(DMBuchung->dsBelegung);
    ui->grdZimmer->SetColumns({TDBGridColumn::Of(QStringLiteral("Zimmer-Nr."), QStringLiteral("Zimmer")),
                               TDBGridColumn::Of(QStringLiteral("Belegt von")),
                               TDBGridColumn::Of(QStringLiteral("Belegt bis")),
                               TDBGridColumn::Of(QStringLiteral("Checked_In")),
                               TDBGridColumn::Of(QStringLiteral("Checked_Out"))});
    ui->grdStd->SetDataSource(dsLstStd);
    ui->grdStd->SetColumns(lstColumns());
    ui->grdZus->SetDataSource(dsLstZus);
    ui->grdZus->SetColumns(lstColumns());
    // From here on updateStorno may read the tables, which are now open.
    m_offen = true;
    ui->pbBuchenStd->setEnabled(darf());
    ui->pbBuchenZus->setEnabled(darf());
    updateStorno();
}

void TdlgLstUebersicht::updateStorno()
{
    if (!m_offen)
        return;
    // Cancelling needs the right and a row in that list.
    ui->pbStornoStd->setEnabled(darf() && !tbLstStd->IsEmpty());
    ui->pbStornoZus->setEnabled(darf() && !tbLstZus->IsEmpty());
}

void TdlgLstUebersicht::stornieren(bool standard)
{
    TTable* t = standard ? tbLstStd : tbLstZus;
    if (t->IsEmpty())
        return;
    // A billed row cannot be cancelled.
    if (t->FieldByName(QStringLiteral("Abgerechnet"))->AsBoolean()) {
        MessageDlg(standard ? QStringLiteral("Diese Standardleistung ist bereits abgerechnet und kann daher nicht storniert werden.")
                            : QStringLiteral("Diese Zusatzleistung ist bereits abgerechnet und kann daher nicht storniert werden."),
                   mtInformation, mbCancel);
        return;
    }
    // No is the default button.
    if (MessageDlg(QStringLiteral("Leistung stornieren?"), mtConfirmation, mbYesNo, 0, mbNo) != mrYes)
        return;
    try {
        t->Delete();
    } catch (const std::exception& e) {
        HandleApplicationException(e); // the row stays
    }
    // The list may now be empty, so the buttons are checked again after a delete or a failure.
    updateStorno();
}

void TdlgLstUebersicht::buchen()
{
    const bool standardSeite = ui->pcLeistungen->currentIndex() == 0;
    // The shown page preselects the kind. The booking dialog returns the page it ended on, and the
    // overview follows it.
    bool standard = standardSeite;
    ShowLeistBuchung(this, standard, Now());
    if (standard != standardSeite)
        ui->pcLeistungen->setCurrentIndex(standard ? 0 : 1);
    // Both lists are read again whether anything was booked or not.
    refresh();
}

void TdlgLstUebersicht::refresh()
{
    for (TTable* t : {tbLstStd, tbLstZus})
        t->Refresh();
    updateStorno();
}

int ShowLstUebersicht(QWidget* owner, int buchNr, int kndNr, int zimmerNr)
{
    MeldeTelefonFehler(TelGeb()->ImportGebuehren()); // the list opens all the same
    auto dialog = std::make_unique<TdlgLstUebersicht>(owner);
    dialog->BuchNr = buchNr;
    dialog->KndNr = kndNr;
    dialog->ZimmerNr = zimmerNr;
    // The dialog's exec result is passed on to the caller.
    return dialog->exec();
}
