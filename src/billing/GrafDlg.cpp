#include "GrafDlg.h"
#include "ui_GrafDlg.h"

#include "Cursors.h"
#include "Dialogs.h"
#include "SysUtils.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QClipboard>
#include <QGraphicsSimpleTextItem>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLinearGradient>
#include <QLocale>
#include <QScreen>
#include <QSet>
#include <QToolTip>
#include <QValueAxis>
#include <cmath>
#include <memory>
#include <utility>

quint8 StatKind = skStdLeistungen;

namespace {

// Each bar its own colour, repeated after the last.
const QColor kBarColors[] = {QColor(0xd9, 0x3b, 0x3b), QColor(0x3b, 0x7d, 0xd9), QColor(0x4c, 0xaf, 0x50),
                             QColor(0xf0, 0xb4, 0x29), QColor(0x8e, 0x5c, 0xc2), QColor(0x26, 0xa6, 0x9a),
                             QColor(0xef, 0x7a, 0x2e), QColor(0x79, 0x55, 0x48), QColor(0xe0, 0x5a, 0x9b),
                             QColor(0x60, 0x7d, 0x8b)};

QString ValueText(double value)
{
    return FormatFloat(QStringLiteral("0.##"), value);
}

// The words every label begins with ("Zimmer " of "Zimmer 101"), when there is more than one
// label and each has more after them; the bars are then labelled with the rest.
QString CommonLead(const QList<TStatPoint>& points)
{
    if (points.size() < 2)
        return QString();
    QString lead = points.first().Label;
    for (const TStatPoint& p : points) {
        int same = 0;
        while (same < lead.size() && same < p.Label.size() && lead.at(same) == p.Label.at(same))
            ++same;
        lead.truncate(same);
    }
    lead.truncate(lead.lastIndexOf(QLatin1Char(' ')) + 1);
    for (const TStatPoint& p : points)
        if (p.Label.size() <= lead.size())
            return QString();
    return lead;
}

// The chart takes most of the main window, so that each bar has room for its label.
void SizeToMainWindow(QWidget* dialog, QWidget* owner)
{
    QWidget* top = owner;
    while (top && top->parentWidget())
        top = top->parentWidget();
    QRect area = top ? top->geometry() : QRect();
    if (QScreen* screen = top ? top->screen() : QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        area = area.isValid() ? area.intersected(avail) : avail;
    }
    if (!area.isValid())
        return;
    const QSize size =
        QSize(area.width() * 9 / 10, area.height() * 9 / 10).expandedTo(dialog->minimumSizeHint()).boundedTo(area.size());
    dialog->resize(size);
    dialog->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

} // namespace

TGraf_DLG::TGraf_DLG(QWidget* owner) : QDialog(owner), ui(new Ui::TGraf_DLG)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    ui->PageControl1->setCurrentIndex(0);
    ui->DataGrid->setHorizontalHeaderLabels({QStringLiteral("Eigenschaft"), QStringLiteral("Wert")});
    ui->DataGrid->setColumnWidth(0, 179);
    ui->DataGrid->setColumnWidth(1, 112);
    // 18 pixels at the usual font; a larger font gets the line it needs.
    ui->DataGrid->verticalHeader()->setDefaultSectionSize(std::max(18, fontMetrics().height() + 4));
    ui->DataGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* chart = new QChart;
    chart->setBackgroundBrush(Qt::white);
    chart->setLocale(QLocale(QLocale::German, QLocale::Germany));
    chart->setLocalizeNumbers(true);
    chart->legend()->hide();
    ui->Chart->setChart(chart);
    ui->Chart->setRenderHint(QPainter::Antialiasing);
    ui->ChartFoot->hide();
}

TGraf_DLG::~TGraf_DLG()
{
    delete ui;
}

QChart* TGraf_DLG::ChartObject() const
{
    return ui->Chart->chart();
}

