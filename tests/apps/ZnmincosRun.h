#pragma once
// Runs the znmincos binary as a script or a scheduler would, in a suite root of its own.
#include "data/ConnectionSettings.h"
#include "data/SDatabase.h"
#include "tests/support/Files.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>
#include <string>

namespace zelvar::testing {

struct Result {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

QProcessEnvironment Environment(const QString& root);
// workingDir: the folder the run starts in; empty for the test's own.
Result RunZnmincos(const QStringList& args, const QString& root, const QString& workingDir = {});
QString UrlOf(const data::ConnectionParams& p);
// Whether the program's output holds the text.
bool Has(const std::string& text, const QString& part);

// Demo data of one company whose export of 30/04/2024 lasts long enough to be interrupted.
void FillLongRunDemo(data::SDatabase& db);

}  // namespace zelvar::testing
