#pragma once
// Exception hierarchy shared by the whole program. Every failure is an
// exception carrying a German message; EAbort is the silent one that the
// application's exception display never shows.
#include <QString>
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(QString message = {}) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}
    ~Exception() override = default;
    const QString& Message() const { return m_message; }
    void SetMessage(const QString& message) { m_message = message; m_utf8 = message.toStdString(); }
    const char* what() const noexcept override { return m_utf8.c_str(); }
    // Name of the exception class, shown by the standard exception box.
    virtual const char* ClassName() const { return "Exception"; }

private:
    QString m_message;
    std::string m_utf8;
};

#define HOTEL_EXCEPTION_CLASS(Name, Base)                                   \
    class Name : public Base {                                              \
    public:                                                                 \
        using Base::Base;                                                   \
        const char* ClassName() const override { return #Name; }            \
    };

// Silent cancel: stops an operation without any message.
HOTEL_EXCEPTION_CLASS(EAbort, Exception)
HOTEL_EXCEPTION_CLASS(EConvertError, Exception)
HOTEL_EXCEPTION_CLASS(EIntOverflow, Exception)
HOTEL_EXCEPTION_CLASS(ERangeError, Exception)
HOTEL_EXCEPTION_CLASS(EZeroDivide, Exception)
HOTEL_EXCEPTION_CLASS(EInOutError, Exception)
HOTEL_EXCEPTION_CLASS(ERegistryException, Exception)
// Base of every failure of the dataset layer (the engine errors derive from it).
HOTEL_EXCEPTION_CLASS(EDatabaseError, Exception)

// Raises the silent abort.
[[noreturn]] inline void Abort() { throw EAbort(QStringLiteral("Operation abgebrochen")); }
