/*
 * Presents an online reservation held as an option and lets the desk confirm or reject it, each
 * with a mail to the guest prepared in the mail client. Belegung must be set and positioned before
 * the dialog is shown, because showEvent reads its room and period from it. The guest shown is the
 * first record of DMBuchung's guest table.
 */
#include "QuorvelConfirm.h"
#include "ui_QuorvelConfirm.h"

#include "DBTables.h"
#include "DMBuchungen.h"
#include "Datenbank.h"
#include "DialogButtons.h"
#include "Dialogs.h"
#include "EditBuchung.h"
#include "EditWohnt.h"
#include "FormRoutines.h"
#include "Rechte.h"
#include "Shell.h"
#include "WebBuchung.h"

namespace {
// The same fixed body is used for both the confirmation and the rejection mail.
const QString kMailText = QStringLiteral("Hier kann Ihr angepasster E-Mail-Text stehen");
} // namespace

TDlgQuorvelConfirm::TDlgQuorvelConfirm(QWidget* owner) : QDialog(owner), ui(new Ui::TDlgQuorvelConfirm)
{
    ui->setupUi(this);
    SetDialogButtons(this, nullptr, ui->pbCancel);
    connect(ui->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
    FitFormToButton(this, ui->pbCancel, 8, 8);
}

TDlgQuorvelConfirm::~TDlgQuorvelConfirm()
{
    delete ui;
}

void TDlgQuorvelConfirm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The first guest is shown, whichever guest record was current before.
    DMBuchung->tbWohnt->First();
    zeigeGast();
    auto text = [this](const char* name) { return Belegung->FieldByName(QString::fromUtf8(name))->DisplayText(); };
    ui->lbZimmer->setText(text("Zimmer-Nr."));
    ui->lbVon->setText(text("Belegt von"));
    ui->lbBis->setText(text("Belegt bis"));
    ui->lbPers->setText(text("Personenzahl"));
    // wide enough for the texts just shown
    FitFormToButton(this, ui->pbCancel, 8, 8);
}

void TDlgQuorvelConfirm::zeigeGast()
{
    TTable* wohnt = DMBuchung->tbWohnt;
    if (wohnt->IsEmpty()) {
        ui->lbName->clear();
        ui->edEmail->clear();
        return;
    }
    ui->edEmail->setText(wohnt->FieldByName(QStringLiteral("EMail"))->AsString());
    // Trimming means a missing first or last name leaves no stray space.
    ui->lbName->setText((wohnt->FieldByName(QStringLiteral("Vorname"))->AsString() + QLatin1Char(' ') +
                         wohnt->FieldByName(QStringLiteral("Name"))->AsString())
                            .trimmed());
}

void TDlgQuorvelConfirm::on_pbGast_clicked()
{
    if (DMBuchung->tbWohnt->IsEmpty()) {
        MessageDlg(QStringLiteral("Keine Gastdaten vorhanden."), mtWarning, mbOK);
        // The fields are refreshed anyway, which clears them.
        zeigeGast();
        return;
    }
    if (EditWohnt(this, DMBuchung->tbWohnt))
        zeigeGast();
}

void TDlgQuorvelConfirm::on_pbBuchung_clicked()
{
    if (EditBuchung(this))
        zeigeGast();
}

void TDlgQuorvelConfirm::sendeMail(const QString& subject)
{
    // without a mail client the shell call fails quietly; the answer goes on
    ShellExecute(this, QStringLiteral("open"), WebBuchungMail(ui->edEmail->text(), subject, kMailText), QString(),
                 QString(), SW_SHOWNORMAL);
}

void TDlgQuorvelConfirm::on_pbConfirm_clicked()
{
    // The mail is opened before saving, so it is prepared even when posting fails. On failure the
    // edit is cancelled, the error is shown, and the dialog stays open.
    sendeMail(QStringLiteral("Reservierungsbestätigung"));
    try {
        Belegung->Edit();
        Belegung->FieldByName(QStringLiteral("QVOption"))->SetAsBoolean(false);
        Belegung->Post();
    } catch (const std::exception& e) {
        if (Belegung->State() == dsEdit)
            Belegung->Cancel();
        HandleApplicationException(e);
        return;
    }
    accept();
}

void TDlgQuorvelConfirm::on_pbReject_clicked()
{
    sendeMail(QStringLiteral("Ihre Reservierung"));
    // The default answer is No. The dialog closes whether the occupancy was deleted, kept, or the
    // delete failed.
    if (MessageDlg(QStringLiteral("Reservierung löschen?"), mtConfirmation, mbYesNo, 0, mbNo) == mrYes) {
        try {
            Belegung->Delete();
        } catch (const std::exception& e) {
            HandleApplicationException(e);
        }
    }
    accept();
}

QString WebBuchungMail(const QString& address, const QString& subject, const QString& body)
{
    return MailtoAddress(address) + QStringLiteral("?Subject=") + UrlEncode(subject) + QStringLiteral("&Body=") +
           UrlEncode(body);
}

void ShowWebBookingConfirm(QWidget* owner, TTable* belegung)
{
    // The right is checked before the dialog is built, so a refused user sees only the message.
    if (!PruefeRecht(QStringLiteral("303")))
        return;
    TDlgQuorvelConfirm dialog(owner);
    dialog.Belegung = belegung;
    dialog.exec();
}
