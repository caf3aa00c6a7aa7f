#pragma once
// The report designer: the page as it will print, objects placed, moved and resized
// with the mouse, their properties beside it; the table's columns, rows, cells and
// sums; paper and margins; the job's variables and fields with their design-mode
// samples to insert, a preview with those samples. It saves only the file it was
// opened with.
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
    // Selects a place of the table and shows it in the table's panel.
    void selectCell(const ReportCellRef& ref);

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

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
    void on_twSide_currentChanged(int index);
    void on_pbColumnAdd_clicked();
    void on_pbColumnRemove_clicked();
    void on_pbColumnLeft_clicked();
    void on_pbColumnRight_clicked();
    void on_pbRowRemove_clicked();
    void on_pbSum_clicked();

private:
    // Moves and shrinks the window with its frame into the available area of its screen.
    void fitOnScreen();
    void loadNames();
    void rememberState();
    void layoutChanged();
    void showProperties();
    void applyProperty(const std::function<void(ReportObject&)>& change);
    void applyBandHeight(ReportBandKind band, double height);
    void connectTable();
    void connectPage();
    void showTable();
    void showPage();
    // A change of the layout as one undo step; false from the change takes it back.
    void applyLayout(const std::function<bool(ReportLayout&)>& change);
    void applyCell(const std::function<void(ReportCell&)>& change);
    void applyRow(const std::function<void(ReportRow&)>& change);
    void applyPage(const std::function<void(ReportPageSetup&)>& change);
    void addRow(ReportRowPart part);
    void moveColumn(int column, int by);
    ReportCellRef currentCell() const;
    ReportRow* currentRow();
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
    bool m_framePending = false;  // shown, and the window manager's frame not yet known
};

// The designer as the report chooser calls it: opens fileName for the job and
// returns when the user closed it; false when it could not be opened.
bool ShowReportDesigner(QWidget* parent, ReportJob& job, const QString& title, const QString& fileName);
