/*
 * Keeps a window's placement in the registry and puts it back. Each TFormStorage is a child of its
 * form and watches it through an event filter: the first Show restores the placement, and every
 * later Hide or Close stores it. Quitting stores it too while the form is still visible. A frame
 * inside the main window's MDI area stores a "Rect" text "x,y,w,h" relative to the area. A window
 * of its own stores Qt's base64 geometry. Both store "State" (0 normal, 1 minimized, 2 maximized).
 * Restored rectangles are pulled back onto the area or screen by PlaceInside and FitOnScreen.
 */
#include "FormStorage.h"
#include "Registry.h"

#include "Dialogs.h"
#include "Exceptions.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// The frame a window inside the main window is shown in; null for a window of its own.
QMdiSubWindow* subWindowOf(QWidget* form)
{
    auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    // A sub-window that is not in an area counts as a window of its own, so it uses the "Geometry"
    // branch.
    return sub && sub->mdiArea() ? sub : nullptr;
}

} // namespace

QRect PlaceInside(QRect r, const QRect& area, const QSize& least)
{
    r.setSize(r.size().boundedTo(area.size()).expandedTo(least));
    // The outer max wins when the rectangle is wider than the area, so it starts at the left edge.
    // Example: r=(100,50,2000,900) in area (0,0,1920,1040) is shrunk to 1920 wide, and
    // left=max(0,min(100,0))=0, top=max(0,min(50,140))=50.
    r.moveLeft(std::max(area.left(), std::min(r.left(), area.left() + area.width() - r.width())));
    r.moveTop(std::max(area.top(), std::min(r.top(), area.top() + area.height() - r.height())));
    return r;
}

QSize LeastSize(const QWidget* form)
{
    return form->minimumSizeHint().expandedTo(form->minimumSize());
}

TFormStorage::TFormStorage(QWidget* form, QString appStoragePath)
    : QObject(form), AppStoragePath(std::move(appStoragePath)), m_form(form)
{
    if (form)
        form->installEventFilter(this);
    // The program can end with windows still open: they keep their placement too.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            // Hidden windows were already stored by their Hide event, and a window never shown has
            // nothing of its own to store.
            if (m_restored && m_form && m_form->isVisible())
                SaveFormPlacement();
        });
}

QString TFormStorage::KeyPath() const
{
    // The root gets a backslash only when it lacks one, so root "...\Forms\" plus "frmMain\" gives
    // one separator.
    QString root = AppStorage ? AppStorage->Root() : QString();
    if (!root.endsWith(QLatin1Char('\\')))
        root += QLatin1Char('\\');
    return root + AppStoragePath;
}

