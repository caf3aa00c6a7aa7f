#pragma once
// The backup settings: the backup folder and the backup at the program's end.
#include <QDialog>

namespace Ui {
class TDlgDSConfig;
}

class TDlgDSConfig : public QDialog {
    Q_OBJECT
public:
    explicit TDlgDSConfig(QWidget* owner);
    ~TDlgDSConfig() override;

private slots:
    void on_pbOk_clicked();

private:
    Ui::TDlgDSConfig* ui;
};
