#pragma once
// Drives a modal dialog from a test: act runs once a dialog of class T is the
// active modal window; a dialog that never appears fails the test and closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

namespace testing_support {

template <class T>
void WhenShown(std::function<void(T*)> act, int tries = 0)
{
    QTimer::singleShot(0, [act, tries] {
        if (auto* dlg = qobject_cast<T*>(QApplication::activeModalWidget()); dlg && dlg->isVisible()) {
            act(dlg);
            return;
        }
        if (tries > 20000) {
            ADD_FAILURE() << "dialog " << T::staticMetaObject.className() << " did not appear";
            if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                other->reject();
            return;
        }
        WhenShown<T>(act, tries + 1);
    });
}

} // namespace testing_support
