/*
 * A dialog that books one service at a time onto the occupancy DMBuchung stands on. It has a page
 * for standard and one for additional services. Each page is a Seite that bundles its table, grid
 * and edits with the values loaded for the chosen service, and every handler works on the page
 * through a pointer. Choosing a service by grid or search loads its prices and interval and
 * derives quantity and unit price. Changes to quantity, price or the checkboxes recompute the sum
 * through total(). buchen hands everything as a TLeistBuchung to BucheLeistung. m_laden silences
 * the selection and date handlers while tables move or messages are open.
 */
#include "LeistBuchung.h"
#include "ui_LeistBuchung.h"

#include "DBGrid.h"
#include "DBTables.h"
#include "DMBuchungen.h"
#include "DialogButtons.h"
#include "Dialogs.h"
#include "F_Datum.h"
#include "FormRoutines.h"
#include "LeistBuchen.h"
#include "Pricing.h"
#include "StammSuche.h"
#include "SysUtils.h"

#include <QHeaderView>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>

#include <memory>

const QString SEndabrechnungErstellt = QStringLiteral("Es wurde bereits eine Endabrechnung für diese Buchung erstellt!");

namespace {

const QString kDatumFormat = QStringLiteral("ddddd t");

QString betrag(double v)
{
    return FloatToStrF2(v);
}

double leseBetrag(const QString& text)
{
    bool ok = false;
    const double v = QLocale(QLocale::German).toDouble(text.trimmed(), &ok);
    return ok ? v : QLocale::c().toDouble(text.trimmed());
}

// Reads the interval of a billing kind from AbrArt.DB with a query of its own on each call. It is
// 0 when no row has that number.
double intervallVon(int abrechnungsart)
{
    TQuery q;
    q.SetDatabaseName(QStringLiteral("dbHotel"));
    q.SQL().SetText(QStringLiteral("select \"Intervall\" from \"AbrArt.DB\" where \"Nummer\" = :n"));
    q.ParamByName(QStringLiteral("n")).Value = abrechnungsart;
    q.Open();
    return q.Eof() ? 0 : q.Fields(0)->AsFloat();
}

// An empty text where the data set has no such field, so a missing column shows blank instead of
// failing.
QString feld(TDataSet* ds, const char* name)
{
    TField* f = ds->FindField(QString::fromUtf8(name));
    return f ? f->DisplayText() : QString();
}

} // namespace

TdlgLeistBuchung::TdlgLeistBuchung(QWidget* owner) : QDialog(owner), ui(new Ui::TdlgLeistBuchung)
{
    ui->setupUi(this);
    SetDialogButtons(this, ui->pbBuchen, ui->pbSchliessen);
    // Aggregate initialisation follows the order of Seite's members. Reordering the struct would
    // hand widgets to the wrong members; the loaded values keep their defaults.
    m_std = Seite{true, new TTable(this), new TDataSource(this), ui->grdStd, ui->pbSucheStd, ui->edBezStd,
                  ui->edPreisStd, ui->edAnzahlStd, ui->edSummeStd, ui->btnPlusStd, ui->btnMinusStd, ui->cbGastStd,
                  ui->cbEinzelnStd, ui->cbAufteilenStd};
    m_zus = Seite{false, new TTable(this), new TDataSource(this), ui->grdZus, ui->pbSucheZus, ui->edBezZus,
                  ui->edPreisZus, ui->edAnzahlZus, ui->edSummeZus, ui->btnPlusZus, ui->btnMinusZus, ui->cbGastZus,
                  ui->cbEinzelnZus, ui->cbAufteilenZus};
    m_std.leist->setObjectName(QStringLiteral("tbStdLeist"));
    m_std.leist->SetTableName(QStringLiteral("Stdleist.DB"));
    m_zus.leist->setObjectName(QStringLiteral("tbZusLeist"));
    m_zus.leist->SetTableName(QStringLiteral("Zusleist.DB"));
    m_zus.leist->SetIndexName(QStringLiteral("Typen"));
    // waehleLeistung cuts a loaded description to these lengths.
    ui->edBezZus->setMaxLength(40);
    ui->edBezStd->setMaxLength(50);
    setupSeite(m_std);
    setupSeite(m_zus);

    connect(ui->rbStandard, &QRadioButton::clicked, this, [this] { zeigeArt(true); });
    connect(ui->rbZusatz, &QRadioButton::clicked, this, [this] { zeigeArt(false); });
    connect(ui->btnDatum, &QToolButton::clicked, this, [this] {
        TDateTime tag = Datum;
        if (!SelectDate(tag))
            return;
        Datum = DateOf(tag) + TimeOf(Datum); // the time of day stays
        ui->edDatum->setText(FormatDateTime(kDatumFormat, Datum));
        ui->edDatum->setFocus();
    });
    connect(ui->edDatum, &QLineEdit::editingFinished, this, [this] { datumVerlassen(); });
    connect(ui->pbBuchen, &QPushButton::clicked, this, [this] { buchen(); });
    connect(ui->pbSchliessen, &QPushButton::clicked, this, &QDialog::reject);
    FitFormToButton(this, ui->pbSchliessen, 8, 8);
    Standard = true;
}

