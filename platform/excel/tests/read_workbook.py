"""Prints what an independent reader (openpyxl) finds in an .xlsx file, one fact a line:
sheets, cell values and formulas, number formats, column widths, defined names and the charts
with their series and axes. Exits with 3 when openpyxl is missing."""
import sys

try:
    import openpyxl
except ImportError:
    sys.exit(3)


def number(v):
    if isinstance(v, float):
        return "%.10g" % v
    return str(v)


def text_of(title):
    if title is None or title.tx is None or title.tx.rich is None:
        return ""
    return "".join(r.t for p in title.tx.rich.p for r in (p.r or []))


def axis_facts(prefix, axis):
    scaling = axis.scaling
    print("%s.orientation = %s" % (prefix, scaling.orientation))
    print("%s.min = %s" % (prefix, number(scaling.min)))
    print("%s.max = %s" % (prefix, number(scaling.max)))
    print("%s.crosses = %s" % (prefix, axis.crosses))
    print("%s.title = %s" % (prefix, text_of(axis.title)))


book = openpyxl.load_workbook(sys.argv[1])
print("sheets = " + ",".join(book.sheetnames))
for ws in book.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.value is not None:
                print("value %s!%s = %s" % (ws.title, c.coordinate, number(c.value)))
            if c.number_format != "General":
                print("format %s!%s = %s" % (ws.title, c.coordinate, c.number_format))
    for letter, dim in ws.column_dimensions.items():
        if dim.hidden:
            print("width %s!%s = hidden" % (ws.title, letter))
        elif dim.customWidth:
            print("width %s!%s = %.2f" % (ws.title, letter, dim.width))
    for n, chart in enumerate(ws._charts, 1):
        where = "chart %s#%d" % (ws.title, n)
        print("%s.type = %s %s" % (where, chart.tagname, getattr(chart, "scatterStyle", "")))
        print("%s.legend = %s" % (where, "none" if chart.legend is None else "shown"))
        for k, s in enumerate(chart.series, 1):
            name = s.tx.v if s.tx is not None and s.tx.v is not None else ""
            color = ""
            if s.spPr is not None and s.spPr.ln is not None and s.spPr.ln.solidFill is not None:
                rgb = s.spPr.ln.solidFill.srgbClr
                color = rgb if isinstance(rgb, str) else rgb.val
            print("%s.series%d = %s | %s | %s | %s" % (where, k, name, s.xVal.numRef.f,
                                                      s.yVal.numRef.f, color))
        axis_facts(where + ".x", chart.x_axis)
        axis_facts(where + ".y", chart.y_axis)
for name in book.defined_names.definedName:
    print("name %s = %s" % (name.name, name.attr_text))
