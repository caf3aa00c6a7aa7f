/*
 * Combines a line edit with a "..." button that opens a folder dialog through SelectFileDialog.
 * The dialog starts at the typed path, or at InitialDir when the edit is empty. A chosen folder
 * replaces the text.
 */
#include "DirectoryEdit.h"
#include "Dialogs.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

TDirectoryEdit::TDirectoryEdit(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("edit"));
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("browse"));
    m_button->setText(QStringLiteral("..."));
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_button);
    // Focus given to the widget goes to the line edit.
    setFocusProxy(m_edit);
    connect(m_button, &QToolButton::clicked, this, &TDirectoryEdit::browse);
    // textChanged also fires for SetText and for a browsed folder, so changed covers every change.
    connect(m_edit, &QLineEdit::textChanged, this, &TDirectoryEdit::changed);
}

QString TDirectoryEdit::Text() const
{
    return m_edit->text();
}

void TDirectoryEdit::SetText(const QString& text)
{
    m_edit->setText(text);
}

void TDirectoryEdit::browse()
{
    FileDialogRequest request;
    request.kind = FileDialogRequest::Folder;
    request.caption = DialogText;
    request.directory = m_edit->text().isEmpty() ? InitialDir : m_edit->text();
    const QString dir = SelectFileDialog(this, request);
    // An empty result, as from cancelling, keeps the current text.
    if (!dir.isEmpty())
        m_edit->setText(dir);
}
