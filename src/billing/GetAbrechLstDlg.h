#pragma once
// The tool window beside the invoice editor: the rooms of the current booking and,
// for the room chosen, its services not yet billed; "Leistung abrechnen" hands the
// chosen service to the editor, which makes a position of it.
#include <QDialog>
#include <QPointer>
#include <memory>

class TDataSource;
class TTable;
class TdlgEditRechnung;
namespace Ui { class TdlgGetAbrechLst; }

class TdlgGetAbrechLst : public QDialog {
    Q_OBJECT
public:
    explicit TdlgGetAbrechLst(QWidget* owner);
    ~TdlgGetAbrechLst() override;

    // The editor this picker serves.
    QPointer<TdlgEditRechnung> FEditorWnd;
    TTable* tbLstStd;
    TTable* tbLstZus;

    void RefreshLists();

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_pcLeistungen_currentChanged(int index);
    void on_pbAbrechnen_clicked();
    void on_pbSchliessen_clicked();

private:
    TTable* activeList() const;
    void updateButtons();
    std::unique_ptr<Ui::TdlgGetAbrechLst> ui;
    TDataSource* dsLstStd;
    TDataSource* dsLstZus;
};