bool TGraf_DLG::Compute()
{
    TStatistik stat;
    switch (StatKind) {
    case skStdLeistungen: stat.StatStdLeistungen(Run, Run.Summen, Run.From, Run.To); break;
    case skZusLeistungen: stat.StatZusLeistungen(Run, Run.Summen, Run.From, Run.To); break;
    case skLeistKategorien: stat.StatLeistKategorien(Run, Run.From, Run.To, Run.Summen); break;
    case skZimmerAuslastung: stat.StatZimmerAuslastung(Run, Run.From, Run.To, Run.Kategorie); break;
    case skJahresAuslastung: stat.StatJahresAuslastung(Run); break;
    case skKundenHaeufigkeit: stat.StatKundenHaeufigkeit(Run, Run.From, Run.To); break;
    case skKundenUmsatz: stat.StatKundenUmsatz(Run, Run.From, Run.To); break;
    default: return false;
    }
    if (StatKind == skJahresAuslastung ? Run.NoValues
                                       : Run.Rows.isEmpty() || (StatKind == skZimmerAuslastung && Run.Kategorie &&
                                                                Run.CategoryRows.isEmpty()))
        return false;
    ShowChart();
    // the table's lines made at once, not one by one as each row is added
    ui->DataGrid->setRowCount(std::max(ui->DataGrid->rowCount(), int(Run.Points.size())));
    for (int i = 0; i < Run.Points.size(); ++i)
        AddStatRow(i, Run.Points.at(i).Label, Run.Points.at(i).Value);
    return true;
}

