/*
 * Fills a VAT key choice with the keys and takes over its painting, so that the list rows and the
 * closed box both show what one draw callback renders for an item instead of the bare key. A
 * delegate paints the list rows, and an event filter on the combo box paints the closed box
 * itself. Both hold their own copy of the same callback. The VAT object is set to the current date
 * before any text is read. The minimum width is measured from the drawn texts, not from the stored
 * keys.
 */
#include "StKzChoice.h"

#include "DBCtrls.h"
#include "DateTime.h"
#include "Datenbank.h"
#include "Mwst.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace {

// The drop-down items, drawn as the closed box draws its item.
class StKzDelegate : public QStyledItemDelegate {
public:
    StKzDelegate(QObject* owner, TStKzDrawItem draw) : QStyledItemDelegate(owner), m_draw(std::move(draw)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The style draws the row's background, selection and hover state from a copy with the
        // text cleared, so the key does not show under the text the callback draws.
        QStyleOptionViewItem background(option);
        initStyleOption(&background, index);
        background.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
        painter->save();
        // A selected row gets the highlighted-text colour so the drawn text stays readable on the
        // highlight; save and restore keep this pen from leaking into the next row.
        if (option.state & QStyle::State_Selected)
            painter->setPen(option.palette.color(QPalette::HighlightedText));
        m_draw(painter, option.rect, index.row());
        painter->restore();
    }

private:
    TStKzDrawItem m_draw;
};

// Paints the closed box: its frame and button by the style, the item by DrawStKzItem.
class StKzPainter : public QObject {
public:
    StKzPainter(QComboBox* combo, TStKzDrawItem draw) : QObject(combo), m_combo(combo), m_draw(std::move(draw))
    {
        // The filter sits on the combo box itself, and the object is parented to it, so it is
        // deleted with the box.
        combo->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only the combo box's own paint events are taken; every other event passes through
        // unchanged.
        if (watched != m_combo || event->type() != QEvent::Paint)
            return false;
        QStylePainter painter(m_combo);
        QStyleOptionComboBox option;
        option.initFrom(m_combo);
        // The box is always drawn as a non-editable drop-down list with frame and all
        // sub-controls.
        option.editable = false;
        option.frame = true;
        option.subControls = QStyle::SC_All;
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        // The edit-field rectangle is the area inside the frame and left of the arrow button,
        // where the current item's text goes.
        const QRect field =
            m_combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, m_combo);
        // At index -1 (no items, or nothing chosen) only the frame and the button are drawn.
        if (m_combo->currentIndex() >= 0) {
            painter.setPen(m_combo->palette().color(QPalette::Text));
            m_draw(&painter, field, m_combo->currentIndex());
        }
        // Returning true stops QComboBox's own painting, which would draw the plain key over the
        // drawn text.
        return true;
    }

private:
    QComboBox* m_combo;
    TStKzDrawItem m_draw;
};

} // namespace

void SetupStKzChoice(TDBComboBox* combo, TStKzDrawItem draw)
{
    // Without a handler, an item is drawn from its own item text, which is the key.
    if (!draw)
        draw = [combo](QPainter* painter, const QRect& rect, int index) { DrawStKzItem(painter, rect, combo->itemText(index)); };
    if (DM && DM->MwstSaetze)
        DM->MwstSaetze->SetDate(Now());
    QStringList keys;
    TMwst::GetStKzList(keys);
    combo->SetStyle(TDBComboBox::csDropDownList);
    combo->SetItems(keys);
    // The delegate and the painter are both parented to the combo box, so neither needs explicit
    // deletion.
    combo->setItemDelegate(new StKzDelegate(combo, draw));
    new StKzPainter(combo, draw);

    // The box holds only the keys; wide enough for the drawn "key (rate %)" texts instead.
    int widest = 0;
    for (const QString& key : keys) {
        const QString text = DM && DM->MwstSaetze ? DM->MwstSaetze->GetStKzText(key.toInt()) : key;
        // Two pixels of slack cover the one-pixel inset that DrawStKzItem adds.
        widest = qMax(widest, combo->fontMetrics().horizontalAdvance(text) + 2);
    }
    QStyleOptionComboBox option;
    option.initFrom(combo);
    const QSize contents(widest, combo->fontMetrics().height());
    // sizeFromContents adds the frame and arrow button to the text size, giving the full width of
    // the box.
    combo->setMinimumWidth(combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, combo).width());
}

void DrawStKzItem(QPainter* painter, const QRect& rect, const QString& key)
{
    const QString text = DM && DM->MwstSaetze ? DM->MwstSaetze->GetStKzText(key.toInt()) : key;
    // Example: a rect at (10,5) is drawn from (11,6), aligned to the top left.
    painter->drawText(rect.adjusted(1, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
}
