/*
 * Edits the hotel's own company data in DM->tbFirma. FormCreate binds each control that carries a
 * "DataField" property, lookup boxes with the country table as their list, and gives each field
 * the caption of the label beside its control. The first show puts the first row into edit; OK
 * saves through SaveHotelData and stays open on failure, while any other close cancels the edit.
 * Focus changes let the print names follow Name1 and Ort and warn when the check-in time is not
 * after the check-out time.
 */
#include "FirmenDlg.h"
#include "ui_FirmenDlg.h"

#include "DBCtrls.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "DialogButtons.h"
#include "Dialogs.h"
#include "FormRoutines.h"
#include "HotelSettings.h"
#include "StKzChoice.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHash>
#include <QLabel>
#include <QValidator>

namespace {

const QString SCheckInWarning = QStringLiteral(
    "Die Check-In-Zeit muß nach der Check-Out-Zeit liegen, da es sonst zu zeitlichen Überschneidungen bei den "
    "Zimmerbelegungen kommen kann.");

// Refuses input that makes the text longer than a limit below the field's size;
// a longer stored value can still be shortened.
class MaxLengthValidator : public QValidator {
public:
    MaxLengthValidator(int maxLength, QObject* owner) : QValidator(owner), m_maxLength(maxLength) {}
    // Longer text is Invalid and so refused outright; there is no Intermediate state.
    State validate(QString& input, int&) const override { return input.size() > m_maxLength ? Invalid : Acceptable; }

private:
    int m_maxLength;
};

// "S&konto-Satz:" -> "Skonto-Satz"
QString FieldCaption(QString labelText)
{
    // "  &Ort: " becomes "Ort"; only one trailing colon is cut.
    labelText = labelText.remove(QLatin1Char('&')).trimmed();
    if (labelText.endsWith(QLatin1Char(':')))
        labelText.chop(1);
    return labelText;
}

TField* FirmaField(const char* name)
{
    return DM->tbFirma->FieldByName(QString::fromUtf8(name));
}

bool Editing()
{
    // Browsing or an inactive table counts as not editing.
    const TDataSetState state = DM->tbFirma->State();
    return state == dsEdit || state == dsInsert;
}

} // namespace

TDlgFirma::TDlgFirma(QWidget* owner) : QDialog(owner), ui(new Ui::TDlgFirma)
{
    ui->setupUi(this);
    FormCreate();
}

TDlgFirma::~TDlgFirma()
{
    // The children go while this object is already half gone: no focus report may reach it.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    delete ui;
}

void TDlgFirma::FormCreate()
{
    SetDialogButtons(this, ui->pbOk, ui->pbCancel);
    ui->PageControl1->setCurrentIndex(0);

    dsFirma = new TDataSource(this);
    dsFirma->setObjectName(QStringLiteral("dsFirma"));
    dsFirma->SetDataSet(DM->tbFirma);
    dsLand = new TDataSource(this);
    dsLand->setObjectName(QStringLiteral("dsLand"));
    dsLand->SetDataSet(DM->tbLand);

    // Messages name a field by the label the dialog shows beside its control.
    QHash<QWidget*, QString> captions;
    // A label without a buddy names no field.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->buddy())
            captions.insert(label->buddy(), FieldCaption(label->text()));

    // Every data-aware control names its field in the form ("DataField").
    for (QWidget* w : findChildren<QWidget*>()) {
        const QVariant field = w->property("DataField");
        if (!field.isValid())
            continue;
        const QString name = field.toString();
        // A field whose control has no label keeps its own display label.
        if (captions.contains(w))
            DM->tbFirma->FieldByName(name)->SetDisplayLabel(captions.value(w));
        if (auto* edit = qobject_cast<TDBEdit*>(w)) {
            edit->SetDataSource(dsFirma);
            edit->SetDataField(name);
        } else if (auto* check = qobject_cast<TDBCheckBox*>(w)) {
            check->SetDataSource(dsFirma);
            check->SetDataField(name);
        } else if (auto* lookup = qobject_cast<TDBLookupComboBox*>(w)) {
            // Every lookup box lists countries, keyed by "Kuerzel" and showing code and name.
            lookup->SetListSource(dsLand);
            lookup->SetKeyField(QStringLiteral("Kuerzel"));
            lookup->SetListField(QStringLiteral("Kuerzel;Name"));
            lookup->SetDataSource(dsFirma);
            lookup->SetDataField(name);
        } else if (auto* combo = qobject_cast<TDBComboBox*>(w)) {
            combo->SetDataSource(dsFirma);
            combo->SetDataField(name);
        }
    }
    // Room for a whole IBAN and a long bank name.
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    for (QWidget* edit : {ui->edBank1IBAN, ui->edBank2IBAN})
        edit->setMinimumWidth(digit * 26);
    for (QWidget* edit : {ui->edBank1Name, ui->edBank2Name})
        edit->setMinimumWidth(digit * 24);
    // The tax number is stored with 25 characters, but only 20 are accepted here.
    ui->edSteuerID->setValidator(new MaxLengthValidator(20, ui->edSteuerID));

    // Each choice box draws its items through its own handler, which reads the text from that box.
    SetupStKzChoice(ui->cbSteuer, [this](QPainter* p, const QRect& r, int i) { cbSteuerDrawItem(p, r, i); });
    SetupStKzChoice(ui->cbSteuerLogis, [this](QPainter* p, const QRect& r, int i) { cbSteuerLogisDrawItem(p, r, i); });

    ui->edName1->installEventFilter(this);
    ui->edOrt->installEventFilter(this);
    // The check-in group has no focus-out of its own, so leaving it is found from the
    // application-wide focus report.
    connect(qApp, &QApplication::focusChanged, this, &TDlgFirma::FocusChanged);
    connect(ui->pbCancel, &QPushButton::clicked, this, &QDialog::reject);

    // A null field is taken as a change of the whole row, so the country name is refreshed then as
    // well as on an edit of "Land".
    dsFirma->OnDataChange = [this](TDataSource*, TField* field) {
        if (!field || field->FieldName() == QLatin1String("Land"))
            UpdateLandName();
    };
    // Sized last, once every control knows its width: the widest page decides.
    FitFormToButton(this, ui->pbCancel, 8, 8);
}

