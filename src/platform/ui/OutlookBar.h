#pragma once
// A side bar of pages, each a column of large buttons with a picture above the caption.
#include <QList>
#include <QWidget>

class QToolButton;
class QVBoxLayout;

class TOutlookBar : public QWidget {
    Q_OBJECT
public:
    explicit TOutlookBar(QWidget* parent = nullptr);

    int AddPage(const QString& caption);
    QToolButton* AddButton(int page, const QString& caption, const QIcon& icon);
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    int ButtonCount(int page) const;
    QToolButton* Button(int page, int index) const;
    QString PageCaption(int page) const;

signals:
    // A button was clicked: its page and its index on that page.
    void ButtonClick(int page, int index);

private:
    struct Page {
        QToolButton* header;
        QWidget* body;
        QVBoxLayout* layout;
        QList<QToolButton*> buttons;
    };
    QList<Page> m_pages;
    QVBoxLayout* m_layout;
};
