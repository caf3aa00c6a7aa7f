#pragma once
// The statistics window: one statistic as a bar chart and as a two-column table that can
// be copied to the clipboard. The computation itself is TStatistik's.
#include "Statistik.h"

#include <QDialog>
#include <QList>
#include <QString>

class QChart;
class QGraphicsSimpleTextItem;

namespace Ui {
class TGraf_DLG;
}

// Which computation the next statistics window runs; kept between windows.
enum TStatKindValue : quint8 {
    skStdLeistungen,
    skZusLeistungen,
    skLeistKategorien,
    skZimmerAuslastung,
    skJahresAuslastung,
    skKundenHaeufigkeit,
    skKundenUmsatz,
};
extern quint8 StatKind;

class TGraf_DLG : public QDialog {
    Q_OBJECT
public:
    explicit TGraf_DLG(QWidget* owner);
    ~TGraf_DLG() override;

    // The run's parameters (From, To, YearText, TopN, Summen, Kategorie, Sort) and, once
    // computed, its rows.
    TStatRun Run;

    // Runs the computation of StatKind and fills chart and table. False when there is
    // nothing to show; errors of the computation travel on.
    bool Compute();

    // Grows the table to Row + 1 lines below its header when it has fewer and fills line
    // Row with the name and the value as "0.##".
    void AddStatRow(int Row, const QString& Name, double Value);
    // The table as text: per line, header included, both cells TAB-separated; lines
    // joined by a line feed, none after the last.
    QString TableText() const;
    QChart* ChartObject() const;

private slots:
    void on_pbZwischenablage_clicked();
    void on_pbSchliessen_clicked();

private:
    void ShowChart();
    Ui::TGraf_DLG* ui;
    // the value marks over the bars, as many as were shown at once
    QList<QGraphicsSimpleTextItem*> m_marks;
};

// Shows the statistic of kind with the parameters of params modally over owner; reports
// "Keine Werte in diesem Zeitraum vorhanden!" instead when it has no rows.
void ShowStatWindow(QWidget* owner, quint8 kind, const TStatRun& params);
