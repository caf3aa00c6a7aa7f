#pragma once
// The application object: routes every exception thrown from an event handler
// to one handler (the silent abort is swallowed), offers an idle hook and the
// classic ProcessMessages / Terminate.
#include "Dialogs.h" // SetApplicationTitle

#include <QApplication>
#include <exception>
#include <functional>

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Handler of exceptions that no other code caught (the standard box when unset).
    std::function<void(const std::exception&)> OnException;
    // Called each time the message loop is about to wait for the next message.
    std::function<void()> OnIdle;

    // Shows an exception the standard way: its message as an error box.
    static void ShowException(const std::exception& e);
    // Hands an exception to OnException (used where code catches on its own behalf).
    void HandleException(const std::exception& e);

    static TApplication* Instance();

private:
    void idle();
    bool m_inIdle = false;
};

// Processes pending window messages once.
void ProcessMessages();
// Ends the message loop at once, without asking any window to close.
void Terminate();
