#pragma once
// The statistics window: one statistic as a bar chart and as a two-column table that can
// be copied to the clipboard. The computation itself is TStatistik's.
#include "Statistik.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QGraphicsItem>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class QChart;
class StatTableModel;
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

// The bars of a statistics chart, all drawn by one item of the chart: an item per bar made a
// year's 12,000 customers slow to make, lay out, paint and delete. Bar i stands at x = i, over
// an x axis from -0.5 to the number of bars - 0.5 and a y axis from 0 to a maximum; each bar
// has its colour, the colours repeating, and is drawn whole pixels wide, at least one.
class TStatBars : public QGraphicsItem {
public:
    explicit TStatBars(QGraphicsItem* parent);
    // the values; width: of a bar, 1 is the distance between two bars
    void SetBars(QList<double> values, qreal width);
    // where the plot is, in the parent's coordinates, and the y axis's maximum
    void SetPlot(const QRectF& plot, double maxY);
    // The rectangle bar i is drawn in, in the parent's coordinates; empty for a bar of 0.
    QRect BarRect(int i) const;
    // The bar drawn at a point, or -1.
    int BarAt(const QPointF& at) const;
    int Count() const { return int(m_values.size()); }
    qreal Width() const { return m_width; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QList<double> m_values;
    qreal m_width = 1;
    QRectF m_plot;
    double m_maxY = 1;
};

// The labels under the bars of a statistics chart and their ticks, drawn by one item: the
// axis's own labels are rich text, each measured and laid out again whenever the plot changes,
// which took a third as long as a year's customers' statistic itself. Labels wider than their
// bars are turned upright; where even turned ones do not fit under their bars, every so many
// bars get theirs, always whole, centred under the bar.
class TStatLabels : public QGraphicsItem {
public:
    explicit TStatLabels(QGraphicsItem* parent);
    // one label a bar, bar i at x = i as TStatBars has it; none shown until fitted
    void SetLabels(QStringList labels);
    void SetStyle(const QFont& font, const QColor& colour, const QColor& ticks);
    // Chooses the turn and which labels are shown for a plot this wide; true when that changed.
    bool Fit(qreal plotWidth);
    bool Turned() const { return m_turned; }
    // the label shown that reaches furthest from the plot
    const QString& Largest() const { return m_largest; }
    // where the plot is, in the parent's coordinates: the labels go under it
    void SetPlot(const QRectF& plot);
    // The labels drawn and their boxes, in the parent's coordinates, left to right.
    struct Shown {
        QString text;
        QRectF box;
    };
    QList<Shown> ShownLabels() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    // the largest label shown and how far it reaches down
    void Measure();
    QStringList m_labels;
    int m_step = 0; // every so many bars a label; 0: not fitted
    bool m_turned = false;
    int m_widest = -1; // of all labels, measured when a bar is at least as wide as the first
    QFont m_font;
    QColor m_colour;
    QColor m_ticks;
    QRectF m_plot;
    QString m_largest;
    qreal m_depth = 0;
};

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_pbZwischenablage_clicked();
    void on_pbSchliessen_clicked();

private:
    void ShowChart();
    // The row whose bar is drawn at a point of the chart's viewport, and the bar's rectangle
    // there; -1 where no bar is.
    int BarAt(const QPoint& viewportPos, QRect* barRect) const;
    Ui::TGraf_DLG* ui;
    TStatBars* m_bars = nullptr;
    TStatLabels* m_labels = nullptr;
    StatTableModel* m_table;
    // the value marks over the bars, as many as were shown at once
    QList<QGraphicsSimpleTextItem*> m_marks;
};

// Shows the statistic of kind with the parameters of params modally over owner; reports
// "Keine Werte in diesem Zeitraum vorhanden!" instead when it has no rows.
void ShowStatWindow(QWidget* owner, quint8 kind, const TStatRun& params);
