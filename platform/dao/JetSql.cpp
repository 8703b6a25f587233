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

    std::string_view m_jet;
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

    // Names that no table of the statement has are its parameters.
    std::vector<std::size_t> firstUse(out.parameters.size(), m_jet.size());
    for (int rounds = 0;; ++rounds) {
        out.sql = render(top, 0, top.size(), out.parameters);
        const auto missing = resolve(out.sql);
        if (!missing)
            break;
        if (rounds > 200 || missing->find('.') != std::string::npos)
            throw Error(errTooFewParameters, "1");
        auto found =
            std::find_if(out.parameters.begin(), out.parameters.end(),
                         [&](const JetParameter& p) { return equalsNoCase(p.name, *missing); });
        if (found == out.parameters.end()) {
            JetParameter p;
            p.name = *missing;
            p.placeholder = ":p" + std::to_string(out.parameters.size() + 1);
            out.parameters.push_back(p);
            firstUse.push_back(m_jet.size());
            found = out.parameters.end() - 1;
        }
        const int index = static_cast<int>(found - out.parameters.begin());
        std::size_t marked = 0;
        std::function<void(Seq&)> mark = [&](Seq& seq) {
            for (std::size_t i = 0; i < seq.size(); ++i) {
                Node& n = seq[i];
                if (n.kind == Tok::Group) {
                    mark(n.children);
                    continue;
                }
                if (!isName(n) || !equalsNoCase(n.name, *missing))
                    continue;
                const bool qualified = (i > 0 && isSymbol(seq[i - 1], ".")) ||
                                       (i + 1 < seq.size() && isSymbol(seq[i + 1], "."));
                const bool call = i + 1 < seq.size() && seq[i + 1].kind == Tok::Group;
                const bool alias = i > 0 && isWord(seq[i - 1], "AS");
                if (qualified || call || alias)
                    continue;
                n.kind = Tok::Param;
                n.param = index;
                firstUse[static_cast<std::size_t>(index)] =
                    std::min(firstUse[static_cast<std::size_t>(index)], n.position);
                ++marked;
            }
        };
        mark(top);
        if (marked == 0)
            throw Error(errTooFewParameters, "1");
    }
    // Undeclared parameters are listed in the order they appear in the text.
    std::vector<std::size_t> order(out.parameters.size() - declared);
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = declared + i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return firstUse[a] < firstUse[b]; });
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
