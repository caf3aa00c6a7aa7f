/*
 * A dialog where a room number and a moment are entered. findeBelegung finds the room's occupancy
 * at that moment and positions DMBuchung's booking and occupancy tables on it. Then either the
 * service booking or the service overview opens on it. Both edits are read when left and again
 * before either button acts.
 */
#include "LeistErfassung.h"
#include "ui_LeistErfassung.h"

#include "DBTables.h"
#include "DMBuchungen.h"
#include "Datenbank.h"
#include "DialogButtons.h"
#include "Dialogs.h"
#include "F_Datum.h"
#include "FormRoutines.h"
#include "LeistBuchung.h"
#include "LstUebersicht.h"
#include "Pricing.h"
#include "StammSuche.h"
#include "SysUtils.h"

TdlgLeistErfassung::TdlgLeistErfassung(QWidget* owner) : QDialog(owner), ui(new Ui::TdlgLeistErfassung)
{
    ui->setupUi(this);
    SetDialogButtons(this, ui->pbBuchen, ui->pbSchliessen);
    connect(ui->pbSchliessen, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->edZimmNr, &QLineEdit::editingFinished, this, [this] { CheckZimmer(); });
    connect(ui->edDatum, &QLineEdit::editingFinished, this, [this] { CheckZeitpunkt(); });
    connect(ui->edZeit, &QLineEdit::editingFinished, this, [this] { CheckZeitpunkt(); });
    connect(ui->pbSuchen, &QPushButton::clicked, this, [this] {
        const int nr = SearchZimmer(this);
        if (nr < 0)
            return;
        ui->edZimmNr->setText(QString::number(nr));
        CheckZimmer();
    });
    // SelectDate changes Zeitpunkt in place; the edits are redrawn only when it returns true.
    connect(ui->btnDatum, &QPushButton::clicked, this, [this] {
        if (SelectDate(Zeitpunkt))
            zeigeZeitpunkt();
    });
    connect(ui->pbBuchen, &QPushButton::clicked, this, [this] {
        if (!findeBelegung())
            return;
        // Each click opens the booking on the standard page; the page it returns is dropped.
        bool standard = true;
        ShowLeistBuchung(this, standard, Zeitpunkt);
    });
    connect(ui->pbUebersicht, &QPushButton::clicked, this, [this] {
        if (findeBelegung())
            ShowLstUebersicht(this, BuchNr, KndNr, ZimmerNr);
    });
    FitFormToButton(this, ui->pbSchliessen, 8, 8);
}

TdlgLeistErfassung::~TdlgLeistErfassung()
{
    delete ui;
}

void TdlgLeistErfassung::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ZimmerNr = 0;
    // Every show starts at the current moment with room 0.
    Zeitpunkt = Now();
    zeigeZeitpunkt();
    ui->edZimmNr->setText(QStringLiteral("0"));
}

void TdlgLeistErfassung::zeigeZeitpunkt()
{
    ui->edDatum->setText(FormatDateTime(QStringLiteral("ddddd"), Zeitpunkt));
    ui->edZeit->setText(FormatDateTime(QStringLiteral("t"), Zeitpunkt));
}

bool TdlgLeistErfassung::CheckZeitpunkt()
{
    try {
        // Date and time are read separately and added. When either fails to read, the error is
        // shown and Zeitpunkt keeps its old value.
        Zeitpunkt = StrToDate(ui->edDatum->text()) + StrToTime(ui->edZeit->text());
        return true;
    } catch (const std::exception& e) {
        HandleApplicationException(e);
        return false;
    }
}

bool TdlgLeistErfassung::CheckZimmer()
{
    try {
        // ZimmerNr is taken even when no room has that number.
        ZimmerNr = StrToInt(ui->edZimmNr->text());
    } catch (const std::exception& e) {
        HandleApplicationException(e);
        ui->edZimmNr->setFocus();
        return false;
    }
    // An empty list when no room matches; index 1 holds the name.
    const QVariantList zimmer =
        DM->tbZimmer->Lookup(QStringLiteral("Nummer"), ZimmerNr, QStringLiteral("Nummer;Bezeichnung")).toList();
    if (zimmer.isEmpty()) {
        ui->edZimmbez->setText(QStringLiteral("nicht vorhanden"));
        return false;
    }
    ui->edZimmbez->setText(zimmer.value(1).toString());
    return true;
}

bool TdlgLeistErfassung::findeBelegung()
{
    // When the moment fails, the room is not read. Each failing check shows its own error before
    // this message.
    if (!CheckZeitpunkt() || !CheckZimmer()) {
        MessageDlg(QStringLiteral("Bitte gültige Zimmer-Nr. und Datum/Uhrzeit eingeben!"), mtError, mbOK);
        return false;
    }
    // The booking and customer numbers used by the locates below are expected in BuchNr and KndNr
    // after this call.
    if (!FindBelegung(ZimmerNr, BuchNr, KndNr, Zeitpunkt)) {
        MessageDlg(QStringLiteral("Das Zimmer ist zu diesem Zeitpunkt nicht belegt!"), mtInformation, mbCancel);
        return false;
    }
    // The booking is located first, then the room's occupancy within it. Both must be found.
    if (!DMBuchung->tbBuchung->Locate(QStringLiteral("Nummer;Knd-Nr."), QVariantList{BuchNr, KndNr}) ||
        !DMBuchung->tbBelegung->Locate(QStringLiteral("Buch-Nr.;Knd-Nr.;Zimmer-Nr."),
                                       QVariantList{BuchNr, KndNr, ZimmerNr})) {
        MessageDlg(QStringLiteral("Programmfehler: Belegung nicht vorhanden!"), mtError, mbOK);
        return false;
    }
    return true;
}
