// One hundred load and unload cycles of the module's library, as a host that opens and
// closes the interface again and again does, under AddressSanitizer and LeakSanitizer:
// the run ends without a leak or a memory error.
#include "framework/TApplication.h"
#include "framework/Ugnproce.h"
#include "module/WideString.h"
#include "tests/module/ModuleLibraryFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLibrary>
#include <QWidget>

namespace zelvar::testing {
namespace {

TEST(ModuleLoadCycles, HundredLoadsAndUnloadsLeaveNothingBehind) {
    QTemporaryDir dir;
    LoadTexts texts;
    texts.alias = MakeDemoDatabase(dir);
    texts.params = QStringLiteral("a \"b c\" AND COD_CUEN=1");
    QStringList errors;
    framework::Application().OnException = [&errors](const QString& message) { errors << message; };

    for (int cycle = 0; cycle < 100; ++cycle) {
        QLibrary library(QStringLiteral(ZNMINCOS_LIBRARY_PATH));
        ASSERT_TRUE(library.load()) << library.errorString().toStdString();
        ModuleExports x;
        const QString missing = x.Resolve(library);
        ASSERT_EQ(missing, QString());

        const ZWindowHandle handle = CallLoadW(x, texts);
        ASSERT_NE(handle, 0u) << errors.join(u'\n').toStdString();
        ASSERT_NE(QWidget::find(WId(handle)), nullptr);
        const wide::HostString w(QStringLiteral("800")), h(QStringLiteral("600")), bad(QStringLiteral("x"));
        x.CambiarTamanoW(w.get(), h.get());
        x.CambiarTamanoW(bad.get(), h.get());  // reported, nothing resized
        wide::BSTR guid = nullptr;
        x.getServerGuidNet(&guid);
        x.getServerPublicT(&guid);
        wide::SysFreeString(guid);
        if (cycle % 10 == 0) CallLoadW(x, texts);  // a load over a load
        QApplication::processEvents();

        x.ZOpUnLoadDll();
        x.ZOpUnLoadDll();
        QApplication::processEvents();
        ASSERT_TRUE(library.unload()) << library.errorString().toStdString();
    }
    EXPECT_EQ(errors.size(), 100);
    framework::Application().OnException = nullptr;
    framework::ClearSessionGlobals();
}

}  // namespace
}  // namespace zelvar::testing

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