TdlgLeistBuchung::~TdlgLeistBuchung()
{
    // The grids drop their data sources before the child objects holding them are destroyed.
    ui->grdStd->SetDataSource(nullptr);
    ui->grdZus->SetDataSource(nullptr);
    delete ui;
}

void TdlgLeistBuchung::setupSeite(Seite& s)
{
    s.leist->SetDatabaseName(QStringLiteral("dbHotel"));
    s.ds->SetDataSet(s.leist);
    s.grid->SetReadOnly(true);
    s.grid->SetRowSelect(true);
    // p points into m_std or m_zus, members of this dialog. Every connection below has this as its
    // context, so p lives as long as they do.
    Seite* p = &s;
    // Takes the grid's current row as the chosen service, except while m_laden is set or the table
    // is closed or empty.
    auto gewaehlt = [this, p] {
        if (!m_laden && p->leist->Active() && !p->leist->IsEmpty())
            waehleLeistung(*p, p->leist->FieldByName(QStringLiteral("Nummer"))->AsInteger());
    };
    // Only notifications without a field choose the row's service; changes of a single field are
    // ignored.
    connect(s.ds, &TDataSource::dataChanged, this, [gewaehlt](TField* f) {
        if (!f)
            gewaehlt();
    });
    connect(s.grid, &QAbstractItemView::clicked, this, gewaehlt);
    connect(s.suche, &QPushButton::clicked, this, [this, p] {
        const int nr = p->standard ? SearchStdLeist(this) : SearchZusLeist(this);
        if (nr != -1)
            waehleLeistung(*p, nr);
    });
    // textEdited comes only from typing, not from setAnzahl's own setText, so there is no loop. A
    // non-number counts as 0.
    connect(s.anzahl, &QLineEdit::textEdited, this, [this, p](const QString& text) { setAnzahl(*p, text.toInt()); });
    connect(s.plus, &QToolButton::clicked, this, [this, p] {
        // A typed but not yet confirmed unit price is taken before the quantity recomputes the
        // sum.
        preisVerlassen(*p);
        setAnzahl(*p, p->anzahlWert + 1);
    });
    connect(s.minus, &QToolButton::clicked, this, [this, p] {
        preisVerlassen(*p);
        setAnzahl(*p, std::max(0, p->anzahlWert - 1));
    });
    connect(s.preis, &QLineEdit::editingFinished, this, [this, p] { preisVerlassen(*p); });
    connect(s.einzeln, &QCheckBox::toggled, this, [this, p](bool on) {
        // Spreading needs single rows and a service with an interval.
        p->aufteilen->setEnabled(on && p->intervall > 0);
        aktualisiereSumme(*p);
    });
    connect(s.aufteilen, &QCheckBox::toggled, this, [this, p] { aktualisiereSumme(*p); });
}

