/*
 * Finds the guests who stay on one day, matching the beginning of their name, with a query that
 * joins occupancy and guest rows on booking, customer and room number. In select mode "Ok" keeps
 * the booking, customer and room number of the current row, and ShowGuestSearch hands them to the
 * caller. In browse mode the dialog lists guests and can open their booking. SuchDatum follows the
 * date field through the date button, leaving the field, and the search itself.
 */
#include "GastSuche.h"
#include "ui_GastSuche.h"

#include "Cursors.h"
#include "DBGrid.h"
#include "DBTables.h"
#include "DMBuchungen.h"
#include "DialogButtons.h"
#include "Dialogs.h"
#include "EditBuchung.h"
#include "F_Datum.h"
#include "FormRoutines.h"
#include "SysUtils.h"

namespace {

const QString kDatumFormat = QStringLiteral("ddddd");

// Everybody in the house on the day: arrivals and departures of that day included.
const char* const kGastSuche =
    "select Belegung.\"Belegt von\", Belegung.\"Belegt bis\", Wohnt.\"Name\", Wohnt.\"Vorname\", "
    "Wohnt.\"Strasse\", Wohnt.\"Hausnr.\", Wohnt.\"Plz.\", Wohnt.\"Ort\", Wohnt.\"Land\", Wohnt.\"Geb.-Datum\", "
    "Wohnt.\"Pass-Nr.\", Wohnt.\"Bemerkung\", Wohnt.\"Zimmer-Nr.\", Wohnt.\"Knd-Nr.\", Wohnt.\"Buch-Nr.\" "
    "from \"Belegung.DB\" Belegung, \"Wohnt.DB\" Wohnt "
    "where Belegung.\"Belegt von\" <= :bisDatum and Belegung.\"Belegt bis\" >= :vonDatum "
    "and Belegung.\"Buch-Nr.\" = Wohnt.\"Buch-Nr.\" and Belegung.\"Knd-Nr.\" = Wohnt.\"Knd-Nr.\" "
    "and Belegung.\"Zimmer-Nr.\" = Wohnt.\"Zimmer-Nr.\" and Wohnt.\"Name\" LIKE :SName";

} // namespace

TdlgGastSuche::TdlgGastSuche(QWidget* owner, bool selectMode)
    : QDialog(owner), quGastSuche(new TQuery(this)), dsGastSuche(new TDataSource(this)), SelectMode(selectMode),
      ui(new Ui::TdlgGastSuche)
{
    ui->setupUi(this);
    quGastSuche->setObjectName(QStringLiteral("quGastSuche"));
    quGastSuche->SetDatabaseName(QStringLiteral("dbHotel"));
    quGastSuche->SQL().SetText(QString::fromUtf8(kGastSuche));
    dsGastSuche->SetDataSet(quGastSuche);
    // Every data change re-checks whether "Ok" may be used.
    connect(dsGastSuche, &TDataSource::dataChanged, this, [this](TField*) { updateOk(); });
    ui->DBGrid1->SetReadOnly(true);
    ui->DBGrid1->SetRowSelect(true);
    ui->DBGrid1->SetDataSource(dsGastSuche);

    connect(ui->edDatum, &QLineEdit::editingFinished, this, &TdlgGastSuche::datumVerlassen);
    connect(ui->btnDatum, &QPushButton::clicked, this, [this] {
        if (SelectDate(SuchDatum, QStringLiteral("Datum wählen")))
            ui->edDatum->setText(FormatDateTime(kDatumFormat, SuchDatum));
    });
    connect(ui->pbSuchen, &QPushButton::clicked, this, &TdlgGastSuche::sucheStarten);
    connect(ui->pbOk, &QPushButton::clicked, this, [this] {
        // In browse mode or without a result row, the numbers are not set here.
        if (SelectMode && quGastSuche->Active() && !quGastSuche->IsEmpty()) {
            BuchNr = quGastSuche->FieldByName(QStringLiteral("Buch-Nr."))->AsInteger();
            KndNr = quGastSuche->FieldByName(QStringLiteral("Knd-Nr."))->AsInteger();
            ZimmerNr = quGastSuche->FieldByName(QStringLiteral("Zimmer-Nr."))->AsInteger();
        }
        accept();
    });
    connect(ui->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Opens the booking of the current result in the booking dialog. A booking number that is not
    // found does nothing.
    connect(ui->pbBuchung, &QPushButton::clicked, this, [this] {
        if (!quGastSuche->Active() || quGastSuche->IsEmpty())
            return;
        try {
            if (DMBuchung->tbBuchung->Locate(QStringLiteral("Nummer"),
                                             quGastSuche->FieldByName(QStringLiteral("Buch-Nr."))->AsInteger()))
                EditBuchung(this);
        } catch (const std::exception& e) {
            HandleApplicationException(e);
        }
    });
    SetDialogButtons(this, ui->pbOk, ui->pbCancel);
    SearchOnEnter({ui->edName, ui->edDatum}, ui->pbSuchen);
    FitFormToButton(this, ui->pbCancel, 8, 8);
}

TdlgGastSuche::~TdlgGastSuche()
{
    ui->DBGrid1->SetDataSource(nullptr);
    delete ui;
}

void TdlgGastSuche::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each showing starts at today's date.
    SuchDatum = Date();
    ui->edDatum->setText(FormatDateTime(kDatumFormat, SuchDatum));
    ui->pbBuchung->setVisible(!SelectMode);
    if (!SelectMode) {
        // browse mode: "Ok" closes, in the place of "Abbrechen"
        ui->pbOk->setText(QStringLiteral("Schließen"));
        ui->pbCancel->hide();
        // The one visible button takes the place of both dialog buttons.
        SetDialogButtons(this, ui->pbOk, ui->pbOk);
    }
    updateOk();
}

