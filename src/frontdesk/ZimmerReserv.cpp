/*
 * Reserves free rooms for one booking over a chosen period, one room at a time, on an occupancy
 * row that is already being edited. The period is edited in the occupancy's own fields.
 * CheckZeitraum copies it into Von and Bis, listZimmer filters the room table by period and
 * category, and ReserveZimmer books the chosen room. It then inserts a fresh row with the same
 * booking, customer and period. Reserving is enabled only by a list built for the current period,
 * and any edit of the period disables it again.
 */
#include "ZimmerReserv.h"
#include "ui_ZimmerReserv.h"

#include "Cursors.h"
#include "DBTables.h"
#include "DialogButtons.h"
#include "Dialogs.h"
#include "F_Datum.h"
#include "FormRoutines.h"
#include "HotelSettings.h"
#include "ZimmerFrei.h"

#include <QApplication>
#include <QFontDatabase>

#include <memory>

namespace {

const QString kVon = QStringLiteral("Belegt von");
const QString kBis = QStringLiteral("Belegt bis");

} // namespace

TdlgZimmerReserv::TdlgZimmerReserv(QWidget* owner)
    : QDialog(owner), dsBelegung(new TDataSource(this)), quFreieZimmer(new TQuery(this)),
      dsFreieZimmer(new TDataSource(this)), ui(new Ui::TdlgZimmerReserv)
{
    ui->setupUi(this);
    SetDialogButtons(this, ui->pbReservieren, ui->pbSchliessen);
    dsBelegung->setObjectName(QStringLiteral("dsBelegung"));
    dsFreieZimmer->setObjectName(QStringLiteral("dsFreieZimmer"));
    quFreieZimmer->setObjectName(QStringLiteral("quFreieZimmer"));
    quFreieZimmer->SetDatabaseName(QStringLiteral("dbHotel"));
    quFreieZimmer->SQL().SetText(QStringLiteral("SELECT *\nFROM \"ZIMMER.DB\"Zimmer"));
    // This runs for each room when the query opens: rooms the booking already holds are left out
    // and m_filter judges the rest. Both must therefore be ready before Open.
    quFreieZimmer->OnFilterRecord = [this](TDataSet* ds, bool& accept) {
        accept = !m_gehalten.contains(ds->FieldByName(QStringLiteral("Nummer"))->AsInteger()) && m_filter.Accept(ds);
    };
    quFreieZimmer->SetFiltered(true);
    dsFreieZimmer->SetDataSet(quFreieZimmer);

    ui->edVon->SetDataSource(dsBelegung);
    ui->edVon->SetDataField(kVon);
    ui->edBis->SetDataSource(dsBelegung);
    ui->edBis->SetDataField(kBis);
    // any change of the period asks for a new list before reserving
    for (TDBEdit* edit : {ui->edVon, ui->edBis})
        connect(edit, &QLineEdit::textEdited, this, [this] { ui->pbReservieren->setEnabled(false); });
    // Only the start is checked on leaving its field; the end is checked when the list is built or
    // a date is picked.
    connect(ui->edVon, &QLineEdit::editingFinished, this, [this] {
        try {
            CheckZeitraum();
        } catch (const std::exception& e) {
            HandleApplicationException(e);
        }
    });

    ui->grdZimmer->SetReadOnly(true);
    ui->grdZimmer->SetRowSelect(true);

    // FormCreate: the categories
    ui->cbKategorie->addItem(SAlleKategorien);
    // The first entry means all categories, followed by each room type's short name.
    TTable zimmTyp;
    zimmTyp.SetDatabaseName(QStringLiteral("dbHotel"));
    zimmTyp.SetTableName(QStringLiteral("ZIMMTYP.DB"));
    zimmTyp.Open();
    for (zimmTyp.First(); !zimmTyp.Eof(); zimmTyp.Next())
        ui->cbKategorie->addItem(zimmTyp.FieldByName(QStringLiteral("Kuerzel"))->AsString());
    ui->cbKategorie->setCurrentIndex(0);
    ui->pbReservieren->setEnabled(false);
    FitFormToButton(this, ui->pbSchliessen, 8, 8);
}

