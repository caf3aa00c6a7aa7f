/*
 * Shows the lodging statistics of a period in an MDI window, with two pies for room and bed
 * utilisation and two lists for room-days per category and guests per country. The constructor
 * makes four read-only tables, the export data set over Stat and the two charts. On the first show
 * the period becomes the previous calendar month, the tables are opened and Stat is shown, and
 * then WM_OPENFILTER is posted so the period dialog follows once the window is up. An accepted
 * period and each click on the arrivals box go through Recompute, and ShowResults redraws
 * everything from Stat.
 */
#include "Beherbergstat.h"
#include "ui_Beherbergstat.h"

#include "ConfigStatus.h"
#include "Cursors.h"
#include "DBTables.h"
#include "Datenbank.h"
#include "ExportDlg.h"
#include "FormStorage.h"
#include "GetZeitraumDlg.h"
#include "MessageEvent.h"
#include "Messages.h"
#include "SysUtils.h"

#include <QChart>
#include <QDir>
#include <QHeaderView>
#include <QLegend>
#include <QPieSeries>
#include <QPieSlice>
#include <QRadialGradient>

namespace {

// The separator above each total line; FillRoomDays also uses its width to size the columns.
const QString kDashes = QStringLiteral("-------------");

// The window only reads, so each table is set read-only right after it is created from its
// component and table file names.
TTable* ReadOnlyTable(QObject* owner, const char* component, const char* tableName)
{
    TTable* table = NewModuleTable(owner, component, tableName);
    table->SetReadOnly(true);
    return table;
}

QString Whole(int value)
{
    return Format(QStringLiteral("%.0n"), {double(value)});
}

// "%%" gives a literal percent sign, and the value is shown with one decimal.
QString Percentage(double value)
{
    return Format(QStringLiteral("%.1n %%"), {value});
}

// In ObjectBoundingMode the centre (0.5, 0.5) and radius 0.5 are taken relative to each slice's
// own box, so every slice runs from a shade lightened by factor 160 in the middle to its own
// colour at the rim, whatever its size.
QBrush Radial(const QColor& color)
{
    QRadialGradient gradient(0.5, 0.5, 0.5);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, color.lighter(160));
    gradient.setColorAt(1, color);
    return gradient;
}

// Right-aligns the columns from 'from' up to columns - 1; the columns before 'from' keep their
// alignment.
void SetRight(QTreeWidgetItem* item, int from, int columns)
{
    for (int c = from; c < columns; ++c)
        item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
}

} // namespace

TfrmBeherbergstat::TfrmBeherbergstat(QWidget* owner)
    : QWidget(owner), ui(new Ui::TfrmBeherbergstat)
{
    ui->setupUi(this);
    // Closing the MDI window deletes it, together with the tables and the export data set it owns.
    setAttribute(Qt::WA_DeleteOnClose);
    tbWohnt = ReadOnlyTable(this, "tbWohnt", "WOHNT.DB");
    tbBeleg = ReadOnlyTable(this, "tbBeleg", "Belegung.DB");
    tbZimmer = ReadOnlyTable(this, "tbZimmer", "Zimmer.DB");
    tbKat = ReadOnlyTable(this, "tbKat", "Zimmtyp.DB");
    // The export data set is given Stat's address, so it reads the lists that Recompute fills in
    // place.
    ExportDaten = NewBeherbergExportDataSet(&Stat, this);
    // The charts are created once here; ShowPie only swaps their series.
    for (QChartView* view : {ui->ChartZimmer, ui->ChartBetten}) {
        auto* chart = new QChart;
        chart->legend()->setAlignment(Qt::AlignBottom);
        view->setChart(chart);
        view->setRenderHint(QPainter::Antialiasing);
        view->setInteractive(false);
    }
    ui->PageControl1->setCurrentIndex(0);
    FormStorage = new TFormStorage(this, QStringLiteral("frmBeherbergstat\\"));
    // The form storage is only attached when a configuration exists.
    if (CfgStatus)
        CfgStatus->AttachFormStorage(this, FormStorage);
}

TfrmBeherbergstat::~TfrmBeherbergstat()
{
    delete ui;
}

void TfrmBeherbergstat::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // FormShow must run only once, not again when the window is shown a second time.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void TfrmBeherbergstat::FormShow()
{
    {
        TCursorGuard cursor(crHourGlass);
        int year, month, day;
        // The previous calendar month: a day in March gives DatumVon the 1st of February, and
        // DatumBis is the 1st of March minus one day, the last of February.
        DecodeDate(IncMonth(Date(), -1), year, month, day);
        Stat.DatumVon = EncodeDate(year, month, 1);
        Stat.DatumBis = IncMonth(Stat.DatumVon, 1) - 1;
        QString error;
        // A failed open raises a database error with the reason; the hourglass guard is released
        // on the way out.
        if (!OpenAllTables(this, error))
            throw EDatabaseError(Format(QStringLiteral("Tabelle konnte nicht geöffnet werden. Fehler: %s"), {error}));
        ShowResults();
    }
    // Posted outside the cursor's scope so the hourglass is gone, and queued so the period dialog
    // opens only after the show has finished.
    PostMessage(this, WM_OPENFILTER);
}

