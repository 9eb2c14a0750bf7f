/*
 * Loads Qt's Spanish catalogue and hands it to the application, which must already exist. The
 * translator is a named child of the application, and finding that child is how a repeated call
 * knows the work is done.
 */
#include "framework/QtTexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace zelvar::framework {

bool InstallQtSpanishTexts() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    const QString name = QStringLiteral("QtSpanishTexts");
    if (app->findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly)) return true;
    auto* translator = new QTranslator(app);
    translator->setObjectName(name);
    if (!translator->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        // Deleted so that a later call does not find it and report success.
        delete translator;
        return false;
    }
    return true;
}

}  // namespace zelvar::framework
