#include "platform/sheet/Formula.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

namespace sheet {

namespace {

enum class Kind { Number, String, Error, Ref, Word, Function, Op, Colon, Comma, Open, Close };

constexpr int MaxRefRow = 1048576;

constexpr std::array<CellError, 5> AllErrors = {CellError::Div0, CellError::Ref, CellError::Name,
                                                CellError::Value, CellError::Num};

bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$';
}

std::string upper(std::string_view text) {
    std::string result(text);
    std::ranges::transform(result, result.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

[[noreturn]] void invalid(std::string_view text) {
    throw SheetError("Invalid formula: " + std::string(text));
}

[[noreturn]] void tooDeep(std::string_view text) {
    constexpr size_t shown = 40;
    throw SheetError("Invalid formula: more than " + std::to_string(Formula::MaxNesting) +
                     " nested parentheses, functions or signs: " +
                     std::string(text.substr(0, shown)) + (text.size() > shown ? "..." : ""));
}

} // namespace

struct Formula::Token {
    Kind kind = Kind::Op;
    size_t begin = 0; // span in the formula text
    size_t end = 0;
    std::string text; // operator, word, string contents
    double number = 0;
    CellRef ref;
    CellError error = CellError::Value;
};

struct Formula::Node {
    enum class Type { Constant, Ref, Range, Name, Call, Unary, Binary };
    Type type = Type::Constant;
    Value constant;
    CellRef first;
    CellRef last;
    std::string name; // name, function or unary operator
    // A Binary node is a run of operators of one precedence, applied left to right: ops[i]
    // stands between args[i] and args[i + 1].
    std::vector<std::string> ops;
    std::vector<std::shared_ptr<const Node>> args;
    int depth = 1;
};

namespace {

using Token = Formula::Token;
using Node = Formula::Node;
using NodePtr = std::shared_ptr<const Node>;

NodePtr makeNode(Node::Type type, std::string name = {}, std::vector<NodePtr> args = {},
                 std::vector<std::string> ops = {}) {
    auto node = std::make_shared<Node>();
    node->type = type;
    node->name = std::move(name);
    node->args = std::move(args);
    node->ops = std::move(ops);
    for (const NodePtr& arg : node->args) {
        node->depth = std::max(node->depth, arg->depth + 1);
    }
    return node;
}

std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ') {
            ++i;
            continue;
        }
        Token token;
        token.kind = Kind::Op;
        token.begin = i;
        token.end = i + 1;
        token.text = std::string(1, c);
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < text.size() &&
             std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
            size_t j = i;
            while (j < text.size() &&
                   (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.')) {
                ++j;
            }
            if (j < text.size() && (text[j] == 'E' || text[j] == 'e')) {
                size_t k = j + 1;
                if (k < text.size() && (text[k] == '+' || text[k] == '-')) {
                    ++k;
                }
                if (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) {
                    for (j = k;
                         j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]));
                         ++j) {
                    }
                }
            }
            const auto result = std::from_chars(text.data() + i, text.data() + j, token.number);
            if (result.ec != std::errc() || result.ptr != text.data() + j) {
                invalid(text);
            }
            token.kind = Kind::Number;
            token.end = j;
        } else if (c == '"') {
            token.kind = Kind::String;
            token.text.clear();
            size_t j = i + 1;
            for (;; ++j) {
                if (j >= text.size()) {
                    invalid(text);
                }
                if (text[j] == '"') {
                    if (j + 1 < text.size() && text[j + 1] == '"') {
                        token.text += '"';
                        ++j;
                        continue;
                    }
                    break;
                }
                token.text += text[j];
            }
            token.end = j + 1;
        } else if (c == '#') {
            const auto match = std::ranges::find_if(AllErrors, [&](CellError e) {
                return upper(text.substr(i, std::string_view(ErrorText(e)).size())) == ErrorText(e);
            });
            if (match == AllErrors.end()) {
                invalid(text);
            }
            token.kind = Kind::Error;
            token.error = *match;
            token.end = i + std::string_view(ErrorText(*match)).size();
        } else if (isWordChar(c)) {
            size_t j = i;
            while (j < text.size() && isWordChar(text[j])) {
                ++j;
            }
            token.text = std::string(text.substr(i, j - i));
            token.end = j;
            size_t next = j;
            while (next < text.size() && text[next] == ' ') {
                ++next;
            }
            if (next < text.size() && text[next] == '(') {
                token.kind = Kind::Function;
            } else if (const auto ref = ParseCellRef(token.text)) {
                token.kind = Kind::Ref;
                token.ref = *ref;
            } else {
                token.kind = Kind::Word;
            }
        } else if (c == '(' || c == ')' || c == ',' || c == ':') {
            token.kind = c == '('   ? Kind::Open
                         : c == ')' ? Kind::Close
                         : c == ',' ? Kind::Comma
                                    : Kind::Colon;
        } else if (c == '<' || c == '>') {
            if (i + 1 < text.size() && (text[i + 1] == '=' || (c == '<' && text[i + 1] == '>'))) {
                token.text += text[i + 1];
                token.end = i + 2;
            }
        } else if (std::string_view("+-*/^&=").find(c) == std::string_view::npos) {
            invalid(text);
        }
        i = token.end;
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// Recursive descent in the usual spreadsheet precedence: comparison, &, + -, * /, ^, unary.
// Each parenthesis, function call and sign nests one level deeper; more than MaxNesting levels
// are refused before the recursion can exhaust the stack.
class Parser {
public:
    Parser(std::string_view text, const std::vector<Token>& tokens)
        : m_text(text), m_tokens(tokens) {}

