#include "serialize/store/InProcServerLookup.h"

#include "DataRed/interfaces/MirlReduce.h"
#include "platform/com/Activation.h"
#include "platform/com/Bstr.h"
#include "platform/com/Error.h"

namespace {

const char* const reductionEngine = "MirlReduce.DataReductionEngine";

} // namespace

std::optional<std::string> lookupInProcServer(const std::string& server) {
    const auto lookup = com::createInstance<ILookupInProcServer>(reductionEngine);
    com::Bstr folder;
    com::Bstr file;
    if (FAILED(lookup->LookupServer(com::Bstr(server).get(), &folder, &file))) {
        com::takeErrorInfo(); // an unregistered server is an answer, not an error
        return std::nullopt;
    }
    return file.str();
}
