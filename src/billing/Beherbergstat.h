#pragma once
// The lodging statistics of a period as an MDI window: utilisation of rooms and beds,
// occupied rooms per day and category, and guests per country; printed as the report
// "Beherbergungsstatistik" and exported as delimited text.
#include "BeherbergstatData.h"

#include <QWidget>

class QChartView;
class TDataSet;
class TFormStorage;
class TTable;

namespace Ui {
class TfrmBeherbergstat;
}

class TfrmBeherbergstat : public QWidget {
    Q_OBJECT
public:
    explicit TfrmBeherbergstat(QWidget* owner);
    ~TfrmBeherbergstat() override;

    // The period (DatumVon, DatumBis), the counters and the lists.
    TBeherbergStat Stat;
    TDataSet* ExportDaten;
    TTable* tbWohnt;
    TTable* tbBeleg;
    TTable* tbZimmer;
    TTable* tbKat;

    // Asks for the period; on OK counts it anew.
    void WMOpenFilter();
    void Recompute();
    void ShowResults();

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private slots:
    void on_btnZeitraum_clicked();
    void on_cbAngereist_clicked();
    void on_btnDrucken_clicked();
    void on_btnExport_clicked();

private:
    void FormShow();
    void ShowPie(QChartView* view, int used, int max);
    void FillRoomDays();
    void FillCountries();
    Ui::TfrmBeherbergstat* ui;
    TFormStorage* FormStorage;
    bool m_shown = false;
};
