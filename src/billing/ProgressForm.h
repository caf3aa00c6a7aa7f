#pragma once
// The progress window of an export: a status line, a bar and "Abbruch".
#include "DBExport.h"

#include <QDialog>

namespace Ui {
class TProgressForm;
}

class TProgressForm : public QDialog, public TExportProgress {
    Q_OBJECT
public:
    explicit TProgressForm(QWidget* parent = nullptr);
    ~TProgressForm() override;

    void SetCaption(const QString& caption) override { setWindowTitle(caption); }
    void SetStatus(const QString& text) override;
    void SetCancelVisible(bool visible) override;
    void SetMax(int max) override;
    void StepIt() override;
    void HideBar() override;
    void Open() override;
    bool Cancelled() const override { return m_cancelled; }

private slots:
    void on_btnAbbruch_clicked();

private:
    Ui::TProgressForm* ui;
    bool m_cancelled = false;
};

// The factory an export is given to show this window.
TExportProgressFactory ProgressFormFactory();
