/*
 * Checks that CodePointLess orders texts by code point, the order their UTF-8 bytes have.
 */
#include "interface/FileOrder.h"

#include <gtest/gtest.h>

namespace zelvar::interface {
namespace {

TEST(CodePointLessTest, OrdersTextsAsBinaryUtf8Does) {
    // The last pair tells code points from UTF-16 units: by units 0xFFFD would come after 0xD83D,
    // the first half of U+1F600, whereas in UTF-8 the bytes EF and F0 order them the other way.
    const std::pair<const char16_t*, const char16_t*> ascending[] = {
        {u"", u"a"},
        {u"Z", u"a"},
        {u"25", u"250"},
        {u"2505", u"251"},
        {u"\u00D1", u"\u00F1"},
        {u"\uFFFD", u"\U0001F600"},  // a surrogate pair is above every unit of the basic plane
    };
    for (const auto& [low, high] : ascending) {
        const QString a = QString::fromUtf16(low), b = QString::fromUtf16(high);
        EXPECT_TRUE(CodePointLess(a, b)) << a.toStdString() << " < " << b.toStdString();
        EXPECT_FALSE(CodePointLess(b, a)) << b.toStdString() << " < " << a.toStdString();
        EXPECT_EQ(CodePointLess(a, b), a.toUtf8() < b.toUtf8());
    }
}

}  // namespace
}  // namespace zelvar::interface
