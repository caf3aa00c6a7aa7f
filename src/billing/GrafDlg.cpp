#include "GrafDlg.h"
#include "ui_GrafDlg.h"

#include "Cursors.h"
#include "Dialogs.h"
#include "SysUtils.h"

#include <QAbstractTableModel>
#include <QCategoryAxis>
#include <QChart>
#include <QClipboard>
#include <QGraphicsSimpleTextItem>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QHeaderView>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionGraphicsItem>
#include <QToolTip>
#include <QValueAxis>
#include <QtMath>
#include <climits>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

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

// The table's lines, each a label and its value, read by the view as it shows them: a year's
// customers would otherwise be 24,000 cell items to make and delete.
class StatTableModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    QList<std::pair<QString, double>> lines;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(lines.size()); }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 2; }
    QString Text(int row, int column) const
    {
        const auto& line = lines.at(row);
        return column == 0 ? line.first : ValueText(line.second);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= lines.size())
            return QVariant();
        if (role == Qt::DisplayRole)
            return Text(index.row(), index.column());
        if (role == Qt::TextAlignmentRole && index.column() == 1)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
            return section == 0 ? QStringLiteral("Eigenschaft") : QStringLiteral("Wert");
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    // Grows the table to `count` lines when it has fewer.
    void Grow(int count)
    {
        if (count <= lines.size())
            return;
        beginInsertRows(QModelIndex(), int(lines.size()), count - 1);
        lines.resize(count);
        endInsertRows();
    }
    void SetLine(int row, const QString& name, double value)
    {
        lines[row] = {name, value};
        emit dataChanged(index(row, 0), index(row, 1));
    }
    void SetLines(const QList<TStatPoint>& points)
    {
        beginResetModel();
        lines.clear();
        lines.reserve(points.size());
        for (const TStatPoint& point : points)
            lines.append({point.Label, point.Value});
        endResetModel();
    }
};

TStatBars::TStatBars(QGraphicsItem* parent) : QGraphicsItem(parent)
{
    setZValue(10); // over the grid, under the value marks
}

void TStatBars::SetBars(QList<double> values, qreal width)
{
    m_values = std::move(values);
    m_width = width;
    update();
}

void TStatBars::SetPlot(const QRectF& plot, double maxY)
{
    prepareGeometryChange();
    m_plot = plot;
    m_maxY = maxY > 0 ? maxY : 1;
}

QRect TStatBars::BarRect(int i) const
{
    const double value = m_values.at(i);
    if (!(value > 0) || m_plot.isEmpty())
        return QRect();
    const qreal pitch = m_plot.width() / m_values.size();
    const qreal centre = m_plot.left() + pitch * (i + 0.5);
    const int left = qRound(centre - pitch * m_width / 2);
    const int right = std::max(left + 1, qRound(centre + pitch * m_width / 2));
    const int bottom = qRound(m_plot.bottom());
    const int top = std::min(bottom - 1, qRound(m_plot.bottom() - std::min(value, m_maxY) / m_maxY * m_plot.height()));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

int TStatBars::BarAt(const QPointF& at) const
{
    const int n = int(m_values.size());
    if (n == 0 || !m_plot.adjusted(-1, -1, 1, 1).contains(at))
        return -1;
    // the pixel pointed at and the bars that may cover it, the last drawn on top; a small bar
    // can be pointed at a little above it
    const QPoint pixel(qFloor(at.x()), qFloor(at.y()));
    const qreal pitch = m_plot.width() / n;
    const int i = int(std::floor((at.x() - m_plot.left()) / pitch)), reach = int(std::ceil(1 / pitch)) + 1;
    for (int j = std::min(n - 1, i + reach); j >= std::max(0, i - reach); --j)
        if (const QRect bar = BarRect(j); !bar.isEmpty() && bar.adjusted(0, std::min(0, bar.height() - 4), 0, 0).contains(pixel))
            return j;
    return -1;
}

QRectF TStatBars::boundingRect() const
{
    return m_plot;
}

void TStatBars::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    // Whole pixels without antialiasing: a bar narrower than a pixel still gets one, and filled
    // rectangles are drawn fast, strokes and edges blended across thousands of bars were not.
    const int n = int(m_values.size());
    const int colours = std::max(1, std::min(n, int(std::size(kBarColors))));
    QList<QBrush> fills;
    QList<QColor> edges;
    for (int c = 0; c < colours; ++c) {
        QLinearGradient gradient(0, 0, 0, 1);
        gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
        gradient.setColorAt(0, kBarColors[c].lighter(150));
        gradient.setColorAt(1, kBarColors[c]);
        fills << QBrush(gradient);
        edges << kBarColors[c].darker(130);
    }
    const QRect exposed = option->exposedRect.toAlignedRect();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(Qt::NoPen);
    // Bars wider than a pixel have pixels of their own. Bars one pixel wide may share theirs with
    // others, where a bar drawn later covers the earlier ones from its top down: drawn from the
    // last one back, each only where it shows above those, the picture is the same for much less.
    const int left = qFloor(m_plot.left()) - 1;
    std::vector<int> shownDownTo(size_t(std::max(0, qCeil(m_plot.right()) - left + 2)), INT_MAX);
    for (int i = n - 1; i >= 0; --i) {
        QRect bar = BarRect(i);
        if (bar.isEmpty() || !bar.intersects(exposed))
            continue;
        if (bar.width() == 1) {
            int& below = shownDownTo[size_t(std::clamp(bar.left() - left, 0, int(shownDownTo.size()) - 1))];
            const int top = bar.top();
            bar.setBottom(std::min(bar.bottom(), below - 1));
            below = std::min(below, top);
            if (bar.height() <= 0)
                continue;
        }
        // a darker edge around a gradient from top to bottom, where the bar is wide enough for both
        painter->fillRect(bar, edges.at(i % colours));
        if (bar.width() > 2 && bar.height() > 2)
            painter->fillRect(bar.adjusted(1, 1, -1, -1), fills.at(i % colours));
    }
    painter->restore();
}

