/*
 * A modeless progress window for exports, driven through TExportProgress. The export sets the
 * caption, maximum and status, steps the bar, and polls Cancelled, which turns true once Abbruch
 * is clicked.
 */
#include "ProgressForm.h"

#include "ui_ProgressForm.h"

#include <QGuiApplication>
#include <QScreen>

TProgressForm::TProgressForm(QWidget* parent) : QDialog(parent), ui(new Ui::TProgressForm)
{
    ui->setupUi(this);
    // A title bar without a close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

TProgressForm::~TProgressForm()
{
    delete ui;
}

void TProgressForm::SetStatus(const QString& text)
{
    ui->lblStatus->setText(text);
    // The label is repainted at once, so the text appears even while the event loop is not
    // running.
    ui->lblStatus->repaint();
}

void TProgressForm::SetCancelVisible(bool visible)
{
    ui->btnAbbruch->setVisible(visible);
    adjustSize();
}

void TProgressForm::SetMax(int max)
{
    ui->ProgressBar1->setMaximum(max);
}

void TProgressForm::StepIt()
{
    // A hidden bar is not advanced.
    if (ui->ProgressBar1->isVisible()) ui->ProgressBar1->setValue(ui->ProgressBar1->value() + 1);
}

void TProgressForm::HideBar()
{
    ui->ProgressBar1->hide();
}

void TProgressForm::Open()
{
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
}

void TProgressForm::on_btnAbbruch_clicked()
{
    m_cancelled = true;
}

TExportProgressFactory ProgressFormFactory()
{
    // Each call makes a new window without a parent, owned by the returned pointer.
    return [] { return std::unique_ptr<TExportProgress>(new TProgressForm); };
}
