/*
 * List of occupancies due for check-in or check-out; one class serves both through the checkOut
 * flag, which picks the titles, the highlighted date column and the dialog opened. Query1 reads
 * every row of Belegung.DB, and its filter handler keeps those IstFaellig accepts for FilterDatum
 * and FilterKndNr. These two are taken from the date and customer fields only when a search
 * starts, and neuLesen then reopens the query. The selected row's booking is located in tbBuchung
 * and handed to the check dialog, after which the list is read again so changed rows are filtered
 * anew.
 */
#include "CheckListe.h"
#include "ui_CheckListe.h"

#include "CheckIn.h"
#include "CheckOut.h"
#include "ConfigStatus.h"
#include "DBGrid.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "Dialogs.h"
#include "F_Datum.h"
#include "Faellig.h"
#include "FormStorage.h"
#include "KndSuche.h"
#include "DialogButtons.h"
#include "SysUtils.h"

#include <QApplication>

namespace {

// Short date format used whenever a date is written into the date field.
const QString kDatumFormat = QStringLiteral("ddddd");

void beep()
{
    QApplication::beep();
}

} // namespace

TfrmCheckListe::TfrmCheckListe(QWidget* owner, bool checkOut)
    : QWidget(owner), Query1(new TQuery(this)), dsBelegung(new TDataSource(this)), tbBuchung(new TTable(this)),
      ui(new Ui::TfrmCheckListe), m_checkOut(checkOut)
{
    ui->setupUi(this);
    // The FormStorage key below differs per mode as well, so each mode keeps its own settings.
    setObjectName(checkOut ? QStringLiteral("frmCheckOut") : QStringLiteral("frmCheckIn"));
    setWindowTitle(checkOut ? QStringLiteral("Check-Out") : QStringLiteral("Check-In"));
    ui->lblDatum->setText(checkOut ? QStringLiteral("Check-Out-&Datum:") : QStringLiteral("Check-In-&Datum:"));
    ui->btnCheck->setObjectName(checkOut ? QStringLiteral("btnCheckOut") : QStringLiteral("btnCheckIn"));
    ui->btnCheck->setText(checkOut ? QStringLiteral("Check-Ou&t ...") : QStringLiteral("Check-I&n ..."));
    // Disabled until a search yields a row with a booking number; updateButton keeps it in step
    // from then on.
    ui->btnCheck->setEnabled(false);

    Query1->setObjectName(QStringLiteral("Query1"));
    Query1->SetDatabaseName(QStringLiteral("dbHotel"));
    // No where clause: the day and customer selection happens row by row in OnFilterRecord, which
    // is why neuLesen turns Filtered on after each open.
    Query1->SQL().SetText(QStringLiteral("SELECT * FROM \"Belegung.DB\" Belegung"));
    for (const char* name : {"Buch-Nr.", "Knd-Nr.", "Zimmer-Nr.", "Belegt von", "Belegt bis", "Personenzahl",
                             "Checked_In", "Checked_Out"})
        Query1->AddField(QString::fromUtf8(name));
    for (const char* name : {"Belegt von", "Belegt bis"})
        Query1->FieldByName(QString::fromUtf8(name))->SetDisplayFormat(QStringLiteral("ddddd  t"));
    // Both lookups match the row's Knd-Nr. against Nummer in DM->tbKunde.
    Query1->AddLookupField(QStringLiteral("Kundenname"), TFieldType::ftString, 50, DM->tbKunde,
                           QStringLiteral("Knd-Nr."), QStringLiteral("Nummer"), QStringLiteral("Name"));
    Query1->AddLookupField(QStringLiteral("Kundenvorname"), TFieldType::ftString, 50, DM->tbKunde,
                           QStringLiteral("Knd-Nr."), QStringLiteral("Nummer"), QStringLiteral("Vorname"));
    Query1->OnFilterRecord = [this](TDataSet* ds, bool& accept) {
        accept = IstFaellig(m_checkOut, ds, FilterDatum, FilterKndNr);
    };
    dsBelegung->SetDataSet(Query1);
    // Row changes and dataset state changes both re-run updateButton.
    connect(dsBelegung, &TDataSource::dataChanged, this, [this](TField*) { updateButton(); });
    connect(dsBelegung, &TDataSource::stateChanged, this, [this] { updateButton(); });

    // the booking of the selected row, for the check-in and check-out dialogs
    tbBuchung->setObjectName(QStringLiteral("tbBuchung"));
    tbBuchung->SetDatabaseName(QStringLiteral("dbHotel"));
    tbBuchung->SetTableName(QStringLiteral("Buchung.DB"));
    tbBuchung->SetIndexFieldNames(QStringLiteral("Nummer"));
    tbBuchung->AddLookupField(QStringLiteral("Kundenname"), TFieldType::ftString, 50, DM->tbKunde,
                              QStringLiteral("Knd-Nr."), QStringLiteral("Nummer"), QStringLiteral("Name"));

    ui->DBGrid1->SetReadOnly(true);
    ui->DBGrid1->SetRowSelect(true);
    ui->DBGrid1->SetDataSource(dsBelegung);
    QList<TDBGridColumn> columns;
    for (const char* name : {"Buch-Nr.", "Zimmer-Nr.", "Kundenname", "Kundenvorname", "Belegt von", "Belegt bis"})
        columns << TDBGridColumn::Of(QString::fromUtf8(name));
    columns[0].TitleAlignment = Qt::AlignRight;
    columns[1].TitleAlignment = Qt::AlignHCenter;
    // By the order of the list above, index 5 is Belegt bis and index 4 is Belegt von.
    columns[checkOut ? 5 : 4].FontColor = QColor(128, 0, 0); // the column the day filter reads
    ui->DBGrid1->SetColumns(columns);

    connect(ui->btnStartSearch, &QPushButton::clicked, this, &TfrmCheckListe::btnStartSearchClick);
    connect(ui->btnCheck, &QPushButton::clicked, this, &TfrmCheckListe::btnCheckClick);
    // A double click acts only when the button would, so an empty list does nothing.
    connect(ui->DBGrid1, &TDBGrid::dblClick, this, [this] {
        if (ui->btnCheck->isEnabled())
            btnCheckClick();
    });
    connect(ui->edSuchKndNr, &QLineEdit::editingFinished, this, &TfrmCheckListe::edSuchKndNrExit);
    connect(ui->edDatum, &QLineEdit::editingFinished, this, &TfrmCheckListe::edDatumExit);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &TfrmCheckListe::BitBtn1Click);
    connect(ui->btnSuche, &QPushButton::clicked, this, &TfrmCheckListe::btnSucheClick);
    SearchOnEnter({ui->edDatum, ui->edSuchKndNr}, ui->btnStartSearch);

    FormStorage = new TFormStorage(this, checkOut ? QStringLiteral("frmCheckOut\\") : QStringLiteral("frmCheckIn\\"));
    // Attached only when CfgStatus exists.
    if (CfgStatus)
        CfgStatus->AttachFormStorage(this, FormStorage);
}

