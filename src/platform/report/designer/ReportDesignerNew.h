#pragma once
// Asks what a new report starts from: an empty page or a list of the fields.
#include <QDialog>
#include <memory>

namespace Ui { class ReportDesignerNew; }

class ReportDesignerNew : public QDialog {
    Q_OBJECT
public:
    explicit ReportDesignerNew(QWidget* parent = nullptr);
    ~ReportDesignerNew() override;
    bool listChosen() const;

private:
    std::unique_ptr<Ui::ReportDesignerNew> ui;
};
