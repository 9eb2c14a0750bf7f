#pragma once
// The two UTF-16 string kinds that cross the module's exports, with the memory layout the
// host expects, so that a host (or a test) can build them and the module can read them.
//
// BSTR: a 4-byte length in bytes, then the UTF-16 text, then a zero terminator; the
// pointer points at the text. A null pointer is the empty string. Allocated and released
// by the Sys* functions below only, so whoever frees it need not be whoever made it.
//
// Host string: the host run-time's reference-counted UTF-16 string. A 16-byte header
// (code page 1200, element size 2, reference count, length in characters) sits before
// the text, which is zero-terminated; the pointer points at the text and null is the
// empty string. A reference count of -1 marks a constant that is never freed.
#include <QString>
#include <cstdint>

namespace zelvar::wide {

using BSTR = char16_t*;
using HostStr = const char16_t*;

// ---- BSTR ----
// A copy of the zero-terminated text; null for a null text.
BSTR SysAllocString(const char16_t* text);
// A string of `length` characters copied from text (left uninitialised when text is null,
// but still terminated); never null, an empty text included.
BSTR SysAllocStringLen(const char16_t* text, uint32_t length);
// Replaces *target by a copy of text, releasing the old string; false when out of memory.
bool SysReAllocString(BSTR* target, const char16_t* text);
void SysFreeString(BSTR text);
// Overwrites the text with zeros before releasing it: for passwords.
void SysFreeStringWiped(BSTR text);
uint32_t SysStringLen(BSTR text);      // characters; 0 for null
uint32_t SysStringByteLen(BSTR text);  // bytes; 0 for null

// The conventions of the host's wide-string variables: null for the empty string.
BSTR ToBstr(const QString& text);
QString FromBstr(const char16_t* text);  // embedded zeros kept

// Owns one BSTR: a copy of what it is given, released when it goes.
class WideString {
public:
    WideString() = default;
    explicit WideString(const QString& text) : m_text(ToBstr(text)) {}
    // Copies a caller's BSTR, which stays the caller's.
    static WideString CopyOf(const char16_t* bstr);
    ~WideString() { SysFreeString(m_text); }
    WideString(const WideString&) = delete;
    WideString& operator=(const WideString&) = delete;
    WideString(WideString&& other) noexcept : m_text(other.m_text) { other.m_text = nullptr; }
    WideString& operator=(WideString&& other) noexcept;

    BSTR get() const { return m_text; }
    BSTR* out();  // releases the current text; for functions that assign a new one
    BSTR release();
    QString toQString() const { return FromBstr(m_text); }
    // Zeros the text in place (it keeps its length) before it is released.
    void wipe();

private:
    BSTR m_text = nullptr;
};

// ---- Host string ----
// A new string with a reference count of 1; null for the empty text.
HostStr HostStrNew(const QString& text);
void HostStrAddRef(HostStr text);
void HostStrRelease(HostStr text);
int32_t HostStrLength(HostStr text);
int32_t HostStrRefCount(HostStr text);  // -1 for constants, 0 for null
QString FromHostStr(HostStr text);

// Owns one reference to a host string.
class HostString {
public:
    HostString() = default;
    explicit HostString(const QString& text) : m_text(HostStrNew(text)) {}
    ~HostString() { HostStrRelease(m_text); }
    HostString(const HostString& other) : m_text(other.m_text) { HostStrAddRef(m_text); }
    HostString& operator=(const HostString& other);
    HostStr get() const { return m_text; }
    QString toQString() const { return FromHostStr(m_text); }

private:
    HostStr m_text = nullptr;
};

}  // namespace zelvar::wide
