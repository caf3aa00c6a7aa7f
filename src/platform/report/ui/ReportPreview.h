#pragma once
// The preview of a laid-out report: one page at a time, zoom, page navigation,
// printing and saving as PDF from it.
#include "ReportDocument.h"

#include <QDialog>
#include <memory>

class ReportJob;
namespace Ui { class ReportPreview; }

class ReportPreview : public QDialog {
    Q_OBJECT
public:
    // The job (optional) gives the printer kept for the report.
    ReportPreview(const ReportDocument& document, const ReportJob* job, QWidget* parent = nullptr);
    ~ReportPreview() override;

    int currentPage() const { return m_page; }  // 0-based
    void showPage(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void on_pbFirst_clicked();
    void on_pbPrior_clicked();
    void on_pbNext_clicked();
    void on_pbLast_clicked();
    void on_sbPage_valueChanged(int value);
    void on_cbZoom_currentIndexChanged(int index);
    void on_pbPrint_clicked();
    void on_pbPdf_clicked();

private:
    // The tool row's width on one line, every control at its size hint.
    int toolRowWidth() const;
    double zoomDpi() const;
    void render();

    std::unique_ptr<Ui::ReportPreview> ui;
    ReportDocument m_document;
    const ReportJob* m_job = nullptr;
    int m_page = 0;
};

// Lays the job's report out (with progress, see RunReportJob) and shows it in the
// preview (modal). Raises EReportError when the report cannot be laid out, EAbort
// when the user cancelled.
void ShowReportPreview(QWidget* parent, ReportJob& job);