bool TfrmBeherbergstat::event(QEvent* event)
{
    // The posted WM_OPENFILTER is taken here and not passed on; every other event goes to QWidget.
    if (event->type() == static_cast<QEvent::Type>(WM_OPENFILTER)) {
        WMOpenFilter();
        return true;
    }
    return QWidget::event(event);
}

void TfrmBeherbergstat::WMOpenFilter()
{
    TDateTime von = Stat.DatumVon;
    TDateTime bis = Stat.DatumBis;
    // On cancel the period and the figures stay as they were.
    if (!SelectZeitraum(window(), von, bis, false))
        return;
    TCursorGuard cursor(crHourGlass);
    // DateOf drops any time part, so the day arithmetic in FillRoomDays works on whole days.
    Stat.DatumVon = DateOf(von);
    Stat.DatumBis = DateOf(bis);
    Recompute();
    // The edits are set only after Recompute has returned.
    ui->vonEdit->setText(FormatDateTime(QStringLiteral("ddddd"), Stat.DatumVon));
    ui->bisEdit->setText(FormatDateTime(QStringLiteral("ddddd"), Stat.DatumBis));
}

void TfrmBeherbergstat::on_btnZeitraum_clicked()
{
    WMOpenFilter();
}

void TfrmBeherbergstat::on_cbAngereist_clicked()
{
    TCursorGuard cursor(crHourGlass);
    Recompute();
}

void TfrmBeherbergstat::Recompute()
{
    Stat.NurAngereist = ui->cbAngereist->isChecked();
    // The export data set is closed while Stat's lists are rebuilt and reopened only after a
    // successful count; after a failure it stays closed.
    ExportDaten->Close();
    try {
        Stat.Recompute();
    } catch (...) {
        // Half-counted figures are not shown.
        Stat.ClearData();
        ShowResults();
        throw;
    }
    ExportDaten->Open();
    ShowResults();
}

void TfrmBeherbergstat::ShowPie(QChartView* view, int used, int max)
{
    QChart* chart = view->chart();
    chart->removeAllSeries();
    // With a maximum of zero or less (no rooms or beds in the period) the chart stays empty, since
    // no proportion can be drawn.
    if (max <= 0)
        return;
    auto* series = new QPieSeries;
    // Two slices, occupied and free: used 600 of a maximum of 900 gives 600 and 300.
    const std::pair<QString, std::pair<int, QColor>> slices[] = {
        {QStringLiteral("Belegt"), {used, QColor(0x2e, 0x9e, 0x3e)}},
        {QStringLiteral("Frei"), {max - used, QColor(0xd3, 0x2f, 0x2f)}},
    };
    for (const auto& [name, valueColor] : slices) {
        QPieSlice* slice = series->append(name, valueColor.first);
        slice->setBrush(Radial(valueColor.second));
        slice->setLabelVisible(false);
    }
    chart->addSeries(series);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->show();
}

void TfrmBeherbergstat::ShowResults()
{
    const int maxZimmer = Stat.MaxZimmertage();
    const int maxBetten = Stat.MaxBettentage();
    ui->lblAnzahlZimmer->setText(Whole(Stat.AnzahlZimmer));
    ui->lblZimmertage->setText(Whole(Stat.Zimmertage));
    ui->lblMaxZimmertage->setText(Whole(maxZimmer));
    ui->lblZimmerProzent->setText(Percentage(Stat.ZimmerAuslastung()));
    ui->lblAnzahlBetten->setText(Whole(Stat.AnzahlBetten));
    ui->lblBettentage->setText(Whole(Stat.Bettentage));
    ui->lblMaxBettentage->setText(Whole(maxBetten));
    ui->lblBettenProzent->setText(Percentage(Stat.BettenAuslastung()));
    ShowPie(ui->ChartZimmer, Stat.Zimmertage, maxZimmer);
    ShowPie(ui->ChartBetten, Stat.Bettentage, maxBetten);
    ui->lblZimmertageGesamt->setText(ui->lblZimmertage->text());
    FillRoomDays();
    FillCountries();
    // Printing and export are offered only when the country list has at least one entry.
    const bool any = !Stat.LaenderListe.isEmpty();
    ui->btnDrucken->setEnabled(any);
    ui->btnExport->setEnabled(any);
}

