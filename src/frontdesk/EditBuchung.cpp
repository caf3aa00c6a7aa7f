/*
 * Walks the current row of DMBuchung->tbBuchung through three pages (customer, reserved rooms,
 * guests), with Back and Continue moving to the nearest visible tab. The customer number is
 * checked against the dialog's own customer table; once it is taken, the booking is posted and put
 * back into edit, so rooms and guests can refer to it. Tabs and the Continue button follow the
 * customer number and the current occupancy row through two data-change connections. InitialRooms
 * and the set of rooms given the customer as guest keep automatic services and the
 * customer-as-guest row from being added twice. EditBuchung shows the dialog again while the
 * booking is still being edited, and NewBuchungen chains new bookings.
 */
#include "EditBuchung.h"
#include "ui_EditBuchung.h"

#include "AdrControls.h"
#include "CheckInOut.h"
#include "ConfigStatus.h"
#include "DBCtrls.h"
#include "DBGrid.h"
#include "DBTables.h"
#include "DMBuchungen.h"
#include "Datenbank.h"
#include "DialogButtons.h"
#include "EditKnd.h"
#include "EditWohnt.h"
#include "FormRoutines.h"
#include "Gaeste.h"
#include "GetZeitraumDlg.h"
#include "GridFit.h"
#include "HotelSettings.h"
#include "KQDBCtrls.h"
#include "KndSuche.h"
#include "LeistBuchung.h"
#include "LstUebersicht.h"
#include "Kunden.h"
#include "SysUtils.h"
#include "TelGebLink.h"
#include "ZimmerReserv.h"

#include <QApplication>

#include <memory>

namespace {

// Field names shared by the booking, occupancy and guest tables; the data-change handlers compare
// against them to choose which controls to refresh.
const QString kKndNr = QStringLiteral("Knd-Nr.");
const QString kZimmerNr = QStringLiteral("Zimmer-Nr.");

// Tab indices of PageControl in their order; selectPage, setTabVisible and the Continue logic all
// rely on this order.
enum { pgKunde, pgZimmer, pgGaeste };

// The windows of the service booking, the booked services and the check-in.
void forwardLeistBuchung(QWidget* owner, TDateTime datum)
{
    // ShowLeistBuchung takes this flag by non-const reference, so it needs a variable; its value
    // after the call is not read.
    bool standard = true;
    ShowLeistBuchung(owner, standard, datum);
}
void forwardLstUebersicht(QWidget* owner, int buchNr, int kndNr, int zimmerNr)
{
    ShowLstUebersicht(owner, buchNr, kndNr, zimmerNr);
}
void forwardSofortCheckIn(QWidget*)
{
    ::SofortCheckIn();
}

// True when the standard or the additional services table of the booking module has at least one
// row.
bool hasLeistungen(TDMBuchung* dm)
{
    return !dm->tbLstStd->IsEmpty() || !dm->tbLstZus->IsEmpty();
}

} // namespace

