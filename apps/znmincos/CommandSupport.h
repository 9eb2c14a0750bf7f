#pragma once
// What the commands that read the register share: printing, the date and company options,
// the database connection.
#include "apps/znmincos/CommandLine.h"
#include "data/SDatabase.h"
#include "posting/ExportRegister.h"
#include "util/TDateTime.h"

#include <QJsonObject>

#include <cstdio>
#include <memory>

namespace zelvar::apps {

// Under --quiet, Print to standard output and Note print nothing; errors still go out.
void SetQuiet(bool quiet);
void Print(std::FILE* out, const QString& text);
// A message on standard error that is not an error ("Consultando...").
void Note(const QString& text);
// The --json answer of a command, on standard output even under --quiet.
void PrintJson(const QJsonValue& value);
// An entry of the export register as the --json answers give it.
QJsonObject ExportJson(const interface::ExportRecord& record);
bool IsTerminal(std::FILE* f);
// Called from a catch block: prints the message of the exception in hand on standard error
// and returns the failure's exit code.
int PrintFailure();

// Raises UsageError with the system's texts for a date or company that is not valid.
util::TDateTime DateOption(const QString& text);
int16_t CompanyOption(const QString& text);

// The database of --alias / --db, or the demo database, which must exist already.
std::unique_ptr<data::SDatabase> OpenCommandDatabase(const Options& options);

// "30/04/2024" and "30/04/2024 08:15:02" as the messages show them.
QString DateText(util::TDateTime date);
QString MomentText(util::TDateTime moment);

}  // namespace zelvar::apps
