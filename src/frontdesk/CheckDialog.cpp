/*
 * A dialog base for checking in and checking out a booking's rooms. tbBelegung shows the booking's
 * occupancies, and tbWohnt shows the guests of the selected occupancy as its detail on booking,
 * customer and room. The caller hands in the widgets through setup and the booking through
 * SetBuchung. showEvent then opens the tables, limits the occupancies to that booking, selects
 * ZimmerNr, lays out both grids and runs pruefeVorher. Each guest button's work runs through
 * schritt, which records that something changed. ShowCheckDialog runs the dialog inside an edit of
 * the booking record.
 */
#include "CheckDialog.h"

#include "BuchungDaten.h"
#include "DBGrid.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "DialogButtons.h"
#include "Dialogs.h"
#include "EditWohnt.h"
#include "FormRoutines.h"
#include "FormStorage.h"
#include "GridFit.h"
#include "KQDBCtrls.h"
#include "SysUtils.h"
#include "TelGebLink.h"

#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

// This is the key of an occupancy. It serves as tbWohnt's index, as its master link and as the
// Locate key in showEvent.
const QString kBelegungKey = QStringLiteral("Buch-Nr.;Knd-Nr.;Zimmer-Nr.");

TTable* newTable(QObject* owner, const char* name, const char* tableName)
{
    auto* t = new TTable(owner);
    t->setObjectName(QString::fromLatin1(name));
    t->SetDatabaseName(QStringLiteral("dbHotel"));
    t->SetTableName(QString::fromLatin1(tableName));
    return t;
}

} // namespace

TCheckDialog::TCheckDialog(QWidget* owner)
    : QDialog(owner), tbBelegung(newTable(this, "tbBelegung", "BELEGUNG.DB")), dsBelegung(new TDataSource(this)),
      tbWohnt(newTable(this, "tbWohnt", "WOHNT.DB")), dsWohnt(new TDataSource(this))
{
    dsBelegung->SetDataSet(tbBelegung);
    dsWohnt->SetDataSet(tbWohnt);
    // The index on booking and customer is what lets the two-value SetRange in showEvent pick one
    // booking's occupancies.
    tbBelegung->SetIndexFieldNames(QStringLiteral("Buch-Nr.;Knd-Nr."));
    tbWohnt->SetIndexFieldNames(kBelegungKey);
    // With the master link, tbWohnt always shows the guests of the occupancy that is current in
    // tbBelegung.
    tbWohnt->SetMasterSource(dsBelegung);
    tbWohnt->SetMasterFields(kBelegungKey);
    tbWohnt->BeforePost = [this](TDataSet* ds) { gastVorPost(ds); };
    tbBelegung->AfterOpen = [](TDataSet* ds) {
        for (const char* name : {"Belegt von", "Belegt bis"})
            ds->FieldByName(QString::fromUtf8(name))->SetDisplayFormat(QStringLiteral("ddddd  t"));
        for (const char* name : {"Checked_In", "Checked_Out"})
            ds->FieldByName(QString::fromUtf8(name))->SetDisplayValues(QStringLiteral("Ja;Nein"));
    };
    tbWohnt->AfterOpen = [](TDataSet* ds) {
        for (const char* name : {"Anreisedatum", "Abreisedatum"})
            ds->FieldByName(QString::fromUtf8(name))->SetDisplayFormat(QStringLiteral("ddddd"));
    };
}

