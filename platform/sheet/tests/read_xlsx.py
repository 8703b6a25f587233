"""Prints what an independent reader (openpyxl) finds in an .xlsx file, one fact a line:
'<what> <sheet>!<place> = <value>'. Exits with 3 when openpyxl is missing."""
import sys

try:
    import openpyxl
except ImportError:
    sys.exit(3)

path = sys.argv[1]
formulas = openpyxl.load_workbook(path)
values = openpyxl.load_workbook(path, data_only=True)


def number(v):
    return "%.10g" % v if isinstance(v, float) else repr(v)


print("sheets = " + ",".join(formulas.sheetnames))
print("active = " + formulas.active.title)
for ws in formulas.worksheets:
    vs = values[ws.title]
    for row in ws.iter_rows():
        for c in row:
            where = "%s!%s" % (ws.title, c.coordinate)
            if c.value is not None:
                print("value %s = %s" % (where, number(vs[c.coordinate].value)))
                if isinstance(c.value, str) and c.value.startswith("="):
                    print("formula %s = %s" % (where, c.value))
            if c.number_format != "General":
                print("format %s = %s" % (where, c.number_format))
            print("font %s = %s %g%s" % (where, c.font.name, c.font.sz, " bold" if c.font.b else ""))
            if c.font.color is not None and c.font.color.rgb not in (None, "FF000000"):
                print("fontcolor %s = %s" % (where, c.font.color.rgb))
            if c.fill.fill_type == "solid":
                print("fill %s = %s" % (where, c.fill.fgColor.rgb))
            print("locked %s = %d" % (where, 1 if c.protection.locked else 0))
            edges = [c.border.left, c.border.right, c.border.top, c.border.bottom]
            if any(e.style for e in edges):
                print("border %s = %s" % (where, " ".join(e.style or "-" for e in edges)))
    for letter, dim in ws.column_dimensions.items():
        for col in range(dim.min or 0, (dim.max or 0) + 1):
            name = openpyxl.utils.get_column_letter(col)
            print("width %s!%s = %.2f" % (ws.title, name, dim.width))
            print("hidden %s!%s = %d" % (ws.title, name, 1 if dim.hidden else 0))
    print("protected %s = %d" % (ws.title, 1 if ws.protection.sheet else 0))
for name in formulas.defined_names.definedName:
    print("name %s = %s" % (name.name, name.attr_text))
