#pragma once
// Line-edit validator that turns every typed letter into a capital, one
// character for one (a sharp s stays as it is), as the user edits require.
#include <QValidator>

QString ToCapitals(const QString& text);

class TCapitalsValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
};
