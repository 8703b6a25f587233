// Feeds arbitrary bytes to the data-control-block reader and to the DOS-era imports: the bytes
// are read as blocks from memory, then written as a multi-region file and as a depth profile
// (each with an empty folder beside it) and imported through ImportSpectra. Any crash, sanitizer
// report or assertion box is a finding; the read-abort box is answered with OK.
#include "DataRed/DataReductionEngineImpl.h"
#include "DataRed/dosimport/Datafile.h"
#include "DataRed/dosimport/RavudeImport.h"
#include "common/Exception.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/com/Server.h"
#include "platform/ui/MessageService.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Answers the reader's abort box; every other box (an assertion) ends the run as a finding.
class FuzzMessageService final : public ui::MessageService {
public:
    ui::Answer ask(const ui::Question& question) override {
        if (question.caption == "DcbRead")
            return ui::Answer::Ok;
        std::fprintf(stderr, "unexpected box %s: %s\n", question.caption.c_str(),
                     question.text.c_str());
        std::abort();
    }
};

fs::path s_folder; // private folder of this fuzzing process

void removeFolder() {
    std::error_code ec;
    fs::remove_all(s_folder, ec);
}

void readBlocks(const std::string& bytes) {
    {
        std::istringstream in(bytes);
        mirl::DataControlBlock block;
        block.ReadBlock(in);
        block.FindBlock("data=Data Array");
        block.ConvertToLong();
    }
    std::istringstream in(bytes);
    for (int i = 0; i < 64; ++i) {
        mirl::DataControlBlock block;
        try {
            if (block.ReadBlockFromFile(in) != mirl::DcbNextBlock)
                break;
        } catch (const Exception&) {
            break; // an unexpected separator line
        }
    }
}

void importAs(IDataReductionEngine* engine, const fs::path& path, const std::string& bytes,
              EnumImportFileTypes type) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    com::ComPtr<IEDoc> document;
    const HRESULT hr = engine->ImportSpectra(com::Bstr(path.string()).get(), type, document.put());
    if (FAILED(hr))
        static_cast<void>(com::takeErrorInfo());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char pattern[] = "/tmp/veltro-fuzz-XXXXXX";
    if (!::mkdtemp(pattern))
        std::abort();
    s_folder = pattern;
    std::atexit(removeFolder);
    fs::create_directories(s_folder / "cache");
    fs::create_directories(s_folder / "tmp");
    fs::create_directories(s_folder / "files" / "INPUT");
    setenv("XDG_CACHE_HOME", (s_folder / "cache").c_str(), 1);
    setenv("TMPDIR", (s_folder / "tmp").c_str(), 1);
    setenv("VELTRO_REGISTRY", (s_folder / "registry.db").c_str(), 1);
    ui::setService(std::make_shared<FuzzMessageService>());
    mirl::setSpectraImport(mirl::defaultSpectraImport());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    readBlocks(bytes);

    com::ComPtr<IDataReductionEngine> engine;
    if (FAILED(com::createAggregatable<mirl::TDataReductionEngineImpl>(
            nullptr, IDataReductionEngine::uuid, engine.putVoid())))
        std::abort();
    // The folder INPUT beside both files stands for the region and cycle folders.
    importAs(engine.get(), s_folder / "files" / "INPUT.MRS", bytes, FileTypeRavude1);
    importAs(engine.get(), s_folder / "files" / "INPUT.DPR", bytes, FileTypeUnspecified);
    return 0;
}