    NodePtr parse() {
        if (m_tokens.empty()) {
            invalid(m_text);
        }
        NodePtr root = comparison();
        if (m_pos != m_tokens.size()) {
            invalid(m_text);
        }
        return root;
    }

private:
    bool atOp(std::initializer_list<std::string_view> ops) const {
        return m_pos < m_tokens.size() && m_tokens[m_pos].kind == Kind::Op &&
               std::ranges::find(ops, m_tokens[m_pos].text) != ops.end();
    }
    bool at(Kind kind) const { return m_pos < m_tokens.size() && m_tokens[m_pos].kind == kind; }
    const Token& take() {
        if (m_pos >= m_tokens.size()) {
            invalid(m_text);
        }
        return m_tokens[m_pos++];
    }
    void expect(Kind kind) {
        if (take().kind != kind) {
            invalid(m_text);
        }
    }

    class Nested {
    public:
        explicit Nested(Parser& parser) : m_parser(parser) {
            if (++m_parser.m_nesting > Formula::MaxNesting) {
                tooDeep(m_parser.m_text);
            }
        }
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;
        ~Nested() { --m_parser.m_nesting; }

    private:
        Parser& m_parser;
    };

    template <typename Next>
    NodePtr leftAssoc(std::initializer_list<std::string_view> ops, Next next) {
        NodePtr first = (this->*next)();
        if (!atOp(ops)) {
            return first;
        }
        std::vector<NodePtr> args{std::move(first)};
        std::vector<std::string> applied;
        while (atOp(ops)) {
            applied.push_back(take().text);
            args.push_back((this->*next)());
        }
        return makeNode(Node::Type::Binary, {}, std::move(args), std::move(applied));
    }

    NodePtr comparison() { return leftAssoc({"=", "<>", "<", ">", "<=", ">="}, &Parser::concat); }
    NodePtr concat() { return leftAssoc({"&"}, &Parser::additive); }
    NodePtr additive() { return leftAssoc({"+", "-"}, &Parser::multiplicative); }
    NodePtr multiplicative() { return leftAssoc({"*", "/"}, &Parser::power); }
    NodePtr power() { return leftAssoc({"^"}, &Parser::unary); }

    NodePtr unary() {
        if (atOp({"-", "+"})) {
            const Nested nested(*this);
            std::string op = take().text;
            return makeNode(Node::Type::Unary, std::move(op), {unary()});
        }
        return primary();
    }

    NodePtr primary() {
        const Token& token = take();
        switch (token.kind) {
        case Kind::Number:
            return constant(token.number);
        case Kind::String:
            return constant(token.text);
        case Kind::Error:
            return constant(token.error);
        case Kind::Ref:
            return reference(token);
        case Kind::Word:
            return word(token);
        case Kind::Function:
            return call(token);
        case Kind::Open: {
            const Nested nested(*this);
            NodePtr inner = comparison();
            expect(Kind::Close);
            return inner;
        }
        default:
            invalid(m_text);
        }
    }