namespace {
// the ticks under the plot and the room between them and a label, as the chart's own axes have them
constexpr qreal kTick = 4;
constexpr qreal kLabelGap = 8;
} // namespace

TStatLabels::TStatLabels(QGraphicsItem* parent) : QGraphicsItem(parent)
{
}

void TStatLabels::SetLabels(QStringList labels)
{
    prepareGeometryChange();
    m_labels = std::move(labels);
    m_step = 0;
    m_widest = -1;
    Measure();
}

void TStatLabels::SetStyle(const QFont& font, const QColor& colour, const QColor& ticks)
{
    prepareGeometryChange();
    m_font = font;
    m_colour = colour;
    m_ticks = ticks;
    m_widest = -1;
    Measure();
}

bool TStatLabels::Fit(qreal plotWidth)
{
    const int count = int(m_labels.size());
    if (count == 0 || plotWidth <= 0)
        return false;
    const QFontMetrics metrics(m_font);
    const qreal width = plotWidth / count;
    bool turned = metrics.horizontalAdvance(m_labels.first()) + 8 > width;
    if (!turned) {
        if (m_widest < 0)
            for (const QString& label : std::as_const(m_labels))
                m_widest = std::max(m_widest, metrics.horizontalAdvance(label));
        turned = m_widest + 8 > width;
    }
    const int need = turned ? std::max(1, int(std::ceil((metrics.height() + 4) / width))) : 1;
    // Every so many bars with a twentieth to spare, kept while it fits and thins at most a tenth
    // more than needed: the plot settling by a few pixels when the window is shown does not lay
    // out thousands of bars' labels again.
    if (m_step > 0 && m_turned == turned && m_step >= need && m_step <= need + need / 10)
        return false;
    prepareGeometryChange();
    m_step = need + need / 20;
    m_turned = turned;
    Measure();
    return true;
}

void TStatLabels::Measure()
{
    const QFontMetricsF metrics(m_font);
    m_largest = m_labels.isEmpty() ? QString() : m_labels.first();
    if (m_turned && m_step > 0)
        for (int i = m_step; i < m_labels.size(); i += m_step)
            if (metrics.horizontalAdvance(m_labels.at(i)) > metrics.horizontalAdvance(m_largest))
                m_largest = m_labels.at(i);
    m_depth = m_turned ? metrics.horizontalAdvance(m_largest) : metrics.height();
}

void TStatLabels::SetPlot(const QRectF& plot)
{
    prepareGeometryChange();
    m_plot = plot;
}

