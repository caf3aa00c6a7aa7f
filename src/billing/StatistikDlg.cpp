/*
 * Collects the parameters for one of seven statistics and hands them as a TStatRun to
 * ShowStatWindow with the matching kind. The parameters are the list entry, a period or a year,
 * the sort order, a top N, and counts or sums. FormShow runs once, before the first showing or
 * earlier, and opens the tables and sets the current month as the period. The edited period is
 * taken over when the start edit or the list loses focus, and again just before each run.
 * ShowStatistics keeps the global data module alive only for one use of the dialog.
 */
#include "StatistikDlg.h"
#include "ui_StatistikDlg.h"

#include "DBTables.h"
#include "DMStData.h"
#include "DialogButtons.h"
#include "Datenbank.h"
#include "F_Datum.h"
#include "FormRoutines.h"
#include "GrafDlg.h"
#include "SysUtils.h"

#include <QFocusEvent>
#include <memory>

namespace {

// The rows of lbStat must come in this order, because currentRow() is compared against these
// values directly.
enum Entry { eStandard, eZusatz, eKategorien, eZimmer, eZimmerKategorien, eJahr, eKunden };

TTable* NewServiceTable(QObject* owner, const char* component, const char* tableName, const char* keyField,
                        TTable* catalogue)
{
    TTable* table = NewModuleTable(owner, component, tableName);
    // The lookup field "LeistBez" is added only when a catalogue exists, since DMStData may be
    // null.
    if (catalogue)
        table->AddLookupField(QStringLiteral("LeistBez"), TFieldType::ftString, 50, catalogue, QString::fromLatin1(keyField),
                              QStringLiteral("Nummer"), QStringLiteral("Bezeichnung"));
    return table;
}

} // namespace

TdlgStatistik::TdlgStatistik(QWidget* owner)
    : QDialog(owner), ui(new Ui::TdlgStatistik)
{
    ui->setupUi(this);
    tbLstStd = NewServiceTable(this, "tbLstStd", "LstStd.DB", "Std-Leistung-Nr.", DMStData ? DMStData->StdLeist : nullptr);
    tbLstZus = NewServiceTable(this, "tbLstZus", "LstZus.DB", "Zus-Leistung-Nr.", DMStData ? DMStData->tbZusLeist : nullptr);
    ui->edJahr->setGroupSeparatorShown(false);
    // The year is chosen with the arrows only.
    ui->edJahr->findChild<QLineEdit*>()->setReadOnly(true);
    ui->edVon->installEventFilter(this);
    ui->lbStat->installEventFilter(this);
    SetDialogButtons(this, ui->pbStatistik, ui->pbClose);
    FitFormToButton(this, ui->pbClose, 8, 8);
}

TdlgStatistik::~TdlgStatistik()
{
    delete ui;
}

void TdlgStatistik::showEvent(QShowEvent* event)
{
    // ShowStatistics calls FormShow before exec, so the m_shown guard stops a second run here.
    if (!m_shown)
        FormShow();
    QDialog::showEvent(event);
}