    static NodePtr constant(Value value) {
        auto node = std::make_shared<Node>();
        node->constant = std::move(value);
        return node;
    }

    NodePtr reference(const Token& token) {
        auto node = std::make_shared<Node>();
        node->type = Node::Type::Ref;
        node->first = node->last = token.ref;
        if (at(Kind::Colon)) {
            take();
            const Token& last = take();
            if (last.kind != Kind::Ref) {
                invalid(m_text);
            }
            node->type = Node::Type::Range;
            node->last = last.ref;
        }
        return node;
    }

    NodePtr word(const Token& token) {
        const std::string name = upper(token.text);
        if (name == "TRUE" || name == "FALSE") {
            return constant(name == "TRUE");
        }
        const unsigned char first = static_cast<unsigned char>(token.text.front());
        if (!(std::isalpha(first) || first == '_') || token.text.find('$') != std::string::npos) {
            invalid(m_text);
        }
        return makeNode(Node::Type::Name, token.text);
    }

    NodePtr call(const Token& token) {
        const Nested nested(*this);
        Node node;
        node.type = Node::Type::Call;
        node.name = upper(token.text);
        expect(Kind::Open);
        if (!at(Kind::Close)) {
            node.args.push_back(comparison());
            while (at(Kind::Comma)) {
                take();
                node.args.push_back(comparison());
            }
        }
        expect(Kind::Close);
        const size_t count = node.args.size();
        if ((node.name == "SUM" && count < 1) || (node.name == "IF" && (count < 2 || count > 3))) {
            invalid(m_text);
        }
        return makeNode(Node::Type::Call, std::move(node.name), std::move(node.args));
    }

    std::string_view m_text;
    const std::vector<Token>& m_tokens;
    size_t m_pos = 0;
    int m_nesting = 0;
};

Area areaOf(const CellRef& a, const CellRef& b) {
    return {std::min(a.row, b.row), std::min(a.col, b.col), std::max(a.row, b.row),
            std::max(a.col, b.col)};
}

class Evaluator {
public:
    explicit Evaluator(const FormulaContext& context) : m_context(context) {}

    Operand eval(const Node& node, int sheet) const {
        switch (node.type) {
        case Node::Type::Constant:
            return Operand(node.constant);
        case Node::Type::Ref:
        case Node::Type::Range:
            return Operand(areaOf(node.first, node.last), sheet);
        case Node::Type::Name:
            return m_context.NameValue(node.name);
        case Node::Type::Call:
            return Operand(call(node, sheet));
        case Node::Type::Unary:
            return Operand(unary(node, sheet));
        case Node::Type::Binary:
            return Operand(binary(node, sheet));
        }
        return Operand(CellError::Value);
    }

    // A single value: a one-cell area gives its cell, a larger one #VALUE!.
    Value value(const Operand& operand) const {
        if (!operand.area) {
            return operand.value;
        }
        const Area& a = *operand.area;
        if (a.r1 != a.r2 || a.c1 != a.c2) {
            return CellError::Value;
        }
        return m_context.CellValue(operand.sheet, a.r1, a.c1);
    }

private:
    static std::optional<double> number(const Value& v, CellError& error) {
        if (std::holds_alternative<std::monostate>(v)) {
            return 0.0;
        }
        if (const auto* d = std::get_if<double>(&v)) {
            return *d;
        }
        if (const auto* b = std::get_if<bool>(&v)) {
            return *b ? 1.0 : 0.0;
        }
        if (const auto* e = std::get_if<CellError>(&v)) {
            error = *e;
            return std::nullopt;
        }
        const std::string& text = std::get<std::string>(v);
        double parsed = 0;
        const char* begin = text.data();
        const char* end = text.data() + text.size();
        while (begin < end && *begin == ' ') {
            ++begin;
        }
        while (end > begin && end[-1] == ' ') {
            --end;
        }
        const auto result = std::from_chars(begin, end, parsed);
        if (begin == end || result.ec != std::errc() || result.ptr != end) {
            error = CellError::Value;
            return std::nullopt;
        }
        return parsed;
    }

