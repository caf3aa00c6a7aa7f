#pragma once
// Line-edit validator for the texts of the user files: it refuses characters
// that code page 1252 cannot store (they would come back as '?') and, for login
// names and passwords, turns every typed letter into a capital, one character
// for one.
#include <QValidator>

#include <functional>

class TUserTextValidator : public QValidator {
    Q_OBJECT
public:
    TUserTextValidator(bool capitals, QObject* parent);
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

    // Called with the refused characters of an input that was turned away.
    std::function<void(const QString& refused)> OnRefused;

private:
    bool m_capitals;
};