// The customer table is the dialog's own, on KUNDE.DB. New customers get the hotel's country, and
// DM sets their table number just before posting.
TdlgEditBuchung::TdlgEditBuchung(QWidget* owner)
    : QDialog(owner), tbKunde(new TTable(this)), dsKunde(new TDataSource(this)), tbStdLeist(NewStdLeistTable(this)),
      ui(new Ui::TdlgEditBuchung)
{
    ui->setupUi(this);
    SetDialogButtons(this, ui->btnContinue, ui->btnCancel);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    tbKunde->setObjectName(QStringLiteral("tbKunde"));
    tbKunde->SetDatabaseName(QStringLiteral("dbHotel"));
    tbKunde->SetTableName(QStringLiteral("KUNDE.DB"));
    tbKunde->OnNewRecord = [](TDataSet* ds) { ds->FieldByName(QStringLiteral("Land"))->SetAsString(HotelSettings.Land); };
    tbKunde->BeforePost = [](TDataSet* ds) { DM->SetTableNum(ds); };
    dsKunde->setObjectName(QStringLiteral("dsKunde"));
    dsKunde->SetDataSet(tbKunde);

    TDataSource* buchung = DMBuchung->dsBuchung;
    BindAdrControls(this, buchung);
    // These show values set by the booking module or by the dialog, so they take no typing.
    for (TDBEdit* shown : {ui->edNummer, ui->edReservDatum, ui->edKundenname, ui->edAbrechDatum})
        shown->SetReadOnly(true);
    // Ignoring mouse and focus makes these status boxes display-only while they stay enabled.
    for (QCheckBox* shown : {static_cast<QCheckBox*>(ui->cbAngetreten), static_cast<QCheckBox*>(ui->cbAbgereist),
                             static_cast<QCheckBox*>(ui->cbAbgerechnet)})
        shown->setAttribute(Qt::WA_TransparentForMouseEvents), shown->setFocusPolicy(Qt::NoFocus);
    // The typed number is written into the field first, so that KundeChanged sees it. Errors from
    // the write or from the check are shown rather than let out of the slot.
    connect(ui->edKndNr, &QLineEdit::editingFinished, this, [this] {
        try {
            ui->edKndNr->DataLink()->UpdateRecord();
            KundeChanged();
        } catch (const std::exception& e) {
            HandleControlException(e);
        }
    });

    // This grid and the room list on the guest page share dsBelegung, so both show the same
    // current occupancy row.
    ui->grdBelegung->SetDataSource(DMBuchung->dsBelegung);
    ui->grdBelegung->SetColumns({GridColumn(ui->grdBelegung, kZimmerNr, QStringLiteral("Zimmer-Nr."), 6),
                                 GridColumn(ui->grdBelegung, QStringLiteral("Belegt von"), QStringLiteral("Belegt von"), 16),
                                 GridColumn(ui->grdBelegung, QStringLiteral("Belegt bis"), QStringLiteral("Belegt bis"), 16),
                                 GridColumn(ui->grdBelegung, QStringLiteral("Checked_In"), QStringLiteral("Check-In"), 4),
                                 GridColumn(ui->grdBelegung, QStringLiteral("Checked_Out"), QStringLiteral("Check-Out"), 4)});
    ui->grdZimmer->SetDataSource(DMBuchung->dsBelegung);
    ui->grdZimmer->SetColumns({GridColumn(ui->grdZimmer, kZimmerNr, QStringLiteral("Nr."), 6)});
    ui->grdGaeste->SetDataSource(DMBuchung->dsWohnt);
    ui->grdGaeste->SetColumns({GridColumn(ui->grdGaeste, QStringLiteral("Name"), QStringLiteral("Name"), 18),
                               GridColumn(ui->grdGaeste, QStringLiteral("Vorname"), QStringLiteral("Vorname"), 14),
                               GridColumn(ui->grdGaeste, QStringLiteral("Anreisedatum"), QStringLiteral("Angereist"), 10),
                               GridColumn(ui->grdGaeste, QStringLiteral("Abreisedatum"), QStringLiteral("Abgereist"), 10)});
    for (TDBGrid* grid : {ui->grdBelegung, ui->grdZimmer, ui->grdGaeste}) {
        grid->SetReadOnly(true);
        grid->SetRowSelect(true);
    }

    // Each button runs its navigator action on its data source. The matching on_..._clicked slot
    // then works on the row state that action left.
    const struct {
        TKQDBBitBtn* button;
        TNavigateBtn kind;
        TDataSource* source;
    } buttons[] = {{ui->btnNeuerKunde, nbInsert, dsKunde},
                   {ui->btnZimmerReservieren, nbInsert, DMBuchung->dsBelegung},
                   {ui->btnReservierungLoeschen, nbDelete, DMBuchung->dsBelegung},
                   {ui->btnGastHinzufuegen, nbInsert, DMBuchung->dsWohnt},
                   {ui->btnGastBearbeiten, nbEdit, DMBuchung->dsWohnt},
                   {ui->btnGastEntfernen, nbDelete, DMBuchung->dsWohnt}};
    for (const auto& b : buttons) {
        b.button->SetButtonKind(b.kind);
        b.button->SetDataSource(b.source);
    }
    // billed rooms stay; one in the house goes only after a question naming it
    ui->btnReservierungLoeschen->SetBeforeAction([this] {
        // DarfLoeschen reports through generic whether the button's own delete confirmation is
        // still wanted. A false go stops the delete.
        bool generic = true;
        const bool go = DMBuchung->DarfLoeschen(false, generic);
        ui->btnReservierungLoeschen->SetConfirmDelete(generic);
        // The room is noted before the delete, so afterReservierungLoeschen can check whether it
        // is really gone.
        if (go && !DMBuchung->tbBelegung->IsEmpty())
            m_geloescht = DMBuchung->tbBelegung->FieldByName(kZimmerNr)->AsString();
        return go;
    });
    // When the delete was refused nothing was noted, and afterReservierungLoeschen returns at
    // once.
    connect(ui->btnReservierungLoeschen, &QPushButton::clicked, this, [this] { afterReservierungLoeschen(); });

    // A null field or a change of the customer number refreshes the controls that depend on the
    // customer. Edits of other fields do not.
    connect(buchung, &TDataSource::dataChanged, this, [this](TField* field) {
        if (!field || field->FieldName() == kKndNr)
            UpdateKundeControls();
    });
    // As above for the room number of the current occupancy row; it drives the guest tab and the
    // guest table's read-only mode.
    connect(DMBuchung->dsBelegung, &TDataSource::dataChanged, this, [this](TField* field) {
        if (!field || field->FieldName() == kZimmerNr)
            UpdateZimmerControls();
    });
}