    static Value checked(double result) {
        return std::isfinite(result) ? Value(result) : Value(CellError::Num);
    }

    Value unary(const Node& node, int sheet) const {
        CellError error{};
        const auto x = number(value(eval(*node.args[0], sheet)), error);
        if (!x) {
            return error;
        }
        return node.name == "-" ? -*x : *x;
    }

    Value binary(const Node& node, int sheet) const {
        Value result = value(eval(*node.args[0], sheet));
        for (size_t i = 0; i < node.ops.size(); ++i) {
            result = apply(node.ops[i], result, value(eval(*node.args[i + 1], sheet)));
        }
        return result;
    }

    static Value apply(const std::string& op, const Value& left, const Value& right) {
        if (const auto* e = std::get_if<CellError>(&left)) {
            return *e;
        }
        if (const auto* e = std::get_if<CellError>(&right)) {
            return *e;
        }
        if (op == "&") {
            std::string text = ValueText(left);
            const std::string tail = ValueText(right);
            if (TextLength(text) + TextLength(tail) > MaxTextLength) {
                return CellError::Value;
            }
            return text += tail;
        }
        if (op == "=" || op == "<>" || op == "<" || op == ">" || op == "<=" || op == ">=") {
            const int order = compare(left, right);
            return op == "="    ? order == 0
                   : op == "<>" ? order != 0
                   : op == "<"  ? order < 0
                   : op == ">"  ? order > 0
                   : op == "<=" ? order <= 0
                                : order >= 0;
        }
        CellError error{};
        const auto x = number(left, error);
        if (!x) {
            return error;
        }
        const auto y = number(right, error);
        if (!y) {
            return error;
        }
        if (op == "+") {
            return checked(*x + *y);
        }
        if (op == "-") {
            return checked(*x - *y);
        }
        if (op == "*") {
            return checked(*x * *y);
        }
        if (op == "/") {
            return *y == 0 ? Value(CellError::Div0) : checked(*x / *y);
        }
        if (*x == 0 && *y < 0) {
            return CellError::Div0;
        }
        return checked(std::pow(*x, *y));
    }

    // Numbers before texts before logicals; texts ignore letter case; an empty cell is 0, "" or
    // FALSE beside the other side.
    static int compare(const Value& a, const Value& b) {
        const auto rank = [](const Value& v) {
            return std::holds_alternative<double>(v)        ? 0
                   : std::holds_alternative<std::string>(v) ? 1
                                                            : 2;
        };
        const auto blankLike = [](const Value& other) -> Value {
            if (std::holds_alternative<std::string>(other)) {
                return std::string();
            }
            if (std::holds_alternative<bool>(other)) {
                return false;
            }
            return 0.0;
        };
        const Value x = std::holds_alternative<std::monostate>(a) ? blankLike(b) : a;
        const Value y = std::holds_alternative<std::monostate>(b) ? blankLike(x) : b;
        if (rank(x) != rank(y)) {
            return rank(x) < rank(y) ? -1 : 1;
        }
        if (const auto* d = std::get_if<double>(&x)) {
            const double e = std::get<double>(y);
            return *d < e ? -1 : *d > e ? 1 : 0;
        }
        if (const auto* t = std::get_if<std::string>(&x)) {
            const std::string s = upper(*t);
            const std::string u = upper(std::get<std::string>(y));
            return s < u ? -1 : s > u ? 1 : 0;
        }
        return static_cast<int>(std::get<bool>(x)) - static_cast<int>(std::get<bool>(y));
    }

    Value call(const Node& node, int sheet) const {
        if (node.name == "SUM") {
            return sum(node, sheet);
        }
        if (node.name == "IF") {
            return conditional(node, sheet);
        }
        return CellError::Name;
    }

