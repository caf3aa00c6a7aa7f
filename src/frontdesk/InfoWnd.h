#pragma once
// The small info window beside the mouse while a bar is dragged: sized to its text,
// flipped above or to the left of its anchor where it would leave the screen.
#include <QRect>
#include <QWidget>

namespace Ui {
class TfrmInfo;
}

class TfrmInfo : public QWidget {
    Q_OBJECT
public:
    explicit TfrmInfo(QWidget* owner);
    ~TfrmInfo() override;

    // Sizes the window to the text (anchored at its current top left corner), keeps it on
    // the screen and shows the text in Label1.
    void SetInfoText(const QString& text);

    // The window's rectangle for a text of textSize anchored at topLeft on screen: two pixels
    // higher and four wider than the text, moved by its own height or width where it would
    // pass the screen's bottom or right edge.
    static QRect InfoRect(QPoint topLeft, QSize textSize, const QRect& screen);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ui::TfrmInfo* ui;
};

// The info window of owner (made on first use) at screenPos with text; an empty text hides it.
void ShowInfoAt(QWidget* owner, QPoint screenPos, const QString& text);
