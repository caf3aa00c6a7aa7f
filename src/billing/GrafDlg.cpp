#include "GrafDlg.h"
#include "ui_GrafDlg.h"

#include "Cursors.h"
#include "Dialogs.h"
#include "SysUtils.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QClipboard>
#include <QGraphicsSimpleTextItem>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLinearGradient>
#include <QLocale>
#include <QScreen>
#include <QSet>
#include <QStackedBarSeries>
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
    chart->setTitle(Run.Title);
    ui->ChartFoot->setText(Run.Foot.join(QLatin1Char('\n')));
    ui->ChartFoot->setVisible(!Run.Foot.isEmpty());

    // A stacked series of one set per colour: each bar takes the colour of the one set that
    // holds its value, the other sets stay empty there. (A set per point would grow with the
    // square of the rows, and a year's customers are thousands.)
    auto* series = new QStackedBarSeries;
    series->setName(QStringLiteral("Balken"));
    QStringList categories;
    QSet<QString> used;
    double maxValue = 0;
    const int n = int(Run.Points.size());
    const int colours = std::min(n, int(std::size(kBarColors)));
    const QString lead = CommonLead(Run.Points);
    QList<QList<qreal>> values(colours, QList<qreal>(n, 0.0));
    QStringList tips;
    for (int i = 0; i < n; ++i) {
        const TStatPoint& point = Run.Points.at(i);
        values[i % colours][i] = point.Value;
        tips << point.Label + QStringLiteral(": ") + ValueText(point.Value);
        // Equal labels (two customers of one name) must stay two categories.
        QString category = point.Label.mid(lead.size());
        while (used.contains(category))
            category += QChar(0x200B);
        used.insert(category);
        categories << category;
        maxValue = std::max(maxValue, point.Value);
    }
    for (int c = 0; c < colours; ++c) {
        auto* set = new QBarSet(colours == n ? Run.Points.at(c).Label : QString());
        set->append(values.at(c));
        const QColor color = kBarColors[c];
        QLinearGradient gradient(0, 0, 0, 1);
        gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
        gradient.setColorAt(0, color.lighter(150));
        gradient.setColorAt(1, color);
        set->setBrush(gradient);
        set->setPen(QPen(color.darker(130)));
        connect(set, &QBarSet::hovered, this, [tips](bool status, int index) {
            if (status && index >= 0 && index < tips.size())
                QToolTip::showText(QCursor::pos(), tips.at(index));
            else
                QToolTip::hideText();
        });
        series->append(set);
    }
    chart->addSeries(series);

    auto* axisX = new QBarCategoryAxis;
    axisX->setObjectName(QStringLiteral("BottomAxis"));
    axisX->append(categories);
    axisX->setTitleText(lead.trimmed());
    // Labels wider than their bars are turned upright; where even turned ones do not fit under
    // their bars, every so many bars get theirs, always whole; pointing at a bar names it, and
    // the table names every one. The plot's width decides, again whenever it changes.
    axisX->setTruncateLabels(false);
    const QFontMetrics labelMetrics(axisX->labelsFont());
    int widest = 0;
    for (const QString& category : std::as_const(categories))
        widest = std::max(widest, labelMetrics.horizontalAdvance(category));
    auto labelled = std::make_shared<std::pair<int, bool>>(0, false);   // the step and the turn shown
    const auto label = [axisX, categories, widest, labelled, lineHeight = labelMetrics.height()](qreal plotWidth) {
        const int count = int(categories.size());
        if (count == 0 || plotWidth <= 0)
            return;
        const qreal pitch = plotWidth / count;
        const bool turned = widest + 8 > pitch;
        const int step = turned ? std::max(1, int(std::ceil((lineHeight + 4) / pitch))) : 1;
        if (*labelled == std::pair{step, turned})
            return;
        *labelled = {step, turned};
        axisX->setLabelsAngle(turned ? -90 : 0);
        // a bar without a label gets a category of its own that draws nothing: its index in
        // two zero-width characters
        QStringList shown;
        for (int i = 0; i < count; ++i) {
            if (i % step == 0) {
                shown << categories.at(i);
                continue;
            }
            QString blank;
            for (int rest = i; rest > 0; rest /= 2)
                blank += QChar(rest % 2 ? 0x200D : 0x200C);
            shown << blank;
        }
        axisX->setCategories(shown);
    };
    label(std::max(ui->Chart->width(), width()) - 120);
    connect(chart, &QChart::plotAreaChanged, this, [label](const QRectF& plot) { label(plot.width()); });
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);

    const double top = Run.LeftAxisMax > 0 ? Run.LeftAxisMax : (maxValue > 0 ? maxValue * 1.1 : 1.0);
    auto* axisY = new QValueAxis;
    axisY->setObjectName(QStringLiteral("LeftAxis"));
    axisY->setRange(0, top);
    if (Run.LeftAxisMax <= 0)
        axisY->applyNiceNumbers();
    axisY->setLabelFormat(axisY->max() >= 5 ? QStringLiteral("%.0f") : QStringLiteral("%.1f"));
    axisY->setTitleText(Run.LeftAxisCaption);
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);
    if (!Run.RightAxisCaption.isEmpty()) {
        auto* right = new QValueAxis;
        right->setObjectName(QStringLiteral("RightAxis"));
        right->setRange(axisY->min(), axisY->max());
        right->setTickCount(axisY->tickCount());
        right->setLabelFormat(axisY->labelFormat());
        right->setTitleText(Run.RightAxisCaption);
        chart->addAxis(right, Qt::AlignRight);
    }

    // Value marks above the bars, placed again whenever the plot area changes.
    auto marks = std::make_shared<QList<QGraphicsSimpleTextItem*>>();
    for (int i = 0; i < n; ++i) {
        auto* mark = new QGraphicsSimpleTextItem(ValueText(Run.Points.at(i).Value), chart);
        mark->setZValue(1000); // over the neighbouring bars, never hidden by them
        marks->append(mark);
    }
    // A mark that would run into the one before it is left out; the table has every value.
    const auto place = [chart, series, marks, this] {
        qreal free = -1e9;
        for (int i = 0; i < marks->size(); ++i) {
            QGraphicsSimpleTextItem* mark = marks->at(i);
            const QPointF at = chart->mapToPosition(QPointF(i, Run.Points.at(i).Value), series);
            const QRectF box = mark->boundingRect();
            mark->setPos(at.x() - box.width() / 2, at.y() - box.height() - 2);
            mark->setVisible(mark->pos().x() >= free);
            if (mark->isVisible())
                free = mark->pos().x() + box.width() + 2;
        }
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