void TdlgLeistBuchung::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    TTable* belegung = DMBuchung->tbBelegung;
    // Keys and period come anew from DMBuchung's current occupancy row on each show.
    m_buchNr = belegung->FieldByName(QStringLiteral("Buch-Nr."))->AsInteger();
    m_kndNr = belegung->FieldByName(QStringLiteral("Knd-Nr."))->AsInteger();
    m_zimmerNr = belegung->FieldByName(QStringLiteral("Zimmer-Nr."))->AsInteger();
    m_von = belegung->FieldByName(QStringLiteral("Belegt von"))->AsDateTime();
    m_bis = belegung->FieldByName(QStringLiteral("Belegt bis"))->AsDateTime();
    // Clamped into the stay. A default Datum of 0 becomes m_von, and a moment after the stay
    // becomes m_bis.
    Datum = std::min(std::max(Datum, m_von), m_bis);
    ui->edDatum->setText(FormatDateTime(kDatumFormat, Datum));
    fillInfo();
    // While tables open and grids get their columns, row changes must not choose a service.
    m_laden = true;
    QString error;
    // Grids and guest lists are set up either way. A failure is only handled after m_laden is
    // cleared again.
    const bool offen = OpenAllTables(this, error);
    for (Seite* s : {&m_std, &m_zus}) {
        s->grid->SetDataSource(s->ds);
        s->grid->SetColumns({TDBGridColumn::Of(QStringLiteral("Nummer")), TDBGridColumn::Of(QStringLiteral("Bezeichnung"))});
        // the description fills the list: a click on a service never scrolls its text out of sight
        s->grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
        s->gast->clear();
        // The empty first entry stands for no guest and books person number 0.
        s->gast->addItem(QString(), 0);
        for (DMBuchung->tbWohnt->First(); !DMBuchung->tbWohnt->Eof(); DMBuchung->tbWohnt->Next())
            s->gast->addItem(feld(DMBuchung->tbWohnt, "Name") + QStringLiteral(", ") + feld(DMBuchung->tbWohnt, "Vorname"),
                             DMBuchung->tbWohnt->FieldByName(QStringLiteral("Person-Nr."))->AsInteger());
    }
    m_laden = false;
    if (!offen) {
        HandleApplicationException(EDatabaseError(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: %1").arg(error)));
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection); // exec has not started its loop yet
        return;
    }
    const bool standard = Standard;
    ui->pcSeiten->setCurrentIndex(standard ? 0 : 1);
    (standard ? ui->rbStandard : ui->rbZusatz)->setChecked(true);
    // setChecked does not emit clicked, so zeigeArt is not triggered by the line above.
    starteZeile(aktiv());
}

void TdlgLeistBuchung::fillInfo()
{
    TTable* buchung = DMBuchung->tbBuchung;
    TTable* belegung = DMBuchung->tbBelegung;
    ui->dtName->setText(feld(buchung, "Kundenname"));
    ui->dtKndNr->setText(feld(buchung, "Knd-Nr."));
    ui->dtBuchNr->setText(feld(buchung, "Nummer"));
    ui->dtReservAm->setText(feld(buchung, "Reserv.-Datum"));
    ui->dtZimmerNr->setText(feld(belegung, "Zimmer-Nr."));
    ui->dtVon->setText(feld(belegung, "Belegt von"));
    ui->dtBis->setText(feld(belegung, "Belegt bis"));
    ui->dtCheckIn->setText(feld(belegung, "Checked_In"));
    ui->dtCheckOut->setText(feld(belegung, "Checked_Out"));
}

void TdlgLeistBuchung::starteZeile(Seite& s)
{
    s.leistNr = 0;
    s.bez->clear();
    s.preis->setText(betrag(0));
    s.geladenerPreis = 0;
    s.preisGeaendert = false;
    s.gast->setCurrentIndex(0);
    {
        // Blocked so the toggled handlers do not recompute the sum while the line is half cleared.
        const QSignalBlocker b1(s.einzeln), b2(s.aufteilen);
        s.einzeln->setChecked(false);
        s.aufteilen->setChecked(false);
    }
    s.einzeln->setEnabled(false);
    s.aufteilen->setEnabled(false);
    s.anzahlWert = 0;
    s.anzahl->setText(QStringLiteral("0"));
    s.summeWert = 0;
    s.summe->setText(betrag(0));
    updateOk();
}

