/*
 * Builds, reads and frees the two string layouts on malloc blocks: the caller holds a pointer to
 * the text, and the length is found by stepping back to the header in front of it. A BSTR has one
 * owner, which WideString stands for; a host string is counted, and HostString holds one of its
 * references. Text from a QString enters through ToBstr or HostStrNew, which turn empty into null,
 * and returns through FromBstr or FromHostStr.
 */
#include "module/WideString.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zelvar::wide {

namespace {

// Keeps prefix, text and terminator together within 32 bits: 2147483643 characters are 4294967286
// bytes, and 6 more still fit.
constexpr uint32_t kMaxLength = (UINT32_MAX - 8) / 2;

uint32_t* BstrPrefix(BSTR text) {
    return reinterpret_cast<uint32_t*>(text) - 1;
}

uint32_t ZeroTerminatedLength(const char16_t* text) {
    uint32_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// The field order is the memory layout itself: the length lies 4 bytes before the text and the
// count 8.
struct HostStrHeader {
    uint32_t reserved;  // keeps the text 16-byte aligned, as the run-time lays it out
    uint16_t codePage;
    uint16_t elemSize;
    std::atomic<int32_t> refCount;
    int32_t length;
};
static_assert(sizeof(HostStrHeader) == 16);

HostStrHeader* HeaderOf(HostStr text) {
    return reinterpret_cast<HostStrHeader*>(const_cast<char16_t*>(text)) - 1;
}

}  // namespace

BSTR SysAllocString(const char16_t* text) {
    if (text == nullptr) return nullptr;
    return SysAllocStringLen(text, ZeroTerminatedLength(text));
}

BSTR SysAllocStringLen(const char16_t* text, uint32_t length) {
    if (length > kMaxLength) return nullptr;
    // For "abc" this takes 4 + 4 * 2 = 12 bytes and the prefix becomes 6, without the terminator.
    auto* block = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) + (size_t(length) + 1) * sizeof(char16_t)));
    if (block == nullptr) return nullptr;
    block[0] = length * uint32_t(sizeof(char16_t));
    auto* chars = reinterpret_cast<char16_t*>(block + 1);
    if (text != nullptr) std::memcpy(chars, text, size_t(length) * sizeof(char16_t));
    chars[length] = 0;
    return chars;
}

bool SysReAllocString(BSTR* target, const char16_t* text) {
    // Copied before the old string is freed, so text may point into *target, and a failed
    // allocation leaves *target as it was.
    BSTR copy = SysAllocString(text);
    if (text != nullptr && copy == nullptr) return false;
    SysFreeString(*target);
    *target = copy;
    return true;
}

void SysFreeString(BSTR text) {
    if (text != nullptr) std::free(BstrPrefix(text));
}

void SysFreeStringWiped(BSTR text) {
    if (text == nullptr) return;
    // Volatile, so that the compiler cannot drop writes to memory that is about to be freed.
    volatile char16_t* p = text;
    for (uint32_t i = 0, n = SysStringLen(text); i < n; ++i) p[i] = 0;
    SysFreeString(text);
}

uint32_t SysStringLen(BSTR text) {
    return text == nullptr ? 0 : *BstrPrefix(text) / uint32_t(sizeof(char16_t));
}

uint32_t SysStringByteLen(BSTR text) {
    return text == nullptr ? 0 : *BstrPrefix(text);
}

BSTR ToBstr(const QString& text) {
    if (text.isEmpty()) return nullptr;
    BSTR result = SysAllocStringLen(reinterpret_cast<const char16_t*>(text.utf16()), uint32_t(text.size()));
    if (result == nullptr) throw std::bad_alloc();
    return result;
}

QString FromBstr(const char16_t* text) {
    if (text == nullptr) return {};
    BSTR bstr = const_cast<char16_t*>(text);
    // The length comes from the prefix, so text must be a real BSTR, not a plain zero-terminated
    // text.
    return QString(reinterpret_cast<const QChar*>(text), qsizetype(SysStringLen(bstr)));
}

WideString WideString::CopyOf(const char16_t* bstr) {
    WideString copy;
    if (bstr != nullptr) {
        BSTR source = const_cast<char16_t*>(bstr);
        // A non-null empty BSTR stays non-null here, unlike in ToBstr.
        copy.m_text = SysAllocStringLen(source, SysStringLen(source));
        if (copy.m_text == nullptr) throw std::bad_alloc();
    }
    return copy;
}

WideString& WideString::operator=(WideString&& other) noexcept {
    // Without this test a self-move would free the text and end up null.
    if (this != &other) {
        SysFreeString(m_text);
        m_text = other.m_text;
        other.m_text = nullptr;
    }
    return *this;
}

// The variable is null when handed out, so a callee that frees the old value first, as
// SysReAllocString does, frees nothing twice.
BSTR* WideString::out() {
    SysFreeString(m_text);
    m_text = nullptr;
    return &m_text;
}

// The caller must now free the text with SysFreeString.
BSTR WideString::release() {
    BSTR text = m_text;
    m_text = nullptr;
    return text;
}

void WideString::wipe() {
    volatile char16_t* p = m_text;
    for (uint32_t i = 0, n = SysStringLen(m_text); i < n; ++i) p[i] = 0;
}

HostStr HostStrNew(const QString& text) {
    if (text.isEmpty()) return nullptr;
    const size_t length = size_t(text.size());
    void* block = std::malloc(sizeof(HostStrHeader) + (length + 1) * sizeof(char16_t));
    if (block == nullptr) throw std::bad_alloc();
    auto* header = new (block) HostStrHeader{0, 1200, 2, {1}, int32_t(length)};
    auto* chars = reinterpret_cast<char16_t*>(header + 1);
    std::memcpy(chars, text.utf16(), length * sizeof(char16_t));
    chars[length] = 0;
    return chars;
}

void HostStrAddRef(HostStr text) {
    if (text == nullptr) return;
    HostStrHeader* header = HeaderOf(text);
    // A negative count marks a constant and is left unchanged.
    if (header->refCount.load(std::memory_order_relaxed) >= 0) header->refCount.fetch_add(1);
}

void HostStrRelease(HostStr text) {
    if (text == nullptr) return;
    HostStrHeader* header = HeaderOf(text);
    if (header->refCount.load(std::memory_order_relaxed) < 0) return;
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    if (header->refCount.fetch_sub(1) == 1) {
        header->~HostStrHeader();
        std::free(header);
    }
}

int32_t HostStrLength(HostStr text) {
    return text == nullptr ? 0 : HeaderOf(text)->length;
}

int32_t HostStrRefCount(HostStr text) {
    return text == nullptr ? 0 : HeaderOf(text)->refCount.load();
}

QString FromHostStr(HostStr text) {
    if (text == nullptr) return {};
    return QString(reinterpret_cast<const QChar*>(text), HeaderOf(text)->length);
}

HostString& HostString::operator=(const HostString& other) {
    // Adding first protects self-assignment: a count of 1 goes to 2 and back, whereas releasing
    // first would free the text still in use.
    HostStrAddRef(other.m_text);
    HostStrRelease(m_text);
    m_text = other.m_text;
    return *this;
}

}  // namespace zelvar::wide
