#include "platform/dao/JetSql.h"

#include "platform/dao/Constants.h"
#include "platform/dao/Error.h"
#include "platform/dao/detail/Text.h"
#include "platform/dao/detail/Values.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

namespace dao {

namespace {

using detail::equalsNoCase;

enum class Tok { Word, Bracket, String, Number, Date, Symbol, Group, Param };

struct Node {
    Tok kind = Tok::Symbol;
    std::string text;           // the SQLite text of a leaf
    std::string name;           // the name of a Word or Bracket
    std::vector<Node> children; // of a Group, without its parentheses
    std::size_t position = 0;   // offset in the Jet text
    bool space = false;         // blank before it in the Jet text
    int param = -1;             // index of the parameter a Param stands for
    bool object = false;        // a name of a table, an alias of one or a field to set
};

using Seq = std::vector<Node>;

class Translator {
public:
    explicit Translator(std::string_view jet) : m_jet(jet) {}
    JetTranslation run(const NameResolver& resolve);

private:
    [[noreturn]] void syntaxError(const std::string& what = "Syntax error") const {
        throw Error(errSyntax, what, m_jet);
    }

    // Tokens
    Seq tokenize() const;
    Seq group(const Seq& flat) const;
    std::string dateLiteral(std::string_view text) const;

    // Passes
    void readParameters(Seq& top, JetTranslation& out);
    void dropTerminator(Seq& top) const;
    JetTranslation::Kind kindOf(const Seq& top) const;
    void rewriteLiterals(Seq& seq) const;
    void rewriteOperators(Seq& seq) const;
    void rewriteOperator(Seq& seq, bool (*match)(const Node&), bool (*tighter)(const Node&),
                         const char* function) const;
    std::size_t operandStart(const Seq& seq, std::size_t op, bool (*tighter)(const Node&)) const;
    std::size_t operandEnd(const Seq& seq, std::size_t op, bool (*tighter)(const Node&)) const;
    std::size_t termStart(const Seq& seq, std::size_t end) const;
    std::size_t termEnd(const Seq& seq, std::size_t start) const;
    void rewriteDelete(Seq& top) const;
    void rewriteUpdate(Seq& top) const;
    void rewriteInsert(Seq& top) const;
    void moveTop(Seq& top) const;
    std::optional<JetTranslation::SingleTable> singleTable(const Seq& top) const;

    // Names
    void markObjects(Seq& seq);
    void markSources(Seq& seq, std::size_t begin, std::size_t end);
    std::size_t markTarget(Seq& seq, std::size_t at);
    void markDeclaredParameters(Seq& top, const JetTranslation& out);
    void markShadowedNames(Seq& top, const NameResolver& resolve, JetTranslation& out);
    void collectRowKeyNames(const Seq& seq, const NameResolver& resolve,
                            std::vector<std::string>& names);
    void markUnresolvedNames(Seq& top, const NameResolver& resolve, JetTranslation& out);
    int parameterFor(JetTranslation& out, const std::string& name);
    std::vector<std::string> columnsOf(const std::string& table, const NameResolver& resolve);
    const std::vector<std::string>& statementColumns(const NameResolver& resolve);
    std::vector<std::string> qualifierColumns(const std::string& qualifier,
                                              const NameResolver& resolve);

    // A table or subquery the statement reads or writes.
    struct Source {
        std::string table; // as written; empty for a subquery
        std::string alias; // empty when none
    };