// Data-aware controls are detached before ui is deleted, since most of their sources belong to the
// booking module and remain after the dialog.
TdlgEditBuchung::~TdlgEditBuchung()
{
    for (TDBGrid* grid : {ui->grdBelegung, ui->grdZimmer, ui->grdGaeste})
        grid->SetDataSource(nullptr);
    for (TKQDBBitBtn* b : {ui->btnNeuerKunde, ui->btnZimmerReservieren, ui->btnReservierungLoeschen,
                           ui->btnGastHinzufuegen, ui->btnGastBearbeiten, ui->btnGastEntfernen})
        b->SetDataSource(nullptr);
    for (TDataAware* c : std::initializer_list<TDataAware*>{ui->edNummer, ui->edReservDatum, ui->edKndNr, ui->edKundenname,
                                                           ui->edAnzahlung, ui->edBemerkung, ui->cbAngetreten,
                                                           ui->cbAbgereist, ui->cbAbgerechnet, ui->edAbrechDatum})
        c->SetDataSource(nullptr);
    delete ui;
}

void TdlgEditBuchung::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Shown again after a failed post, the dialog stays where it was.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// Opens the dialog's tables and notes the customer number and the rooms the booking has now. It
// then sets pages and buttons from them and sizes the grids and the form.
void TdlgEditBuchung::FormShow()
{
    OpenDialogTables({tbKunde, tbStdLeist});
    TTable* buchung = DMBuchung->tbBuchung;
    // Baseline for KundeChanged, where 0 stands for no customer.
    OldKndNr = buchung->FieldByName(kKndNr)->AsInteger();
    // Without CfgStatus the options are read with an empty file name.
    Optionen = ReadReservierungsOptionen(CfgStatus ? CfgStatus->IniFileName : QString());
    // The two options are offered only for a new booking. For an existing one they stay hidden and
    // unchecked.
    ui->cbSofortCheckIn->setVisible(IsNew);
    ui->cbBuchungDrucken->setVisible(IsNew);
    ui->cbSofortCheckIn->setChecked(IsNew && Optionen.SofortCheckIn);
    ui->cbBuchungDrucken->setChecked(IsNew && Optionen.SofortDrucken);
    // Rooms in this set count as present from the start. The set is handed to the
    // automatic-services booking and grows as rooms are served.
    InitialRooms.clear();
    TTable* belegung = DMBuchung->tbBelegung;
    for (belegung->First(); !belegung->Eof(); belegung->Next())
        InitialRooms.insert(belegung->FieldByName(kZimmerNr)->AsString());
    // Rewinds so the grids start on the first room.
    belegung->First();
    UpdateKundeControls();
    UpdateZimmerControls();
    ui->PageControl->setCurrentIndex(pgKunde);
    // setCurrentIndex emits currentChanged only when the index changes, so the handler is called
    // directly to set Back and Continue on the first page.
    on_PageControl_currentChanged(pgKunde);
    for (TDBGrid* grid : {ui->grdBelegung, ui->grdZimmer, ui->grdGaeste})
        FitGridToColumns(grid, 6);
    FitFormToButton(this, ui->btnCancel, 8, 8);
    ui->edKndNr->setFocus(Qt::OtherFocusReason);
}

