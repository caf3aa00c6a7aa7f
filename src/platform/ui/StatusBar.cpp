/*
 * Wraps a QStatusBar whose panels are sunken labels kept in order in m_panels. A panel has a fixed
 * width, or with SetRestPanelWidth takes the room the fixed ones leave. Every index is checked
 * through Panel.
 */
#include "StatusBar.h"
#include "Checked.h"

#include <QFontMetrics>
#include <QLabel>

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    // Measures with the bar's font as it is at call time, not at construction.
    TextWidth = [this](const QString& text) { return QFontMetrics(font()).horizontalAdvance(text); };
}

void TStatusBar::SetPanelCount(int count, int width)
{
    // Shrinking deletes the last panels with their texts. Growing adds panels of the given width;
    // panels that already exist keep their widths.
    while (m_panels.size() > count)
        delete m_panels.takeLast();
    while (m_panels.size() < count) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("Panel%1").arg(m_panels.size()));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setFixedWidth(width);
        addWidget(label, 0);
        m_panels.append(label);
    }
}

QLabel* TStatusBar::Panel(int index) const
{
    checked::CheckIndex(index, m_panels.size());
    return m_panels[index];
}

QString TStatusBar::PanelText(int index) const
{
    return Panel(index)->text();
}

void TStatusBar::SetPanelText(int index, const QString& text)
{
    Panel(index)->setText(text);
}

int TStatusBar::PanelWidth(int index) const
{
    return Panel(index)->width();
}

void TStatusBar::SetPanelWidth(int index, int width)
{
    QLabel* label = Panel(index);
    // Preferred replaces a policy of Ignored left by SetRestPanelWidth, so the panel becomes fixed
    // again.
    label->setSizePolicy(QSizePolicy::Preferred, label->sizePolicy().verticalPolicy());
    label->setFixedWidth(std::max(0, width));
}

void TStatusBar::SetRestPanelWidth(int index, int width)
{
    QLabel* label = Panel(index);
    // Ignored: neither its text nor its last width is a minimum; the stretch gives it the room.
    QSizePolicy policy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
    policy.setHorizontalStretch(1);
    label->setSizePolicy(policy);
    label->setMinimumWidth(0);
    // A negative width is clamped to 0.
    label->setMaximumWidth(std::max(0, width));
}