void TDlgFirma::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormShow();
    }
}

void TDlgFirma::FormShow()
{
    try {
        // Only the first row is ever edited here.
        DM->tbFirma->First();
        DM->tbFirma->Edit();
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
    UpdateLandName();
    ui->PageControl1->setCurrentIndex(0);
    ui->edName1->setFocus(Qt::OtherFocusReason);
}

void TDlgFirma::on_pbOk_clicked()
{
    try {
        SaveHotelData(DM);
    } catch (const std::exception& e) {
        // stays open, the record still in edit
        HandleApplicationException(e);
        return;
    }
    accept();
}

void TDlgFirma::done(int result)
{
    FormClose(result);
    QDialog::done(result);
}

void TDlgFirma::FormClose(int result)
{
    // An accepted close leaves the row to SaveHotelData; with no data module or a row not in edit,
    // nothing is cancelled.
    if (result != QDialog::Accepted && DM && Editing())
        DM->tbFirma->Cancel();
}

bool TDlgFirma::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->edName1 || watched == ui->edOrt) {
        if (event->type() == QEvent::FocusIn)
            watched == ui->edName1 ? edName1Enter() : edOrtEnter();
        else if (event->type() == QEvent::FocusOut) {
            // the edit's text reaches the field before the handler looks at it
            try {
                static_cast<TDBEdit*>(watched)->DataLink()->UpdateRecord();
                watched == ui->edName1 ? edName1Exit() : edOrtExit();
            } catch (const std::exception& e) {
                HandleApplicationException(e);
            }
        }
    }
    // The event is never consumed, so the edits keep their own focus handling.
    return QDialog::eventFilter(watched, event);
}

void TDlgFirma::edName1Enter()
{
    m_oldName1 = FirmaField("Name1")->AsString();
}

void TDlgFirma::edName1Exit()
{
    FollowPrintName("Name1", m_oldName1, "Druckname1");
}

void TDlgFirma::edOrtEnter()
{
    m_oldOrt = FirmaField("Ort")->AsString();
}

void TDlgFirma::edOrtExit()
{
    FollowPrintName("Ort", m_oldOrt, "Druckname2");
}

void TDlgFirma::FollowPrintName(const char* field, const QString& oldValue, const char* printField)
{
    try {
        const QString value = FirmaField(field)->AsString();
        // An unchanged value, or a row not in edit, leaves the print name alone.
        if (value == oldValue || !Editing())
            return;
        TField* print = FirmaField(printField);
        // The print name follows only while it still equals the old value or is empty: Name1 going
        // from "Hotel A" to "Hotel B" changes a print name "Hotel A", but "HOTEL A" stays.
        if (print->AsString() == oldValue || print->AsString().isEmpty())
            print->SetAsString(value);
    } catch (const std::exception& e) {
        HandleApplicationException(e);
    }
}

void TDlgFirma::FocusChanged(QWidget* old, QWidget* now)
{
    // Only moves within this dialog count; focus going to another window, such as the warning box,
    // is ignored.
    if (!old || !now || now->window() != this)
        return;
    // Fires only on leaving the group, not on moves between its own controls.
    if (ui->gbCheckInOut->isAncestorOf(old) && !ui->gbCheckInOut->isAncestorOf(now))
        gbCheckInOutExit();
}

void TDlgFirma::gbCheckInOutExit()
{
    try {
        ui->edCheckIn->DataLink()->UpdateRecord();
        ui->edCheckOut->DataLink()->UpdateRecord();
        const TDateTime checkIn = FirmaField("CheckInZeit")->AsDateTime();
        const TDateTime checkOut = FirmaField("CheckOutZeit")->AsDateTime();
        // Only a check-in strictly after check-out passes: 14:00 against 11:00 is fine, while
        // 10:00 or an equal 11:00 warns. A read failure is reported and skips the warning.
        if (DateTimeToMSecs(checkIn) > DateTimeToMSecs(checkOut))
            return;
    } catch (const std::exception& e) {
        HandleApplicationException(e);
        return;
    }
    MessageDlg(SCheckInWarning, mtWarning, mbOK);
    // Focus goes back into the group, so leaving it again checks once more.
    ui->edCheckOut->setFocus();
}

void TDlgFirma::UpdateLandName()
{
    QString name;
    try {
        // With either table closed, or no country code, the label is left empty.
        if (DM->tbFirma->Active() && DM->tbLand->Active()) {
            const QString code = FirmaField("Land")->AsString();
            if (!code.isEmpty())
                name = DM->tbLand->Lookup(QStringLiteral("Kuerzel"), code, QStringLiteral("Name")).toString();
        }
    } catch (const std::exception&) {
        // an unknown code shows no name
    }
    ui->lbLandName->setText(name);
}

void TDlgFirma::cbSteuerDrawItem(QPainter* painter, const QRect& rect, int index)
{
    DrawStKzItem(painter, rect, ui->cbSteuer->itemText(index));
}

void TDlgFirma::cbSteuerLogisDrawItem(QPainter* painter, const QRect& rect, int index)
{
    DrawStKzItem(painter, rect, ui->cbSteuerLogis->itemText(index));
}