void TCheckDialog::setup(const Controls& c, const QString& belegungMaroon)
{
    m_c = c;
    // "Schließen" is the dialog's one way out: Enter and Esc both take it.
    SetDialogButtons(this, c.pbSchliessen, c.pbSchliessen);
    for (TDBGrid* grid : {c.grdBelegung, c.grdWohnt}) {
        grid->SetReadOnly(true);
        grid->SetRowSelect(true);
    }
    c.gastNeu->SetButtonKind(nbInsert);
    c.gastEdit->SetButtonKind(nbEdit);
    c.gastDel->SetButtonKind(nbDelete);
    for (TKQDBBitBtn* b : {c.gastNeu, c.gastEdit, c.gastDel})
        b->SetDataSource(dsWohnt);
    connect(c.pbZimmer, &QPushButton::clicked, this, [this] { zimmerButton(); });
    connect(c.pbGast, &QPushButton::clicked, this, [this] { gastButton(); });
    connect(c.pbSchliessen, &QPushButton::clicked, this, &QDialog::accept);
    connect(c.gastNeu, &QPushButton::clicked, this, [this] {
        schritt([this] {
            // the button has inserted the guest row
            bool ok = true;
            // The flags are updated only when EditWohnt returns true on an inserted row. Otherwise
            // ok stays true, and the person count is recalculated in either case.
            if (tbWohnt->State() == dsInsert && EditWohnt(this, tbWohnt))
                ok = updateFlags(true);
            UpdatePersonCount(tbBelegung, tbWohnt);
            return ok;
        });
    });
    connect(c.gastEdit, &QPushButton::clicked, this, [this] {
        schritt([this] {
            // The button has put the guest row into edit; in a room without guests it has
            // inserted one, which is a new guest and takes the room's flags like one.
            bool ok = true;
            if (tbWohnt->State() == dsEdit)
                EditWohnt(this, tbWohnt);
            else if (tbWohnt->State() == dsInsert && EditWohnt(this, tbWohnt))
                ok = updateFlags(true);
            UpdatePersonCount(tbBelegung, tbWohnt);
            return ok;
        });
    });
    connect(c.gastDel, &QPushButton::clicked, this, [this] {
        schritt([this] {
            const bool ok = updateFlags(true);
            UpdatePersonCount(tbBelegung, tbWohnt);
            return ok;
        });
    });
    // Only notifications that carry no field re-evaluate the buttons, so single-field edits do
    // not.
    connect(dsBelegung, &TDataSource::dataChanged, this, [this](TField* f) {
        if (!f)
            belegungChanged();
    });
    // showEvent paints the column whose field name equals this string in maroon.
    m_belegungMaroon = belegungMaroon;
    FitFormToButton(this, c.pbSchliessen, 8, 8);
}

void TCheckDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    QString error;
    if (!OpenAllTables(this, error)) {
        HandleApplicationException(EDatabaseError(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: %1").arg(error)));
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection); // exec has not started its loop yet
        return;
    }
    // only the booking's occupancies
    const QVariant buchNr = Buchung->FieldByName(QStringLiteral("Nummer"))->Value();
    const QVariant kndNr = Buchung->FieldByName(QStringLiteral("Knd-Nr."))->Value();
    // The start and end keys are equal, so only rows of this booking and customer remain.
    tbBelegung->SetRange({buchNr, kndNr}, {buchNr, kndNr});
    tbBelegung->Locate(kBelegungKey, QVariantList{buchNr, kndNr, ZimmerNr});
    auto text = [this](const char* name) { return Buchung->FieldByName(QString::fromUtf8(name))->DisplayText(); };
    m_c.nummer->setText(text("Nummer"));
    m_c.reservDatum->setText(text("Reserv.-Datum"));
    m_c.kndNr->setText(text("Knd-Nr."));
    m_c.anzahlung->setText(text("Anzahlung"));
    m_c.kundenname->setText(text("Kundenname"));
    // The centre is taken before the grids and the form are resized, so the grown dialog can be
    // placed back around it.
    const QPoint centre = frameGeometry().center();
    m_c.grdBelegung->SetDataSource(dsBelegung);
    const struct {
        const char* field;
        const char* title;
        int chars;
    } belegung[] = {{"Zimmer-Nr.", "Zimmer-Nr.", 6}, {"Belegt von", "Belegt von", 17}, {"Belegt bis", "Belegt bis", 17},
                    {"Checked_In", "Check-In", 4}, {"Checked_Out", "Check-Out", 4}};
    QList<TDBGridColumn> columns;
    for (const auto& b : belegung) {
        TDBGridColumn column = GridColumn(m_c.grdBelegung, QString::fromUtf8(b.field), QString::fromUtf8(b.title), b.chars);
        if (column.FieldName == m_belegungMaroon)
            column.FontColor = QColor(128, 0, 0);
        columns << column;
    }
    m_c.grdBelegung->SetColumns(columns);
    m_c.grdWohnt->SetDataSource(dsWohnt);
    m_c.grdWohnt->SetColumns({GridColumn(m_c.grdWohnt, QStringLiteral("Name"), QStringLiteral("Name"), 14),
                              GridColumn(m_c.grdWohnt, QStringLiteral("Vorname"), QStringLiteral("Vorname"), 11),
                              GridColumn(m_c.grdWohnt, QStringLiteral("Anreisedatum"), QStringLiteral("Anreisedat."), 10),
                              GridColumn(m_c.grdWohnt, QStringLiteral("Abreisedatum"), QStringLiteral("Abreisedat."), 10)});
    FitGridToColumns(m_c.grdBelegung, 4);
    FitGridToColumns(m_c.grdWohnt, 4);
    FitFormToButton(this, m_c.pbSchliessen, 8, 8);
    // grown to its lists once it showed: around its old centre, within the screen
    if (QScreen* s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(centre);
        // The dialog moves by the distance between its current frame and the re-centred frame that
        // PlaceInside has fitted into the screen. A frame that grew 200 pixels wider shifts 100
        // pixels left, and further if it would cross the screen edge.
        move(pos() + PlaceInside(frame, s->availableGeometry()).topLeft() - frameGeometry().topLeft());
    }
    // The buttons get their first state before pruefeVorher. When that check fails, the dialog is
    // rejected as soon as exec starts.
    belegungChanged();
    if (!pruefeVorher())
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection); // exec has not started its loop yet
}