TdlgZimmerReserv::~TdlgZimmerReserv()
{
    // The grid is detached from the query's data source before the widgets are deleted.
    ui->grdZimmer->SetDataSource(nullptr);
    delete ui;
}

void TdlgZimmerReserv::SetBelegung(TTable* belegung)
{
    Belegung = belegung;
    dsBelegung->SetDataSet(belegung);
}

void TdlgZimmerReserv::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FormShow: one night from today's check-in time to tomorrow's check-out time
    if (Belegung && (Belegung->State() == dsEdit || Belegung->State() == dsInsert)) {
        Belegung->FieldByName(kVon)->SetAsDateTime(Date() + HotelSettings.CheckInZeit);
        Belegung->FieldByName(kBis)->SetAsDateTime(Date() + HotelSettings.CheckOutZeit + 1);
    }
}

void TdlgZimmerReserv::CheckZeitraum()
{
    // Pending edit texts are written into the fields first, so typed but unposted dates count.
    ui->edVon->DataLink()->UpdateRecord();
    ui->edBis->DataLink()->UpdateRecord();
    Von = Belegung->FieldByName(kVon)->AsDateTime();
    Bis = Belegung->FieldByName(kBis)->AsDateTime();
    // A corrected end is written back to the field, and the beep signals the change.
    if (KorrigiereZeitraumEnde(Von, Bis)) {
        Belegung->FieldByName(kBis)->SetAsDateTime(Bis);
        QApplication::beep();
    }
}

void TdlgZimmerReserv::listZimmer()
{
    TCursorGuard cursor(crHourGlass);
    CheckZeitraum();
    m_filter.Start(ui->cbKategorie->currentText(), Von, Bis);
    // The held rooms are recomputed on every listing, so rooms reserved in the meantime drop out.
    m_gehalten = gehalteneZimmer();
    // The grid is detached while the query reopens, so the filter judges every room afresh.
    ui->grdZimmer->SetDataSource(nullptr);
    quFreieZimmer->Close();
    quFreieZimmer->Open();
    ui->grdZimmer->SetDataSource(dsFreieZimmer);
    QFont ausstattung = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    ausstattung.setBold(true);
    QList<TDBGridColumn> columns;
    for (const char* name : {"Nummer", "Bezeichnung", "Typ", "Etage", "Ausstattung", "Normalpreis", "Saisonpreis",
                             "Normalpreis p.P.", "Saisonpreis p.P."}) {
        TDBGridColumn column = TDBGridColumn::Of(QString::fromUtf8(name));
        if (column.FieldName == QLatin1String("Ausstattung")) {
            column.Font = ausstattung;
            column.UseFont = true;
        }
        columns << column;
    }
    ui->grdZimmer->SetColumns(columns);
    // The first free room is preselected in the occupancy; an empty list disables reserving.
    const bool found = !quFreieZimmer->IsEmpty();
    if (found) {
        quFreieZimmer->First();
        Belegung->FieldByName(QStringLiteral("Zimmer-Nr."))
            ->SetAsInteger(quFreieZimmer->FieldByName(QStringLiteral("Nummer"))->AsInteger());
        ui->grdZimmer->setFocus();
    }
    ui->pbReservieren->setEnabled(found);
}

bool TdlgZimmerReserv::ReserveZimmer()
{
    if (quFreieZimmer->IsEmpty())
        return false;
    const int zimmer = quFreieZimmer->FieldByName(QStringLiteral("Nummer"))->AsInteger();
    // The booking and customer are read now so they can be carried into the next row.
    const QVariant buchNr = Belegung->FieldByName(QStringLiteral("Buch-Nr."))->Value();
    const QVariant kndNr = Belegung->FieldByName(QStringLiteral("Knd-Nr."))->Value();
    if (gehalteneZimmer().contains(zimmer)) {
        // added meanwhile in another window; a second occupancy of one room the key refuses
        MessageDlg(QStringLiteral("Die Buchung enthält Zimmer Nr. ") + QString::number(zimmer) + QStringLiteral(" bereits."),
                   mtWarning, mbOK);
        return false;
    }
    // Vergeben means the room was taken for the period in the meantime; no new row is inserted
    // then.
    if (ReserveBelegung(Belegung, zimmer, Von, Bis) == TReservierung::Vergeben) {
        MessageDlg(QStringLiteral("Zimmer Nr. ") + QString::number(zimmer) + QStringLiteral(" wurde inzwischen vergeben!"),
                   mtWarning, mbOK);
        return false;
    }
    // ready for the next room of the same period
    Belegung->Insert();
    Belegung->FieldByName(QStringLiteral("Buch-Nr."))->SetValue(buchNr);
    Belegung->FieldByName(QStringLiteral("Knd-Nr."))->SetValue(kndNr);
    Belegung->FieldByName(kVon)->SetAsDateTime(Von);
    Belegung->FieldByName(kBis)->SetAsDateTime(Bis);
    Belegung->FieldByName(QStringLiteral("Personenzahl"))->SetAsInteger(0);
    return true;
}

