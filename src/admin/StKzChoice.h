#pragma once
// The VAT key choice of the editing dialogs: the keys "0" to "9" as items (the
// field stores the key), each drawn as its key's text with the rate of now.
#include <functional>

class QPainter;
class QRect;
class QString;
class TDBComboBox;

// Draws item index of a choice into rect.
using TStKzDrawItem = std::function<void(QPainter* painter, const QRect& rect, int index)>;

// Sets the shared VAT object to now, fills the items and draws each, in the list
// and in the closed box, through draw (a dialog's own handler) or DrawStKzItem.
void SetupStKzChoice(TDBComboBox* combo, TStKzDrawItem draw = {});
// One item: the rectangle is cleared by the caller, the text drawn one pixel in.
void DrawStKzItem(QPainter* painter, const QRect& rect, const QString& key);
