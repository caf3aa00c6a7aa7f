#pragma once
// The report designer: the page as it will print, objects placed, moved and resized
// with the mouse, their properties beside it, the job's variables and fields with
// their design-mode samples to insert, a preview with those samples. It saves only
// the file it was opened with.
#include "ReportDesign.h"

#include <QDialog>
#include <memory>

class ReportDesignCanvas;
class ReportJob;
namespace Ui { class ReportDesigner; }

// Designer actions by the identifiers a caller prohibits them with
// (ReportJob::prohibitDesignerAction); a prohibited action is not offered.
enum ReportDesignerAction {
    DesignerActionNew = 515,  // start the report anew from an empty page or a list
};

class ReportDesigner : public QDialog {
    Q_OBJECT
public:
    ReportDesigner(ReportJob& job, const QString& title, const QString& fileName, QWidget* parent = nullptr);
    ~ReportDesigner() override;

    // Reads the file, or for a missing or empty file offers the layouts a new report
    // starts from. False (with a German message where it failed) when nothing opened.
    bool openReport();
    // Writes the layout to the file it was opened with; false (and the old file kept,
    // a German message shown) when that failed.
    bool save();
    bool isModified() const;

    const ReportLayout& layout() const { return m_layout; }
    // The layout as last read or saved.
    const ReportLayout& savedLayout() const { return m_saved; }
    ReportDesignCanvas* canvas() const { return m_canvas; }
    void select(const ReportObjectRef& ref);

public slots:
    // Unsaved changes are asked about first (Ja: save, Nein: drop, Abbrechen: stay).
    void reject() override;

private slots:
    void on_pbSave_clicked();
    void on_pbUndo_clicked();
    void on_pbAddText_clicked();
    void on_pbAddLine_clicked();
    void on_pbAddRect_clicked();
    void on_pbAddImage_clicked();
    void on_pbDelete_clicked();
    void on_pbNew_clicked();
    void on_pbClose_clicked();
    void on_pbInsertName_clicked();
    void on_twNames_itemDoubleClicked();
    void on_twPages_currentChanged(int index);

private:
    void loadNames();
    void rememberState();
    void layoutChanged();
    void showProperties();
    void applyProperty(const std::function<void(ReportObject&)>& change);
    void applyBandHeight(ReportBandKind band, double height);
    void addObject(ReportObject object);
    ReportBandKind targetBand();
    bool askNewLayout(ReportLayout& layout);
    void showPreview();
    void updateButtons();
    ReportObject* selectedObject();

    std::unique_ptr<Ui::ReportDesigner> ui;
    ReportJob& m_job;
    const QString m_title;
    const QString m_fileName;
    ReportLayout m_layout;
    ReportLayout m_saved;
    QByteArray m_savedBytes;
    QList<ReportLayout> m_undo;
    QList<ReportJob::DesignName> m_names;
    ReportDesignCanvas* m_canvas = nullptr;
    QWidget* m_preview = nullptr;
    bool m_showing = false;  // the panel is being filled, not edited
};

// The designer as the report chooser calls it: opens fileName for the job and
// returns when the user closed it; false when it could not be opened.
bool ShowReportDesigner(QWidget* parent, ReportJob& job, const QString& title, const QString& fileName);
