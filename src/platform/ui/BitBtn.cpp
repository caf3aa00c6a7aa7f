/*
 * Draws a push button with its glyph at a fixed distance from the left edge and the caption after
 * it. Each setter stores its value and schedules a repaint. Without a glyph, or with a negative
 * margin, the stock button painting is used.
 */
#include "BitBtn.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

TBitBtn::TBitBtn(QWidget* parent) : QPushButton(parent) {}

void TBitBtn::SetMargin(int margin)
{
    m_margin = margin;
    update();
}

void TBitBtn::SetSpacing(int spacing)
{
    m_spacing = spacing;
    update();
}

void TBitBtn::SetGlyph(const QPixmap& glyph, int numGlyphs)
{
    m_glyph = glyph;
    m_numGlyphs = std::max(1, numGlyphs);
    update();
}

void TBitBtn::paintEvent(QPaintEvent* event)
{
    if (m_glyph.isNull() || m_margin < 0) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    p.drawControl(QStyle::CE_PushButton, option);
    // The pixmap may hold several glyphs side by side: a 64-pixel strip with four glyphs gives
    // 16-pixel slices, and only the leftmost slice is drawn.
    const int glyphWidth = m_glyph.width() / m_numGlyphs;
    const QPixmap first = m_glyph.copy(0, 0, glyphWidth, m_glyph.height());
    const int y = (height() - first.height()) / 2;
    p.drawPixmap(m_margin, y, first);
    const QRect textRect(m_margin + glyphWidth + m_spacing, 0, width() - m_margin - glyphWidth - m_spacing, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextShowMnemonic, text());
}
