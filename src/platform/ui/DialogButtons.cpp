/*
 * SetDialogButtons clears Qt's auto-default on every push button, marks only the given button as
 * default, and replaces any earlier Esc filter on the dialog with a new one bound to the cancel
 * button. SearchOnEnter gives each line edit its own filter that turns Enter into a click on the
 * search button. Each filter is a child of the widget it watches, so it is deleted with that
 * widget. Both filters consume their key even when the button is missing, hidden or disabled, so
 * the key then does nothing.
 */
#include "DialogButtons.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

// Takes Esc before QDialog rejects on its own.
class EscapeFilter : public QObject {
public:
    EscapeFilter(QDialog* dialog, QPushButton* cancel) : QObject(dialog), m_dialog(dialog), m_cancel(cancel)
    {
        // The object name lets SetDialogButtons find and delete an earlier filter, so a second
        // call does not leave two Esc handlers.
        setObjectName(QStringLiteral("DialogEscape"));
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_dialog || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Esc with a modifier is left to Qt's own handling.
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
            return false;
        if (m_cancel && m_cancel->isVisible() && m_cancel->isEnabled())
            m_cancel->click();
        // Returning true also when there is no usable cancel button keeps QDialog from rejecting
        // on its own.
        return true;
    }

private:
    QDialog* m_dialog;
    QPointer<QPushButton> m_cancel;
};

// Takes Enter in a search field before the dialog hands it to its default button.
class SearchFilter : public QObject {
public:
    SearchFilter(QLineEdit* field, QPushButton* search) : QObject(field), m_search(search)
    {
        field->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Covers both the main Return key and the keypad Enter.
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        if (m_search && m_search->isVisible() && m_search->isEnabled())
            m_search->click();
        // Consuming the key keeps it from reaching the dialog's default button.
        return true;
    }

private:
    QPointer<QPushButton> m_search;
};

} // namespace

void SetDialogButtons(QDialog* dialog, QPushButton* defaultButton, QPushButton* cancelButton)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(button == defaultButton);
    }
    // Only a direct child is searched, since each filter is parented to the dialog itself.
    delete dialog->findChild<EscapeFilter*>(QStringLiteral("DialogEscape"), Qt::FindDirectChildrenOnly);
    new EscapeFilter(dialog, cancelButton);
}

void SearchOnEnter(const QList<QLineEdit*>& fields, QPushButton* search)
{
    for (QLineEdit* field : fields)
        new SearchFilter(field, search);
}
