/*
 * Check-in dialog built on the shared check dialog. The room button is offered for occupancies not
 * yet checked in, and the dialog refuses to open while the room's previous occupancy is still
 * checked in. The room path writes the confirmed arrival date through SetzeGastDatum and checks
 * the occupancy in, both inside one transaction. The guest path edits only the selected guest row.
 * Both run through schritt and end by recomputing the booking's check-in flags, at room or at
 * guest level.
 */
#include "CheckIn.h"
#include "ui_CheckIn.h"

#include "DBTables.h"
#include "Dialogs.h"
#include "ZimmerFrei.h"

#include <memory>

namespace {
// Guest column that receives the confirmed date; kVon is the occupancy column the date starts
// from, and the column setup highlights.
const QString kAnreise = QStringLiteral("Anreisedatum");
const QString kVon = QStringLiteral("Belegt von");
} // namespace

TdlgCheckIn::TdlgCheckIn(QWidget* owner) : TCheckDialog(owner), ui(new Ui::TdlgCheckIn)
{
    ui->setupUi(this);
    setup({ui->dtNummer, ui->dtReservDatum, ui->dtKndNr, ui->dtAnzahlung, ui->dtKundenname, ui->grdBelegung,
           ui->grdWohnt, ui->pbZimmer, ui->pbGast, ui->pbSchliessen, ui->pbGastNeu, ui->pbGastEdit, ui->pbGastDel},
          kVon);
}

TdlgCheckIn::~TdlgCheckIn()
{
    delete ui;
}

bool TdlgCheckIn::zimmerOffen() const
{
    return !tbBelegung->FieldByName(QStringLiteral("Checked_In"))->AsBoolean();
}

// The room's occupancy that starts just before this one must have been checked out.
bool TdlgCheckIn::pruefeVorher()
{
    // With no occupancy there is nothing to compare, so the dialog opens.
    if (tbBelegung->IsEmpty())
        return true;
    TQuery q;
    q.SetDatabaseName(QStringLiteral("dbHotel"));
    // Descending order puts the nearest earlier occupancy of the same room first, so only the
    // first row is tested; e.g. with occupancies starting on the 3rd and the 10th before one
    // starting on the 17th, the 10th's Checked_Out decides.
    q.SQL().SetText(QStringLiteral("select \"Checked_Out\" from \"BELEGUNG.DB\" where \"Zimmer-Nr.\" = :z and "
                                   "\"Belegt von\" < :von order by \"Belegt von\" desc"));
    q.ParamByName(QStringLiteral("z")).Value = tbBelegung->FieldByName(QStringLiteral("Zimmer-Nr."))->AsInteger();
    q.ParamByName(QStringLiteral("von")).Value = DateTimeToIso(tbBelegung->FieldByName(kVon)->AsDateTime());
    q.Open();
    // No earlier occupancy, or it is already checked out: the dialog may open; returning false
    // closes it as cancelled.
    if (q.Eof() || q.Fields(0)->AsBoolean())
        return true;
    MessageDlg(QStringLiteral("Bitte checken Sie zuerst die früheren Belegungen von Zimmer %1 aus, bevor Sie neu einchecken.")
                   .arg(ZimmerNr),
               mtInformation, mbOK);
    return false;
}

void TdlgCheckIn::zimmerButton()
{
    if (tbBelegung->IsEmpty())
        return;
    const TDateTime von = tbBelegung->FieldByName(kVon)->AsDateTime();
    TDateTime d = von;
    if (!ConfirmDate(d, QStringLiteral("Check-In"), QStringLiteral("Anreisedatum bestätigen:")))
        return;
    // A changed date only informs; the check-in still goes ahead with d.
    if (d != von)
        MessageDlg(QStringLiteral("Das Anreisedatum unterscheidet sich vom Belegungszeitraum des Zimmers. "
                                  "Gegebenenfalls sollte dieser geändert werden."),
                   mtInformation, mbOK);
    schritt([this, d] {
        // Guest dates and the occupancy's check-in commit together; the flags are recomputed after
        // the commit, and their result does not change the returned value.
        TWriteTransaction transaction(tbBelegung->Database(), {tbBelegung, tbWohnt});
        SetzeGastDatum(tbWohnt, kAnreise, d);
        const bool ok = CheckInBelegung(tables());
        transaction.Commit();
        UpdateCheckInFlags(false);
        return ok;
    });
}

void TdlgCheckIn::gastButton()
{
    if (tbBelegung->IsEmpty() || tbWohnt->IsEmpty())
        return;
    // Starts from the occupancy's start, not from the guest's stored date.
    TDateTime d = tbBelegung->FieldByName(kVon)->AsDateTime();
    if (!ConfirmDate(d, QStringLiteral("Check-In"), QStringLiteral("Anreisedatum bestätigen:")))
        return;
    schritt([this, d] {
        tbWohnt->Edit();
        tbWohnt->FieldByName(kAnreise)->SetAsDateTime(d);
        tbWohnt->Post();
        return UpdateCheckInFlags(true);
    });
}

bool TdlgCheckIn::UpdateCheckInFlags(bool guestLevel)
{
    // The scope operator calls the free function of the same name; unqualified, the call would
    // resolve to this member and recurse.
    return ::UpdateCheckInFlags(tables(), guestLevel);
}

bool ShowCheckIn(QWidget* owner, TTable* buchung, int zimmerNr)
{
    // The dialog lives only for this call; unique_ptr deletes it when ShowCheckDialog returns.
    auto dialog = std::make_unique<TdlgCheckIn>(owner);
    return ShowCheckDialog(dialog.get(), buchung, zimmerNr);
}