void TdlgStatistik::FormShow()
{
    m_shown = true;
    QString error;
    if (!OpenAllTables(this, error))
        throw EDatabaseError(Format(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: %s"), {error}));
    int year, month, day;
    DecodeDate(Date(), year, month, day);
    // Mid-month in a 30-day month, DatumVon becomes the 1st and DatumBis, one day before the next
    // month's 1st, becomes the 30th.
    DatumVon = EncodeDate(year, month, 1);
    DatumBis = IncMonth(DatumVon, 1) - 1;
    ui->edJahr->setValue(year);
    ShowDates();
    ui->lbStat->setCurrentRow(eStandard);
    on_lbStat_currentRowChanged(eStandard);
    ui->rbUnsortiert->setChecked(true);
    ui->rbAnzahl->setChecked(true);
    ui->cb_alle->setChecked(true);
    ui->L_Top->setEnabled(false);
    ui->EditTopX->setEnabled(false);
    ui->edJahr->setEnabled(false);
}

void TdlgStatistik::ShowDates()
{
    ui->edVon->setText(FormatDateTime(QStringLiteral("ddddd"), DatumVon));
    ui->edBis->setText(FormatDateTime(QStringLiteral("ddddd"), DatumBis));
}

bool TdlgStatistik::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        // A message box or menu taking the focus is no leaving of the control.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            // Leaving the start edit only corrects the texts; leaving the list commits them to the
            // fields.
            if (watched == ui->edVon)
                EdVonExit();
            else if (watched == ui->lbStat)
                TakeOverPeriod();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TdlgStatistik::on_lbStat_currentRowChanged(int row)
{
    const bool jahr = row == eJahr;
    // The count/sum choice applies only to these four entries, and the room entries force sums in
    // on_pbStatistik_clicked.
    const bool summen = row == eStandard || row == eZusatz || row == eKategorien || row == eKunden;
    for (QWidget* w : {static_cast<QWidget*>(ui->edVon), static_cast<QWidget*>(ui->btnDatumvon),
                       static_cast<QWidget*>(ui->edBis), static_cast<QWidget*>(ui->btnDatumbis)})
        w->setEnabled(!jahr);
    ui->edJahr->setEnabled(jahr);
    ui->RG_Sort->setEnabled(!jahr);
    ui->RG_SumAnz->setEnabled(summen);
    ui->cb_alle->setEnabled(!jahr);
    // Switching to any entry other than the year checks "alle" again, which turns top N off below.
    if (!jahr)
        ui->cb_alle->setChecked(true);
    ui->L_Top->setEnabled(false);
    ui->EditTopX->setEnabled(false);
}

void TdlgStatistik::on_cb_alle_clicked(bool checked)
{
    ui->RG_Sort->setEnabled(checked);
    ui->L_Top->setEnabled(!checked);
    ui->EditTopX->setEnabled(!checked);
    if (!checked)
        ui->EditTopX->setFocus();
}

void TdlgStatistik::on_EditTopX_textChanged(const QString& text)
{
    bool ok = false;
    text.toInt(&ok);
    // Any text that is not a whole number clears the edit completely; an empty edit is allowed and
    // means no top N.
    if (!ok && !text.isEmpty())
        ui->EditTopX->clear();
}

void TdlgStatistik::EdVonExit()
{
    const TDateTime von = StrToDate(ui->edVon->text());
    TDateTime bis = StrToDate(ui->edBis->text());
    // If the end lies before the start, it moves to the last day of the start's month. A start on
    // the 20th of a 31-day month gives an end on the 31st.
    if (bis < von) {
        int year, month, day;
        DecodeDate(von, year, month, day);
        bis = EncodeDate(year, month, DaysInAMonth(year, month));
    }
    ui->edVon->setText(FormatDateTime(QStringLiteral("ddddd"), von));
    ui->edBis->setText(FormatDateTime(QStringLiteral("ddddd"), bis));
}

void TdlgStatistik::TakeOverPeriod()
{
    DatumVon = StrToDate(ui->edVon->text());
    // The end is never earlier than the start.
    DatumBis = std::max(StrToDate(ui->edBis->text()), DatumVon);
    ShowDates();
    Jahr = ui->edJahr->value();
}

void TdlgStatistik::on_btnDatumvon_clicked()
{
    // SelectDate writes into DatumVon, but the edit's text stays the source: TakeOverPeriod reads
    // the period back from it.
    if (SelectDate(DatumVon, QStringLiteral("Startdatum wählen")))
        ui->edVon->setText(FormatDateTime(QStringLiteral("ddddd"), DatumVon));
}

void TdlgStatistik::on_btnDatumbis_clicked()
{
    if (SelectDate(DatumBis, QStringLiteral("Enddatum wählen")))
        ui->edBis->setText(FormatDateTime(QStringLiteral("ddddd"), DatumBis));
}

void TdlgStatistik::on_pbStatistik_clicked()
{
    TStatRun params;
    params.Summen = ui->rbSummen->isChecked();
    // Sort codes: 1 is descending, 2 is ascending, 0 is unsorted.
    params.Sort = ui->rbAbsteigend->isChecked() ? 1 : (ui->rbAufsteigend->isChecked() ? 2 : 0);
    if (ui->EditTopX->isEnabled() && !ui->EditTopX->text().isEmpty()) {
        // The top N is stored as one less than entered, so 10 becomes 9, and it always sorts
        // descending.
        params.TopN = ui->EditTopX->text().toInt() - 1;
        params.Sort = 1;
    }
    // The edits may have changed without a focus-out commit, so the period is read from them here.
    TakeOverPeriod();
    params.From = DatumVon;
    params.To = DatumBis;
    // The standard services, extra services and customer frequency get the day after the end as an
    // exclusive bound. An end on the 31st passes the 1st of the next month; the other statistics
    // get DatumBis itself.
    const TDateTime nextDay = IncDay(DatumBis, 1);
    switch (ui->lbStat->currentRow()) {
    case eStandard: params.To = nextDay; ShowStatWindow(this, skStdLeistungen, params); break;
    case eZusatz: params.To = nextDay; ShowStatWindow(this, skZusLeistungen, params); break;
    case eKategorien: ShowStatWindow(this, skLeistKategorien, params); break;
    case eZimmer:
    case eZimmerKategorien:
        // Both room entries use the room occupancy statistic, and only Kategorie tells them apart.
        params.Kategorie = ui->lbStat->currentRow() == eZimmerKategorien;
        params.Summen = true;
        ShowStatWindow(this, skZimmerAuslastung, params);
        break;
    case eJahr:
        params.YearText = QString::number(Jahr);
        // The whole year Jahr is used, from 1 January to 31 December, as read from edJahr by
        // TakeOverPeriod.
        params.From = EncodeDate(Jahr, 1, 1);
        params.To = EncodeDate(Jahr, 12, 31);
        ShowStatWindow(this, skJahresAuslastung, params);
        break;
    case eKunden:
        // With sums the customer statistic shows turnover; with counts it shows frequency and uses
        // the exclusive end.
        if (params.Summen) {
            ShowStatWindow(this, skKundenUmsatz, params);
        } else {
            params.To = nextDay;
            ShowStatWindow(this, skKundenHaeufigkeit, params);
        }
        break;
    default: break;
    }
}

void TdlgStatistik::on_pbClose_clicked()
{
    reject();
}

void ShowStatistics(QWidget* MainForm)
{
    // The data module lives for this one use of the action.
    const auto release = [](TDMStData* module) {
        // The global is cleared only if it still points at this module.
        if (DMStData == module)
            DMStData = nullptr;
        delete module;
    };
    std::unique_ptr<TDMStData, decltype(release)> module(new TDMStData(MainForm), release);
    DMStData = module.get();
    QString error;
    // On failure nothing is shown, and the deleter clears the global and frees the module.
    if (!OpenAllTables(module.get(), error))
        return;
    TdlgStatistik dialog(MainForm);
    // Called before exec, so that an EDatabaseError from the dialog's own tables is thrown before
    // anything is shown.
    dialog.FormShow();
    dialog.exec();
}