bool TdlgEditBuchung::SofortCheckIn() const { return ui->cbSofortCheckIn->isChecked(); }
bool TdlgEditBuchung::BuchungDrucken() const { return ui->cbBuchungDrucken->isChecked(); }

// Without a customer only the customer page remains and Continue is disabled. With one,
// UpdateZimmerControls decides about the guest tab.
void TdlgEditBuchung::UpdateKundeControls()
{
    const bool kunde = !DMBuchung->tbBuchung->FieldByName(kKndNr)->IsNull();
    ui->PageControl->setTabVisible(pgZimmer, kunde);
    // The guest tab is hidden here as well, because UpdateZimmerControls is skipped while no
    // customer is set.
    if (!kunde)
        ui->PageControl->setTabVisible(pgGaeste, false);
    ui->btnContinue->setEnabled(kunde);
    ui->btnKundeBearbeiten->setEnabled(kunde);
    if (kunde)
        UpdateZimmerControls();
}

void TdlgEditBuchung::UpdateZimmerControls()
{
    TTable* belegung = DMBuchung->tbBelegung;
    TTable* wohnt = DMBuchung->tbWohnt;
    // A room counts only when a row exists and its number is set; an inserted row without a number
    // does not count.
    const bool zimmer = !belegung->IsEmpty() && !belegung->FieldByName(kZimmerNr)->IsNull();
    // When ReadOnlyDataSet equals zimmer, the guest table is in the wrong mode: read-only while a
    // room exists, or writable without one. It is reopened only on such a switch, not on every
    // data change.
    if (wohnt->ReadOnlyDataSet() == zimmer) {
        wohnt->Close();
        wohnt->SetReadOnly(!zimmer);
        wohnt->Open();
    }
    const bool kunde = !DMBuchung->tbBuchung->FieldByName(kKndNr)->IsNull();
    ui->btnBelegungszeiten->setEnabled(zimmer);
    ui->PageControl->setTabVisible(pgGaeste, zimmer && kunde);
    // Only the room page ties Continue to a room; on the other pages the button is left as it is.
    if (ui->PageControl->currentIndex() == pgZimmer)
        ui->btnContinue->setEnabled(zimmer);
}

void TdlgEditBuchung::on_PageControl_currentChanged(int index)
{
    // On the room page Continue needs an occupancy row; on the other pages it needs a customer.
    ui->btnBack->setEnabled(index != pgKunde);
    if (index == pgZimmer)
        ui->btnContinue->setEnabled(!DMBuchung->tbBelegung->IsEmpty());
    else
        ui->btnContinue->setEnabled(!DMBuchung->tbBuchung->FieldByName(kKndNr)->IsNull());
}

// Steps from the current tab in the direction of step to the first visible tab, skipping hidden
// ones. With none visible, the page stays. Example: on page 0 with the room and guest tabs hidden,
// step 1 tries 1 and 2, finds neither visible, and stays on 0.
void TdlgEditBuchung::selectPage(int step)
{
    for (int i = ui->PageControl->currentIndex() + step; i >= 0 && i < ui->PageControl->count(); i += step)
        if (ui->PageControl->isTabVisible(i)) {
            ui->PageControl->setCurrentIndex(i);
            return;
        }
}

void TdlgEditBuchung::on_btnBack_clicked()
{
    selectPage(-1);
}

