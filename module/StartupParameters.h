#pragma once
// The host's extra start-up parameters (argument 8 of the load functions): blank-separated
// tokens, a double-quoted token keeping its inner blanks, and one entry beginning with
// "AND" that is taken out of the list as the extra condition of the form's query.
#include <QString>
#include <QStringList>

namespace zelvar::module {

struct StartupParameters {
    QStringList params;  // the tokens in order, "AND" entries removed
    QString condition;   // the "AND" entry nearest the front, or empty
};

// True when the text holds anything besides blanks and control characters; only then is
// it parsed (and the session's list replaced).
bool HasStartupParameters(const QString& text);

// Splits the text into tokens. A double quote opens a quoted token only at the start of a
// token; inside a token it is an ordinary character. A quote that is never closed takes
// the rest of the text as one entry. Leading blanks make no empty entry; an empty quoted
// token ("") does.
StartupParameters ParseStartupParameters(const QString& text);

// The client version and date of argument 9, split at the first ";" (a later ";" stays in
// the date). Without a ";" the date is empty.
struct ClientVersion {
    QString version;
    QString date;
};
ClientVersion SplitClientVersion(const QString& text);

}  // namespace zelvar::module
