/*
 * A tool-tip coloured, frameless window that stays on top and shows a text next to a screen point
 * without taking focus. ShowInfoAt keeps one such window per owner as a direct child and moves it
 * to the point. SetInfoText then measures the text at that anchor, sizes the window through
 * InfoRect against the screen under it and fills the label. An empty text only hides the window,
 * so later calls reuse it.
 */
#include "InfoWnd.h"
#include "ui_InfoWnd.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

TfrmInfo::TfrmInfo(QWidget* owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), ui(new Ui::TfrmInfo)
{
    ui->setupUi(this);
    // Showing it must not activate it, so the widget being dragged in keeps focus and input.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // A plain QWidget paints its Window colour only with autoFillBackground, set below.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    setPalette(pal);
    setAutoFillBackground(true);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    ui->Label1->setFont(font);
}

TfrmInfo::~TfrmInfo()
{
    delete ui;
}

QRect TfrmInfo::InfoRect(QPoint topLeft, QSize textSize, const QRect& screen)
{
    // Example: a 100x14 text at (1850, 1070) on a 1920x1080 screen gives 104x16. 1070+16 passes
    // 1080, so top becomes 1054. 1850+104 passes 1920, so left becomes 1746.
    QRect r(topLeft, QSize(textSize.width() + 4, textSize.height() + 2));
    if (r.top() + r.height() > screen.bottom() + 1)
        r.moveTop(r.top() - r.height());
    if (r.left() + r.width() > screen.right() + 1)
        r.moveLeft(r.left() - r.width());
    return r;
}

void TfrmInfo::SetInfoText(const QString& text)
{
    // The huge rectangle keeps the measurement from being clipped. Without word wrap, only the
    // text's own line breaks make lines.
    const QSize textSize =
        ui->Label1->fontMetrics().boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::AlignTop, text).size();
    const QScreen* screen = QGuiApplication::screenAt(pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all, an area of twice the text size from the anchor stands in as the
    // bounds.
    setGeometry(InfoRect(pos(), textSize, screen ? screen->geometry() : QRect(pos(), textSize * 2)));
    ui->Label1->setText(text);
}

void TfrmInfo::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // the thin frame round the window
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // Shrunk by one so the right and bottom lines of the one-pixel pen fall inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ShowInfoAt(QWidget* owner, QPoint screenPos, const QString& text)
{
    // Only direct children count, so an info window of a nested widget is never reused here.
    auto* info = owner->findChild<TfrmInfo*>(QString(), Qt::FindDirectChildrenOnly);
    if (text.isEmpty()) {
        if (info)
            info->hide();
        return;
    }
    if (!info)
        info = new TfrmInfo(owner); // lives as long as its owner
    // Moved before SetInfoText, which anchors at the current position.
    info->move(screenPos);
    info->SetInfoText(text);
    info->show();
}