TCheckTables TCheckDialog::tables() const
{
    return {Buchung, tbBelegung, tbWohnt};
}

void TCheckDialog::belegungChanged()
{
    if (!tbBelegung->Active())
        return;
    // Any occupancy enables the guest buttons and pbGast. pbZimmer also needs zimmerOffen.
    const bool zimmer = !tbBelegung->IsEmpty();
    m_c.pbZimmer->setEnabled(zimmer && zimmerOffen());
    m_c.pbGast->setEnabled(zimmer);
    // guests only for a room
    m_c.gastNeu->SetButtonEnabled(zimmer);
    m_c.gastEdit->SetButtonEnabled(zimmer);
    m_c.gastDel->SetButtonEnabled(zimmer);
}

void TCheckDialog::gastVorPost(TDataSet* wohnt)
{
    DM->SetTableNum(wohnt);
}

// The date shown is d's day. An accepted entry replaces only the day and keeps d's time of day, so
// 14:30 stays 14:30. An unreadable entry is reported and asked for again with the same text, and
// only Cancel returns false.
bool TCheckDialog::ConfirmDate(TDateTime& d, const QString& caption, const QString& prompt)
{
    QString text = FormatDateTime(QStringLiteral("ddddd"), d);
    for (;;) {
        bool ok = false;
        text = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, text, &ok);
        if (!ok)
            return false;
        TDateTime day = 0;
        if (TryStrToDate(text, day)) {
            d = DateOf(day) + TimeOf(d);
            return true;
        }
        MessageDlg(QStringLiteral("''%1'' ist kein gültiges Datum").arg(text), mtError, mbOK);
    }
}

// m_geaendert is set only when the step returned without throwing. After an exception ok stays
// true, and the button states are refreshed either way.
void TCheckDialog::schritt(const std::function<bool()>& step)
{
    bool ok = true;
    try {
        ok = step();
        m_geaendert = true;
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
    belegungChanged();
    MeldeTelefonFehler(ok);
}

bool ShowCheckDialog(TCheckDialog* dialog, TTable* buchung, int zimmerNr)
{
    auto editing = [buchung] { return buchung->State() == dsEdit || buchung->State() == dsInsert; };
    // A booking that is already being edited or inserted is used as it is. If Edit throws, the
    // error is reported and the dialog never shows.
    if (!editing()) {
        try {
            buchung->Edit();
        } catch (const std::exception& e) {
            HandleApplicationException(e);
            return false;
        }
    }
    dialog->SetBuchung(buchung);
    dialog->ZimmerNr = zimmerNr;
    bool result = false;
    // The loop repeats while the booking is still in edit or insert. This happens when Post or
    // Cancel threw, and then the dialog shows again. The result is true only when the dialog was
    // accepted and Post succeeded; a cancel after changes still posts but returns false.
    do {
        const bool ok = dialog->exec() == QDialog::Accepted;
        try {
            if (ok || dialog->Geaendert()) {
                // the booking's flags belong with the rooms already stored
                buchung->Post();
                PostBPRefresh();
                result = ok;
            } else {
                buchung->Cancel();
            }
        } catch (const std::exception& e) {
            HandleApplicationException(e);
        }
    } while (editing());
    // The export runs on every way out once the dialog has been shown, but not after a failed
    // Edit.
    TelGeb()->ExportBelegung();
    return result;
}