    // Numbers of ranges count, their texts and logicals do not; direct arguments convert.
    Value sum(const Node& node, int sheet) const {
        double total = 0;
        std::optional<CellError> failure;
        for (const NodePtr& arg : node.args) {
            const Operand operand = eval(*arg, sheet);
            if (operand.area) {
                m_context.ForEachValue(operand.sheet, *operand.area, [&](const Value& v) {
                    if (const auto* d = std::get_if<double>(&v)) {
                        total += *d;
                    } else if (const auto* e = std::get_if<CellError>(&v); e && !failure) {
                        failure = *e;
                    }
                });
            } else {
                CellError error{};
                const auto x = number(operand.value, error);
                if (!x && !failure) {
                    failure = error;
                }
                total += x.value_or(0);
            }
            if (failure) {
                return *failure;
            }
        }
        return checked(total);
    }

    Value conditional(const Node& node, int sheet) const {
        const Value condition = value(eval(*node.args[0], sheet));
        if (const auto* e = std::get_if<CellError>(&condition)) {
            return *e;
        }
        if (std::holds_alternative<std::string>(condition)) {
            return CellError::Value;
        }
        CellError error{};
        const bool chosen = number(condition, error).value_or(0) != 0;
        if (!chosen && node.args.size() < 3) {
            return false;
        }
        const Value result = value(eval(*node.args[chosen ? 1 : 2], sheet));
        return std::holds_alternative<std::monostate>(result) ? Value(0.0) : result;
    }

    const FormulaContext& m_context;
};

} // namespace

Formula::Formula(std::string text, std::vector<Token> tokens, std::shared_ptr<const Node> root)
    : m_text(std::move(text)),
      m_tokens(std::make_shared<const std::vector<Token>>(std::move(tokens))),
      m_root(std::move(root)) {}

Formula Formula::Parse(std::string_view text) {
    if (!text.empty() && text.front() == '=') {
        text.remove_prefix(1);
    }
    std::vector<Token> tokens = tokenize(text);
    NodePtr root = Parser(text, tokens).parse();
    return Formula(std::string(text), std::move(tokens), std::move(root));
}

std::string Formula::rewritten(
    const std::function<std::string(const CellRef&, const CellRef&, bool range)>& refText) const {
    const std::vector<Token>& tokens = *m_tokens;
    std::string text;
    size_t copied = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != Kind::Ref) {
            continue;
        }
        const bool range = i + 2 < tokens.size() && tokens[i + 1].kind == Kind::Colon &&
                           tokens[i + 2].kind == Kind::Ref;
        const Token& last = range ? tokens[i + 2] : tokens[i];
        text += m_text.substr(copied, tokens[i].begin - copied);
        text += refText(tokens[i].ref, last.ref, range);
        copied = last.end;
        i += range ? 2 : 0;
    }
    return text + m_text.substr(copied);
}

Formula Formula::Moved(int dRow, int dCol) const {
    const auto move = [&](CellRef ref) -> std::optional<CellRef> {
        if (!ref.absRow) {
            ref.row += dRow;
        }
        if (!ref.absCol) {
            ref.col += dCol;
        }
        if (ref.row < 1 || ref.row > MaxRefRow || ref.col < 1 || ref.col > MaxRefColumn) {
            return std::nullopt;
        }
        return ref;
    };
    return Parse(rewritten([&](const CellRef& first, const CellRef& last, bool range) {
        const auto a = move(first);
        const auto b = move(last);
        if (!a || !b) {
            return std::string(ErrorText(CellError::Ref));
        }
        return CellRefText(*a) + (range ? ":" + CellRefText(*b) : std::string());
    }));
}

std::string Formula::TextOnSheet(const std::string& sheetName) const {
    std::string quoted = "'";
    for (const char c : sheetName) {
        quoted += c == '\'' ? "''" : std::string(1, c);
    }
    quoted += "'!";
    return rewritten([&](const CellRef& first, const CellRef& last, bool range) {
        return quoted + CellRefText(first) + (range ? ":" + CellRefText(last) : std::string());
    });
}

Value Formula::Evaluate(const FormulaContext& context, int sheet) const {
    const Evaluator evaluator(context);
    const Value result = evaluator.value(evaluator.eval(*m_root, sheet));
    return std::holds_alternative<std::monostate>(result) ? Value(0.0) : result;
}

Operand Formula::Result(const FormulaContext& context, int sheet) const {
    return Evaluator(context).eval(*m_root, sheet);
}

int Formula::Depth() const {
    return m_root->depth;
}

} // namespace sheet
