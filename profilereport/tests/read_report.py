"""Prints what an independent reader (openpyxl) finds in a report workbook, one fact a line, and
evaluates every formula itself (openpyxl does not compute them): sheets, defined names, each
cell's value (formulas computed here), formula and cached result, and the chart sheets with their
titles and series. Exits with 3 when openpyxl is missing."""
import re
import sys

try:
    import openpyxl
    from openpyxl.utils.cell import coordinate_from_string, column_index_from_string
except ImportError:
    sys.exit(3)


def number(v):
    if isinstance(v, float):
        return "%.12g" % v
    return str(v)


TOKEN = re.compile(r"""\s*(?:
    (?P<ref>(?:'(?:[^']|'')+'!|[A-Za-z_][\w.]*!)?\$?[A-Z]{1,3}\$?\d+(?::\$?[A-Z]{1,3}\$?\d+)?)
  | (?P<num>\d+\.?\d*(?:[eE][-+]?\d+)?|\.\d+(?:[eE][-+]?\d+)?)
  | (?P<func>[A-Za-z]+)\(
  | (?P<op>[-+*/^(),])
  | (?P<str>"[^"]*")
)""", re.X)


class Book:
    def __init__(self, path):
        self.formulas = openpyxl.load_workbook(path)
        self.cached = openpyxl.load_workbook(path, data_only=True)
        self.memo = {}

    def cell(self, sheet, coord):
        key = (sheet, coord)
        if key in self.memo:
            return self.memo[key]
        self.memo[key] = "#CYCLE!"
        v = self.formulas[sheet][coord].value
        if isinstance(v, str) and v.startswith("="):
            v = self.evaluate(v[1:], sheet)
        self.memo[key] = v
        return v

    def area(self, sheet, ref):
        first, _, last = ref.replace("$", "").partition(":")
        last = last or first
        c1, r1 = coordinate_from_string(first)
        c2, r2 = coordinate_from_string(last)
        values = []
        for r in range(r1, r2 + 1):
            for c in range(column_index_from_string(c1), column_index_from_string(c2) + 1):
                values.append(self.cell(sheet, openpyxl.utils.get_column_letter(c) + str(r)))
        return values

    def evaluate(self, text, sheet):
        out = []
        pos = 0
        while pos < len(text):
            m = TOKEN.match(text, pos)
            if not m or m.end() == pos:
                raise ValueError("cannot read formula %r at %d" % (text, pos))
            pos = m.end()
            if m.group("ref"):
                ref = m.group("ref")
                where = sheet
                if "!" in ref:
                    where, ref = ref.rsplit("!", 1)
                    where = where.strip("'").replace("''", "'")
                values = self.area(where, ref)
                for v in values:  # an error value is the result, as the spreadsheet gives it
                    if isinstance(v, str) and v.startswith("#"):
                        return v
                if ":" in ref:
                    out.append("%r" % values)
                else:
                    value = values[0]
                    out.append("(%r)" % (0.0 if value is None else value))
            elif m.group("num"):
                out.append(m.group("num"))
            elif m.group("func"):
                name = m.group("func").upper()
                if name != "SUM":
                    raise ValueError("function %s" % name)
                out.append("_sum(")
            elif m.group("op"):
                out.append("**" if m.group("op") == "^" else m.group("op"))
            else:
                out.append(m.group("str"))
        try:
            return float(eval("".join(out), {"_sum": lambda *a: sum(x for v in a for x in (
                v if isinstance(v, list) else [v]) if isinstance(x, (int, float)))}))
        except ZeroDivisionError:
            return "#DIV/0!"
        except TypeError:
            return "#VALUE!"


def text_of(title):
    if title is None or title.tx is None or title.tx.rich is None:
        return ""
    return "".join(r.t for p in title.tx.rich.p for r in (p.r or []))


book = Book(sys.argv[1])
wb = book.formulas
print("sheets = " + ",".join(wb.sheetnames))
names = wb.defined_names
defined = names.items() if hasattr(names, "items") else [(d.name, d) for d in names.definedName]
for name, d in defined:
    print("name %s = %s" % (name, d.attr_text))
for ws in wb.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.value is None:
                continue
            if isinstance(c.value, str) and c.value.startswith("="):
                print("formula %s!%s = %s" % (ws.title, c.coordinate, c.value))
                print("cached %s!%s = %s" % (ws.title, c.coordinate,
                                             number(book.cached[ws.title][c.coordinate].value)))
            print("value %s!%s = %s" % (ws.title, c.coordinate,
                                        number(book.cell(ws.title, c.coordinate))))
for cs in wb.chartsheets:
    for chart in cs._charts:
        where = "chart " + cs.title
        print("%s.type = %s" % (where, chart.tagname))
        print("%s.title = %s" % (where, text_of(chart.title)))
        print("%s.x.title = %s" % (where, text_of(chart.x_axis.title)))
        print("%s.y.title = %s" % (where, text_of(chart.y_axis.title)))
        grid = chart.y_axis.majorGridlines
        dash = ""
        if grid is not None and grid.spPr is not None and grid.spPr.ln is not None:
            dash = grid.spPr.ln.prstDash or ""
        print("%s.y.gridlines = %s" % (where, dash))
        print("%s.series = %d" % (where, len(chart.series)))
        for k, s in enumerate(chart.series, 1):
            name = s.tx.v if s.tx is not None and s.tx.v is not None else ""
            color = ""
            if s.spPr is not None and s.spPr.ln is not None and s.spPr.ln.solidFill is not None:
                rgb = s.spPr.ln.solidFill.srgbClr
                color = rgb if isinstance(rgb, str) else rgb.val
            print("%s.series%d = %s | %s | %s | %s" % (where, k, name, s.xVal.numRef.f,
                                                      s.yVal.numRef.f, color))
