#pragma once
// Window placement kept in the registry: an application store names the root
// key, each window's storage its own path below it ("frmMain\").
#include "AppStorage.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QRect>
class QWidget;

// The rectangle moved into the area, and shrunk where it is larger: a placement saved
// on a larger screen opens on the one there is. It never gets smaller than least; where
// that is larger than the area, it starts at the area's left and top.
QRect PlaceInside(QRect r, const QRect& area, const QSize& least = QSize());

// The size below which a window's layout cannot lay out its controls.
QSize LeastSize(const QWidget* form);

// A window of its own moved and shrunk, with its frame, into the available area of its screen;
// a maximized one is left as it is.
void FitOnScreen(QWidget* window);

class TFormStorage : public QObject {
    Q_OBJECT
public:
    // Watches form: restores the placement when it is first shown, stores it when it is hidden or closed.
    TFormStorage(QWidget* form, QString appStoragePath);

    TAppStorage* AppStorage = nullptr;
    QString AppStoragePath;   // e.g. "frmMain\"
    bool Active = false;

    void RestoreFormPlacement();
    void SaveFormPlacement();
    QString KeyPath() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitOnScreen();   // a window of its own moved and shrunk onto its screen
    QPointer<QWidget> m_form;
    bool m_restored = false;
};
