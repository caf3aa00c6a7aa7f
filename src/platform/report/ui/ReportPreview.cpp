/*
 * Shows a laid-out document one page at a time as an image rendered at a resolution the zoom combo
 * decides. The navigation buttons and the page spin box all go through showPage, which clamps the
 * index and renders again. Each zoom item stores either a percentage or a negative marker for
 * fitting the page width or the whole page. With a negative marker, the event filter on the scroll
 * area's viewport renders again on every resize. The tool row switches between one line and two as
 * the window's width crosses its one-line width.
 */
#include "ReportPreview.h"
#include "ui_ReportPreview.h"

#include "Dialogs.h"
#include "ReportError.h"
#include "ReportJob.h"
#include "ReportPrinting.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>

namespace {

// Negative, so they can never equal a percentage and the event filter's "< 0" test picks out both
// fitting zooms.
constexpr int kFitWidth = -1;
constexpr int kFitPage = -2;
constexpr int kFrameRoom = 40;  // pixels of a title bar and frame around the window

} // namespace

ReportPreview::ReportPreview(const ReportDocument& document, const ReportJob* job, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::ReportPreview>()), m_document(document), m_job(job)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("Vorschau: %1").arg(m_document.title));
    for (int percent : {50, 75, 100, 150, 200})
        ui->cbZoom->addItem(QStringLiteral("%1 %").arg(percent), percent);
    ui->cbZoom->addItem(QStringLiteral("Seitenbreite"), kFitWidth);
    ui->cbZoom->addItem(QStringLiteral("Ganze Seite"), kFitPage);
    // At least 1, so an empty document still gets a usable spin box reading "von 1".
    const int pages = std::max(1, m_document.pageCount());
    ui->sbPage->setMaximum(pages);
    ui->lbPageCount->setText(QStringLiteral("von %1").arg(pages));
    // Where the tool row does not fit on one line, printing and PDF take a second one (see
    // resizeEvent): the window may be as narrow as the wider half, and opens with one line.
    const QMargins margins = layout()->contentsMargins();
    setMinimumWidth(margins.left() + margins.right()
                    + std::max(ui->navLayout->sizeHint().width(), ui->actionLayout->sizeHint().width()));
    // Opens wide enough for the tool row to fit on one line.
    resize(std::max(width(), toolRowWidth()), height());
    // Never larger than the screen it opens on, with room for the window's frame.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        resize(size().boundedTo(screen->availableGeometry().size() - QSize(0, kFrameRoom)));
    {
        // Blocked so choosing the initial zoom does not render before showPage below renders once.
        const QSignalBlocker block(ui->cbZoom);
        ui->cbZoom->setCurrentIndex(ui->cbZoom->findData(kFitWidth));
    }
    showPage(0);
    ui->saPage->viewport()->installEventFilter(this);
}

ReportPreview::~ReportPreview() = default;

double ReportPreview::zoomDpi() const
{
    const int zoom = ui->cbZoom->currentData().toInt();
    // Keeps 8 pixels spare in each direction. For example, a 210 mm page (8.27 in) in an
    // 835-pixel-wide viewport gives 827 / 8.27, about 100 dpi.
    const QSize view = ui->saPage->viewport()->size() - QSize(8, 8);
    const double widthInch = m_document.pageWidth / 25.4, heightInch = m_document.pageHeight / 25.4;
    if (zoom == kFitWidth)
        return std::max(10.0, view.width() / widthInch);
    if (zoom == kFitPage)
        return std::max(10.0, std::min(view.width() / widthInch, view.height() / heightInch));
    // Percentages are relative to the screen's logical dpi: 150 % at 96 dpi renders at 144 dpi.
    return logicalDpiX() * zoom / 100.0;
}

void ReportPreview::render()
{
    // With no pages there is nothing to render, so pageImage is never called.
    if (m_document.pageCount() == 0) {
        ui->lbPage->clear();
        return;
    }
    const QImage image = m_document.pageImage(m_page, zoomDpi());
    ui->lbPage->setPixmap(QPixmap::fromImage(image));
    // The label takes the image's size so the scroll area's scroll range matches the page.
    ui->lbPage->resize(image.size());
}

