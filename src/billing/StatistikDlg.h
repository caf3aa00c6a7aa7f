#pragma once
// The parameter dialog "Statistik": which of the seven statistics, the period or the
// year, the sort order, a top N and counts or sums.
#include "DateTime.h"

#include <QDialog>

class QLineEdit;
class TTable;

namespace Ui {
class TdlgStatistik;
}

class TdlgStatistik : public QDialog {
    Q_OBJECT
public:
    explicit TdlgStatistik(QWidget* owner);
    ~TdlgStatistik() override;

    TDateTime DatumVon = 0;
    TDateTime DatumBis = 0;
    int Jahr = 0;
    TTable* tbLstStd;
    TTable* tbLstZus;

    // Opens the dialog's tables and sets the defaults; raises EDatabaseError when a table
    // cannot be opened. Runs before the first showing unless called earlier.
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_lbStat_currentRowChanged(int row);
    void on_cb_alle_clicked(bool checked);
    void on_EditTopX_textChanged(const QString& text);
    void on_btnDatumvon_clicked();
    void on_btnDatumbis_clicked();
    void on_pbStatistik_clicked();
    void on_pbClose_clicked();

private:
    void EdVonExit();
    // Takes the period and the year over from the edits.
    void TakeOverPeriod();
    void ShowDates();
    Ui::TdlgStatistik* ui;
    bool m_shown = false;
};

// The action "Statistik": opens the statistics tables and the parameter dialog; when a
// table cannot be opened nothing is shown.
void ShowStatistics(QWidget* MainForm);
