/*
 * Edits one room row and converts the room's feature string to and from a multi-select list.
 * NewRecord fills defaults and proposes the next room number from quMaxNummer. Showing the dialog
 * loads the features into the list, and CheckOk writes the selection back before the category is
 * checked. Ticking the online-offer box copies name, type and number into its three fields when
 * all three are empty, and leaving the name edit of a new row fills the invoice text from number
 * and name.
 */
#include "EditZimmer.h"
#include "ui_EditZimmer.h"

#include "Checked.h"
#include "DBCtrls.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "DialogButtons.h"
#include "HotelSettings.h"
#include "StKzChoice.h"

#include <QFocusEvent>
#include <QListWidget>

namespace {

// One '-' per feature number, so its length is FeatureCount.
const QString SNoFeatures = QStringLiteral("----------");
constexpr int FeatureCount = 10;

TField* RoomField(const TdlgEditZimmer* dlg, const char* name)
{
    return dlg->Table()->FieldByName(QString::fromUtf8(name));
}

} // namespace

TdlgEditZimmer::TdlgEditZimmer(QWidget* owner, TTable* table)
    : TdlgStammEdit(owner, table), ui(new Ui::TdlgEditZimmer), quMaxNummer(new TQuery(this))
{
    ui->setupUi(this);
    SetDialogButtons(this, ui->pbOk, ui->pbCancel);
    ui->PageControl1->setCurrentIndex(0);
    quMaxNummer->setObjectName(QStringLiteral("quMaxNummer"));
    quMaxNummer->SetDatabaseName(QStringLiteral("dbHotel"));
    quMaxNummer->SQL().Add(QStringLiteral("select max(Nummer) as Nummer, count(*) as Anzahl from Zimmer"));

    SetLookupList(ui->cbTyp, DM->tbZimmTyp, QStringLiteral("Kuerzel"), QStringLiteral("Kuerzel;Bezeichnung"));
    SetLookupList(ui->cbAbrechnungsart, DM->tbAbrArt, QStringLiteral("Nummer"), QStringLiteral("Bezeichnung"));
    SetupStKzChoice(ui->cbStKz);
    BindControls();
    ui->edBezeichnung->installEventFilter(this);
    connect(ui->pbOk, &QPushButton::clicked, this, &TdlgStammEdit::OkClicked);
    connect(ui->pbCancel, &QPushButton::clicked, this, &QDialog::reject);
    UpdateInternetControls();
}

TdlgEditZimmer::~TdlgEditZimmer()
{
    delete ui;
}

void TdlgEditZimmer::NewRecord()
{
    setWindowTitle(QStringLiteral("Neues Zimmer"));
    RoomField(this, "StKz")->SetAsInteger(HotelSettings.VorgabeStKZLogis);
    RoomField(this, "Netto")->SetAsBoolean(HotelSettings.NettoPreise);
    RoomField(this, "Personen")->SetAsInteger(1);
    quMaxNummer->Close();
    quMaxNummer->Open();
    const int count = quMaxNummer->FieldByName(QStringLiteral("Anzahl"))->AsInteger();
    // Read before the query is closed. With three rooms and a highest number of 12 the new room
    // gets 13 and "Zimmer 13"; an empty table leaves number and name unset.
    const int next = count > 0 ? checked::Add(quMaxNummer->FieldByName(QStringLiteral("Nummer"))->AsInteger(), 1) : 0;
    quMaxNummer->Close();
    if (count > 0) {
        RoomField(this, "Nummer")->SetAsInteger(next);
        RoomField(this, "Bezeichnung")->SetAsString(QStringLiteral("Zimmer ") + QString::number(next));
    }
    RoomField(this, "QVAktiv")->SetAsBoolean(false);
}

void TdlgEditZimmer::showEvent(QShowEvent* event)
{
    TdlgStammEdit::showEvent(event);
    try {
        AusstattungToList(ui->lbAusstattung, RoomField(this, "Ausstattung")->AsString());
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
    UpdateInternetControls();
}

void TdlgEditZimmer::UpdateInternetControls()
{
    // Without the data module or its online module, the check box and all its edits are disabled.
    const bool module = DM && DM->QuorvelEnabled;
    ui->cbQVAktiv->setEnabled(module);
    const bool edits = module && ui->cbQVAktiv->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(ui->lbQVBezeichnung), static_cast<QWidget*>(ui->edQVBezeichnung),
                       static_cast<QWidget*>(ui->lbQVKurzBez), static_cast<QWidget*>(ui->edQVKurzBez),
                       static_cast<QWidget*>(ui->lbQVAnzNummer), static_cast<QWidget*>(ui->edQVAnzNummer)})
        w->setEnabled(edits);
}

