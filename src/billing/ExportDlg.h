#pragma once
// The export dialog: the fields to export, delimiter, quote character, header
// line, and a file or the clipboard as the target.
#include <QDialog>

#include <memory>
#include <vector>

class QListWidget;
class TDataSet;
class TDataSource;
class TDBExport;
class TField;

namespace Ui {
class TDlgDDExport;
}

struct TExpFieldEntry {
    TField* Field = nullptr;
    bool Moved = false;
};

class TDlgDDExport : public QDialog {
    Q_OBJECT
public:
    explicit TDlgDDExport(QWidget* parent = nullptr);
    ~TDlgDDExport() override;

    void SetDataSet(TDataSet* dataSet);
    void SetFileName(const QString& fileName) { m_fileName = fileName; }
    TDBExport* Export() const { return m_export; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void on_sbAdd_clicked();
    void on_sbRemove_clicked();
    void on_sbAddAll_clicked();
    void on_sbRemoveAll_clicked();
    void on_rbClipboard_toggled(bool checked);
    void on_btnBrowse_clicked();
    void on_btnStart_clicked();
    void on_btnClose_clicked();

private:
    void FillLists();
    void MoveEntries(QListWidget* from, QListWidget* to, bool all);
    void UpdateButtons();
    void ToggleMovedFields();
    bool RunExport();
    Ui::TDlgDDExport* ui;
    TDBExport* m_export;
    TDataSource* m_source;
    QString m_fileName;
    std::vector<std::unique_ptr<TExpFieldEntry>> m_entries;
    bool m_filled = false;
};

// Shows the export dialog modally for a data set in the state its window shows it.
void ShowExportDialog(const QString& caption, TDataSet* dataSet, const QString& fileName, QWidget* parent = nullptr);
