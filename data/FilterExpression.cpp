/*
 * Turns a filter text into a tree of conditions and tests rows against it. Compile splits the text
 * into tokens, and a recursive parser builds the nodes, looking up each field name once and
 * storing its index and type. Matches then walks the tree for one row, reading the columns by
 * those indexes. The row set must therefore have its columns in the order of the field list given
 * to Compile. Errors in the text surface in Compile, as one database error that quotes the filter
 * and the reason.
 */
#include "data/FilterExpression.h"

#include "data/DataErrors.h"
#include "util/Exceptions.h"
#include "util/Format.h"

#include <cmath>

namespace zelvar::data {

namespace {

// The common form in which constants and column values are compared. Integers, booleans and dates
// all become Num; the default is Null.
struct Value {
    enum Kind { Null, Num, Str } K = Null;
    double N = 0.0;
    QString S;
};

// Either a field, known by its index and type, or a constant. A default Operand is the constant
// NULL, which ParseOperand relies on.
struct Operand {
    bool IsField = false;
    int Field = -1;
    TFieldType Type = TFieldType::ftUnknown;
    Value Constant;
};

enum class Op { Eq, Ne, Lt, Gt, Le, Ge };

// Field marks a name in brackets or double quotes. Keywords are recognised only in Name tokens, so
// [AND] or "NULL" can still name a field.
struct Token {
    enum Kind { End, Name, Field, Str, Num, Sym } K = End;
    QString Text;
    double Number = 0.0;
};

// Carries the reason from the tokenizer or parser up to Compile, which catches it and puts it into
// the database error.
class ParseError {
public:
    explicit ParseError(QString reason) : Reason(std::move(reason)) {}
    QString Reason;
};

bool IsNameStart(QChar c) {
    return c.isLetter() || c == u'_';
}
// Dots are part of a name, so T.CODIGO is one token and is looked up whole among the field names.
bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'$' || c == u'#';
}

// Cuts the whole text into tokens before parsing starts. Blanks only separate tokens, except
// inside quotes and brackets, where they are kept.
std::vector<Token> Tokenize(const QString& text) {
    std::vector<Token> out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'\'') {
            QString s;
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == u'\'') {
                    // A doubled quote stands for one quote inside the text: 'l''eau' becomes
                    // l'eau. A single one ends it.
                    if (i + 1 < n && text[i + 1] == u'\'') {
                        s += u'\'';
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                s += text[i++];
            }
            if (!closed) throw ParseError(QStringLiteral("texto entre comillas sin cerrar"));
            out.push_back({Token::Str, s, 0.0});
        } else if (c == u'[' || c == u'"') {
            // A field name in brackets or double quotes may hold blanks or signs. It runs to the
            // first closing mark, and there is no way to escape that mark.
            const QChar close = c == u'[' ? u']' : u'"';
            const qsizetype end = text.indexOf(close, i + 1);
            if (end < 0) throw ParseError(QStringLiteral("nombre de campo sin cerrar"));
            out.push_back({Token::Field, text.mid(i + 1, end - i - 1), 0.0});
            i = end + 1;
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && text[i + 1].isDigit())) {
            qsizetype j = i;
            while (j < n && (text[j].isDigit() || text[j] == u'.')) ++j;
            if (j < n && (text[j] == u'e' || text[j] == u'E')) {
                qsizetype k = j + 1;
                if (k < n && (text[k] == u'+' || text[k] == u'-')) ++k;
                // The exponent is taken only if a digit follows. 1e5 is one number, while 12e
                // gives the number 12 and then the name e.
                if (k < n && text[k].isDigit()) {
                    while (k < n && text[k].isDigit()) ++k;
                    j = k;
                }
            }
            bool ok = false;
            const double v = text.mid(i, j - i).toDouble(&ok);
            // The scan above accepts several points, so 1.2.3 is read as one piece and refused
            // here.
            if (!ok) throw ParseError(QStringLiteral("número mal formado '%1'").arg(text.mid(i, j - i)));
            out.push_back({Token::Num, text.mid(i, j - i), v});
            i = j;
        } else if (IsNameStart(c)) {
            qsizetype j = i;
            while (j < n && IsNameChar(text[j])) ++j;
            out.push_back({Token::Name, text.mid(i, j - i), 0.0});
            i = j;
        } else {
            static const char* two[] = {"<>", "<=", ">=", "!="};
            QString sym(c);
            // Two-character operators are tried first; otherwise <= would be split into < and =.
            if (i + 1 < n) {
                const QString pair = text.mid(i, 2);
                for (const char* t : two)
                    if (pair == QLatin1String(t)) sym = pair;
            }
            // A lone ! is refused here, because it is valid only as part of !=.
            if (sym.size() == 1 && !QStringLiteral("=<>()-").contains(c))
                throw ParseError(QStringLiteral("'%1' inesperado").arg(c));
            out.push_back({Token::Sym, sym, 0.0});
            i += sym.size();
        }
    }
    // The End token lets Peek work without a bounds check. The parser consumes it only in
    // ParseOperand, which then raises at once.
    out.push_back({Token::End, QString(), 0.0});
    return out;
}

}  // namespace