void TFormStorage::RestoreFormPlacement()
{
    if (!Active || !AppStorage || !m_form)
        return;
    TRegistry reg(HKEY_CURRENT_USER);
    // No key yet, as on the first run, leaves the form's own placement.
    if (!reg.OpenKeyReadOnly(KeyPath()))
        return;
    try {
        // -1 marks a missing state: the window state is then left alone.
        const int state = reg.ValueExists(QStringLiteral("State")) ? reg.ReadInteger(QStringLiteral("State")) : -1;
        if (QMdiSubWindow* sub = subWindowOf(m_form)) {
            // inside the main window: the frame's place in the window area
            if (reg.ValueExists(QStringLiteral("Rect"))) {
                const QStringList parts = reg.ReadString(QStringLiteral("Rect")).split(QLatin1Char(','));
                if (parts.size() == 4) {
                    const QRect saved(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
                    // Text that is not four numbers gives no rectangle, and the frame keeps its
                    // place.
                    if (saved.isValid())
                        sub->setGeometry(PlaceInside(saved, sub->mdiArea()->viewport()->rect(), LeastSize(sub)));
                }
            }
            // Only the maximized state is put back here; a stored minimized or normal state leaves
            // the frame's state as it is.
            if (state == 2)
                sub->setWindowState(sub->windowState() | Qt::WindowMaximized);
            return;
        }
        if (reg.ValueExists(QStringLiteral("Geometry"))) {
            m_form->restoreGeometry(QByteArray::fromBase64(reg.ReadString(QStringLiteral("Geometry")).toLatin1()));
            // a size stored before the controls needed more, or at another font, still shows them all
            m_form->resize(m_form->size().expandedTo(LeastSize(m_form)));
            if (m_form->isWindow()) {
                fitOnScreen();
                // once more when the window has its frame: the frame must fit too
                QTimer::singleShot(0, this, &TFormStorage::fitOnScreen);
            }
        }
        // State 1 is not restored: a window does not reopen minimized.
        if (state == 2)
            m_form->setWindowState(m_form->windowState() | Qt::WindowMaximized);
        else if (state == 0)
            m_form->setWindowState(m_form->windowState() & ~Qt::WindowMaximized);
    } catch (...) {
        // a damaged placement only loses the placement
    }
}

void FitOnScreen(QWidget* window)
{
    // A maximized or full-screen window already fills its screen, and moving it would undo that.
    if (!window || window->isMaximized() || window->isFullScreen())
        return;
    // The screen under the frame's centre is used, with the primary screen when the centre lies on
    // none.
    QScreen* screen = QGuiApplication::screenAt(window->frameGeometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    const QRect avail = screen->availableGeometry();
    if (avail.contains(frame))
        return;
    // the frame's own margins stay round the window
    const QRect placed = PlaceInside(frame, avail);
    // The offsets between client and frame edges are applied to the placed frame. Example: a frame
    // 8 pixels wider on each side and 30 taller at the top gives a client rectangle 8 and 30
    // inside the placed frame.
    window->setGeometry(placed.adjusted(inner.left() - frame.left(), inner.top() - frame.top(),
                                        inner.right() - frame.right(), inner.bottom() - frame.bottom()));
}

void TFormStorage::fitOnScreen()
{
    FitOnScreen(m_form);
}

void TFormStorage::SaveFormPlacement()
{
    if (!Active || !AppStorage || !m_form)
        return;
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(KeyPath(), true))
        return;
    try {
        if (QMdiSubWindow* sub = subWindowOf(m_form)) {
            const QRect r = sub->geometry();
            // A maximized or minimized frame keeps the last normal rectangle, so un-maximizing
            // after a restart returns to it.
            if (!sub->isMaximized() && !sub->isMinimized())
                reg.WriteString(QStringLiteral("Rect"),
                                QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
            reg.WriteInteger(QStringLiteral("State"), sub->isMaximized() ? 2 : (sub->isMinimized() ? 1 : 0));
        } else {
            reg.WriteString(QStringLiteral("Geometry"), QString::fromLatin1(m_form->saveGeometry().toBase64()));
            reg.WriteInteger(QStringLiteral("State"), m_form->isMaximized() ? 2 : (m_form->isMinimized() ? 1 : 0));
        }
    } catch (const ERegistryException& e) {
        // The old placement stays. Said once: every closing window would repeat it.
        static bool told = false;
        if (!told) {
            told = true;
            MessageDlg(QStringLiteral("Die Fensterposition konnte nicht gespeichert werden.\n%1").arg(e.Message()), mtWarning, mbOK);
        }
    }
}

bool TFormStorage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_form) {
        if (event->type() == QEvent::Show && !m_restored) {
            // Set before restoring, so a later Show never restores again.
            m_restored = true;
            RestoreFormPlacement();
        } else if (event->type() == QEvent::Close || event->type() == QEvent::Hide) {
            // Before the first Show nothing was restored, and storing then would overwrite the
            // kept placement with the form's default one.
            if (m_restored)
                SaveFormPlacement();
        }
    }
    // The event is never consumed; the form still handles it.
    return QObject::eventFilter(watched, event);
}