void ReportPreview::showPage(int index)
{
    // With no pages the upper bound is max(0, -1) = 0, so m_page stays 0.
    m_page = std::clamp(index, 0, std::max(0, m_document.pageCount() - 1));
    {
        // Blocked so setting the spin box does not call showPage again through
        // on_sbPage_valueChanged.
        const QSignalBlocker block(ui->sbPage);
        ui->sbPage->setValue(m_page + 1);
    }
    // With no pages both flags are true (0 >= -1), so all four buttons are disabled.
    const bool first = m_page == 0, last = m_page >= m_document.pageCount() - 1;
    ui->pbFirst->setEnabled(!first);
    ui->pbPrior->setEnabled(!first);
    ui->pbNext->setEnabled(!last);
    ui->pbLast->setEnabled(!last);
    render();
    // A new page starts scrolled to its top.
    ui->saPage->verticalScrollBar()->setValue(0);
}

int ReportPreview::toolRowWidth() const
{
    const QMargins margins = layout()->contentsMargins();
    // A negative layout spacing counts as 0.
    return margins.left() + ui->navLayout->sizeHint().width() + std::max(0, ui->toolLayout->spacing())
           + ui->actionLayout->sizeHint().width() + margins.right();
}

void ReportPreview::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // every button at its full width: the row wraps rather than squeezing or cutting one
    const auto direction = width() >= toolRowWidth() ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // The direction is set only on a change, so a resize that keeps it causes no new layout pass.
    if (ui->toolLayout->direction() != direction)
        ui->toolLayout->setDirection(direction);
}

bool ReportPreview::eventFilter(QObject* watched, QEvent* event)
{
    // The fitting zooms follow the visible area's size.
    if (watched == ui->saPage->viewport() && event->type() == QEvent::Resize && ui->cbZoom->currentData().toInt() < 0)
        render();
    return QDialog::eventFilter(watched, event);
}

void ReportPreview::on_pbFirst_clicked() { showPage(0); }
void ReportPreview::on_pbPrior_clicked() { showPage(m_page - 1); }
void ReportPreview::on_pbNext_clicked() { showPage(m_page + 1); }
void ReportPreview::on_pbLast_clicked() { showPage(m_document.pageCount() - 1); }
void ReportPreview::on_sbPage_valueChanged(int value) { showPage(value - 1); }
void ReportPreview::on_cbZoom_currentIndexChanged(int) { render(); }

void ReportPreview::on_pbPrint_clicked()
{
    // Passing the job lets printing use and store that job's kept printer and copies.
    if (m_job) {
        PrintJobDocument(this, *m_job, m_document, ReportPrintRequest{});
        return;
    }
    // Without a job, a default-constructed one stands in for it, with its dialog shown by the
    // default request.
    ReportJob none;
    PrintJobDocument(this, none, m_document, ReportPrintRequest{});
}

void ReportPreview::on_pbPdf_clicked()
{
    FileDialogRequest request;
    request.kind = FileDialogRequest::SaveFile;
    request.caption = QStringLiteral("Als PDF speichern");
    request.filter = QStringLiteral("PDF-Dateien (*.pdf)");
    request.directory = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString file = SelectFileDialog(this, request);
    if (file.isEmpty())
        return;
    // The check ignores case, so "bericht.PDF" keeps its name instead of becoming
    // "bericht.PDF.pdf".
    if (!file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        file += QStringLiteral(".pdf");
    try {
        // A write error is shown and the preview stays open.
        m_document.writePdf(file);
    } catch (const EReportError& e) {
        MessageDlg(e.Message(), mtError, mbOK);
    }
}

void ShowReportPreview(QWidget* parent, ReportJob& job)
{
    // RunReportJob's EReportError or EAbort leaves this function before any preview window exists.
    ReportPreview preview(RunReportJob(parent, job), &job, parent);
    preview.exec();
}
