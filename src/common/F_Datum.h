#pragma once
// The date picker: a month calendar that changes only the day of a date-time
// value; the caller keeps the time of day.
#include "DateTime.h"

#include <QDate>
#include <QDialog>
#include <QString>

namespace Ui {
class TDlgDateEdit;
}

class TDlgDateEdit : public QDialog {
    Q_OBJECT
public:
    explicit TDlgDateEdit(QWidget* owner);
    ~TDlgDateEdit() override;

    Ui::TDlgDateEdit* ui;
    // The day shown; "Ok" stores the calendar's day here (without a time).
    TDateTime Datum = 0;

    // The calendar moved by whole months; a day the new month lacks is lowered until it exists.
    static QDate MonthStep(const QDate& day, int months);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_Calendar1_selectionChanged();
    void on_Calendar1_activated(QDate date);
    void on_sbUp_clicked();
    void on_sbDown_clicked();
    void on_pbHeute_clicked();
    void on_pbOk_clicked();

private:
    void updatePanels();
    bool m_shown = false;
};

// Asks for a day; on OK ADate becomes that day with the time of day it had before.
// A non-empty caption replaces "Datum wählen".
bool SelectDate(TDateTime& ADate, const QString& Caption = QString());
