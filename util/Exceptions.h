#pragma once
// The platform's exception kinds. Every failure carries its message as text.
#include <QString>
#include <exception>
#include <string>

namespace zelvar::util {

class Exception : public std::exception {
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}
    const QString& Message() const noexcept { return m_message; }
    void SetMessage(QString message) {
        m_message = std::move(message);
        m_utf8 = m_message.toStdString();
    }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

#define ZELVAR_EXCEPTION(Name, Base) \
    class Name : public Base {       \
    public:                          \
        using Base::Base;            \
    }

ZELVAR_EXCEPTION(EConvertError, Exception);  // text/date/number conversion, date encoding
ZELVAR_EXCEPTION(EVariantError, Exception);
ZELVAR_EXCEPTION(EVariantTypeCastError, EVariantError);  // a variant that does not convert
ZELVAR_EXCEPTION(EVariantOverflowError, EVariantError);  // a value out of the target type's range
ZELVAR_EXCEPTION(EVariantBadIndexError, EVariantError);  // array index out of bounds
ZELVAR_EXCEPTION(EDatabaseError, Exception);             // database, driver and server failures
ZELVAR_EXCEPTION(EInOutError, Exception);                // files
ZELVAR_EXCEPTION(EAbort, Exception);                     // stopped by the user
ZELVAR_EXCEPTION(EInvalidCast, Exception);
ZELVAR_EXCEPTION(EListError, Exception);  // list index out of bounds
ZELVAR_EXCEPTION(EMathError, Exception);
ZELVAR_EXCEPTION(EZeroDivide, EMathError);  // floating-point division by zero
ZELVAR_EXCEPTION(EInvalidOp, EMathError);   // invalid floating-point operation
ZELVAR_EXCEPTION(EOverflow, EMathError);

#undef ZELVAR_EXCEPTION

}  // namespace zelvar::util
