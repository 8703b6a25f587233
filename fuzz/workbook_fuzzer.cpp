// Feeds arbitrary bytes to the workbook file reader. A workbook that reads is recalculated (every
// cell read as a value and as its shown text), written again and read back: that must succeed.
// A refused file is no finding; a crash, a sanitizer report, a hang or a written workbook that
// does not read back is.
#include "FuzzFolder.h"
#include "platform/sheet/F1Book.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void readEveryCell(sheet::F1Book& book) {
    for (int s = 1; s <= book.NumSheets(); ++s) {
        book.SetSheet(s);
        for (const auto& [key, cell] : book.Data().sheets[s - 1].cells) {
            static_cast<void>(book.ValueRC(key.first, key.second));
            static_cast<void>(book.TextRC(key.first, key.second));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::writeFile("input.vwb", data, size);
    sheet::F1Book book;
    try {
        book.Read(path);
    } catch (const sheet::SheetError&) {
        return 0;
    }
    readEveryCell(book);
    const std::string again = (fuzz::makeFolder() / "again.vwb").string();
    book.SetSheet(book.Data().current);
    sheet::F1Book copy;
    try {
        book.Write(again, sheet::FileType::Native);
        copy.Read(again);
    } catch (const sheet::SheetError& e) {
        std::fprintf(stderr, "a workbook that was read does not write and read back: %s\n",
                     e.what());
        std::abort();
    }
    readEveryCell(copy);
    return 0;
}