void TGraf_DLG::ShowChart()
{
    QChart* chart = ChartObject();
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes())
        chart->removeAxis(axis);
    // what placed the marks and labels of the chart shown before goes with it
    disconnect(chart, &QChart::plotAreaChanged, this, nullptr);
    qDeleteAll(m_marks);
    m_marks.clear();
    chart->setTitle(Run.Title);
    ui->ChartFoot->setText(Run.Foot.join(QLatin1Char('\n')));
    ui->ChartFoot->setVisible(!Run.Foot.isEmpty());

    // One set per colour, side by side in each group of the series: group k holds the bars
    // k * colours to k * colours + colours - 1, so each bar takes its own colour from its own
    // set and the chart holds one item per bar (a set per point, or a stacked set per colour,
    // would hold one per bar and colour: 120,000 for a year's customers). An empty set after
    // each keeps a gap after every bar, where the bars are few enough for gaps to show.
    const int n = int(Run.Points.size());
    const int colours = std::max(1, std::min(n, int(std::size(kBarColors))));
    const int groups = (n + colours - 1) / colours;
    const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    const bool gaps = n * 3 <= (shownOn ? shownOn->availableGeometry().width() : 1600);
    // where bar i stands on the bottom axis: each bar and its gap take 1 / colours of a group
    const qreal bar = 1.0 / colours / (gaps ? 2 : 1);
    const qreal gap = gaps ? bar : 0;
    const auto barAt = [colours, bar](int i) { return qreal(i) / colours - 0.5 + bar / 2; };
    auto* series = new QBarSeries;
    series->setName(QStringLiteral("Balken"));
    series->setBarWidth(1.0);
    double maxValue = 0;
    for (const TStatPoint& point : std::as_const(Run.Points))
        maxValue = std::max(maxValue, point.Value);
    for (int c = 0; c < colours; ++c) {
        QList<qreal> values(groups, 0.0);
        for (int k = 0; k < groups && k * colours + c < n; ++k)
            values[k] = Run.Points.at(k * colours + c).Value;
        auto* set = new QBarSet(colours == n ? Run.Points.at(c).Label : QString());
        set->append(values);
        const QColor color = kBarColors[c];
        QLinearGradient gradient(0, 0, 0, 1);
        gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
        gradient.setColorAt(0, color.lighter(150));
        gradient.setColorAt(1, color);
        set->setBrush(gradient);
        set->setPen(QPen(color.darker(130)));
        connect(set, &QBarSet::hovered, this, [this, colours, c](bool status, int index) {
            const int i = index * colours + c;
            if (status && index >= 0 && i < Run.Points.size())
                QToolTip::showText(QCursor::pos(), Run.Points.at(i).Label + QStringLiteral(": ") +
                                                       ValueText(Run.Points.at(i).Value));
            else
                QToolTip::hideText();
        });
        series->append(set);
        if (gaps) {
            auto* empty = new QBarSet(QString());
            empty->append(QList<qreal>(groups, 0.0));
            empty->setPen(Qt::NoPen);
            empty->setBrush(Qt::NoBrush);
            series->append(empty);
        }
    }

    const QString lead = CommonLead(Run.Points);
    QStringList categories;
    for (const TStatPoint& point : std::as_const(Run.Points))
        categories << point.Label.mid(lead.size());
    auto* axisX = new QCategoryAxis;
    axisX->setObjectName(QStringLiteral("BottomAxis"));
    axisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axisX->setGridLineVisible(false);
    const qreal left = -0.5 - gap / 2, right = qreal(n) / colours - 0.5 - gap / 2;
    axisX->setRange(left, right);
    axisX->setStartValue(left);
    axisX->setTitleText(lead.trimmed().toHtmlEscaped());
    // Labels wider than their bars are turned upright; where even turned ones do not fit under
    // their bars, every so many bars get theirs, always whole; pointing at a bar names it, and
    // the table names every one. The plot's width decides, again whenever it changes. Only the
    // labels drawn are on the axis.
    axisX->setTruncateLabels(false);
    struct Labels {
        QStringList categories;
        QFontMetrics metrics;
        int widest = -1;          // measured when a bar is at least as wide as the first label
        std::pair<int, bool> shown{0, false}; // the step and the turn
    };
    auto labels = std::make_shared<Labels>(Labels{categories, QFontMetrics(axisX->labelsFont())});
    const auto label = [axisX, labels, barAt](qreal plotWidth) {
        const int count = int(labels->categories.size());
        if (count == 0 || plotWidth <= 0)
            return;
        const qreal width = plotWidth / count;
        bool turned = labels->metrics.horizontalAdvance(labels->categories.first()) + 8 > width;
        if (!turned) {
            if (labels->widest < 0)
                for (const QString& category : std::as_const(labels->categories))
                    labels->widest = std::max(labels->widest, labels->metrics.horizontalAdvance(category));
            turned = labels->widest + 8 > width;
        }
        const int step = turned ? std::max(1, int(std::ceil((labels->metrics.height() + 4) / width))) : 1;
        if (labels->shown == std::pair{step, turned})
            return;
        labels->shown = {step, turned};
        axisX->setLabelsAngle(turned ? -90 : 0);
        for (const QString& old : axisX->categoriesLabels())
            axisX->remove(old);
        // the axis takes each label once: equal labels (two customers of one name) are told
        // apart by zero-width spaces; it reads them as markup, so a name's "<" or "&" is escaped
        QSet<QString> used;
        for (int i = 0; i < count; i += step) {
            QString category = labels->categories.at(i).toHtmlEscaped();
            while (used.contains(category))
                category += QChar(0x200B);
            used.insert(category);
            axisX->append(category, barAt(i));
        }
    };
    label(std::max(ui->Chart->width(), width()) - 120);
    connect(chart, &QChart::plotAreaChanged, this, [label](const QRectF& plot) { label(plot.width()); });

    const double top = Run.LeftAxisMax > 0 ? Run.LeftAxisMax : (maxValue > 0 ? maxValue * 1.1 : 1.0);
    auto* axisY = new QValueAxis;
    axisY->setObjectName(QStringLiteral("LeftAxis"));
    axisY->setRange(0, top);
    if (Run.LeftAxisMax <= 0)
        axisY->applyNiceNumbers();
    axisY->setLabelFormat(axisY->max() >= 5 ? QStringLiteral("%.0f") : QStringLiteral("%.1f"));
    axisY->setTitleText(Run.LeftAxisCaption);

    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    if (!Run.RightAxisCaption.isEmpty()) {
        auto* right = new QValueAxis;
        right->setObjectName(QStringLiteral("RightAxis"));
        right->setRange(axisY->min(), axisY->max());
        right->setTickCount(axisY->tickCount());
        right->setLabelFormat(axisY->labelFormat());
        right->setTitleText(Run.RightAxisCaption);
        chart->addAxis(right, Qt::AlignRight);
    }
    chart->addSeries(series);
    series->attachAxis(axisX);
    series->attachAxis(axisY);
    // attaching fits the axes to the series: the margins and the nice numbers back
    axisX->setRange(left, right);
    axisY->setRange(0, top);
    if (Run.LeftAxisMax <= 0)
        axisY->applyNiceNumbers();

    // Value marks above the bars, placed again whenever the plot area changes. A mark stands
    // over its bar only where it is free: above every bar it spans (a mark among taller bars
    // would name none of them) and clear of the mark before it; the others are left out (the
    // table has every value). Only the marks shown are items of the chart.
    const auto place = [this, chart, series, barAt, colours, bar] {
        const QPointF origin = chart->mapToPosition(QPointF(0, 0), series);
        const QPointF perX = chart->mapToPosition(QPointF(1, 0), series) - origin;
        const QPointF perY = chart->mapToPosition(QPointF(0, 1), series) - origin;
        const int n = int(Run.Points.size());
        const qreal first = origin.x() + perX.x() * barAt(0), pitch = perX.x() / colours;
        const qreal halfBar = perX.x() * bar / 2;
        if (n == 0 || pitch <= 0 || perY.y() >= 0)
            return;
        // whether every bar reaching into [left, right] ends below the height of value
        const auto clear = [&](qreal left, qreal right, double value) {
            const int from = std::max(0, int(std::ceil((left - halfBar - first) / pitch)));
            const int to = std::min(n - 1, int(std::floor((right + halfBar - first) / pitch)));
            const double above = value + 2 / -perY.y();
            for (int j = from; j <= to; ++j)
                if (Run.Points.at(j).Value > above)
                    return false;
            return true;
        };
        const QFontMetricsF metrics(m_marks.isEmpty() ? QGraphicsSimpleTextItem().font() : m_marks.first()->font());
        const qreal narrowest = metrics.horizontalAdvance(QLatin1Char('0')) / 2;
        qreal free = -1e9;
        int shown = 0;
        for (int i = 0; i < n; ++i) {
            const double value = Run.Points.at(i).Value;
            const QPointF at = origin + perX * barAt(i) + perY * value;
            if (at.x() - narrowest < free || !clear(at.x() - narrowest, at.x() + narrowest, value))
                continue;
            const QString text = ValueText(value);
            const qreal half = metrics.horizontalAdvance(text) / 2;
            if (at.x() - half < free || !clear(at.x() - half, at.x() + half, value))
                continue;
            if (shown == m_marks.size()) {
                auto* mark = new QGraphicsSimpleTextItem(chart);
                mark->setZValue(1000); // over the bars beside it, never hidden by them
                m_marks.append(mark);
            }
            QGraphicsSimpleTextItem* mark = m_marks.at(shown);
            mark->setText(text);
            const QRectF box = mark->boundingRect();
            mark->setPos(at.x() - box.width() / 2, at.y() - box.height() - 2);
            mark->setVisible(true);
            free = at.x() + box.width() / 2 + 2;
            ++shown;
        }
        for (int i = shown; i < m_marks.size(); ++i)
            m_marks.at(i)->setVisible(false);
    };
    connect(chart, &QChart::plotAreaChanged, this, place);
    place();
}