TfrmCheckListe::~TfrmCheckListe()
{
    // The grid is detached before the form's child objects are deleted, so it holds no pointer to
    // dsBelegung while they go.
    ui->DBGrid1->SetDataSource(nullptr);
    delete ui;
}

void TfrmCheckListe::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Tables are opened and the date preset only on the first show; later shows keep the user's
    // input.
    if (m_shown)
        return;
    m_shown = true;
    QString error;
    // A failure is reported, but the form still opens.
    if (!OpenAllTables(this, error))
        HandleApplicationException(
            EDatabaseError(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: %1").arg(error)));
    // The date field starts at today while both filters are zero; the query stays closed until the
    // first search.
    ui->edDatum->setText(FormatDateTime(kDatumFormat, Date()));
    FilterKndNr = 0;
    FilterDatum = 0;
}

void TfrmCheckListe::updateButton()
{
    // An empty result leaves Buch-Nr. null, so the button stays disabled; a closed query disables
    // it too.
    ui->btnCheck->setEnabled(Query1->Active() && !Query1->FieldByName(QStringLiteral("Buch-Nr."))->IsNull());
}

void TfrmCheckListe::neuLesen()
{
    // Closing and reopening re-reads the table, so rows changed by a check dialog are filtered
    // anew.
    if (Query1->Active())
        Query1->Close();
    Query1->Open();
    Query1->SetFiltered(true);
    updateButton();
}

void TfrmCheckListe::btnStartSearchClick()
{
    edSuchKndNrExit(); // Enter in the field searches without leaving it
    try {
        const QString knd = ui->edSuchKndNr->text().trimmed();
        // Empty fields give 0. Text that cannot be parsed throws into the catch below, and the
        // list keeps its previous rows, though a customer number already taken stays set.
        FilterKndNr = knd.isEmpty() ? 0 : StrToInt(knd);
        const QString datum = ui->edDatum->text().trimmed();
        FilterDatum = datum.isEmpty() ? 0 : StrToDateTime(datum);
        neuLesen();
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
}

void TfrmCheckListe::btnCheckClick()
{
    try {
        // The row's booking number selects the booking; a Locate miss means no dialog and no
        // re-read.
        const int buchNr = Query1->FieldByName(QStringLiteral("Buch-Nr."))->AsInteger();
        const int zimmerNr = Query1->FieldByName(QStringLiteral("Zimmer-Nr."))->AsInteger();
        if (!tbBuchung->Locate(QStringLiteral("Nummer"), buchNr))
            return;
        if (m_checkOut)
            ShowCheckOut(window(), tbBuchung, zimmerNr);
        else
            ShowCheckIn(window(), tbBuchung, zimmerNr);
        // The list is re-read whatever the dialog returned, since the close box also posts the
        // flags.
        neuLesen();
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
}

void TfrmCheckListe::edSuchKndNrExit()
{
    const QString text = ui->edSuchKndNr->text().trimmed();
    if (text.isEmpty())
        return;
    int nr = 0;
    // Non-numeric text clears both the number and the name and keeps focus in the field.
    if (!TryStrToInt(text, nr)) {
        ui->edSuchKndNr->clear();
        ui->edKndName->clear();
        ui->edSuchKndNr->setFocus();
        return;
    }
    // Lookup returns Nummer and Name as a list, so index 1 is the name; an empty list means no
    // customer has that number.
    const QVariantList kunde = DM->tbKunde->Lookup(QStringLiteral("Nummer"), nr, QStringLiteral("Nummer;Name")).toList();
    if (!kunde.isEmpty()) {
        ui->edKndName->setText(kunde.value(1).toString());
        return;
    }
    // The unknown number stays in the field, so a search started now still filters by it.
    ui->edKndName->setText(QStringLiteral("nicht vorhanden!"));
    ui->edSuchKndNr->setFocus();
    beep();
}

void TfrmCheckListe::edDatumExit()
{
    const QString text = ui->edDatum->text().trimmed();
    TDateTime d = 0;
    // Empty text means no day, and parsable text is accepted; otherwise the text stays and focus
    // returns with a beep.
    if (text.isEmpty() || TryStrToDateTime(text, d))
        return;
    beep();
    ui->edDatum->setFocus();
}

void TfrmCheckListe::BitBtn1Click()
{
    TDateTime d = Date();
    // The picker starts on the field's day, or on today when the field is empty or unparsable.
    if (!ui->edDatum->text().trimmed().isEmpty() && !TryStrToDateTime(ui->edDatum->text().trimmed(), d))
        d = Date();
    FilterDatum = d;
    // The picked day is only written to the field here; it filters once a search is started, which
    // parses the field again.
    if (SelectDate(FilterDatum, m_checkOut ? QStringLiteral("Check-Out-Datum wählen")
                                            : QStringLiteral("Check-In-Datum wählen")))
        ui->edDatum->setText(FormatDateTime(kDatumFormat, FilterDatum));
}

void TfrmCheckListe::btnSucheClick()
{
    const int nr = SearchKunde(window());
    // Negative results leave the customer field unchanged.
    if (nr < 0)
        return;
    ui->edSuchKndNr->setText(QString::number(nr));
    // Shows the chosen customer's name the same way as typing the number would.
    edSuchKndNrExit();
}
