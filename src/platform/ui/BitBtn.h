#pragma once
// A push button with a glyph, a margin (glyph distance from the left edge) and
// the spacing between glyph and caption.
#include <QPixmap>
#include <QPushButton>

class TBitBtn : public QPushButton {
    Q_OBJECT
public:
    explicit TBitBtn(QWidget* parent = nullptr);

    int Margin() const { return m_margin; }
    void SetMargin(int margin);
    int Spacing() const { return m_spacing; }
    void SetSpacing(int spacing);
    const QPixmap& Glyph() const { return m_glyph; }
    void SetGlyph(const QPixmap& glyph, int numGlyphs = 1);
    int NumGlyphs() const { return m_numGlyphs; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_margin = -1; // -1: glyph and caption centred together
    int m_spacing = 4;
    QPixmap m_glyph;
    int m_numGlyphs = 1;
};