QList<TStatLabels::Shown> TStatLabels::ShownLabels() const
{
    QList<Shown> shown;
    const int n = int(m_labels.size());
    if (n == 0 || m_step == 0 || m_plot.isEmpty())
        return shown;
    const QFontMetricsF metrics(m_font);
    const qreal pitch = m_plot.width() / n;
    const qreal top = m_plot.bottom() + kLabelGap;
    for (int i = 0; i < n; i += m_step) {
        const QString& text = m_labels.at(i);
        const qreal x = m_plot.left() + pitch * (i + 0.5);
        const qreal along = metrics.horizontalAdvance(text), across = metrics.height();
        shown.append({text, m_turned ? QRectF(x - across / 2, top, across, along) : QRectF(x - along / 2, top, along, across)});
    }
    return shown;
}

QRectF TStatLabels::boundingRect() const
{
    if (m_plot.isEmpty())
        return QRectF();
    const qreal side = QFontMetricsF(m_font).height() / 2 + 1; // a turned label sticks out of the plot by half its height
    return QRectF(m_plot.left() - side, m_plot.bottom(), m_plot.width() + 2 * side, kLabelGap + m_depth + 1);
}

void TStatLabels::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const QList<Shown> shown = ShownLabels();
    if (shown.isEmpty())
        return;
    const QFontMetricsF metrics(m_font);
    painter->save();
    painter->setFont(m_font);
    for (const Shown& label : shown) {
        const qreal x = label.box.center().x();
        painter->setPen(m_ticks);
        painter->drawLine(QPointF(x, m_plot.bottom()), QPointF(x, m_plot.bottom() + kTick));
        painter->setPen(m_colour);
        if (m_turned) {
            // read from the bottom up, its end at the plot
            painter->save();
            painter->translate(x, label.box.top());
            painter->rotate(-90);
            painter->drawText(QPointF(-label.box.height(), (metrics.ascent() - metrics.descent()) / 2), label.text);
            painter->restore();
        } else {
            painter->drawText(QPointF(label.box.left(), label.box.top() + metrics.ascent()), label.text);
        }
    }
    painter->restore();
}