void TfrmBeherbergstat::FillRoomDays()
{
    QTreeWidget* lv = ui->lvB;
    lv->clear();
    // Columns: date, the day's total, then one per category in KatListe order.
    QStringList headers{QStringLiteral("Datum"), QStringLiteral("Gesamt")};
    for (const TKatEntry& k : Stat.KatListe)
        headers << k.Bezeichnung;
    const int columns = int(headers.size());
    lv->setColumnCount(columns);
    lv->setHeaderLabels(headers);
    lv->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    SetRight(lv->headerItem(), 1, columns);

    const int first = int(Stat.DatumVon);
    // One line per day from DatumVon to DatumBis inclusive; a period that ends before it starts
    // gives zero day lines.
    const int days = std::max(0, int(Stat.DatumBis) - first + 1);
    QList<QTreeWidgetItem*> items;
    // Row days collects the totals; each entry is added to its day's row and to it.
    QList<QList<int>> counts(days + 1, QList<int>(columns, 0)); // the last line: "Gesamt"
    for (int d = 0; d < days; ++d)
        items << new QTreeWidgetItem(QStringList{DateToStr(first + d)});
    for (const TLBEntry& e : Stat.TageListe) {
        const int line = int(e.Datum) - first;
        // Entries outside the period are skipped.
        if (line < 0 || line >= days)
            continue;
        int column = -1;
        // Categories match their abbreviation case-insensitively; with several matches the last
        // one wins, and an entry with no match counts only under Gesamt.
        for (int k = 0; k < Stat.KatListe.size(); ++k)
            if (Stat.KatListe.at(k).Kuerzel.compare(e.Typ, Qt::CaseInsensitive) == 0)
                column = k + 2;
        for (int l : {line, days}) {
            counts[l][1] += e.Anzahl;
            if (column > 0)
                counts[l][column] += e.Anzahl;
        }
    }
    auto* dashes = new QTreeWidgetItem(QStringList{QString()});
    auto* total = new QTreeWidgetItem(QStringList{QStringLiteral("Gesamt")});
    for (int c = 1; c < columns; ++c) {
        for (int d = 0; d < days; ++d)
            items[d]->setText(c, QString::number(counts[d][c]));
        dashes->setText(c, kDashes);
        total->setText(c, QString::number(counts[days][c]));
    }
    items << dashes << total;
    for (QTreeWidgetItem* item : items)
        SetRight(item, 1, columns);
    lv->addTopLevelItems(items);
    const QFontMetrics fm(lv->font());
    // Every column is at least 1.3 times the wider of a date and the separator, or its header's
    // size hint if that is larger.
    const int width = int(1.3 * std::max(fm.horizontalAdvance(DateToStr(first)), fm.horizontalAdvance(kDashes)));
    for (int c = 0; c < columns; ++c)
        lv->setColumnWidth(c, std::max(width, lv->header()->sectionSizeHint(c)));
}

void TfrmBeherbergstat::FillCountries()
{
    QTreeWidget* lv = ui->lvN;
    lv->clear();
    const QStringList headers{QStringLiteral("Land"), QStringLiteral("Bezeichnung"), QStringLiteral("Anreisen"),
                              QStringLiteral("Abreisen"), QStringLiteral("Übernachtungen")};
    lv->setColumnCount(int(headers.size()));
    lv->setHeaderLabels(headers);
    SetRight(lv->headerItem(), 2, 5);
    QList<QTreeWidgetItem*> items;
    // Summed in qint64, so the totals are kept apart from the per-country int counts.
    qint64 sums[3] = {};
    for (const TLNEntry& e : Stat.LaenderListe) {
        items << new QTreeWidgetItem(QStringList{e.Kuerzel, e.Name, QString::number(e.Anreisen),
                                                 QString::number(e.Abreisen), QString::number(e.Uebernachtungen)});
        sums[0] += e.Anreisen;
        sums[1] += e.Abreisen;
        sums[2] += e.Uebernachtungen;
    }
    // Separator line, then the totals line with "Gesamt" under the name column.
    items << new QTreeWidgetItem(QStringList{QString(), QString(), kDashes, kDashes, kDashes});
    items << new QTreeWidgetItem(QStringList{QString(), QStringLiteral("Gesamt"), QString::number(sums[0]),
                                             QString::number(sums[1]), QString::number(sums[2])});
    for (QTreeWidgetItem* item : items)
        SetRight(item, 2, 5);
    lv->addTopLevelItems(items);
    const QFontMetrics fm(lv->font());
    // The column widths are scaled from the width of the longest header text.
    const int base = fm.horizontalAdvance(QStringLiteral("Übernachtungen"));
    lv->resizeColumnToContents(0);
    // Long country names keep their width rather than being cut.
    lv->resizeColumnToContents(1);
    lv->setColumnWidth(1, std::max(int(1.6 * base), lv->columnWidth(1)));
    lv->setColumnWidth(2, std::max(base, lv->header()->sectionSizeHint(2)));
    lv->setColumnWidth(3, std::max(base, lv->header()->sectionSizeHint(3)));
    lv->setColumnWidth(4, std::max(int(1.2 * base), lv->header()->sectionSizeHint(4)));
}

void TfrmBeherbergstat::on_btnDrucken_clicked()
{
    PrintBeherbergstat(Stat);
}

void TfrmBeherbergstat::on_btnExport_clicked()
{
    // Without a configuration the dir is empty, so the file name carries no documents folder.
    const QString dir = CfgStatus ? CfgStatus->DocumentsDir : QString();
    ShowExportDialog(QStringLiteral("Statistik exportieren"), ExportDaten,
                     QDir(dir).filePath(QStringLiteral("Beherbergung.txt")), this);
}
