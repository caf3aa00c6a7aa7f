/*
 * Input with any character code page 1252 cannot encode is refused whole; each such character is
 * reported once through OnRefused. Otherwise the text is capitalized when set, in validate as well
 * as fixup.
 */
#include "CapitalsValidator.h"

#include "CodePage1252.h"
#include "UserVerw.h"

TUserTextValidator::TUserTextValidator(bool capitals, QObject* parent) : QValidator(parent), m_capitals(capitals) {}

QValidator::State TUserTextValidator::validate(QString& input, int&) const
{
    if (!IsCp1252Encodable(input)) {
        QString refused;
        // Walks code points, so a character outside the BMP is tested whole rather than as two
        // surrogate halves.
        for (const char32_t code : input.toUcs4()) {
            const QString c = QString::fromUcs4(&code, 1);
            if (!IsCp1252Encodable(c) && !refused.contains(c))
                refused.append(c);
        }
        if (OnRefused)
            OnRefused(refused);
        return Invalid;
    }
    if (m_capitals)
        input = ToCapitals(input);
    return Acceptable;
}

void TUserTextValidator::fixup(QString& input) const
{
    if (m_capitals)
        input = ToCapitals(input);
}
