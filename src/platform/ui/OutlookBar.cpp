/*
 * Builds a vertical bar of pages, each a header button over a body of large buttons, with one body
 * shown at a time. Everything sits above a trailing stretch, so the pages gather at the top. Pages
 * and buttons are addressed by their indices in the order they were added. Every accessor checks
 * these indices with checked::CheckIndex before using them.
 */
#include "OutlookBar.h"
#include "Checked.h"

#include <QToolButton>
#include <QVBoxLayout>

TOutlookBar::TOutlookBar(QWidget* parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The stretch is always the last item. Example: after two pages the layout holds header0,
    // body0, header1, body1, stretch.
    m_layout->addStretch(1);
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The bar takes its background from the palette's Dark colour.
    pal.setColor(QPalette::Window, pal.color(QPalette::Dark));
    setPalette(pal);
}

int TOutlookBar::AddPage(const QString& caption)
{
    auto* header = new QToolButton(this);
    header->setText(caption);
    header->setToolButtonStyle(Qt::ToolButtonTextOnly);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header->setObjectName(QStringLiteral("OutlookPage%1").arg(m_pages.size()));
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 8, 4, 8);
    layout->setSpacing(12);
    const int index = static_cast<int>(m_pages.size());
    // Inserting at count()-1 puts the new header and body just above the stretch.
    m_layout->insertWidget(m_layout->count() - 1, header);
    m_layout->insertWidget(m_layout->count() - 1, body);
    m_pages.append(Page{header, body, layout, {}});
    // The index is captured by value, so each header shows its own body and hides all others.
    connect(header, &QToolButton::clicked, this, [this, index] {
        for (int i = 0; i < m_pages.size(); ++i)
            m_pages[i].body->setVisible(i == index);
    });
    // Each new page shows the first page's body again and hides the rest.
    for (int i = 0; i < m_pages.size(); ++i)
        m_pages[i].body->setVisible(i == 0);
    return index;
}

QToolButton* TOutlookBar::AddButton(int page, const QString& caption, const QIcon& icon)
{
    checked::CheckIndex(page, m_pages.size());
    Page& p = m_pages[page];
    auto* button = new QToolButton(p.body);
    button->setText(caption);
    button->setIcon(icon);
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const int index = static_cast<int>(p.buttons.size());
    button->setObjectName(QStringLiteral("OutlookButton%1_%2").arg(page).arg(index));
    p.layout->addWidget(button);
    p.buttons.append(button);
    // The signal carries the page and position captured here, not the button itself.
    connect(button, &QToolButton::clicked, this, [this, page, index] { emit ButtonClick(page, index); });
    return button;
}

int TOutlookBar::ButtonCount(int page) const
{
    checked::CheckIndex(page, m_pages.size());
    return static_cast<int>(m_pages[page].buttons.size());
}

QToolButton* TOutlookBar::Button(int page, int index) const
{
    checked::CheckIndex(page, m_pages.size());
    checked::CheckIndex(index, m_pages[page].buttons.size());
    return m_pages[page].buttons[index];
}

QString TOutlookBar::PageCaption(int page) const
{
    checked::CheckIndex(page, m_pages.size());
    return m_pages[page].header->text();
}
