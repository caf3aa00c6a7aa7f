#include "FormStorage.h"
#include "Registry.h"

#include "Dialogs.h"
#include "Exceptions.h"

#include <QEvent>
#include <QWidget>

TFormStorage::TFormStorage(QWidget* form, QString appStoragePath)
    : QObject(form), AppStoragePath(std::move(appStoragePath)), m_form(form)
{
    if (form)
        form->installEventFilter(this);
}

QString TFormStorage::KeyPath() const
{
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
    if (!reg.OpenKeyReadOnly(KeyPath()))
        return;
    try {
        if (reg.ValueExists(QStringLiteral("Geometry")))
            m_form->restoreGeometry(QByteArray::fromBase64(reg.ReadString(QStringLiteral("Geometry")).toLatin1()));
        if (reg.ValueExists(QStringLiteral("State"))) {
            const int state = reg.ReadInteger(QStringLiteral("State"));
            if (state == 2)
                m_form->setWindowState(m_form->windowState() | Qt::WindowMaximized);
            else if (state == 0)
                m_form->setWindowState(m_form->windowState() & ~Qt::WindowMaximized);
        }
    } catch (...) {
        // a damaged placement only loses the placement
    }
}

void TFormStorage::SaveFormPlacement()
{
    if (!Active || !AppStorage || !m_form)
        return;
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(KeyPath(), true))
        return;
    try {
        reg.WriteString(QStringLiteral("Geometry"), QString::fromLatin1(m_form->saveGeometry().toBase64()));
        reg.WriteInteger(QStringLiteral("State"), m_form->isMaximized() ? 2 : (m_form->isMinimized() ? 1 : 0));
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
            m_restored = true;
            RestoreFormPlacement();
        } else if (event->type() == QEvent::Close || event->type() == QEvent::Hide) {
            if (m_restored)
                SaveFormPlacement();
        }
    }
    return QObject::eventFilter(watched, event);
}