    std::string_view m_jet;
    std::vector<std::size_t> m_firstUse; // of each parameter, as an offset in the Jet text
    std::vector<Source> m_sources;
    std::vector<std::string> m_derivedColumns; // the aliases of subqueries in FROM
    std::vector<std::pair<std::string, std::vector<std::string>>> m_columns; // by table
    std::optional<std::vector<std::string>> m_statementColumns;
};

// ---------------------------------------------------------------------------------------------
// Node tests

bool isWord(const Node& n, const char* word) {
    return n.kind == Tok::Word && equalsNoCase(n.name, word);
}
bool isSymbol(const Node& n, const char* symbol) {
    return n.kind == Tok::Symbol && n.text == symbol;
}
bool isName(const Node& n) {
    return n.kind == Tok::Word || n.kind == Tok::Bracket;
}

bool isKeyword(const Node& n) {
    static const char* const keywords[] = {
        "SELECT", "FROM",        "WHERE",    "AND",  "OR",     "NOT",   "ON",    "SET",
        "BY",     "HAVING",      "WHEN",     "THEN", "ELSE",   "CASE",  "END",   "IN",
        "IS",     "LIKE",        "BETWEEN",  "AS",   "VALUES", "JOIN",  "INNER", "LEFT",
        "RIGHT",  "OUTER",       "DISTINCT", "ALL",  "UNION",  "ORDER", "GROUP", "INTO",
        "UPDATE", "DELETE",      "INSERT",   "TOP",  "ASC",    "DESC",  "MOD",   "XOR",
        "EXISTS", "DISTINCTROW", "NULL",     "LIMIT"};
    if (n.kind != Tok::Word)
        return false;
    return std::any_of(std::begin(keywords), std::end(keywords),
                       [&](const char* k) { return equalsNoCase(n.name, k); });
}

// Whether a node can end a term (an operand).
bool endsTerm(const Node& n) {
    switch (n.kind) {
    case Tok::Word:
        return !isKeyword(n) || isWord(n, "NULL");
    case Tok::Bracket:
    case Tok::String:
    case Tok::Number:
    case Tok::Date:
    case Tok::Group:
    case Tok::Param:
        return true;
    default:
        return false;
    }
}

bool isIntDiv(const Node& n) {
    return isSymbol(n, "\\");
}
bool isMod(const Node& n) {
    return isWord(n, "Mod");
}
bool isConcat(const Node& n) {
    return isSymbol(n, "&");
}
bool tighterThanIntDiv(const Node& n) {
    return isSymbol(n, "*") || isSymbol(n, "/") || isSymbol(n, "^");
}
bool tighterThanConcat(const Node& n) {
    return tighterThanIntDiv(n) || isSymbol(n, "+") || isSymbol(n, "-");
}

Node word(const std::string& text, std::size_t position) {
    Node n;
    n.kind = Tok::Word;
    n.text = text;
    n.name = text;
    n.position = position;
    return n;
}

Node symbol(const std::string& text, std::size_t position) {
    Node n;
    n.kind = Tok::Symbol;
    n.text = text;
    n.position = position;
    return n;
}

Node groupOf(Seq children, std::size_t position) {
    Node n;
    n.kind = Tok::Group;
    n.children = std::move(children);
    n.position = position;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Rendering

std::string render(const Seq& seq, std::size_t begin, std::size_t end,
                   const std::vector<JetParameter>& params);

std::string renderNode(const Node& n, const std::vector<JetParameter>& params) {
    switch (n.kind) {
    case Tok::Group:
        return "(" + render(n.children, 0, n.children.size(), params) + ")";
    case Tok::Param:
        return params[static_cast<std::size_t>(n.param)].placeholder;
    default:
        return n.text;
    }
}

// Tokens are separated by one blank, except around "." and inside parentheses and calls, so that
// no two tokens can run together into another (as "-" "-" would into a comment).
std::string render(const Seq& seq, std::size_t begin, std::size_t end,
                   const std::vector<JetParameter>& params) {
    std::string out;
    for (std::size_t i = begin; i < end; ++i) {
        const Node& n = seq[i];
        if (i > begin) {
            const Node& prev = seq[i - 1];
            const bool tight =
                isSymbol(prev, ".") || isSymbol(n, ".") || isSymbol(n, ",") ||
                (n.kind == Tok::Group && !n.space && prev.kind == Tok::Word && !isKeyword(prev));
            if (!tight)
                out += ' ';
        }
        out += renderNode(n, params);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Tokens

bool isWordChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 0x80;
}

Seq Translator::tokenize() const {
    Seq tokens;
    const std::string_view s = m_jet;
    std::size_t i = 0;
    bool space = false;
    while (i < s.size()) {
        const char c = s[i];
        const std::size_t start = i;
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            space = true;
            continue;
        }
        Node n;
        n.position = start;
        n.space = std::exchange(space, false);
        if (c == '[') {
            const auto close = s.find(']', i + 1);
            if (close == std::string_view::npos)
                throw Error(errSyntax, "Invalid bracketing of name", m_jet);
            n.kind = Tok::Bracket;
            n.name = std::string(s.substr(i + 1, close - i - 1));
            n.text = detail::quoteIdentifier(n.name);
            i = close + 1;
        } else if (c == '\'' || c == '"') {
            std::string value;
            ++i;
            for (;;) {
                if (i >= s.size())
                    syntaxError("Syntax error in string");
                if (s[i] == c) {
                    if (i + 1 < s.size() && s[i + 1] == c) {
                        value += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += s[i++];
            }
            n.kind = Tok::String;
            n.text = detail::quoteLiteral(value);
            n.name = value; // the pattern a LIKE may make of it
        } else if (c == '#') {
            const auto close = s.find('#', i + 1);
            if (close == std::string_view::npos)
                syntaxError("Syntax error in date");
            n.kind = Tok::Date;
            n.text = dateLiteral(s.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < s.size() &&
                    std::isdigit(static_cast<unsigned char>(s[i + 1])) &&
                    (tokens.empty() || !endsTerm(tokens.back())))) {
            while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.'))
                ++i;
            if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
                std::size_t j = i + 1;
                if (j < s.size() && (s[j] == '+' || s[j] == '-'))
                    ++j;
                if (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
                    i = j;
                    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
                        ++i;
                }
            }
            n.kind = Tok::Number;
            n.text = std::string(s.substr(start, i - start));
        } else if (isWordChar(c)) {
            while (i < s.size() && isWordChar(s[i]))
                ++i;
            n.kind = Tok::Word;
            n.name = std::string(s.substr(start, i - start));
            n.text = n.name;
        } else {
            static const char* const twoChar[] = {"<>", "<=", ">="};
            n.kind = Tok::Symbol;
            for (const char* t : twoChar) {
                if (s.substr(i, 2) == t)
                    n.text = t;
            }
            if (n.text.empty()) {
                if (std::string_view("(),;.*=<>+-/\\&^!").find(c) == std::string_view::npos)
                    syntaxError("Syntax error (invalid character)");
                n.text = std::string(1, c);
            }
            i += n.text.size();
        }
        tokens.push_back(std::move(n));
    }
    return tokens;
}

Seq Translator::group(const Seq& flat) const {
    std::vector<Seq> stack(1);
    std::vector<const Node*> opened;
    for (const Node& n : flat) {
        if (isSymbol(n, "(")) {
            stack.emplace_back();
            opened.push_back(&n);
        } else if (isSymbol(n, ")")) {
            if (stack.size() == 1)
                syntaxError("Extra )");
            Node g = groupOf(std::move(stack.back()), opened.back()->position);
            g.space = opened.back()->space;
            stack.pop_back();
            opened.pop_back();
            stack.back().push_back(std::move(g));
        } else {
            stack.back().push_back(n);
        }
    }
    if (stack.size() != 1)
        syntaxError("Missing )");
    return std::move(stack.front());
}

// #m/d/yyyy#, #m/d/yyyy h:mm[:ss] [AM|PM]#, #yyyy-mm-dd[ hh:mm:ss]# or #h:mm[:ss] [AM|PM]#.
namespace {

// A Jet LIKE pattern in SQLite's terms: * any run, ? one character; SQLite's own wildcards % and _
// stand for themselves, escaped with a backslash.
std::string likePattern(const std::string& jet) {
    std::string pattern;
    bool escaped = false;
    for (const char c : jet) {
        if (c == '*') {
            pattern += '%';
        } else if (c == '?') {
            pattern += '_';
        } else if (c == '%' || c == '_' || c == '\\') {
            pattern += '\\';
            pattern += c;
            escaped = true;
        } else {
            pattern += c;
        }
    }
    return detail::quoteLiteral(pattern) + (escaped ? " ESCAPE '\\'" : "");
}

} // namespace

std::string Translator::dateLiteral(std::string_view text) const {
    const std::string t(text);
    int a = 0, b = 0, c = 0, h = 0, mi = 0, sec = 0, used = 0;
    int year = 1899, month = 12, day = 30;
    std::size_t pos = 0;
    if (std::sscanf(t.c_str(), "%d-%d-%d%n", &a, &b, &c, &used) == 3) {
        year = a, month = b, day = c;
        pos = static_cast<std::size_t>(used);
    } else if (std::sscanf(t.c_str(), "%d/%d/%d%n", &a, &b, &c, &used) == 3) {
        month = a, day = b, year = c < 30 ? 2000 + c : (c < 100 ? 1900 + c : c);
        pos = static_cast<std::size_t>(used);
    }
    std::string timePart = t.substr(pos);
    const auto first = timePart.find_first_not_of(' ');
    timePart = first == std::string::npos ? "" : timePart.substr(first);
    if (!timePart.empty()) {
        used = 0;
        const int read = std::sscanf(timePart.c_str(), "%d:%d:%d%n", &h, &mi, &sec, &used);
        if (read < 2)
            syntaxError("Syntax error in date");
        if (read == 2) {
            sec = 0;
            std::sscanf(timePart.c_str(), "%d:%d%n", &h, &mi, &used);
        }
        std::string suffix = detail::toLower(timePart.substr(static_cast<std::size_t>(used)));
        suffix.erase(std::remove(suffix.begin(), suffix.end(), ' '), suffix.end());
        if (suffix == "pm" && h < 12)
            h += 12;
        else if (suffix == "am" && h == 12)
            h = 0;
        else if (!suffix.empty() && suffix != "am" && suffix != "pm")
            syntaxError("Syntax error in date");
    } else if (pos == 0) {
        syntaxError("Syntax error in date");
    }
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, h, mi,
                  sec);
    double check = 0;
    if (!detail::parseDateText(buffer, check))
        syntaxError("Syntax error in date");
    return detail::quoteLiteral(buffer);
}

// ---------------------------------------------------------------------------------------------
// PARAMETERS name type [, name type]... ;

int16_t parameterType(const Seq& words) {
    if (words.empty() || words[0].kind != Tok::Word)
        return -1;
    struct Known {
        const char* name;
        int16_t type;
    };
    static const Known known[] = {{"Bit", dbBoolean},
                                  {"Boolean", dbBoolean},
                                  {"YesNo", dbBoolean},
                                  {"Logical", dbBoolean},
                                  {"Byte", dbByte},
                                  {"Short", dbInteger},
                                  {"SmallInt", dbInteger},
                                  {"Long", dbLong},
                                  {"Integer", dbLong},
                                  {"Int", dbLong},
                                  {"Counter", dbLong},
                                  {"Currency", dbCurrency},
                                  {"Money", dbCurrency},
                                  {"Single", dbSingle},
                                  {"Real", dbSingle},
                                  {"Double", dbDouble},
                                  {"Float", dbDouble},
                                  {"Number", dbDouble},
                                  {"DateTime", dbDate},
                                  {"Date", dbDate},
                                  {"Time", dbDate},
                                  {"Text", dbText},
                                  {"Char", dbText},
                                  {"VarChar", dbText},
                                  {"String", dbText},
                                  {"Memo", dbMemo},
                                  {"LongText", dbMemo},
                                  {"Binary", dbBinary},
                                  {"LongBinary", dbLongBinary},
                                  {"Value", 0}};
    for (const auto& k : known) {
        if (isWord(words[0], k.name))
            return k.type;
    }
    return -1;
}

void Translator::readParameters(Seq& top, JetTranslation& out) {
    if (top.empty() || !isWord(top[0], "PARAMETERS"))
        return;
    const auto end =
        std::find_if(top.begin(), top.end(), [](const Node& n) { return isSymbol(n, ";"); });
    if (end == top.end())
        throw Error(errParameterSyntax);
    Seq declaration;
    auto finish = [&] {
        if (declaration.size() < 2 || !isName(declaration[0]))
            throw Error(errParameterSyntax);
        const Seq typeWords(declaration.begin() + 1, declaration.end());
        const int16_t type = parameterType(typeWords);
        const bool sized = typeWords.size() == 2 && typeWords[1].kind == Tok::Group;
        if (type < 0 || (typeWords.size() > 1 && !sized))
            throw Error(errParameterSyntax);
        JetParameter p;
        p.name = declaration[0].name;
        p.type = type;
        p.placeholder = ":p" + std::to_string(out.parameters.size() + 1);
        out.parameters.push_back(p);
        declaration.clear();
    };
    for (auto it = top.begin() + 1; it != end; ++it) {
        if (isSymbol(*it, ","))
            finish();
        else
            declaration.push_back(*it);
    }
    finish();
    top.erase(top.begin(), end + 1);
}

void Translator::dropTerminator(Seq& top) const {
    const auto semicolon =
        std::find_if(top.begin(), top.end(), [](const Node& n) { return isSymbol(n, ";"); });
    if (semicolon == top.end())
        return;
    if (semicolon + 1 != top.end())
        throw Error(errCharactersAfterEnd);
    top.erase(semicolon);
}

JetTranslation::Kind Translator::kindOf(const Seq& top) const {
    if (top.empty())
        throw Error(errInvalidStatement);
    const Node& first = top[0];
    if (isWord(first, "SELECT"))
        return JetTranslation::Kind::Select;
    if (first.kind == Tok::Group && !first.children.empty() && isWord(first.children[0], "SELECT"))
        return JetTranslation::Kind::Select;
    if (isWord(first, "INSERT"))
        return JetTranslation::Kind::Insert;
    if (isWord(first, "UPDATE"))
        return JetTranslation::Kind::Update;
    if (isWord(first, "DELETE"))
        return JetTranslation::Kind::Delete;
    throw Error(errInvalidStatement);
}

// ---------------------------------------------------------------------------------------------
// Lexical forms

void Translator::rewriteLiterals(Seq& seq) const {
    for (auto& n : seq) {
        if (n.kind == Tok::Group)
            rewriteLiterals(n.children);
    }
    for (std::size_t i = 0; i + 1 < seq.size(); ++i)
        if (isWord(seq[i], "LIKE") && seq[i + 1].kind == Tok::String)
            seq[i + 1].text = likePattern(seq[i + 1].name);
    for (std::size_t i = 0; i < seq.size(); ++i) {
        Node& n = seq[i];
        if (n.kind != Tok::Word)
            continue;
        const bool qualified = (i > 0 && isSymbol(seq[i - 1], ".")) ||
                               (i + 1 < seq.size() && isSymbol(seq[i + 1], "."));
        const bool call = i + 1 < seq.size() && seq[i + 1].kind == Tok::Group;
        if (qualified)
            continue;
        if (!call &&
            (isWord(n, "True") || isWord(n, "Yes") || isWord(n, "False") || isWord(n, "No"))) {
            const bool truth = isWord(n, "True") || isWord(n, "Yes");
            n.kind = Tok::Number;
            n.text = truth ? "-1" : "0";
            continue;
        }
        if (isWord(n, "DISTINCTROW")) {
            n.text = n.name = "DISTINCT";
            continue;
        }
        if (!call)
            continue;
        struct Rename {
            const char* jet;
            const char* sqlite;
        };
        static const Rename renames[] = {{"Len", "length"},
                                         {"UCase", "upper"},
                                         {"LCase", "lower"},
                                         {"Mid", "substr"},
                                         {"IIf", "iif"}};
        for (const auto& r : renames) {
            if (isWord(n, r.jet))
                n.text = n.name = r.sqlite;
        }
        if (isWord(n, "IsNull")) {
            // IsNull(x) becomes ((x) IS NULL)
            Node argument = std::move(seq[i + 1]);
            Seq inner;
            inner.push_back(std::move(argument));
            inner.push_back(word("IS", n.position));
            inner.push_back(word("NULL", n.position));
            seq[i] = groupOf(std::move(inner), n.position);
            seq.erase(seq.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        }
    }
}

std::size_t Translator::termStart(const Seq& seq, std::size_t end) const {
    if (end == 0 || !endsTerm(seq[end - 1]))
        syntaxError("Syntax error (missing operand)");
    std::size_t k = end - 1;
    if (seq[k].kind == Tok::Group) {
        if (k > 0 && seq[k - 1].kind == Tok::Word && !isKeyword(seq[k - 1]))
            --k; // a function call
    } else if (isName(seq[k]) || seq[k].kind == Tok::Param) {
        while (k >= 2 && isSymbol(seq[k - 1], ".") && isName(seq[k - 2]))
            k -= 2;
    }
    while (k > 0 && (isSymbol(seq[k - 1], "-") || isSymbol(seq[k - 1], "+")) &&
           (k < 2 || !endsTerm(seq[k - 2])))
        --k; // unary signs
    return k;
}

std::size_t Translator::termEnd(const Seq& seq, std::size_t start) const {
    std::size_t k = start;
    while (k < seq.size() && (isSymbol(seq[k], "-") || isSymbol(seq[k], "+")))
        ++k;
    if (k >= seq.size() || !endsTerm(seq[k]))
        syntaxError("Syntax error (missing operand)");
    if (seq[k].kind == Tok::Word && k + 1 < seq.size() && seq[k + 1].kind == Tok::Group)
        return k + 2;
    if (isName(seq[k]) || seq[k].kind == Tok::Param) {
        ++k;
        while (k + 1 < seq.size() && isSymbol(seq[k], ".") && isName(seq[k + 1]))
            k += 2;
        return k;
    }
    return k + 1;
}

std::size_t Translator::operandStart(const Seq& seq, std::size_t op,
                                     bool (*tighter)(const Node&)) const {
    std::size_t j = termStart(seq, op);
    while (j > 0 && tighter(seq[j - 1]))
        j = termStart(seq, j - 1);
    return j;
}

std::size_t Translator::operandEnd(const Seq& seq, std::size_t op,
                                   bool (*tighter)(const Node&)) const {
    std::size_t j = termEnd(seq, op + 1);
    while (j < seq.size() && tighter(seq[j]))
        j = termEnd(seq, j + 1);
    return j;
}

void Translator::rewriteOperator(Seq& seq, bool (*match)(const Node&), bool (*tighter)(const Node&),
                                 const char* function) const {
    for (std::size_t i = 0; i < seq.size(); ++i) {
        if (!match(seq[i]))
            continue;
        const std::size_t begin = operandStart(seq, i, tighter);
        const std::size_t end = operandEnd(seq, i, tighter);
        Seq arguments(std::make_move_iterator(seq.begin() + static_cast<std::ptrdiff_t>(begin)),
                      std::make_move_iterator(seq.begin() + static_cast<std::ptrdiff_t>(i)));
        arguments.push_back(symbol(",", seq[i].position));
        arguments.insert(arguments.end(),
                         std::make_move_iterator(seq.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                         std::make_move_iterator(seq.begin() + static_cast<std::ptrdiff_t>(end)));
        const std::size_t position = seq[i].position;
        seq.erase(seq.begin() + static_cast<std::ptrdiff_t>(begin),
                  seq.begin() + static_cast<std::ptrdiff_t>(end));
        seq.insert(seq.begin() + static_cast<std::ptrdiff_t>(begin), word(function, position));
        seq.insert(seq.begin() + static_cast<std::ptrdiff_t>(begin) + 1,
                   groupOf(std::move(arguments), position));
        i = begin + 1;
    }
}

void Translator::rewriteOperators(Seq& seq) const {
    for (auto& n : seq) {
        if (n.kind == Tok::Group)
            rewriteOperators(n.children);
    }
    rewriteOperator(seq, isIntDiv, tighterThanIntDiv, "jet_intdiv");
    rewriteOperator(seq, isMod, tighterThanIntDiv, "jet_mod");
    rewriteOperator(seq, isConcat, tighterThanConcat, "jet_concat");
}

// ---------------------------------------------------------------------------------------------
// Statement forms

std::size_t findTopWord(const Seq& top, const char* w, std::size_t from = 0) {
    for (std::size_t i = from; i < top.size(); ++i) {
        if (isWord(top[i], w))
            return i;
    }
    return top.size();
}

bool hasJoin(const Seq& top, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        if (isWord(top[i], "JOIN") || isSymbol(top[i], ","))
            return true;
    }
    return false;
}

std::size_t clauseEnd(const Seq& top, std::size_t from) {
    static const char* const clauses[] = {"WHERE", "GROUP",  "HAVING",    "ORDER", "UNION",
                                          "LIMIT", "WINDOW", "INTERSECT", "EXCEPT"};
    for (std::size_t i = from; i < top.size(); ++i) {
        for (const char* c : clauses) {
            if (isWord(top[i], c))
                return i;
        }
    }
    return top.size();
}

// DELETE [columns] FROM table ... : SQLite deletes from the one table named after FROM.
void Translator::rewriteDelete(Seq& top) const {
    const std::size_t from = findTopWord(top, "FROM");
    if (from == top.size())
        throw Error(errCannotDelete);
    if (hasJoin(top, from + 1, clauseEnd(top, from + 1)))
        throw Error(errCannotDelete);
    top.erase(top.begin() + 1, top.begin() + static_cast<std::ptrdiff_t>(from));
}

// UPDATE table SET table.field = ... : SQLite names the target fields without their table.
void Translator::rewriteUpdate(Seq& top) const {
    const std::size_t set = findTopWord(top, "SET");
    if (set == top.size())
        syntaxError("Syntax error in UPDATE statement");
    if (hasJoin(top, 1, set))
        throw Error(errNotUpdatableQuery);
    bool atTarget = true;
    for (std::size_t i = set + 1; i < top.size(); ++i) {
        if (isWord(top[i], "WHERE") || isWord(top[i], "FROM") || isWord(top[i], "ORDER"))
            break;
        if (isSymbol(top[i], ",")) {
            atTarget = true;
            continue;
        }
        if (atTarget && i + 2 < top.size() && isName(top[i]) && isSymbol(top[i + 1], ".") &&
            isName(top[i + 2])) {
            top.erase(top.begin() + static_cast<std::ptrdiff_t>(i),
                      top.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        }
        atTarget = false;
    }
}

// The field list of INSERT INTO table (field, ...) names each field once, as Jet requires.
void refuseDuplicateFields(const Seq& fields) {
    std::vector<const std::string*> names;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (!isName(fields[k]) || (k > 0 && !isSymbol(fields[k - 1], ",")))
            continue;
        for (const std::string* earlier : names) {
            if (equalsNoCase(*earlier, fields[k].name))
                throw Error(errDuplicateDestination, fields[k].name);
        }
        names.push_back(&fields[k].name);
    }
}

// INSERT INTO table (table.field, ...) : the field list without table names.
void Translator::rewriteInsert(Seq& top) const {
    for (std::size_t i = 1; i < top.size(); ++i) {
        if (top[i].kind != Tok::Group)
            continue;
        if (!top[i].children.empty() && isWord(top[i].children[0], "SELECT"))
            return;
        Seq& fields = top[i].children;
        for (std::size_t k = 0; k + 2 < fields.size(); ++k) {
            if (isName(fields[k]) && isSymbol(fields[k + 1], ".") && isName(fields[k + 2]))
                fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(k),
                             fields.begin() + static_cast<std::ptrdiff_t>(k) + 2);
        }
        if (i >= 2 && isWord(top[i - 2], "INTO") && isName(top[i - 1]))
            refuseDuplicateFields(fields);
        return;
    }
}

// SELECT [DISTINCT] TOP n ... becomes SELECT ... LIMIT n.
void Translator::moveTop(Seq& top) const {
    std::size_t i = 1;
    if (i < top.size() && (isWord(top[i], "DISTINCT") || isWord(top[i], "ALL")))
        ++i;
    if (i >= top.size() || !isWord(top[i], "TOP"))
        return;
    if (i + 1 >= top.size() || top[i + 1].kind != Tok::Number ||
        (i + 2 < top.size() && isWord(top[i + 2], "PERCENT")))
        syntaxError("Syntax error (TOP)");
    const Node count = top[i + 1];
    top.erase(top.begin() + static_cast<std::ptrdiff_t>(i),
              top.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    top.push_back(word("LIMIT", count.position));
    top.push_back(count);
}

bool hasAggregate(const Seq& seq) {
    static const char* const aggregates[] = {"Count", "Sum",   "Avg",    "Min", "Max", "First",
                                             "Last",  "StDev", "StDevP", "Var", "VarP"};
    for (std::size_t i = 0; i < seq.size(); ++i) {
        if (seq[i].kind == Tok::Group && hasAggregate(seq[i].children))
            return true;
        if (seq[i].kind != Tok::Word || i + 1 >= seq.size() || seq[i + 1].kind != Tok::Group)
            continue;
        for (const char* a : aggregates) {
            if (isWord(seq[i], a))
                return true;
        }
    }
    return false;
}

std::optional<JetTranslation::SingleTable> Translator::singleTable(const Seq& top) const {
    if (top.empty() || !isWord(top[0], "SELECT"))
        return std::nullopt;
    if (top.size() > 1 && isWord(top[1], "DISTINCT"))
        return std::nullopt;
    for (const char* w : {"GROUP", "HAVING", "UNION", "INTERSECT", "EXCEPT", "INTO"}) {
        if (findTopWord(top, w) != top.size())
            return std::nullopt;
    }
    const std::size_t from = findTopWord(top, "FROM");
    if (from == top.size())
        return std::nullopt;
    const std::size_t end = clauseEnd(top, from + 1);
    const Seq source(top.begin() + static_cast<std::ptrdiff_t>(from) + 1,
                     top.begin() + static_cast<std::ptrdiff_t>(end));
    const Seq list(top.begin() + 1, top.begin() + static_cast<std::ptrdiff_t>(from));
    if (source.empty() || !isName(source[0]) || hasAggregate(list))
        return std::nullopt;
    std::size_t alias = 0;
    if (source.size() == 2 && isName(source[1]) && !isKeyword(source[1]))
        alias = 1;
    else if (source.size() == 3 && isWord(source[1], "AS") && isName(source[2]))
        alias = 2;
    else if (source.size() != 1)
        return std::nullopt;
    JetTranslation::SingleTable t;
    t.table = source[0].name;
    t.qualifier = detail::quoteIdentifier(alias ? source[alias].name : source[0].name);
    return t;
}

// ---------------------------------------------------------------------------------------------
// Names

bool isCall(const Seq& seq, std::size_t i) {
    return i + 1 < seq.size() && seq[i + 1].kind == Tok::Group;
}
bool isQualifier(const Seq& seq, std::size_t i) {
    return i + 1 < seq.size() && isSymbol(seq[i + 1], ".");
}
bool isQualified(const Seq& seq, std::size_t i) {
    return i > 0 && isSymbol(seq[i - 1], ".");
}

// Whether seq[i] names a value (a column or a parameter), qualified or not; no table, alias,
// field to set, function or keyword.
bool isValueName(const Seq& seq, std::size_t i) {
    const Node& n = seq[i];
    if (!isName(n) || n.object || (n.kind == Tok::Word && isKeyword(n)))
        return false;
    return !isCall(seq, i) && !isQualifier(seq, i) && !(i > 0 && isWord(seq[i - 1], "AS"));
}

bool isRowKeyName(const std::string& name) {
    return equalsNoCase(name, "rowid") || equalsNoCase(name, "oid") ||
           equalsNoCase(name, "_rowid_");
}

bool startsSelect(const Node& n) {
    return n.kind == Tok::Group && !n.children.empty() && isWord(n.children[0], "SELECT");
}

bool containsNoCase(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return equalsNoCase(n, name); });
}

// One SELECT of a level: its output list [select + 1, listEnd) and the clauses after its
// sources [clauses, end) (WHERE, GROUP BY, HAVING, ORDER BY).
struct SelectPart {
    std::size_t select = 0;
    std::size_t listEnd = 0;
    std::size_t clauses = 0;
    std::size_t end = 0;
};

std::vector<SelectPart> selectParts(const Seq& seq) {
    std::vector<SelectPart> parts;
    for (std::size_t i = 0; i < seq.size(); ++i) {
        if (!isWord(seq[i], "SELECT"))
            continue;
        SelectPart p;
        p.select = i;
        p.end = i + 1;
        while (p.end < seq.size() && !isWord(seq[p.end], "UNION") &&
               !isWord(seq[p.end], "INTERSECT") && !isWord(seq[p.end], "EXCEPT"))
            ++p.end;
        const std::size_t from = findTopWord(seq, "FROM", i + 1);
        p.listEnd = std::min(from < p.end ? from : clauseEnd(seq, i + 1), p.end);
        p.clauses = std::min(from < p.end ? clauseEnd(seq, from + 1) : p.listEnd, p.end);
        parts.push_back(p);
        i = p.end - 1;
    }
    // The ORDER BY of a compound statement sorts its result, by the names of its first part.
    if (parts.size() > 1)
        parts.back().end =
            std::min(parts.back().end, findTopWord(seq, "ORDER", parts.back().clauses));
    return parts;
}

// The names given to output columns with AS.
std::vector<std::string> aliasesOf(const Seq& seq, const SelectPart& part) {
    std::vector<std::string> aliases;
    for (std::size_t i = part.select + 2; i < part.listEnd; ++i) {
        if (isName(seq[i]) && isWord(seq[i - 1], "AS"))
            aliases.push_back(seq[i].name);
    }
    return aliases;
}

void collectUses(const Seq& seq, std::size_t begin, std::size_t end,
                 const std::vector<std::string>& aliases, std::vector<std::string>& names) {
    for (std::size_t i = begin; i < end; ++i) {
        if (seq[i].kind == Tok::Group)
            collectUses(seq[i].children, 0, seq[i].children.size(), aliases, names);
        else if (isValueName(seq, i) && !isQualified(seq, i) &&
                 containsNoCase(aliases, seq[i].name))
            names.push_back(seq[i].name);
    }
}

// The names in WHERE, GROUP BY, HAVING and ORDER BY (and their subqueries) that are aliases of
// the same SELECT's output columns: SQLite resolves them to those columns, Jet does not.
void collectAliasUses(const Seq& seq, std::vector<std::string>& names) {
    for (const auto& part : selectParts(seq)) {
        const auto aliases = aliasesOf(seq, part);
        if (!aliases.empty())
            collectUses(seq, part.clauses, part.end, aliases, names);
    }
    for (const auto& n : seq) {
        if (n.kind == Tok::Group)
            collectAliasUses(n.children, names);
    }
}

// Makes every unqualified value use of the name the parameter; returns how many there were.
std::size_t markParameter(Seq& seq, const std::string& name, int index, std::size_t& firstUse) {
    std::size_t marked = 0;
    for (std::size_t i = 0; i < seq.size(); ++i) {
        Node& n = seq[i];
        if (n.kind == Tok::Group) {
            marked += markParameter(n.children, name, index, firstUse);
            continue;
        }
        if (!isValueName(seq, i) || isQualified(seq, i) || !equalsNoCase(n.name, name))
            continue;
        n.kind = Tok::Param;
        n.param = index;
        firstUse = std::min(firstUse, n.position);
        ++marked;
    }
    return marked;
}

void Translator::markObjects(Seq& seq) {
    for (std::size_t i = 0; i < seq.size(); ++i) {
        Node& n = seq[i];
        if (isWord(n, "FROM")) {
            const std::size_t end = clauseEnd(seq, i + 1);
            markSources(seq, i + 1, end);
            i = end - 1;
        } else if (i == 0 && isWord(n, "UPDATE")) {
            const std::size_t set = findTopWord(seq, "SET");
            markSources(seq, 1, set);
            i = set - 1;
        } else if (isWord(n, "INTO")) {
            i = markTarget(seq, i + 1);
        } else if (isWord(n, "SET")) {
            // The field before each "=", qualified or not.
            bool atTarget = true;
            for (std::size_t k = i + 1; k < seq.size() && !isWord(seq[k], "WHERE"); ++k) {
                if (atTarget && isName(seq[k])) {
                    seq[k].object = true;
                    atTarget = isQualifier(seq, k);
                    k += atTarget ? 1 : 0;
                    continue;
                }
                atTarget = isSymbol(seq[k], ",");
            }
        } else if (n.kind == Tok::Group) {
            markObjects(n.children);
        }
    }
}

// The sources of a FROM clause (or of an UPDATE): tables, their aliases, subqueries, joins.
void Translator::markSources(Seq& seq, std::size_t begin, std::size_t end) {
    enum class Expect { Table, Alias, Nothing };
    Expect expect = Expect::Table;
    bool condition = false; // in the ON condition of a join
    for (std::size_t k = begin; k < end; ++k) {
        Node& n = seq[k];
        if (isSymbol(n, ",") || isWord(n, "JOIN")) {
            expect = Expect::Table;
            condition = false;
        } else if (isWord(n, "ON")) {
            condition = true;
        } else if (n.kind == Tok::Group) {
            if (condition || expect != Expect::Table) {
                markObjects(n.children);
            } else if (startsSelect(n)) {
                markObjects(n.children);
                for (const auto& part : selectParts(n.children)) {
                    for (auto& alias : aliasesOf(n.children, part))
                        m_derivedColumns.push_back(std::move(alias));
                }
                m_sources.push_back({});
            } else {
                markSources(n.children, 0, n.children.size()); // joins in parentheses
            }
            if (!condition)
                expect = Expect::Alias;
        } else if (!condition && isName(n) && !isKeyword(n)) {
            n.object = true;
            if (expect == Expect::Table) {
                while (k + 2 < end && isSymbol(seq[k + 1], ".") && isName(seq[k + 2])) {
                    k += 2;
                    seq[k].object = true;
                }
                m_sources.push_back({seq[k].name, {}});
            } else if (expect == Expect::Alias && !m_sources.empty()) {
                m_sources.back().alias = n.name;
            }
            expect = expect == Expect::Table ? Expect::Alias : Expect::Nothing;
        }
    }
}

// The table after INTO and the list of its fields; returns the position of the last.
std::size_t Translator::markTarget(Seq& seq, std::size_t at) {
    if (at >= seq.size() || !isName(seq[at]))
        return at - 1;
    std::size_t last = at;
    seq[at].object = true;
    while (last + 2 < seq.size() && isSymbol(seq[last + 1], ".") && isName(seq[last + 2])) {
        last += 2;
        seq[last].object = true;
    }
    m_sources.push_back({seq[last].name, {}});
    if (last + 1 < seq.size() && seq[last + 1].kind == Tok::Group && !startsSelect(seq[last + 1])) {
        for (auto& field : seq[last + 1].children) {
            if (isName(field))
                field.object = true;
        }
        return last + 1;
    }
    return last;
}

int Translator::parameterFor(JetTranslation& out, const std::string& name) {
    const auto found =
        std::find_if(out.parameters.begin(), out.parameters.end(),
                     [&](const JetParameter& p) { return equalsNoCase(p.name, name); });
    if (found != out.parameters.end())
        return static_cast<int>(found - out.parameters.begin());
    JetParameter p;
    p.name = name;
    p.placeholder = ":p" + std::to_string(out.parameters.size() + 1);
    out.parameters.push_back(p);
    m_firstUse.push_back(m_jet.size());
    return static_cast<int>(out.parameters.size()) - 1;
}

void Translator::markDeclaredParameters(Seq& top, const JetTranslation& out) {
    for (std::size_t i = 0; i < out.parameters.size(); ++i)
        markParameter(top, out.parameters[i].name, static_cast<int>(i), m_firstUse[i]);
}

std::vector<std::string> Translator::columnsOf(const std::string& table,
                                               const NameResolver& resolve) {
    for (const auto& [name, columns] : m_columns) {
        if (equalsNoCase(name, table))
            return columns;
    }
    auto columns = resolve.columns ? resolve.columns(table) : std::nullopt;
    m_columns.emplace_back(table, columns ? std::move(*columns) : std::vector<std::string>());
    return m_columns.back().second;
}

// The columns of every table the statement names, and the output names of its subqueries in FROM.
const std::vector<std::string>& Translator::statementColumns(const NameResolver& resolve) {
    if (!m_statementColumns) {
        std::vector<std::string> all = m_derivedColumns;
        for (const auto& source : m_sources) {
            if (source.table.empty())
                continue;
            const auto columns = columnsOf(source.table, resolve);
            all.insert(all.end(), columns.begin(), columns.end());
        }
        m_statementColumns = std::move(all);
    }
    return *m_statementColumns;
}

// The columns a qualifier can name: those of its table, else all of the statement's.
std::vector<std::string> Translator::qualifierColumns(const std::string& qualifier,
                                                      const NameResolver& resolve) {
    for (const bool byAlias : {true, false}) {
        for (const auto& source : m_sources) {
            const std::string& name = byAlias ? source.alias : source.table;
            if (!name.empty() && equalsNoCase(name, qualifier))
                return source.table.empty() ? statementColumns(resolve)
                                            : columnsOf(source.table, resolve);
        }
    }
    return statementColumns(resolve);
}

// rowid, oid and _rowid_ name SQLite's row key unless a table has such a column; in Jet they are
// names like any other. Unqualified ones are collected; a qualified one that its table lacks is
// a missing value, as any such name.
void Translator::collectRowKeyNames(const Seq& seq, const NameResolver& resolve,
                                    std::vector<std::string>& names) {
    for (std::size_t i = 0; i < seq.size(); ++i) {
        if (seq[i].kind == Tok::Group) {
            collectRowKeyNames(seq[i].children, resolve, names);
            continue;
        }
        if (!isValueName(seq, i) || !isRowKeyName(seq[i].name))
            continue;
        if (!isQualified(seq, i)) {
            names.push_back(seq[i].name);
            continue;
        }
        const std::string qualifier = i >= 2 && isName(seq[i - 2]) ? seq[i - 2].name : "";
        if (!containsNoCase(qualifierColumns(qualifier, resolve), seq[i].name))
            throw Error(errTooFewParameters, "1");
    }
}

// Names that SQLite resolves although no table of the statement has them become parameters.
void Translator::markShadowedNames(Seq& top, const NameResolver& resolve, JetTranslation& out) {
    std::vector<std::string> names;
    collectRowKeyNames(top, resolve, names);
    collectAliasUses(top, names);
    for (const auto& name : names) {
        if (containsNoCase(statementColumns(resolve), name))
            continue;
        const int index = parameterFor(out, name);
        markParameter(top, name, index, m_firstUse[static_cast<std::size_t>(index)]);
    }
}

// Names that SQLite cannot resolve are parameters, found one at a time.
void Translator::markUnresolvedNames(Seq& top, const NameResolver& resolve, JetTranslation& out) {
    for (int rounds = 0;; ++rounds) {
        out.sql = render(top, 0, top.size(), out.parameters);
        const auto missing = resolve.unresolved(out.sql);
        if (!missing)
            return;
        if (rounds > 200 || missing->find('.') != std::string::npos)
            throw Error(errTooFewParameters, "1");
        const int index = parameterFor(out, *missing);
        if (markParameter(top, *missing, index, m_firstUse[static_cast<std::size_t>(index)]) == 0)
            throw Error(errTooFewParameters, "1");
    }
}

JetTranslation Translator::run(const NameResolver& resolve) {
    JetTranslation out;
    Seq top = group(tokenize());
    readParameters(top, out);
    dropTerminator(top);
    out.kind = kindOf(top);
    const std::size_t declared = out.parameters.size();
    rewriteLiterals(top);
    rewriteOperators(top);
    switch (out.kind) {
    case JetTranslation::Kind::Delete:
        rewriteDelete(top);
        break;
    case JetTranslation::Kind::Update:
        rewriteUpdate(top);
        break;
    case JetTranslation::Kind::Insert:
        rewriteInsert(top);
        break;
    case JetTranslation::Kind::Select:
        moveTop(top);
        break;
    }

    // A declared name is a parameter; so is a name that no table of the statement has.
    m_firstUse.assign(out.parameters.size(), m_jet.size());
    markObjects(top);
    markDeclaredParameters(top, out);
    markShadowedNames(top, resolve, out);
    markUnresolvedNames(top, resolve, out);

    // Undeclared parameters are listed in the order they appear in the text.
    std::vector<std::size_t> order(out.parameters.size() - declared);
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = declared + i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return m_firstUse[a] < m_firstUse[b]; });
    std::vector<JetParameter> sorted(
        out.parameters.begin(), out.parameters.begin() + static_cast<std::ptrdiff_t>(declared));
    for (const auto i : order)
        sorted.push_back(out.parameters[i]);

    if (out.kind == JetTranslation::Kind::Select) {
        if (auto single = singleTable(top)) {
            const std::size_t from = findTopWord(top, "FROM");
            const std::size_t end = clauseEnd(top, from + 1);
            single->selectList = render(top, 1, from, out.parameters);
            single->from = render(top, from + 1, end, out.parameters);
            single->rest = render(top, end, top.size(), out.parameters);
            out.singleTable = std::move(single);
        }
    }
    out.parameters = std::move(sorted);
    return out;
}

} // namespace

JetTranslation translateJetSql(std::string_view jet, const NameResolver& resolve) {
    return Translator(jet).run(resolve);
}

} // namespace dao