void TGraf_DLG::AddStatRow(int Row, const QString& Name, double Value)
{
    if (ui->DataGrid->rowCount() < Row + 1)
        ui->DataGrid->setRowCount(Row + 1);
    ui->DataGrid->setItem(Row, 0, new QTableWidgetItem(Name));
    auto* value = new QTableWidgetItem(ValueText(Value));
    value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui->DataGrid->setItem(Row, 1, value);
}

QString TGraf_DLG::TableText() const
{
    const auto cell = [this](int row, int column) {
        const QTableWidgetItem* item = ui->DataGrid->item(row, column);
        return item ? item->text() : QString();
    };
    QStringList lines;
    lines << ui->DataGrid->horizontalHeaderItem(0)->text() + QLatin1Char('\t') +
                 ui->DataGrid->horizontalHeaderItem(1)->text();
    for (int row = 0; row < ui->DataGrid->rowCount(); ++row)
        lines << cell(row, 0) + QLatin1Char('\t') + cell(row, 1);
    return lines.join(QLatin1Char('\n'));
}

void TGraf_DLG::on_pbZwischenablage_clicked()
{
    QGuiApplication::clipboard()->setText(TableText());
}

void TGraf_DLG::on_pbSchliessen_clicked()
{
    reject();
}

void ShowStatWindow(QWidget* owner, quint8 kind, const TStatRun& params)
{
    StatKind = kind;
    std::unique_ptr<TGraf_DLG> window;
    {
        TCursorGuard cursor(crHourGlass);
        window = std::make_unique<TGraf_DLG>(owner);
        SizeToMainWindow(window.get(), owner);
        window->Run = params;
        if (!window->Compute()) {
            window.reset();
        }
    }
    if (!window) {
        MessageDlg(QStringLiteral("Keine Werte in diesem Zeitraum vorhanden!"), mtInformation, mbOK);
        return;
    }
    window->exec();
}
