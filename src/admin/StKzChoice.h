#pragma once
// The VAT key choice of the editing dialogs: the keys "0" to "9" as items (the
// field stores the key), each drawn as its key's text with the rate of now.
class QPainter;
class QRect;
class QString;
class TDBComboBox;

// Sets the shared VAT object to now, fills the items and draws them through DrawStKzItem.
void SetupStKzChoice(TDBComboBox* combo);
// One item: the rectangle is cleared by the caller, the text drawn one pixel in.
void DrawStKzItem(QPainter* painter, const QRect& rect, const QString& key);
