#include "module/WideString.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zelvar::wide {
namespace {

template <class T>
T At(const void* text, int offset) {
    T value;
    std::memcpy(&value, static_cast<const char*>(text) + offset, sizeof(T));
    return value;
}

TEST(Bstr, LengthInBytesBeforeTheTextAndAZeroAfterIt) {
    BSTR text = SysAllocString(u"Nómina");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(At<uint32_t>(text, -4), 12u);
    EXPECT_EQ(SysStringLen(text), 6u);
    EXPECT_EQ(SysStringByteLen(text), 12u);
    EXPECT_EQ(text[6], u'\0');
    EXPECT_EQ(FromBstr(text), QStringLiteral("Nómina"));
    SysFreeString(text);
}

TEST(Bstr, NullIsTheEmptyString) {
    EXPECT_EQ(ToBstr(QString()), nullptr);
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(FromBstr(nullptr), QString());
    SysFreeString(nullptr);

    BSTR empty = SysAllocStringLen(u"", 0);  // the allocator still gives a string
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], u'\0');
    SysFreeString(empty);
}

TEST(Bstr, EmbeddedZerosBelongToTheText) {
    const char16_t chars[] = {u'a', 0, u'b'};
    BSTR text = SysAllocStringLen(chars, 3);
    EXPECT_EQ(FromBstr(text), QString::fromUtf16(chars, 3));
    SysFreeString(text);
}

TEST(Bstr, ReAllocReleasesTheOldTextAndCopiesArePrivate) {
    WideString owned(QStringLiteral("uno"));
    ASSERT_TRUE(SysReAllocString(owned.out(), u"dos"));
    EXPECT_EQ(owned.toQString(), QStringLiteral("dos"));
    ASSERT_TRUE(SysReAllocString(owned.out(), nullptr));
    EXPECT_EQ(owned.get(), nullptr);

    BSTR caller = SysAllocString(u"clave");
    {
        WideString copy = WideString::CopyOf(caller);
        EXPECT_NE(copy.get(), caller);
        copy.wipe();
        EXPECT_EQ(SysStringLen(copy.get()), 5u);
        EXPECT_EQ(copy.get()[0], u'\0');
    }
    EXPECT_EQ(FromBstr(caller), QStringLiteral("clave"));
    SysFreeString(caller);
}

TEST(HostStr, HeaderBeforeTheTextCountsReferences) {
    HostString text(QStringLiteral("800"));
    HostStr p = text.get();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(At<int32_t>(p, -4), 3);       // length in characters
    EXPECT_EQ(At<int32_t>(p, -8), 1);       // reference count
    EXPECT_EQ(At<uint16_t>(p, -10), 2);     // element size
    EXPECT_EQ(At<uint16_t>(p, -12), 1200);  // UTF-16
    EXPECT_EQ(p[3], u'\0');
    {
        HostString copy = text;
        EXPECT_EQ(copy.get(), p);
        EXPECT_EQ(HostStrRefCount(p), 2);
    }
    EXPECT_EQ(HostStrRefCount(p), 1);
    EXPECT_EQ(text.toQString(), QStringLiteral("800"));
    EXPECT_EQ(HostString(QString()).get(), nullptr);
    EXPECT_EQ(FromHostStr(nullptr), QString());
}

}  // namespace
}  // namespace zelvar::wide