TGraf_DLG::TGraf_DLG(QWidget* owner) : QDialog(owner), ui(new Ui::TGraf_DLG)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    ui->PageControl1->setCurrentIndex(0);
    m_table = new StatTableModel(this);
    ui->DataGrid->setModel(m_table);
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
    ui->Chart->viewport()->installEventFilter(this);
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
    // the table's lines at once, as AddStatRow would add them one by one
    m_table->SetLines(Run.Points);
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

    // Bar i stands at x = i, each bar in its colour, the colours repeating; a gap beside every
    // bar where the bars are few enough for gaps to show.
    const int n = int(Run.Points.size());
    const QScreen* shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    const bool gaps = n * 3 <= (shownOn ? shownOn->availableGeometry().width() : 1600);
    double maxValue = 0;
    QList<double> values;
    values.reserve(n);
    for (const TStatPoint& point : std::as_const(Run.Points)) {
        maxValue = std::max(maxValue, point.Value);
        values << point.Value;
    }
    if (!m_bars)
        m_bars = new TStatBars(chart);
    m_bars->SetBars(std::move(values), gaps ? 0.5 : 1.0);

    const QString lead = CommonLead(Run.Points);
    QStringList categories;
    for (const TStatPoint& point : std::as_const(Run.Points))
        categories << point.Label.mid(lead.size());
    auto* axisX = new QCategoryAxis;
    axisX->setObjectName(QStringLiteral("BottomAxis"));
    axisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axisX->setGridLineVisible(false);
    const qreal left = -0.5, right = n - 0.5;
    axisX->setRange(left, right);
    axisX->setStartValue(left);
    axisX->setTitleText(lead.trimmed().toHtmlEscaped());
    axisX->setTruncateLabels(false);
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

    // The labels under the bars are drawn by an item of ours, fitted to the plot's width again
    // whenever it changes; pointing at a bar names it, and the table names every one. The axis
    // keeps the room for them with one label of its own, as large as the largest shown, and not
    // drawn.
    if (!m_labels)
        m_labels = new TStatLabels(chart);
    m_labels->SetStyle(axisX->labelsFont(), axisX->labelsBrush().color(), axisX->linePenColor());
    m_labels->SetLabels(categories);
    axisX->setLabelsColor(Qt::transparent);
    TStatLabels* drawn = m_labels;
    const auto fit = [axisX, drawn, right](qreal plotWidth) {
        if (!drawn->Fit(plotWidth))
            return;
        axisX->setLabelsAngle(drawn->Turned() ? -90 : 0);
        // the axis reads its labels as markup
        const QString largest = drawn->Largest().toHtmlEscaped();
        if (axisX->categoriesLabels() != QStringList{largest}) {
            for (const QString& old : axisX->categoriesLabels())
                axisX->remove(old);
            axisX->append(largest, right);
        }
    };
    fit(std::max(ui->Chart->width(), width()) - 120);
    m_labels->SetPlot(chart->plotArea());
    connect(chart, &QChart::plotAreaChanged, this, [drawn, fit](const QRectF& plot) {
        drawn->SetPlot(plot);
        fit(plot.width());
    });
    if (!Run.RightAxisCaption.isEmpty()) {
        auto* right = new QValueAxis;
        right->setObjectName(QStringLiteral("RightAxis"));
        right->setRange(axisY->min(), axisY->max());
        right->setTickCount(axisY->tickCount());
        right->setLabelFormat(axisY->labelFormat());
        right->setTitleText(Run.RightAxisCaption);
        chart->addAxis(right, Qt::AlignRight);
    }
    const double maxY = axisY->max();
    m_bars->SetPlot(chart->plotArea(), maxY);
    connect(chart, &QChart::plotAreaChanged, this, [this, maxY](const QRectF& plot) { m_bars->SetPlot(plot, maxY); });

    // Value marks above the bars, placed again whenever the plot area changes. A mark stands
    // over its bar only where it is free: above every bar it spans (a mark among taller bars
    // would name none of them) and clear of the mark before it; the others are left out (the
    // table has every value). Only the marks shown are items of the chart.
    const auto place = [this, chart, maxY] {
        const int n = int(Run.Points.size());
        const QRectF plot = chart->plotArea();
        if (n == 0 || plot.width() <= 0 || plot.height() <= 0)
            return;
        const QPointF perX(plot.width() / n, 0), perY(0, -plot.height() / maxY);
        const QPointF origin(plot.left() + perX.x() / 2, plot.bottom());
        const qreal first = origin.x(), pitch = perX.x();
        // half a bar, drawn at least a pixel wide
        const qreal halfBar = std::max(pitch * m_bars->Width(), 1.0) / 2;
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
            const QPointF at = origin + perX * i + perY * value;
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

int TGraf_DLG::BarAt(const QPoint& viewportPos, QRect* barRect) const
{
    if (!m_bars)
        return -1;
    QChart* chart = ChartObject();
    const int i = m_bars->BarAt(chart->mapFromScene(ui->Chart->mapToScene(viewportPos)));
    if (i >= 0) {
        const QRect bar = m_bars->BarRect(i);
        *barRect = QRect(ui->Chart->mapFromScene(chart->mapToScene(QPointF(bar.topLeft()))), bar.size());
    }
    return i;
}

bool TGraf_DLG::eventFilter(QObject* watched, QEvent* event)
{
    // pointing at a bar names it and its value
    if (event->type() == QEvent::ToolTip && watched == ui->Chart->viewport()) {
        auto* help = static_cast<QHelpEvent*>(event);
        QRect rect;
        const int i = BarAt(help->pos(), &rect);
        if (i >= 0)
            QToolTip::showText(help->globalPos(), Run.Points.at(i).Label + QStringLiteral(": ") + ValueText(Run.Points.at(i).Value),
                               ui->Chart->viewport(), rect);
        else
            QToolTip::hideText();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TGraf_DLG::AddStatRow(int Row, const QString& Name, double Value)
{
    m_table->Grow(Row + 1);
    m_table->SetLine(Row, Name, Value);
}

QString TGraf_DLG::TableText() const
{
    QStringList lines;
    lines << m_table->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString() + QLatin1Char('\t') +
                 m_table->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString();
    for (int row = 0; row < m_table->rowCount(); ++row)
        lines << m_table->Text(row, 0) + QLatin1Char('\t') + m_table->Text(row, 1);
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
