#pragma once
// A text edit for a folder with a button that opens the folder picker.
#include <QWidget>

class QLineEdit;
class QToolButton;

class TDirectoryEdit : public QWidget {
    Q_OBJECT
public:
    explicit TDirectoryEdit(QWidget* parent = nullptr);

    QString Text() const;
    void SetText(const QString& text);
    QString InitialDir;
    QString DialogText = QStringLiteral("Verzeichnis wählen");
    QLineEdit* Edit() const { return m_edit; }
    QToolButton* Button() const { return m_button; }

signals:
    void changed();

private:
    void browse();
    QLineEdit* m_edit;
    QToolButton* m_button;
};