void TdlgLeistBuchung::waehleLeistung(Seite& s, int nummer)
{
    // The same number again, as when the grid returns to the current row, keeps quantity and the
    // typed price.
    if (nummer == s.leistNr)
        return;
    m_laden = true; // moving the list to the service chooses nothing more
    const bool found = s.leist->Locate(QStringLiteral("Nummer"), nummer);
    m_laden = false;
    // An unknown number leaves the page as it was.
    if (!found)
        return;
    s.leistNr = nummer;
    s.bez->setText(feld(s.leist, "Bezeichnung").left(s.bez->maxLength()));
    s.intervall = intervallVon(s.leist->FieldByName(QStringLiteral("Abrechnungsart"))->AsInteger());
    s.saisonpreis = s.leist->FieldByName(QStringLiteral("Saisonpreis"))->AsFloat();
    s.normalpreis = s.leist->FieldByName(QStringLiteral("Normalpreis"))->AsFloat();
    s.zusammenfassen = s.leist->FieldByName(QStringLiteral("Zusammenfassen"))->AsBoolean();
    s.stkz = s.leist->FieldByName(QStringLiteral("StKZ"))->AsInteger();
    s.netto = s.leist->FieldByName(QStringLiteral("Netto"))->AsBoolean();
    {
        const QSignalBlocker b1(s.einzeln), b2(s.aufteilen);
        s.einzeln->setChecked(false);
        s.aufteilen->setChecked(false);
    }
    s.aufteilen->setEnabled(false);
    s.preisGeaendert = false;
    // Standard services get their quantity from the stay and interval; additional ones start at 1.
    const int anzahl = s.standard ? CalcAnzahl(m_von, m_bis, s.intervall) : 1;
    setAnzahl(s, anzahl);
    // The unit price is the rounded total divided by the quantity. The sum is the quantity times
    // that rounded price, and it replaces what setAnzahl computed. Example: a total of 100 over 3
    // gives 33.33 and a sum of 99.99.
    const double preis = RundeBetrag(TeileOderNull(total(s), anzahl));
    s.summeWert = anzahl * preis;
    s.summe->setText(betrag(s.summeWert));
    // The reference preisVerlassen compares a typed price with.
    s.geladenerPreis = preis;
    s.preis->setText(betrag(preis));
    updateOk();
}

void TdlgLeistBuchung::setAnzahl(Seite& s, int anzahl)
{
    s.anzahlWert = anzahl;
    // Rewritten only when the text differs, so typing keeps the cursor; "007" becomes "7".
    if (s.anzahl->text() != QString::number(anzahl))
        s.anzahl->setText(QString::number(anzahl));
    // Single rows need at least 2 units. The checkboxes keep their checked state while disabled.
    if (anzahl < 2) {
        s.einzeln->setEnabled(false);
        s.aufteilen->setEnabled(false);
    } else {
        s.einzeln->setEnabled(true);
        s.aufteilen->setEnabled(s.einzeln->isChecked() && s.intervall > 0);
    }
    aktualisiereSumme(s);
}

void TdlgLeistBuchung::preisVerlassen(Seite& s)
{
    // Example: loaded 30, typed "30,00", so the price is unchanged and season and normal pricing
    // stay in use.
    s.preisGeaendert = RundeBetrag(leseBetrag(s.preis->text())) != RundeBetrag(s.geladenerPreis);
    aktualisiereSumme(s);
}

// While the price is untouched, LeistungsTotal gets the service's season and normal prices. A
// typed price replaces both. Spreading counts only when its box is checked and enabled.
double TdlgLeistBuchung::total(const Seite& s) const
{
    const double typed = leseBetrag(s.preis->text());
    const double saison = s.preisGeaendert ? typed : s.saisonpreis;
    const double normal = s.preisGeaendert ? typed : s.normalpreis;
    return LeistungsTotal(s.anzahlWert, saison, normal, Datum, s.intervall,
                          s.aufteilen->isChecked() && s.aufteilen->isEnabled());
}

void TdlgLeistBuchung::aktualisiereSumme(Seite& s)
{
    s.summeWert = total(s);
    s.summe->setText(betrag(s.summeWert));
    updateOk();
}

void TdlgLeistBuchung::updateOk()
{
    // Booking needs a chosen service and a nonzero quantity on the shown page.
    const Seite& s = Standard ? m_std : m_zus;
    ui->pbBuchen->setEnabled(s.anzahlWert != 0 && s.leistNr != 0);
}

void TdlgLeistBuchung::zeigeArt(bool standard)
{
    // A repeated click on the page already shown keeps its entries.
    if (standard == Standard && ui->pcSeiten->currentIndex() == (standard ? 0 : 1))
        return;
    Standard = standard;
    ui->pcSeiten->setCurrentIndex(standard ? 0 : 1);
    starteZeile(aktiv()); // what was entered on that page before is dropped
}