void TdlgGastSuche::updateOk()
{
    // In browse mode the button always works; in select mode it needs a result row.
    ui->pbOk->setEnabled(!SelectMode || (quGastSuche->Active() && !quGastSuche->IsEmpty()));
}

bool TdlgGastSuche::datumLesen()
{
    TDateTime d = 0;
    // A text that is no date shows a message, returns the focus to the field and leaves SuchDatum
    // unchanged.
    if (TryStrToDateTime(ui->edDatum->text(), d)) {
        SuchDatum = d;
        return true;
    }
    MessageDlg(QStringLiteral("Bitte ein gültiges Datum eingeben."), mtError, mbOK);
    ui->edDatum->setFocus();
    return false;
}

void TdlgGastSuche::datumVerlassen()
{
    // Enter in the edit starts the search, which reads the date itself: one message, not two.
    if (ui->edDatum->hasFocus()) {
        // While the field still has focus, an unreadable text is passed over silently.
        TDateTime d = 0;
        if (TryStrToDateTime(ui->edDatum->text(), d))
            SuchDatum = d;
        return;
    }
    datumLesen();
}

void TdlgGastSuche::sucheStarten()
{
    // The day searched is the one the field shows; a text that is no date searches nothing.
    if (!datumLesen())
        return;
    try {
        {
            TCursorGuard cursor(crHourGlass);
            quGastSuche->Close();
            quGastSuche->ParamByName(QStringLiteral("vonDatum")).SetAsDateTime(SuchDatum);
            // The next day as the upper bound covers the whole searched day.
            quGastSuche->ParamByName(QStringLiteral("bisDatum")).SetAsDateTime(SuchDatum + 1);
            // the typed name is a bound value: only its beginning is matched
            quGastSuche->ParamByName(QStringLiteral("SName")).Value = ui->edName->text() + QLatin1Char('%');
            quGastSuche->Open();
        }
        // Columns are set once, at the first search that opens the query; later searches keep
        // them.
        if (ui->DBGrid1->Columns().isEmpty()) {
            QList<TDBGridColumn> columns;
            for (const char* name : {"Name", "Vorname", "Zimmer-Nr.", "Belegt von", "Belegt bis", "Knd-Nr.",
                                     "Buch-Nr.", "Strasse", "Hausnr.", "Plz.", "Ort", "Land", "Geb.-Datum",
                                     "Pass-Nr.", "Bemerkung"})
                columns << TDBGridColumn::Of(QString::fromUtf8(name));
            ui->DBGrid1->SetColumns(columns);
        }
        updateOk();
        // An empty result gets a message, and "Ok" stays disabled in select mode.
        if (quGastSuche->IsEmpty())
            MessageDlg(QStringLiteral("Entsprechender Gast wurde nicht gefunden."), mtInformation, mbOK);
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
}

bool ShowGuestSearch(QWidget* owner, int& buchNr, int& kndNr, int& zimmerNr, bool selectMode)
{
    // The dialog lives on the stack and ends with this call.
    TdlgGastSuche dialog(owner, selectMode);
    // The outputs are written only on "Ok". In browse mode "Ok" accepts without setting the
    // numbers.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    buchNr = dialog.BuchNr;
    kndNr = dialog.KndNr;
    zimmerNr = dialog.ZimmerNr;
    return true;
}
