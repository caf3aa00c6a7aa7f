#pragma once
// Answers the modal dialogs of a test in turn, by their class, whenever each one
// appears. A modal dialog that no step expects fails the test and is rejected at
// once, so that no test waits for input until its time-out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class DialogScript : public QObject {
public:
    using Step = std::function<void(QWidget*)>;

    DialogScript()
    {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { poll(); });
        timer->start(10);
    }
    DialogScript& Add(const char* className, Step step)
    {
        m_steps.append({className, std::move(step)});
        return *this;
    }
    int Pending() const { return static_cast<int>(m_steps.size()); }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last)
            return;
        m_last = modal;
        if (m_steps.isEmpty()) {
            ADD_FAILURE() << "unexpected dialog: " << modal->metaObject()->className();
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            return;
        }
        const auto [name, step] = m_steps.takeFirst();
        EXPECT_STREQ(modal->metaObject()->className(), name);
        step(modal);
    }

    QList<QPair<const char*, Step>> m_steps;
    QPointer<QWidget> m_last;
};