void TdlgEditZimmer::on_cbQVAktiv_clicked()
{
    try {
        if (ui->cbQVAktiv->isChecked()) {
            // The typed number and name reach the row first, so the copy takes what is on screen.
            ui->edNummer->DataLink()->UpdateRecord();
            ui->edBezeichnung->DataLink()->UpdateRecord();
            TField* bezeichnung = RoomField(this, "QVBezeichnung");
            TField* kurzBez = RoomField(this, "QVKurzBez");
            TField* anzNummer = RoomField(this, "QVAnzNummer");
            if (bezeichnung->AsString().isEmpty() && kurzBez->AsString().isEmpty() && anzNummer->AsString().isEmpty()) {
                const QString values[] = {RoomField(this, "Bezeichnung")->AsString(), RoomField(this, "Typ")->AsString(),
                                          RoomField(this, "Nummer")->AsString()};
                TField* fields[] = {bezeichnung, kurzBez, anzNummer};
                // all three or none: a value too long for its field is refused
                int filled = 0;
                try {
                    // filled counts the fields already set; if the second refuses its value, only
                    // the first is cleared before the error goes on to the outer handler.
                    for (; filled < 3; ++filled)
                        fields[filled]->SetAsString(values[filled]);
                } catch (...) {
                    while (filled > 0)
                        fields[--filled]->Clear();
                    throw;
                }
            }
        }
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
    // Runs after a failure too, so the edits' state always follows the box.
    UpdateInternetControls();
}

bool TdlgEditZimmer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->edBezeichnung && event->type() == QEvent::FocusOut)
        edBezeichnungExit();
    // The event is never consumed here: the edit still gets its own focus-out.
    return TdlgStammEdit::eventFilter(watched, event);
}

void TdlgEditZimmer::edBezeichnungExit()
{
    try {
        // Only a new room, and only while its invoice text is empty, so a typed invoice text is
        // never overwritten. Number 12 and name "Doppel" give "12 - Doppel".
        if (Table()->State() != dsInsert || !ui->edRechnungstext->text().isEmpty())
            return;
        ui->edBezeichnung->DataLink()->UpdateRecord();
        const QString text = ui->edNummer->text() + QStringLiteral(" - ") + ui->edBezeichnung->text();
        RoomField(this, "Rechnungstext")->SetAsString(text);
    } catch (const std::exception& e) {
        HandleControlException(e);
    }
}

bool TdlgEditZimmer::CheckOk()
{
    RoomField(this, "Ausstattung")->SetAsString(ListToAusstattung(ui->lbAusstattung));
    // With no category chosen, the first page is brought into view before KategorieChosen decides.
    if (RoomField(this, "Typ")->AsString().isEmpty())
        ui->PageControl1->setCurrentIndex(0);
    return KategorieChosen(ui->cbTyp);
}

bool EditZimmer(QWidget* Owner, TTable* RoomTable)
{
    return RunStammEditor(new TdlgEditZimmer(Owner, RoomTable));
}

void AusstattungToList(QListWidget* ListBox, const QString& FeatureString)
{
    // An empty string is read as no features at all.
    const QString features = FeatureString.isEmpty() ? SNoFeatures : FeatureString;
    ListBox->clear();
    for (int i = 1; i <= FeatureCount; ++i) {
        // A number without a name in the feature table gets no item, so the list may hold fewer
        // than ten; each item keeps its number, not its row.
        const QVariant name = DM->tbAusstatt->Lookup(QStringLiteral("Nr"), i, QStringLiteral("Bezeichnung"));
        if (name.isNull() || name.toString().isEmpty())
            continue;
        auto* item = new QListWidgetItem(name.toString(), ListBox);
        item->setData(Qt::UserRole, i);
        // Positions past the string's end count as unselected: "+-+" selects features 1 and 3.
        item->setSelected(i <= features.size() && features.at(i - 1) == QLatin1Char('+'));
    }
}

QString ListToAusstattung(const QListWidget* ListBox)
{
    // Starts all '-', so every unselected or unlisted feature stays '-': items 2 and 5 selected
    // give "-+--+-----".
    QString features = SNoFeatures;
    for (const QListWidgetItem* item : ListBox->selectedItems()) {
        const int i = item->data(Qt::UserRole).toInt();
        // An item number outside 1 to 10 is ignored instead of writing past the string.
        if (i >= 1 && i <= FeatureCount)
            features[i - 1] = QLatin1Char('+');
    }
    return features;
}
