/*
 * Check-out counterpart of the check-in dialog. The room button is offered while the occupancy is
 * not checked out, and the confirmed departure date starts from Belegt bis. The room and guest
 * paths store their rows and recompute the check-out flags the same way as in check-in. Guest rows
 * posted from this dialog also get their stay period set from the selected occupancy.
 */
#include "CheckOut.h"
#include "ui_CheckOut.h"

#include "DBTables.h"
#include "Dialogs.h"
#include "Gaeste.h"
#include "ZimmerFrei.h"

#include <memory>

namespace {
// Guest column for the departure date; kBis is the occupancy column the date starts from, and the
// column setup highlights.
const QString kAbreise = QStringLiteral("Abreisedatum");
const QString kBis = QStringLiteral("Belegt bis");
} // namespace

TdlgCheckOut::TdlgCheckOut(QWidget* owner) : TCheckDialog(owner), ui(new Ui::TdlgCheckOut)
{
    ui->setupUi(this);
    setup({ui->dtNummer, ui->dtReservDatum, ui->dtKndNr, ui->dtAnzahlung, ui->dtKundenname, ui->grdBelegung,
           ui->grdWohnt, ui->pbZimmer, ui->pbGast, ui->pbSchliessen, ui->pbGastNeu, ui->pbGastEdit, ui->pbGastDel},
          kBis);
}

TdlgCheckOut::~TdlgCheckOut()
{
    delete ui;
}

bool TdlgCheckOut::zimmerOffen() const
{
    return !tbBelegung->FieldByName(QStringLiteral("Checked_Out"))->AsBoolean();
}

void TdlgCheckOut::zimmerButton()
{
    if (tbBelegung->IsEmpty())
        return;
    const TDateTime bis = tbBelegung->FieldByName(kBis)->AsDateTime();
    TDateTime d = bis;
    if (!ConfirmDate(d, QStringLiteral("Check-Out"), QStringLiteral("Abreisedatum bestätigen:")))
        return;
    // A different date only informs; the check-out proceeds with d.
    if (d != bis)
        MessageDlg(QStringLiteral("Das Abreisedatum unterscheidet sich vom Belegungszeitraum des Zimmers. "
                                  "Gegebenenfalls sollte dieser geändert werden."),
                   mtInformation, mbOK);
    schritt([this, d] {
        // Guest departure dates and the occupancy's check-out commit together; the flags are
        // recomputed after the commit and do not change the result.
        TWriteTransaction transaction(tbBelegung->Database(), {tbBelegung, tbWohnt});
        SetzeGastDatum(tbWohnt, kAbreise, d);
        const bool ok = CheckOutBelegung(tables());
        transaction.Commit();
        UpdateCheckOutFlags(false);
        return ok;
    });
}

void TdlgCheckOut::gastButton()
{
    if (tbBelegung->IsEmpty() || tbWohnt->IsEmpty())
        return;
    // Defaults to the occupancy's end, and writes only the current guest row.
    TDateTime d = tbBelegung->FieldByName(kBis)->AsDateTime();
    if (!ConfirmDate(d, QStringLiteral("Check-Out"), QStringLiteral("Abreisedatum bestätigen:")))
        return;
    schritt([this, d] {
        tbWohnt->Edit();
        tbWohnt->FieldByName(kAbreise)->SetAsDateTime(d);
        tbWohnt->Post();
        return UpdateCheckOutFlags(true);
    });
}

void TdlgCheckOut::gastVorPost(TDataSet* wohnt)
{
    // The shared preparation runs first; SetGastZeitraum then works on the row with the occupancy
    // selected in tbBelegung.
    TCheckDialog::gastVorPost(wohnt);
    SetGastZeitraum(wohnt, tbBelegung);
}

bool TdlgCheckOut::UpdateCheckOutFlags(bool guestLevel)
{
    // Qualified call to the free function; unqualified, it would recurse into this member.
    return ::UpdateCheckOutFlags(tables(), guestLevel);
}

bool ShowCheckOut(QWidget* owner, TTable* buchung, int zimmerNr)
{
    // Deleted by unique_ptr once ShowCheckDialog returns.
    auto dialog = std::make_unique<TdlgCheckOut>(owner);
    return ShowCheckDialog(dialog.get(), buchung, zimmerNr);
}