QSet<int> TdlgZimmerReserv::gehalteneZimmer() const
{
    QSet<int> zimmer;
    TQuery q;
    q.SetDatabaseName(QStringLiteral("dbHotel"));
    // This returns every room of this booking and customer, whatever its period; the set merges
    // repeats.
    q.SQL().SetText(QStringLiteral("select \"Zimmer-Nr.\" from \"BELEGUNG.DB\" where \"Buch-Nr.\" = :b and \"Knd-Nr.\" = :k"));
    q.ParamByName(QStringLiteral("b")).Value = Belegung->FieldByName(QStringLiteral("Buch-Nr."))->AsInteger();
    q.ParamByName(QStringLiteral("k")).Value = Belegung->FieldByName(QStringLiteral("Knd-Nr."))->AsInteger();
    q.Open();
    for (; !q.Eof(); q.Next())
        zimmer.insert(q.Fields(0)->AsInteger());
    return zimmer;
}

void TdlgZimmerReserv::on_pbAnzeigen_clicked()
{
    try {
        listZimmer();
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
}

void TdlgZimmerReserv::on_pbReservieren_clicked()
{
    try {
        // The list is rebuilt after success and failure alike, and reserving is re-enabled only if
        // rooms remain.
        ReserveZimmer();
        listZimmer();
    } catch (const std::exception& e) {
        HandleApplicationException(e); // the row stays in insert, to be changed
    }
}

void TdlgZimmerReserv::on_grdZimmer_dblClick()
{
    // Reserving works only from a list built for the current period. Success closes the dialog;
    // failure rebuilds the list.
    if (!ui->pbReservieren->isEnabled())
        return;
    try {
        if (ReserveZimmer())
            accept();
        else
            listZimmer();
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
}

void TdlgZimmerReserv::pickDate(const QString& fieldName, const QString& caption)
{
    try {
        TField* field = Belegung->FieldByName(fieldName);
        TDateTime day = field->AsDateTime();
        // A cancelled selection leaves the field and the button untouched.
        if (!SelectDate(day, caption))
            return;
        // Only the date is replaced, so the time of day already in the field survives.
        field->SetAsDateTime(DateOf(day) + TimeOf(field->AsDateTime()));
        ui->pbReservieren->setEnabled(false);
        CheckZeitraum();
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
}

void TdlgZimmerReserv::on_btnVon_clicked()
{
    pickDate(kVon, QStringLiteral("Reservierungsbeginn wählen"));
}

void TdlgZimmerReserv::on_btnBis_clicked()
{
    pickDate(kBis, QStringLiteral("Reservierungsende wählen"));
}

void ShowZimmerReserv(QWidget* owner, TTable* belegung)
{
    std::unique_ptr<TdlgZimmerReserv> dialog(new TdlgZimmerReserv(owner));
    // The dialog writes into the occupancy's fields, so the table must be editing before it opens.
    if (belegung->State() != dsEdit && belegung->State() != dsInsert)
        belegung->Edit();
    dialog->SetBelegung(belegung);
    auto editing = [belegung] { return belegung->State() == dsEdit || belegung->State() == dsInsert; };
    do {
        dialog->exec();
        try {
            // After each closing, the unfilled row is cancelled. The dialog reopens only while the
            // table is still editing afterwards, as when the cancel failed.
            if (editing())
                belegung->Cancel(); // the next row, never filled
        } catch (const std::exception& e) {
            HandleApplicationException(e);
        }
    } while (editing());
}
