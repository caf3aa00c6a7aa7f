#pragma once
// Status bar with text panels: fixed widths, but for the one that takes the room the others leave.
#include <QList>
#include <QStatusBar>
#include <functional>

class QLabel;

class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent = nullptr);

    void SetPanelCount(int count, int width = 100);
    int PanelCount() const { return static_cast<int>(m_panels.size()); }
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);
    int PanelWidth(int index) const;
    void SetPanelWidth(int index, int width);
    // The panel gets up to width where the bar has the room, less where it has not: it asks for
    // no room of its own, so the window stays free to be made narrower.
    void SetRestPanelWidth(int index, int width);
    QLabel* Panel(int index) const;

    // Pixel width of a text on the bar's canvas; tests replace it, since fonts differ between machines.
    std::function<int(const QString&)> TextWidth;

private:
    QList<QLabel*> m_panels;
};
