#pragma once
// Window placement kept in the registry: an application store names the root
// key, each window's storage its own path below it ("frmMain\").
#include "AppStorage.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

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
    QPointer<QWidget> m_form;
    bool m_restored = false;
};