void TdlgEditBuchung::on_btnContinue_clicked()
{
    try {
        const int page = ui->PageControl->currentIndex();
        if (page == pgZimmer && IsNew && Optionen.KundeAlsGast) {
            // The customer is entered as guest of the first reserved room.
            DMBuchung->tbBelegung->First();
            // once per room: going back and forward again adds no second guest
            const int zimmer = DMBuchung->tbBelegung->FieldByName(kZimmerNr)->AsInteger();
            // m_kundeAlsGastZimmer gains the room only after KundeAlsGast has posted, so a failed
            // copy is tried again on the next Continue.
            if (!m_kundeAlsGastZimmer.contains(zimmer))
                KundeAlsGast();
        }
        // Finishing on the guest page books the automatic services. A new booking may then get
        // services and updates the customer statistics before the dialog accepts, and EditBuchung
        // posts the booking afterwards.
        if (page == pgGaeste) {
            try {
                BookAutoLeistungen();
            } catch (const std::exception& e) {
                HandleApplicationException(e); // a failed post was shown already; the dialog still closes
            }
            if (IsNew) {
                if (MessageDlg(QStringLiteral("Möchten Sie sofort Leistungen auf die Zimmer buchen?"), mtConfirmation,
                               mbYes | mbNo) == mrYes) {
                    TTable* belegung = DMBuchung->tbBelegung;
                    // One service-booking window is opened per occupancy row, while that row is
                    // current.
                    for (belegung->First(); !belegung->Eof(); belegung->Next())
                        forwardLeistBuchung(this, Now());
                    belegung->First();
                }
                UpdateKundenStatistik();
            }
            accept();
            return;
        }
        // The customer and room pages move on to the next visible tab.
        selectPage(1);
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
}

void TdlgEditBuchung::takeKunde(int nummer)
{
    // -1 comes from a cancelled search and leaves the number as it is.
    if (nummer == -1)
        return;
    DMBuchung->tbBuchung->FieldByName(kKndNr)->SetAsInteger(nummer);
    KundeChanged();
}

void TdlgEditBuchung::KundeChanged()
{
    TTable* buchung = DMBuchung->tbBuchung;
    TField* knd = buchung->FieldByName(kKndNr);
    // Nothing to do when the number and its null state match the accepted one. Example: OldKndNr 0
    // with a null field returns, while OldKndNr 0 with a stored 0 goes on to the lookup.
    if (knd->AsInteger() == OldKndNr && knd->IsNull() == (OldKndNr == 0))
        return;
    // An empty or unknown number beeps and restores the previous value (null for 0), then opens
    // the search. A customer chosen there comes back here through takeKunde.
    if (knd->IsNull() || !tbKunde->Locate(QStringLiteral("Nummer"), knd->AsInteger())) {
        QApplication::beep();
        if (OldKndNr == 0)
            knd->Clear();
        else
            knd->SetAsInteger(OldKndNr);
        takeKunde(SearchKunde(this));
        return;
    }
    // ChangeKunde gets the previous number together with the booking and occupancy tables.
    ChangeKunde(OldKndNr, buchung, DMBuchung->tbBelegung);
    // a new booking draws its number here and exists from now on
    buchung->Post();
    // Back into edit, so the dialog keeps working on the same row and EditBuchung's loop still
    // finds it being edited.
    buchung->Edit();
    // The number just accepted becomes the new baseline.
    OldKndNr = knd->AsInteger();
    UpdateKundeControls();
}

void TdlgEditBuchung::on_btnNeuerKunde_clicked()
{
    try {
        // The button has inserted the customer row.
        if (tbKunde->State() != dsInsert)
            return;
        // Only when EditKunde returns true is the new customer's number taken into the booking.
        if (EditKunde(this, tbKunde))
            takeKunde(tbKunde->FieldByName(QStringLiteral("Nummer"))->AsInteger());
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
}

void TdlgEditBuchung::on_btnKundeSuchen_clicked()
{
    try {
        takeKunde(SearchKunde(this));
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
}

void TdlgEditBuchung::on_btnKundeBearbeiten_clicked()
{
    try {
        // When the number is not found, no editor opens, but the shown name is still refreshed.
        if (tbKunde->Locate(QStringLiteral("Nummer"), DMBuchung->tbBuchung->FieldByName(kKndNr)->AsInteger()))
            EditKunde(this, tbKunde);
        DM->tbKunde->Refresh(); // the name shown beside the number
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
}

void TdlgEditBuchung::on_btnZimmerReservieren_clicked()
{
    TTable* belegung = DMBuchung->tbBelegung;
    try {
        // The button has inserted the occupancy row.
        if (belegung->State() != dsInsert)
            return;
        TTable* buchung = DMBuchung->tbBuchung;
        // The new occupancy row carries the booking's number and its customer.
        belegung->FieldByName(QStringLiteral("Buch-Nr."))->SetValue(buchung->FieldByName(QStringLiteral("Nummer"))->Value());
        belegung->FieldByName(kKndNr)->SetValue(buchung->FieldByName(kKndNr)->Value());
        ShowZimmerReserv(this, belegung);
        belegung->First();
    } catch (const std::exception& e) {
        // A row left half-inserted is cancelled, so the occupancy table does not stay in insert.
        if (belegung->State() == dsInsert)
            belegung->Cancel();
        HandleControlException(e);
    }
    // Runs also after a failure, so the buttons and tabs match whatever rows remain.
    UpdateZimmerControls();
}

void TdlgEditBuchung::on_btnBelegungszeiten_clicked()
{
    TTable* belegung = DMBuchung->tbBelegung;
    try {
        TDateTime von = belegung->FieldByName(QStringLiteral("Belegt von"))->AsDateTime();
        TDateTime bis = belegung->FieldByName(QStringLiteral("Belegt bis"))->AsDateTime();
        // SelectZeitraum edits von and bis in place; a cancel changes nothing.
        if (!SelectZeitraum(this, von, bis, true))
            return;
        // The question comes only when ChangeBelegungszeit reports a change for a booking that
        // already existed and has services.
        if (ChangeBelegungszeit(belegung, von, bis) && !IsNew && hasLeistungen(DMBuchung) &&
            MessageDlg(QStringLiteral("Es wurden bereits Leistungen auf das Zimmer gebucht. Möchten Sie diese jetzt "
                                      "anpassen?"),
                       mtConfirmation, mbYes | mbNo) == mrYes)
            forwardLstUebersicht(this, DMBuchung->tbBuchung->FieldByName(QStringLiteral("Nummer"))->AsInteger(),
                                 DMBuchung->tbBuchung->FieldByName(kKndNr)->AsInteger(),
                                 belegung->FieldByName(kZimmerNr)->AsInteger());
        // Reloads the row so the grid shows the stored times.
        belegung->Refresh();
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
}

void TdlgEditBuchung::on_btnGastHinzufuegen_clicked()
{
    try {
        // The button has inserted the guest row.
        if (DMBuchung->tbWohnt->State() == dsInsert)
            EditWohnt(this, DMBuchung->tbWohnt);
        // The person count is recalculated even when the editor was cancelled.
        UpdatePersonCount();
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
}

void TdlgEditBuchung::on_btnGastBearbeiten_clicked()
{
    try {
        // The button has put the guest row into edit; a room without guests has had one
        // inserted instead, which the editor takes as a new guest.
        if (IsEditing(DMBuchung->tbWohnt))
            EditWohnt(this, DMBuchung->tbWohnt);
        UpdatePersonCount();
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
}

void TdlgEditBuchung::on_btnGastEntfernen_clicked()
{
    try {
        // The button has already deleted the guest; only the count follows.
        UpdatePersonCount();
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
}

void TdlgEditBuchung::on_btnKundeAlsGast_clicked()
{
    try {
        KundeAlsGast();
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
}

void TdlgEditBuchung::KundeAlsGast()
{
    TTable* wohnt = DMBuchung->tbWohnt;
    // CopyKundeToWohnt fills the inserted row from the customer. Only on success is the row posted
    // and the room noted; otherwise the insert is cancelled, so no empty guest is left.
    wohnt->Insert();
    if (CopyKundeToWohnt(wohnt, tbKunde, DMBuchung->tbBuchung->FieldByName(kKndNr)->AsInteger())) {
        wohnt->Post();
        m_kundeAlsGastZimmer.insert(DMBuchung->tbBelegung->FieldByName(kZimmerNr)->AsInteger());
    } else {
        wohnt->Cancel();
    }
    UpdatePersonCount();
}

void TdlgEditBuchung::UpdatePersonCount()
{
    ::UpdatePersonCount(DMBuchung->tbBelegung, DMBuchung->tbWohnt);
}

void TdlgEditBuchung::afterReservierungLoeschen()
{
    // a room deleted and reserved again is a room added: it gets its automatic services anew
    const QString zimmer = std::exchange(m_geloescht, QString());
    // Empty when the delete was refused.
    if (zimmer.isEmpty())
        return;
    TTable* belegung = DMBuchung->tbBelegung;
    try {
        // When the room is still found, the delete did not happen and the set stays. Example: room
        // "12" deleted is no longer found and leaves InitialRooms, so reserving 12 again gets its
        // services.
        if (!belegung->Locate(kZimmerNr, zimmer.toInt()))
            InitialRooms.remove(zimmer);
        // Locate moved the cursor, so the table is rewound to the first room.
        belegung->First();
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
    UpdateZimmerControls();
}

void TdlgEditBuchung::BookAutoLeistungen()
{
    // each room is served once, however often the dialog is finished or closed
    const auto served = [this] {
        TTable* belegung = DMBuchung->tbBelegung;
        for (belegung->First(); !belegung->Eof(); belegung->Next())
            InitialRooms.insert(belegung->FieldByName(kZimmerNr)->AsString());
        belegung->First();
    };
    try {
        ::BookAutoLeistungen(DMBuchung, tbStdLeist, InitialRooms);
    } catch (...) {
        served();
        // The failure still reaches the callers, which show it and let the dialog close.
        throw;
    }
    served();
}

void TdlgEditBuchung::UpdateKundenStatistik()
{
    ::UpdateKundenStatistik(tbKunde, DMBuchung->tbBuchung);
}

void TdlgEditBuchung::done(int result)
{
    // Rooms added to a booking that is kept get their automatic services also when the
    // dialog is closed with "Schließen".
    if (result != Accepted && !IsNew) {
        try {
            BookAutoLeistungen();
        } catch (const std::exception& e) {
            HandleApplicationException(e); // a failed post was shown already; the dialog still closes
        }
    }
    // A new booking that is not kept goes with all its rooms, guests and services;
    // its number is not given back.
    if (result != Accepted && IsNew) {
        TTable* buchung = DMBuchung->tbBuchung;
        try {
            // A booking never posted is only in insert and is cancelled. Once KundeChanged has
            // posted it, any pending edit is dropped and the stored row deleted.
            if (buchung->State() == dsInsert) {
                buchung->Cancel();
            } else {
                if (buchung->State() == dsEdit)
                    buchung->Cancel();
                if (!buchung->IsEmpty())
                    buchung->Delete();
            }
        } catch (const std::exception& e) {
            HandleControlException(e);
        }
    }
    // Runs after the clean-up in every case.
    QDialog::done(result);
}

bool EditBuchung(QWidget* Owner)
{
    TTable* buchung = DMBuchung->tbBuchung;
    const auto dlg = std::make_unique<TdlgEditBuchung>(Owner);
    // A positioned row is put into edit; a row being inserted stays in insert.
    if (!IsEditing(buchung))
        buchung->Edit();
    // Read before the dialog runs, since KundeChanged's post ends the insert.
    dlg->IsNew = buchung->State() == dsInsert;
    if (dlg->IsNew)
        dlg->setWindowTitle(QStringLiteral("Neue Buchung"));
    else
        dlg->findChild<QPushButton*>(QStringLiteral("btnCancel"))->setText(QStringLiteral("Schließen"));
    bool result = false;
    // A failed post leaves the booking being edited, so the dialog is shown again with the entries
    // kept. A cancel ends the loop unless the cancel itself failed.
    do {
        if (dlg->exec() == QDialog::Accepted) {
            try {
                buchung->Post();
                result = true;
                if (dlg->IsNew) {
                    try {
                        // Check-in and printing come after the post; their errors do not change
                        // the result.
                        if (dlg->SofortCheckIn())
                            forwardSofortCheckIn(Owner);
                        if (dlg->BuchungDrucken())
                            DMBuchung->PrintBuchung();
                    } catch (const std::exception& e) {
                        HandleApplicationException(e);
                    }
                }
            } catch (const std::exception& e) {
                HandleApplicationException(e);
            }
        } else {
            try {
                if (IsEditing(buchung))
                    buchung->Cancel();
            } catch (const std::exception& e) {
                HandleApplicationException(e);
            }
            result = false;
        }
    } while (IsEditing(buchung));
    // Runs after every session, including a cancelled one.
    TelGeb()->ExportBelegung();
    return result;
}

void NewBuchungen(QWidget* MainForm)
{
    // DMBuchung is null without an open database.
    if (!DMBuchung)
        return; // no database open
    do {
        DMBuchung->tbBuchung->Insert();
        // The first booking not finished ends the sequence without the question.
        if (!EditBuchung(MainForm))
            return;
    } while (MessageDlg(QStringLiteral("Weitere Buchung erfassen?"), mtConfirmation, mbYes | mbNo) == mrYes);
}
