#!/usr/bin/python3
"""Parses SQL texts with a real parser of their dialect.

    check_sql.py tsql|oracle TEXTS.json

TEXTS.json holds a list of {"origin": ..., "text": ..., "bound": true|false}. A bound text
carries its parameters as the data layer hands it to the driver, one '?' per value; they
are turned into the dialect's own markers (@P1... as the SQL Server client sends them,
:0, :1... as Qt's Oracle driver names them) before the parse. Prints a JSON object: "failures" (origin, text, message)
and "unused" (exceptions below that no text needed any more).

sqlfluff is the parser of both dialects: it refuses what the dialect lacks (|| and LIMIT in
T-SQL, for example), where sqlglot reads a wide common SQL whatever the dialect.
"""
import json
import re
import sys

import sqlglot
from sqlfluff.core import FluffConfig, Linter

# Constructs that the dialect has and sqlfluff 1.4.5 does not read: the construct is replaced
# by a stand-in the parser reads, so the rest of the text is still checked; "sqlglot": the
# whole text must also parse with sqlglot, which reads the construct. A stand-in of None
# leaves the text unparsed. Every entry must still be needed by some text.
EXCEPTIONS = [
    {
        "dialect": "tsql",
        "construct": r"^(\s*DROP\s+SEQUENCE\s+)IF\s+EXISTS\s+",
        "standin": r"\1",
        "sqlglot": False,
        "reason": "DROP SEQUENCE IF EXISTS (SQL Server 2016 and later) is missing from sqlfluff's T-SQL grammar",
    },
    {
        "dialect": "tsql",
        "construct": r"^\s*SET\s+DATEFORMAT\s+\w+\s*$",
        "standin": None,
        "sqlglot": False,
        "reason": "SET DATEFORMAT is missing from sqlfluff's T-SQL grammar; sqlglot only takes it as a command",
    },
    {
        "dialect": "oracle",
        "construct": r":(\d+)\b",
        "standin": r"BIND_\1",
        "sqlglot": False,
        "reason": "sqlfluff's Oracle grammar reads no bind variables (:0, :NAME); an identifier stands in",
    },
    {
        "dialect": "oracle",
        "construct": r"\s+FOR\s+UPDATE\s*$",
        "standin": "",
        "sqlglot": True,
        "reason": "SELECT ... FOR UPDATE is missing from sqlfluff's Oracle grammar; sqlglot reads it",
    },
    {
        "dialect": "oracle",
        "construct": r"^\s*ROLLBACK\s+TO\s+SAVEPOINT\s+\w+\s*$",
        "standin": "ROLLBACK",
        "sqlglot": True,
        "reason": "ROLLBACK TO SAVEPOINT is missing from sqlfluff's Oracle grammar; sqlglot reads it",
    },
    {
        "dialect": "oracle",
        "construct": r"^\s*SAVEPOINT\s+\w+\s*$",
        "standin": None,
        "sqlglot": False,
        "reason": "SAVEPOINT is missing from sqlfluff's Oracle grammar, and sqlglot reads it as an alias",
    },
    {
        "dialect": "oracle",
        "construct": r"^\s*ALTER\s+SESSION\s+SET\s+\w+\s*=\s*",
        "standin": None,
        "sqlglot": False,
        "reason": "ALTER SESSION is missing from both parsers",
    },
    {
        "dialect": "oracle",
        "construct": r"^\s*(BEGIN|DECLARE|CREATE\s+(OR\s+REPLACE\s+)?TRIGGER)\b",
        "standin": None,
        "sqlglot": False,
        "reason": "neither parser reads PL/SQL blocks (anonymous blocks, trigger bodies)",
    },
]

LITERAL = re.compile(r"'(?:[^']|'')*'")


def outside_literals(text, change):
    """Applies change to the parts of text outside quoted literals."""
    parts, at = [], 0
    for m in LITERAL.finditer(text):
        parts.append(change(text[at:m.start()]))
        parts.append(m.group(0))
        at = m.end()
    parts.append(change(text[at:]))
    return "".join(parts)


def bind(text, dialect):
    # SQL Server's clients send @P1, @P2...; Qt's Oracle driver names the marks :0, :1...
    counter = iter(range(1 if dialect == "tsql" else 0, 1 << 30))
    marker = (lambda m: "@P%d" % next(counter)) if dialect == "tsql" else (lambda m: ":%d" % next(counter))
    return outside_literals(text, lambda part: re.sub(r"\?", marker, part))


def positional_grouping(tree):
    """GROUP BY 1, 2...: both grammars read it, neither SQL Server nor Oracle runs it."""
    if tree is None:
        return []
    found = []
    for clause in tree.recursive_crawl("groupby_clause"):
        for part in clause.segments:
            if part.is_type("literal"):
                found.append("GROUP BY by position (%s), which the dialect does not allow" % part.raw)
    return found


def main():
    dialect, path = sys.argv[1], sys.argv[2]
    with open(path, encoding="utf-8") as f:
        texts = json.load(f)
    linter = Linter(config=FluffConfig(overrides={"dialect": dialect}))
    exceptions = [dict(e, used=False) for e in EXCEPTIONS if e["dialect"] == dialect]
    failures = []
    for item in texts:
        text = bind(item["text"], dialect) if item.get("bound") else item["text"]
        parsed, skip, glot = text, False, False
        for e in exceptions:
            pattern = re.compile(e["construct"], re.IGNORECASE | re.MULTILINE)
            changed = outside_literals(parsed, lambda part: pattern.sub(e["standin"] or "", part))
            if changed == parsed:
                continue
            e["used"] = True
            skip = skip or e["standin"] is None
            glot = glot or e["sqlglot"]
            parsed = changed
        if skip:
            continue
        result = linter.parse_string(parsed)
        messages = [v.desc() for v in result.violations]
        messages += positional_grouping(result.tree)
        if glot:
            try:
                for statement in sqlglot.parse(text, read=dialect, error_level=sqlglot.ErrorLevel.RAISE):
                    if isinstance(statement, sqlglot.exp.Command):
                        messages.append("sqlglot: not parsed, only taken as a command")
            except sqlglot.errors.ParseError as error:
                messages.append("sqlglot: " + str(error).splitlines()[0])
        if messages:
            failures.append({"origin": item["origin"], "text": text, "message": "; ".join(messages)})
    unused = [e["reason"] for e in exceptions if not e["used"]]
    json.dump({"failures": failures, "unused": unused}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
