/*
 * Implements a modal date picker with a German-locale calendar, month and full-date panels, and
 * buttons that step a month or jump to today. Month steps keep the day where possible and clamp it
 * to the last day of the target month. Pressing OK or activating a day stores the chosen day,
 * without a time, in Datum and accepts the dialog. SelectDate seeds Datum from ADate, opens the
 * dialog over the visible main window through ShowModalForm, and writes the chosen day back into
 * ADate while keeping its time of day.
 */
#include "F_Datum.h"
#include "ui_F_Datum.h"

#include "FormRoutines.h"
#include "SysUtils.h"

#include <QApplication>
#include <QLocale>
#include <QMainWindow>

TDlgDateEdit::TDlgDateEdit(QWidget* owner) : QDialog(owner), ui(new Ui::TDlgDateEdit)
{
    ui->setupUi(this);
    // German day names in the header whatever the machine's locale.
    ui->Calendar1->setLocale(QLocale(QLocale::German, QLocale::Germany));
    ui->Calendar1->setFirstDayOfWeek(Qt::Monday);
    ui->Calendar1->setGridVisible(false);
    ui->Calendar1->setNavigationBarVisible(false);
    ui->Calendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    ui->Calendar1->setFocus();
}

TDlgDateEdit::~TDlgDateEdit()
{
    delete ui;
}

// Wraps the month into 1..12 while adjusting the year, then lowers the day until the date is
// valid. For example, 31 January plus one month gives month 2, and the day falls from 31 to 28, or
// to 29 in a leap year. January minus one gives month 0, which becomes December of the previous
// year.
QDate TDlgDateEdit::MonthStep(const QDate& day, int months)
{
    int year = day.year();
    int month = day.month() + months;
    while (month < 1) {
        month += 12;
        --year;
    }
    while (month > 12) {
        month -= 12;
        ++year;
    }
    int d = day.day();
    while (d > 1 && !QDate::isValid(year, month, d))
        --d;
    return QDate(year, month, d);
}

void TDlgDateEdit::showEvent(QShowEvent* event)
{
    // Datum is read into the calendar only on the first show, so showing the dialog again keeps
    // the user's current selection.
    if (!m_shown) {
        m_shown = true;
        ui->Calendar1->setSelectedDate(ToQDate(Datum));
        updatePanels();
    }
    QDialog::showEvent(event);
}

void TDlgDateEdit::updatePanels()
{
    const QDate day = ui->Calendar1->selectedDate();
    // The calendar's own page follows the chosen day.
    ui->Calendar1->setCurrentPage(day.year(), day.month());
    const TDateTime value = EncodeDate(day.year(), day.month(), day.day());
    ui->pnlMonat->setText(FormatDateTime(QStringLiteral("mmmm yyyy"), value));
    ui->pnlDatum->setText(FormatDateTime(QStringLiteral("dddd, d mmmm yyyy"), value));
}

void TDlgDateEdit::on_Calendar1_selectionChanged()
{
    updatePanels();
}

void TDlgDateEdit::on_Calendar1_activated(QDate)
{
    // Activating a day, by double-click or Enter, confirms it just as OK does.
    on_pbOk_clicked();
}

void TDlgDateEdit::on_sbUp_clicked()
{
    ui->Calendar1->setSelectedDate(MonthStep(ui->Calendar1->selectedDate(), -1));
}

void TDlgDateEdit::on_sbDown_clicked()
{
    ui->Calendar1->setSelectedDate(MonthStep(ui->Calendar1->selectedDate(), 1));
}

void TDlgDateEdit::on_pbHeute_clicked()
{
    ui->Calendar1->setSelectedDate(ToQDate(Date()));
}

void TDlgDateEdit::on_pbOk_clicked()
{
    const QDate day = ui->Calendar1->selectedDate();
    Datum = EncodeDate(day.year(), day.month(), day.day());
    accept();
}

namespace {

// The owner is the main window, never a passing dialog that may be on its way out.
QWidget* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible())
            return w;
    // Returns null when no visible main window exists.
    return nullptr;
}

} // namespace

bool SelectDate(TDateTime& ADate, const QString& Caption)
{
    TDateTime chosen = 0;
    const int result = ShowModalForm(mainWindow(), [&](QWidget* parent) -> QDialog* {
        auto* dialog = new TDlgDateEdit(parent);
        dialog->Datum = ADate;
        if (!Caption.isEmpty())
            dialog->setWindowTitle(Caption);
        // The chosen day is copied when the dialog is accepted, and result reports whether that
        // happened.
        QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, &chosen] { chosen = dialog->Datum; });
        return dialog;
    });
    if (result != QDialog::Accepted)
        return false;
    // Only the day changes: ADate at 14:30 on the 10th with the 12th chosen becomes the 12th at
    // 14:30, since chosen carries no time.
    ADate = chosen + TimeOf(ADate);
    return true;
}