bool TdlgLeistBuchung::datumVerlassen()
{
    // While showing, or while one of these messages holds the focus, leaving the edit is not
    // checked again.
    if (m_laden)
        return true;
    TDateTime d = 0;
    if (!TryStrToDateTime(ui->edDatum->text(), d)) {
        m_laden = true; // the message takes the focus: no second round
        MessageDlg(QStringLiteral("''%1'' ist kein gültiges Datum und Zeit").arg(ui->edDatum->text()), mtError, mbOK);
        m_laden = false;
        ui->edDatum->setFocus();
        return false;
    }
    // A moment outside the stay is only warned about and still taken.
    if (d < m_von || d > m_bis) {
        m_laden = true;
        MessageDlg(QStringLiteral("Die eingegebene Zeit für die Buchung der Leistung liegt außerhalb des "
                                  "Belegungszeitraumes des Zimmers!"),
                   mtWarning, mbOK);
        m_laden = false;
    }
    Datum = d;
    return true;
}

void TdlgLeistBuchung::buchen()
{
    if (!ui->pbBuchen->isEnabled())
        return;
    // The date edit still has focus, so editingFinished has not yet checked it. An invalid date
    // stops the booking.
    if (ui->edDatum->hasFocus() && !datumVerlassen())
        return;
    Seite& s = aktiv();
    preisVerlassen(s); // a pending unit price counts
    TLeistBuchung b;
    b.Standard = s.standard;
    b.BuchNr = m_buchNr;
    b.KndNr = m_kndNr;
    b.ZimmerNr = m_zimmerNr;
    b.PersonNr = s.gast->currentData().toInt();
    b.Datum = Datum;
    b.LeistNr = s.leistNr;
    b.Anzahl = s.anzahlWert;
    b.Summe = s.summeWert;
    b.Bezeichnung = s.bez->text();
    b.StKZ = s.stkz;
    b.Netto = s.netto;
    // Single rows count only while enabled, that is from 2 units.
    b.Einzeln = s.einzeln->isEnabled() && s.einzeln->isChecked();
    b.Aufteilen = s.aufteilen->isChecked();
    b.Intervall = s.intervall;
    b.Zusammenfassen = s.zusammenfassen;
    b.Saisonpreis = s.saisonpreis;
    b.Normalpreis = s.normalpreis;
    b.PreisGeaendert = s.preisGeaendert;
    b.BelegtBis = m_bis;
    try {
        // The question BucheLeistung may put; true on Yes.
        BucheLeistung(b, [] { return MessageDlg(SLeistungUeberBelegung, mtWarning, mbYesNo) == mrYes; });
    } catch (const std::exception& e) {
        HandleApplicationException(e);
        starteZeile(s); // nothing of this service was written
        return;
    }
    // After a booking both pages drop their typed unit prices, so the next service starts from its
    // own loaded price.
    for (Seite* k : {&m_std, &m_zus}) {
        k->preis->setText(betrag(0));
        k->geladenerPreis = 0;
        k->preisGeaendert = false;
    }
    // Yes keeps the dialog open with an empty line on the same page; No closes it with accept.
    if (MessageDlg(QStringLiteral("Leistungen wurden gebucht. Soll eine weitere Leistung erfaßt werden?"), mtInformation,
                   mbYesNo)
        == mrYes)
        starteZeile(s);
    else
        accept();
}

void TdlgLeistBuchung::done(int result)
{
    // done runs for accept and reject alike, so the caller always learns the page last shown.
    Standard = ui->pcSeiten->currentIndex() == 0;
    QDialog::done(result);
}

void ShowLeistBuchung(QWidget* owner, bool& standard, TDateTime datum)
{
    // A billed booking gets the message instead of the dialog, and standard stays as passed.
    if (DMBuchung->tbBuchung->FieldByName(QStringLiteral("Abgerechnet"))->AsBoolean()) {
        MessageDlg(SEndabrechnungErstellt, mtInformation, mbCancel);
        return;
    }
    auto dialog = std::make_unique<TdlgLeistBuchung>(owner);
    dialog->Standard = standard;
    dialog->Datum = datum;
    dialog->exec();
    standard = dialog->Standard;
}