// One node of the compiled filter. And and Or use both children, Not only A, with B left null.
// Compare uses L, R and Oper, while the null tests and Truth look only at L.
struct FilterExpression::Node {
    enum Kind { And, Or, Not, Compare, IsNull, IsNotNull, Truth } K = Truth;
    Op Oper = Op::Eq;
    bool Prefix = false;  // 'ABC*' compares the start of the text
    std::unique_ptr<Node> A, B;
    Operand L, R;
};

namespace {

using Node = FilterExpression::Node;

// Recursive descent with one method per level: OR binds loosest, then AND, then NOT, then a
// comparison or a group in parentheses. The field list is held by reference and is needed only
// while parsing, since the nodes keep index and type.
class Parser {
public:
    Parser(std::vector<Token> tokens, const std::vector<TFieldDef>& fields)
        : m_t(std::move(tokens)), m_fields(fields) {}

    std::unique_ptr<Node> Parse() {
        auto n = ParseOr();
        // Anything left after a complete condition is an error, such as a second condition without
        // AND or OR before it.
        if (Peek().K != Token::End) throw ParseError(QStringLiteral("'%1' inesperado").arg(Peek().Text));
        return n;
    }

private:
    const Token& Peek() const { return m_t[m_pos]; }
    Token Take() { return m_t[m_pos++]; }
    bool IsKeyword(const char* word) const {
        return Peek().K == Token::Name && Peek().Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool IsSym(const char* s) const { return Peek().K == Token::Sym && Peek().Text == QLatin1String(s); }

    std::unique_ptr<Node> Binary(Node::Kind k, std::unique_ptr<Node> a, std::unique_ptr<Node> b) {
        auto n = std::make_unique<Node>();
        n->K = k;
        n->A = std::move(a);
        n->B = std::move(b);
        return n;
    }

    // Since each side is read by ParseAnd, A OR B AND C becomes A OR (B AND C). Equal operators
    // group from the left.
    std::unique_ptr<Node> ParseOr() {
        auto left = ParseAnd();
        while (IsKeyword("OR")) {
            Take();
            left = Binary(Node::Or, std::move(left), ParseAnd());
        }
        return left;
    }

    std::unique_ptr<Node> ParseAnd() {
        auto left = ParseNot();
        while (IsKeyword("AND")) {
            Take();
            left = Binary(Node::And, std::move(left), ParseNot());
        }
        return left;
    }

    std::unique_ptr<Node> ParseNot() {
        if (IsKeyword("NOT")) {
            Take();
            // Calls itself, so NOT NOT X is accepted. NOT covers only the next comparison or
            // group: NOT A = 1 AND B = 2 negates just the first part.
            return Binary(Node::Not, ParseNot(), nullptr);
        }
        return ParseComparison();
    }

    std::unique_ptr<Node> ParseComparison() {
        // Parentheses group whole conditions, not values, so an operand cannot be put in them.
        if (IsSym("(")) {
            Take();
            auto inner = ParseOr();
            if (!IsSym(")")) throw ParseError(QStringLiteral("se esperaba ')'"));
            Take();
            return inner;
        }
        auto n = std::make_unique<Node>();
        n->L = ParseOperand();
        if (IsKeyword("IS")) {
            Take();
            bool negate = false;
            if (IsKeyword("NOT")) {
                Take();
                negate = true;
            }
            if (!IsKeyword("NULL")) throw ParseError(QStringLiteral("se esperaba NULL después de IS"));
            Take();
            n->K = negate ? Node::IsNotNull : Node::IsNull;
            return n;
        }
        // No comparison operator follows the operand. Only a boolean field may stand alone like
        // that and is then tested for true; everything else raises, with a separate message when
        // the text has ended.
        if (Peek().K != Token::Sym || IsSym("(") || IsSym(")") || IsSym("-")) {
            if (n->L.IsField && n->L.Type == TFieldType::ftBoolean) {
                n->K = Node::Truth;
                return n;
            }
            throw ParseError(Peek().K == Token::End
                                 ? QStringLiteral("falta una comparación al final")
                                 : QStringLiteral("se esperaba una comparación antes de '%1'").arg(Peek().Text));
        }
        const QString sym = Take().Text;
        if (sym == QLatin1String("="))
            n->Oper = Op::Eq;
        else if (sym == QLatin1String("<>") || sym == QLatin1String("!="))
            n->Oper = Op::Ne;
        else if (sym == QLatin1String("<"))
            n->Oper = Op::Lt;
        else if (sym == QLatin1String(">"))
            n->Oper = Op::Gt;
        else if (sym == QLatin1String("<="))
            n->Oper = Op::Le;
        else
            n->Oper = Op::Ge;
        n->R = ParseOperand();
        n->K = Node::Compare;
        // field = NULL reads as IS NULL.
        if (!n->R.IsField && n->R.Constant.K == Value::Null && (n->Oper == Op::Eq || n->Oper == Op::Ne)) {
            // Without the rewrite the comparison would never hold, because Compare returns false
            // as soon as one side is null. The other operators are left as they are, so field <
            // NULL matches no row.
            n->K = n->Oper == Op::Eq ? Node::IsNull : Node::IsNotNull;
            return n;
        }
        // The two calls cover both ways of writing it, field first or constant first; the one that
        // does not apply returns at once. They must run before the test for a trailing *, so '12*'
        // against an integer field is refused as not a number instead of becoming a prefix.
        FitConstant(n->L, n->R);
        FitConstant(n->R, n->L);
        if ((n->Oper == Op::Eq || n->Oper == Op::Ne) && !n->R.IsField && n->R.Constant.K == Value::Str &&
            n->R.Constant.S.endsWith(u'*')) {
            // The star is removed here, so 'ABC*' is compared as ABC. A lone '*' leaves an empty
            // prefix, which every text that is not null starts with.
            n->Prefix = true;
            n->R.Constant.S.chop(1);
        }
        return n;
    }

    // A text compared with a date or number field is read as that type once.
    static void FitConstant(const Operand& field, Operand& constant) {
        // Only a text constant opposite a field is converted. Two fields or two constants are left
        // for Compare to settle row by row.
        if (!field.IsField || constant.IsField || constant.Constant.K != Value::Str) return;
        if (IsDateTimeType(field.Type)) {
            util::TDateTime d;
            if (!util::TryStrToDateTime(constant.Constant.S, d))
                throw ParseError(QStringLiteral("'%1' no es una fecha válida").arg(constant.Constant.S));
            constant.Constant = Value{Value::Num, d.Value, {}};
        } else if (IsIntegerType(field.Type) || IsFloatType(field.Type)) {
            bool ok = false;
            const double v = constant.Constant.S.trimmed().toDouble(&ok);
            if (!ok) throw ParseError(QStringLiteral("'%1' no es un número").arg(constant.Constant.S));
            constant.Constant = Value{Value::Num, v, {}};
        }
    }

    Operand ParseOperand() {
        Operand o;
        // A minus sign is part of a number only; there is no arithmetic, and a minus before a
        // field name raises.
        if (IsSym("-")) {
            Take();
            if (Peek().K != Token::Num) throw ParseError(QStringLiteral("se esperaba un número después de '-'"));
            o.Constant = Value{Value::Num, -Take().Number, {}};
            return o;
        }
        const Token t = Take();
        switch (t.K) {
            case Token::Num:
                o.Constant = Value{Value::Num, t.Number, {}};
                return o;
            case Token::Str:
                o.Constant = Value{Value::Str, 0.0, t.Text};
                return o;
            case Token::Name:
                // The default Operand already holds the constant NULL.
                if (t.Text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) return o;
                if (t.Text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) {
                    o.Constant = Value{Value::Num, 1.0, {}};
                    return o;
                }
                if (t.Text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
                    o.Constant = Value{Value::Num, 0.0, {}};
                    return o;
                }
                // A bare name that is no constant is looked up as a field, just like a bracketed
                // one.
                [[fallthrough]];
            case Token::Field: {
                // Case is ignored and the first match wins. The position found is later used as
                // the column index.
                for (size_t i = 0; i < m_fields.size(); ++i)
                    if (m_fields[i].Name.compare(t.Text, Qt::CaseInsensitive) == 0) {
                        o.IsField = true;
                        o.Field = static_cast<int>(i);
                        o.Type = m_fields[i].DataType;
                        return o;
                    }
                throw ParseError(QStringLiteral("Campo '%1' no encontrado").arg(t.Text));
            }
            case Token::End:
                throw ParseError(QStringLiteral("falta un valor al final"));
            default:
                throw ParseError(QStringLiteral("se esperaba un valor antes de '%1'").arg(t.Text));
        }
    }

    std::vector<Token> m_t;
    size_t m_pos = 0;
    const std::vector<TFieldDef>& m_fields;
};

// Gives the operand's value for one row. A null field gives a Null value, which the null tests and
// Compare rely on.
Value Read(const Operand& o, const RowSet& rows, size_t row) {
    if (!o.IsField) return o.Constant;
    const Column& c = rows[o.Field];
    if (c.IsNull(row)) return {};
    switch (c.Kind()) {
        case StorageKind::String:
            return Value{Value::Str, 0.0, c.StringAt(row)};
        case StorageKind::Float:
        case StorageKind::Date:
            return Value{Value::Num, c.FloatAt(row), {}};
        default:
            return Value{Value::Num, static_cast<double>(c.IntAt(row)), {}};
    }
}

// Builds the six operators from == and < alone.
template <typename T>
bool Holds(Op op, const T& a, const T& b) {
    switch (op) {
        case Op::Eq:
            return a == b;
        case Op::Ne:
            return !(a == b);
        case Op::Lt:
            return a < b;
        case Op::Gt:
            return b < a;
        case Op::Le:
            return !(b < a);
        case Op::Ge:
            return !(a < b);
    }
    return false;
}

bool Compare(const Node& n, const Value& a, const Value& b) {
    // Null satisfies no comparison, not even <>. The result is a plain false, so NOT (A = 1) does
    // match a row whose A is null, unlike in SQL.
    if (a.K == Value::Null || b.K == Value::Null) return false;
    if (a.K == Value::Num && b.K == Value::Num) return Holds(n.Oper, a.N, b.N);
    if (a.K == Value::Str && b.K == Value::Str) {
        if (n.Prefix) {
            const bool starts = a.S.startsWith(b.S);
            // With a prefix the operator is = or <>, as the parser sets it for no other.
            return n.Oper == Op::Eq ? starts : !starts;
        }
        // Texts compare by character code and case matters, so 'abc' = 'ABC' is false and 'Z'
        // sorts before 'a'.
        const int c = a.S.compare(b.S);
        return Holds(n.Oper, c, 0);
    }
    // A text against a number: the text read as a number.
    const Value& text = a.K == Value::Str ? a : b;
    bool ok = false;
    const double v = text.S.trimmed().toDouble(&ok);
    // Text that is no number counts as different from each number: <> holds, and the other
    // operators do not.
    if (!ok) return n.Oper == Op::Ne;
    // The operands keep their sides, since swapping them would turn < into >.
    return a.K == Value::Str ? Holds(n.Oper, v, b.N) : Holds(n.Oper, a.N, v);
}

// And and Or skip the right side when the left one decides the result.
bool Eval(const Node& n, const RowSet& rows, size_t row) {
    switch (n.K) {
        case Node::And:
            return Eval(*n.A, rows, row) && Eval(*n.B, rows, row);
        case Node::Or:
            return Eval(*n.A, rows, row) || Eval(*n.B, rows, row);
        case Node::Not:
            return !Eval(*n.A, rows, row);
        case Node::IsNull:
            return Read(n.L, rows, row).K == Value::Null;
        case Node::IsNotNull:
            return Read(n.L, rows, row).K != Value::Null;
        case Node::Truth: {
            const Value v = Read(n.L, rows, row);
            return v.K == Value::Num && v.N != 0.0;
        }
        case Node::Compare:
            return Compare(n, Read(n.L, rows, row), Read(n.R, rows, row));
    }
    return false;
}

}  // namespace

// Defined here because the header only declares Node, and unique_ptr needs the complete type to
// delete it.
FilterExpression::~FilterExpression() = default;

// An empty or blank text is an error as well, since the parser finds no first value; a caller
// without a filter must not compile one.
std::unique_ptr<FilterExpression> FilterExpression::Compile(const QString& text, const std::vector<TFieldDef>& fields) {
    try {
        // The constructor is private, which rules out make_unique.
        std::unique_ptr<FilterExpression> f(new FilterExpression());
        Parser parser(Tokenize(text), fields);
        f->m_root = parser.Parse();
        return f;
    } catch (const ParseError& e) {
        detail::ThrowDatabaseError(QStringLiteral("El filtro '%1' no se puede leer: %2").arg(text, e.Reason));
    }
}

// Expects a valid row number and the columns in the order used by Compile. The root is always set,
// because Compile hands out an object only after parsing succeeds.
bool FilterExpression::Matches(const RowSet& rows, size_t row) const {
    return Eval(*m_root, rows, row);
}

}  // namespace zelvar::data
